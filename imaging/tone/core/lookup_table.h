// The host's three lookup tables for the current levels, drawn as curves with guide lines at the level points.
#pragma once

#include <cstdint>

namespace tone {

class CImage;
enum enumRGBChannel : std::int32_t;

class CLockupTable {
 public:
  virtual ~CLockupTable() = default;

  bool UpdateLookupTable(std::uint32_t nImageID);
  void DrawLookupTable(CImage* pImage, enumRGBChannel eChannel, bool bNoGuide);
  void DrawRedLookupTable(CImage* pImage, bool bNoGuide);
  void DrawGreenLookupTable(CImage* pImage, bool bNoGuide, int bGray);
  void DrawBlueLookupTable(CImage* pImage, bool bNoGuide);
  static void DrawDotLine(CImage* pImage, std::int32_t lInShadow, std::int32_t lInHighlight, std::int32_t lOutShadow,
                          std::int32_t lOutHighlight, std::uint32_t ulColor);

  // Red, green, blue, 256 entries each.
  std::uint8_t m_LUT[768] = {};

 private:
  void DrawOne(CImage* pImage, int channel, bool bNoGuide, std::uint32_t curve, std::uint32_t guide);
};

}  // namespace tone
