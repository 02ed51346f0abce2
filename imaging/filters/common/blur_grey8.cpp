// The blur of grey lines of 8-bit samples.
#include "imaging/filters/common/blur_kernel.h"

namespace imgflt::blur {

template void BlurLine<std::uint8_t, 1>(const LineWindow&, const Weights&, std::uint8_t*);

}  // namespace imgflt::blur
