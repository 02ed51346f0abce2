#pragma once

#include "scan/iif/session.h"

namespace iif {

// Takes all images of a job from an enabled source and hands them to `callback` strip by strip. True when every one
// went through. A job that the callback ends leaves no error, except kIFRefused at the start of an image.
bool DoMemTransfer(Session& session, StripCallback callback);

}  // namespace iif
