// The bilateral filter of grey lines of 16-bit samples.
#include "imaging/filters/focus/bilateral_kernel.h"

namespace imgflt {

template void CBilateral::Filter<std::uint16_t, 1>(const LineWindow&, std::uint16_t*);

}  // namespace imgflt
