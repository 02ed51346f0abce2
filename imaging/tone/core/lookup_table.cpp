/*
 * Copies the host's lookup tables into m_LUT and draws them as curves on a picture. The drawing
 * methods read that stored copy, so UpdateLookupTable comes first. DrawLookupTable clears the
 * picture, picks the order of the channels and adds the frame; the three colour methods hand their
 * colours to DrawOne, which lays the guide lines under the curve.
 */
#include "imaging/tone/core/lookup_table.h"

#include <cmath>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/image.h"

namespace tone {

bool CLockupTable::UpdateLookupTable(std::uint32_t nImageID) {
  return g_lpPlugInControler && g_lpPlugInControler->GetLUT(m_LUT, nImageID);
}

void CLockupTable::DrawLookupTable(CImage* pImage, enumRGBChannel eChannel, bool bNoGuide) {
  if (!pImage) return;
  pImage->FillSolidRect(0, 0, pImage->GetImageWidth(), pImage->GetImageHeight(), kWhite);
  // A gray picture shows a single curve: the second table, in black.
  if (g_lpPlugInData && g_lpPlugInData->IsGrayScale()) {
    DrawGreenLookupTable(pImage, bNoGuide, 1);
  } else {
    // A later curve covers the earlier ones where they cross, so the chosen channel is drawn last.
    // kMaster shares the order of kRed.
    switch (eChannel) {
      case kGreen:
        DrawBlueLookupTable(pImage, bNoGuide);
        DrawRedLookupTable(pImage, bNoGuide);
        DrawGreenLookupTable(pImage, bNoGuide, 0);
        break;
      case kBlue:
        DrawGreenLookupTable(pImage, bNoGuide, 0);
        DrawRedLookupTable(pImage, bNoGuide);
        DrawBlueLookupTable(pImage, bNoGuide);
        break;
      case kMaster:
      case kRed:
        DrawBlueLookupTable(pImage, bNoGuide);
        DrawGreenLookupTable(pImage, bNoGuide, 0);
        DrawRedLookupTable(pImage, bNoGuide);
        break;
      default: break;
    }
  }
  // The frame comes last so that no curve or guide runs over it.
  pImage->DrawEdge(0, 0, pImage->GetImageWidth(), pImage->GetImageHeight(), 1, 15);
}

void CLockupTable::DrawRedLookupTable(CImage* pImage, bool bNoGuide) {
  DrawOne(pImage, 0, bNoGuide, 0x0050FA, 0xDE2DFA);
}

void CLockupTable::DrawGreenLookupTable(CImage* pImage, bool bNoGuide, int bGray) {
  if (bGray) {
    DrawOne(pImage, 1, bNoGuide, 0x000000, 0xAAAAAA);
  } else {
    DrawOne(pImage, 1, bNoGuide, 0x00FF00, 0x00FF00 + 0xDD00DD);
  }
}

void CLockupTable::DrawBlueLookupTable(CImage* pImage, bool bNoGuide) {
  DrawOne(pImage, 2, bNoGuide, 0xFF0000, 0xFFDDDD);
}

void CLockupTable::DrawOne(CImage* pImage, int channel, bool bNoGuide, std::uint32_t curve, std::uint32_t guide) {
  if (!pImage) return;
  if (!bNoGuide && g_lpPlugInData) {
    const UILevelAdjData& levels = g_lpPlugInData->LevelAdj();
    const UILevelChannel& record = channel == 0 ? levels.Red : channel == 1 ? levels.Green : levels.Blue;
    // Levels are stored in 16 bits; 65535 / 257 gives 255, which brings them to the 0 to 255 scale
    // that DrawDotLine halves.
    DrawDotLine(pImage, record.lInShadow / 257, record.lInHighlight / 257, record.lOutShadow / 257,
                record.lOutHighlight / 257, guide);
  }
  tagPOINT points[256];
  const std::uint8_t* table = m_LUT + 256 * channel;
  for (int i = 0; i < 256; ++i) {
    // An entry of 255 lands on row 1 and an entry of 0 on row 128, so high values are at the top
    // and row 0 stays free for the frame.
    points[i] = {static_cast<std::int32_t>(std::floor(GetConvertedXAxis(i) / 2.0)) + 1, 127 - (table[i] >> 1) + 1};
  }
  pImage->Polyline(points, 256, curve);
}

void CLockupTable::DrawDotLine(CImage* pImage, std::int32_t lInShadow, std::int32_t lInHighlight,
                               std::int32_t lOutShadow, std::int32_t lOutHighlight, std::uint32_t ulColor) {
  if (!pImage) return;
  const auto vertical = [&](std::int32_t level) {
    // Same scale as the curve: level 0 gives column 1, level 255 gives floor(127.5) + 1 = 128.
    const std::int32_t x = static_cast<std::int32_t>(std::floor(level / 2.0)) + 1;
    pImage->DrawLine(x, 1, x, 128, 1, ulColor);
  };
  const auto horizontal = [&](std::int32_t level) {
    const std::int32_t y = 127 - static_cast<std::int32_t>(std::floor(level / 2.0)) + 1;
    pImage->DrawLine(1, y, 128, y, 1, ulColor);
  };
  vertical(lInShadow);
  horizontal(lOutShadow);
  vertical(lInHighlight);
  horizontal(lOutHighlight);
}

}  // namespace tone
