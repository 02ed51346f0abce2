// The capabilities of the TWAIN standard, and the rules that keep them consistent with one another.
#pragma once

#include <cstdint>

#include "scan/core/api/records.h"
#include "scan/driver/api/hardware_info.h"
#include "scan/twain/api/ol_twain.h"
#include "scan/twain/capabilities/cap_base.h"

class CTriplet;

enum class Axis { kX, kY };

struct ScanSize {
  struct Side {
    std::int32_t resolution = 0;
    double scale = 0;  // percent
    double effectiveResolution = 0;
  };
  Side x, y;
};

// Positions in ICAP_HALFTONES, when the scanner offers every group.
inline constexpr TW_UINT32 kLastPatternHalftone = 7, kTextEnhancementHalftone = 8, kSegmentationHalftone = 9;

class CTwainCap : public CCapBase {
 public:
  // Gives every capability its initial contents. The proxy must outlive the set.
  virtual bool Init(const HardwareInfo& hardware, CTriplet& proxy);

  static Condition GetCapQuerySupport(TW_CAPABILITY& cap);

  float Resolution(Axis axis) const { return Real(axis == Axis::kX ? ICAP_XRESOLUTION : ICAP_YRESOLUTION); }
  float Scaling(Axis axis) const { return Real(axis == Axis::kX ? ICAP_XSCALING : ICAP_YSCALING); }
  double ScalingPercent(Axis axis) const { return 100.0f * Scaling(axis); }
  bool IsTransmissive() const { return Number(ICAP_LIGHTPATH) == TWLP_TRANSMISSIVE; }
  COneValueFrame& Frame() const { return GetContainer<COneValueFrame>(ICAP_FRAMES); }

  // Splits what the host asked for into a resolution that the scanner has and a zoom.
  Condition GetAppropriateResolution(const ScanSize& in, ScanSize& out) const;
  Condition GetCurrentScanSize(ScanSize& out) const;

  // The current frame, in inches and in pixels if it was set so.
  PhysicalFrame GetCurrentPhysicalFrame() const;
  void SetPixelFrame(const PhysicalFrame& frame);

  // In the unit that ICAP_UNITS selects.
  double ToUnits(float inches, Axis axis) const;
  TW_FRAME ToUnits(const TW_FRAME& inches) const;

  Condition ResetFrame();
  Condition SetFrame(const TW_FRAME& inUnits);

  // In pixels at the maximum resolution.
  struct Area {
    std::uint32_t width, height;
  };
  static Area AreaOf(const HardwareInfo& hardware, OptionType option);

  // The longest page that the feeder can turn over, in inches; 0 when there is no limit.
  float DuplexLengthLimit() const;

 protected:
  bool HasFeeder() const { return hardware_.wOptionFlags & kOptionFeeder; }
  bool HasFilmUnit() const { return hardware_.wOptionFlags & kOptionFilmUnit; }
  Area AreaOf(OptionType option) const { return AreaOf(hardware_, option); }
  float Inches(std::uint32_t pixels) const;

  // Makes the area the default frame and the physical size.
  void SelectArea(OptionType option);
  void SetMaxImageSize();
  OptionType FilmAreaOption() const;
  Condition DoICapPhysicalSize(TW_UINT16 msg, TW_CAPABILITY& cap, Axis axis);

  virtual Condition DoICapLightPath(TW_UINT16 msg, TW_CAPABILITY& cap);
  virtual bool IsUserInterface() const { return false; }
  virtual void SetCMMSourceName(TW_UINT16 /*lightPath*/) {}

  HardwareInfo hardware_;
  CTriplet* proxy_ = nullptr;

  // A scan follows whichever of the two feeder alignments the application touched last.
  bool standardAlignment_ = true;

 private:
  void InitFeeder();
  void InitImage();
  void InitResolutions();
  void InitScanArea();
  void InitHalfTones();
  void InitSupportedSizes();

  Condition DoCapAutoFeed(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapMovePage(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapDeviceOnline(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapDuplexEnabled(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapFeederLoaded(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoCapFeederAlignment(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapBitDepth(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapPixelType(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapGamma(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapFilter(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapLightSource(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapHalfTone(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapXNativeResolution(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapResolution(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapScaling(TW_UINT16 msg, TW_CAPABILITY& cap);

  Condition DoCapFeederEnabled(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapFrame(TW_UINT16 msg, TW_CAPABILITY& cap);
  Condition DoICapPhysicalWidth(TW_UINT16 msg, TW_CAPABILITY& cap) { return DoICapPhysicalSize(msg, cap, Axis::kX); }
  Condition DoICapPhysicalHeight(TW_UINT16 msg, TW_CAPABILITY& cap) { return DoICapPhysicalSize(msg, cap, Axis::kY); }
  Condition DoICapSupportedSizes(TW_UINT16 msg, TW_CAPABILITY& cap);

  TW_FRAME GetCurrentFrame() const;
  void SetDplexADFHeight();
  void TryToSetSupportedSizes();
  Condition SetFixedImageSize(TW_UINT16 size);

  // CAP_DUPLEXENABLED as it was last seen while the feeder was enabled.
  bool duplexState_ = false;
};
