// Makes the plug-in's four dialog objects; their windows open later, through ShowDialog.
#pragma once

#include "imaging/tone/core/controller.h"

namespace tone {

DialogSet MakeDialogs();

}  // namespace tone
