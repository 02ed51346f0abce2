#pragma once

#include "net/base/api/charset.h"

namespace net {

// The name under which the C library knows a character set; empty for a value that stands for none. The Unicode forms
// always get a name with a byte order, because the C library's plain ones follow the machine.
const char* IconvName(OV_CHARSET charset);

// Whether a leading mark, rather than the name, has the last word on a text's byte order.
bool IsOrderedByMark(OV_CHARSET charset);

}  // namespace net
