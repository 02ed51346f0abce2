// The bilateral filter of grey lines of 8-bit samples.
#include "imaging/filters/focus/bilateral_kernel.h"

namespace imgflt {

template void CBilateral::Filter<std::uint8_t, 1>(const LineWindow&, std::uint8_t*);

}  // namespace imgflt
