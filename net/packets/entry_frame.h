// How an entry function turns whatever was thrown inside it into a result code and an error line.
#pragma once

#include "net/packets/api/kvg.h"

namespace kvg {

// Call only inside a catch handler: rethrows the exception in flight, logs it under the function's name and gives
// its code. Nothing escapes.
KVERR TranslateCurrentException(const char* name) noexcept;

}  // namespace kvg
