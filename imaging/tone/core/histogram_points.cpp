// The bars of the display tables. In a file of its own: where GCC 12 (-O2, hidden visibility) sees this body beside
// CreateHistogramTableFromImageData, it leaves the call out of it. The histogram tests catch that.
#include <cmath>

#include "imaging/tone/core/histogram_table.h"

namespace tone {

void CHistogramTable::MakeDrawPoint() {
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 256; ++i) {
      const double x = std::floor(235.0 * (m_Table[t + 4][i].x / 255.0));
      const double y = std::floor(m_dScale * m_Table[t + 4][i].y);
      m_DrawPoint[t][i].x = static_cast<std::int32_t>(x);
      m_DrawPoint[t][i].y = static_cast<std::int32_t>(y);
    }
  }
}

}  // namespace tone
