// The one container of every block that the dialogs exchange with the host, and the level arithmetic on them.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/tone/api/tone_studio.h"
#include "imaging/tone/core/histogram_table.h"
#include "imaging/tone/core/lookup_table.h"
#include "imaging/tone/core/tone_curve.h"
#include "platform/core/api/fsspec.h"

namespace tone {

// Which of a channel's five level values a change concerns.
enum enumIndicatorUpdateType : std::int32_t {
  kUpdateInputShadow = 0,
  kUpdateGamma = 1,
  kUpdateInputHighlight = 2,
  kUpdateOutputShadow = 3,
  kUpdateOutputHighlight = 4,
  kUpdateAll = 5,
};

enum enumRGBChannel : std::int32_t { kMaster = 0, kRed = 1, kGreen = 2, kBlue = 3 };

// A shadow and its highlight keep six 8-bit levels apart.
inline constexpr std::int32_t kLevelGap = 6 * 257;

class CPlugInData {
 public:
  CPlugInData();
  virtual ~CPlugInData();
  CPlugInData(const CPlugInData&) = delete;
  CPlugInData& operator=(const CPlugInData&) = delete;

  bool GetUIImageCtlData() { return Fetch(kParamImageControl, m_ImageCtl); }
  bool SetUIImageCtlData() { return Set(kParamImageControl, &m_ImageCtl); }
  bool GetUILevelAdjData() { return Fetch(kParamLevels, m_LevelAdj); }
  bool SetUILevelAdjData() { return Set(kParamLevels, &m_LevelAdj); }
  bool GetUILevelAdjDataGamma() { return Fetch(kParamLevels, m_LevelAdj); }
  bool SetUILevelAdjDataGamma() { return Set(kParamLevelsGamma, &m_LevelAdj); }
  bool GetUIToneCurveData() { return Fetch(kParamToneCurve, m_ToneCurveData); }
  bool SetUIToneCurveData() { return Set(kParamToneCurve, &m_ToneCurveData); }
  bool GetUIColorPaletteData() { return Fetch(kParamPaletteData, m_PaletteData); }
  bool SetUIColorPaletteData() { return Set(kParamPaletteData, &m_PaletteData); }
  bool GetUIColorPaletteParameter() { return Fetch(kParamPaletteParameter, m_PaletteParameter); }
  bool ResetUIColorPaletteParameter() { return Set(kParamPaletteParameter, &m_PaletteParameter); }
  bool GetUserPath(FSSpec* out);
  bool GetRGBRatioData();
  bool AdjustColorPaletteParameter(std::int32_t* rgb);

  bool IsGrayScale();
  bool IsPreviewImageData();
  Glimra3_BmpInfo* GetGlimra3_BmpInfo();
  std::int16_t GetFilmType();
  std::uint16_t GetFilmCode() const { return m_Film.wCode; }
  std::int32_t GetScreenGamma();
  std::int32_t GetDisplayGamma() { return GetScreenGamma(); }
  std::uint8_t IsColorPaletteEnable();
  bool IsPipettePointEnable();
  bool IsGrayBalance() const { return m_LevelAdj.lGrayBalance != -1; }
  tag_RGBRatio GetRGBRatio() const { return m_RGBRatio; }
  void SetRGBRatio(tag_RGBRatio ratio) { m_RGBRatio = ratio; }

  // Sets the master record's value of the type to the weighted mean of the channels.
  void CalculateMasterHistogram(enumIndicatorUpdateType type);
  // Pushes the master record's value of the type onto the channels, each within its limits.
  void CalculateRGBHistogram(enumIndicatorUpdateType type);

  static std::int32_t ConvBittypeValue_IntoPut(std::int32_t bitType, std::int32_t value);
  static std::int32_t ConvBittypeValue_PuttoIn(std::int32_t bitType, std::int32_t value);

  UIImageCtlData& ImageCtl() { return m_ImageCtl; }
  UILevelAdjData& LevelAdj() { return m_LevelAdj; }
  tab_UIToneCurve& ToneCurveData() { return m_ToneCurveData; }
  UIFilmData& Film() { return m_Film; }
  UIColorPaletteData& PaletteData() { return m_PaletteData; }
  UIColorPaletteParameter& PaletteParameter() { return m_PaletteParameter; }
  CHistogramTable& HistogramTable() { return *m_pHistogram; }
  CLockupTable& LookupTable() { return *m_pLookup; }
  CToneCurve& ToneCurve() { return *m_pToneCurve; }

 private:
  bool Get(std::uint32_t id, void* block);
  bool Set(std::uint32_t id, void* block);
  // The host may have written part of a block before it failed: the block changes only when the host answered 0.
  template <class Block>
  bool Fetch(std::uint32_t id, Block& block) {
    Block fetched = block;
    if (!Get(id, &fetched)) return false;
    block = fetched;
    return true;
  }
  bool FetchFilm();
  void Distribute(enumIndicatorUpdateType type);

  UIImageCtlData m_ImageCtl{};
  UILevelAdjData m_LevelAdj{};
  tab_UIToneCurve m_ToneCurveData{};
  UIFilmData m_Film{};
  UIColorPaletteData m_PaletteData{};
  UIColorPaletteParameter m_PaletteParameter{};
  std::unique_ptr<CHistogramTable> m_pHistogram;
  std::unique_ptr<CLockupTable> m_pLookup;
  std::unique_ptr<CToneCurve> m_pToneCurve;
  tag_RGBRatio m_RGBRatio{};
};

}  // namespace tone
