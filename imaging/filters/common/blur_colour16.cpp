// The blur of colour lines of 16-bit samples.
#include "imaging/filters/common/blur_kernel.h"

namespace imgflt::blur {

template void BlurLine<std::uint16_t, 3>(const LineWindow&, const Weights&, std::uint16_t*);

}  // namespace imgflt::blur
