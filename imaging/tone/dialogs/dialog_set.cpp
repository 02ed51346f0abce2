#include "imaging/tone/dialogs/dialog_set.h"

namespace tone {

DialogSet MakeDialogs() { return {}; }

}  // namespace tone
