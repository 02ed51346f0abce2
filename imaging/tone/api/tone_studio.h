// ToneStudio: levels, tone curves, image control and a colour palette, as four modeless dialogs over a host's
// preview.
//
// The host loads the bundle, calls InitializePlugIn with its own CHostInterface and receives a CPlugInInterface,
// through which it shows and closes the dialogs and hands in every event. The dialogs exchange their settings with
// the host as the blocks below, by parameter id, and report their buttons as events. Every block is native byte
// order; `long` of the blocks is 32 bits. Both sides take a block's size from this header.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/core/api/types.h"

namespace tone {

inline constexpr char kBundleName[] = "ToneStudio.bundle";
inline constexpr char kBundleIdentifier[] = "com.olvex.scan.imgctl";
inline constexpr std::uint32_t kPlugInVersion = 0x10000;

// Results of the interface operations and of InitializePlugIn and FinalizePlugIn.
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kNoSuchDialog = 2;
inline constexpr std::int32_t kFailed = 5;

// Dialog ids of ShowDialog and CloseDialog.
inline constexpr std::uint32_t kToneCorrectionDialog = 0;
inline constexpr std::uint32_t kImageControlDialog = 1;
inline constexpr std::uint32_t kLevelAdjustmentDialog = 2;
inline constexpr std::uint32_t kColorPaletteDialog = 4;

// Parameter ids of GetParameter and SetParameter.
inline constexpr std::uint32_t kParamLevels = 0;             // UILevelAdjData, get and set
inline constexpr std::uint32_t kParamImageControl = 1;       // UIImageCtlData, get and set
inline constexpr std::uint32_t kParamGrayScale = 2;          // int32, get: 1 for a greyscale image
inline constexpr std::uint32_t kParamFilm = 3;               // UIFilmData, get
inline constexpr std::uint32_t kParamToneCurve = 4;          // tab_UIToneCurve, get and set
inline constexpr std::uint32_t kParamUserFile = 6;           // FSSpec of the user's tone curve file, get
inline constexpr std::uint32_t kParamLevelsGamma = 7;        // UILevelAdjData after a gamma pick, set
inline constexpr std::uint32_t kParamPaletteAvailable = 8;   // uint8, get: 1 when the palette may be used
inline constexpr std::uint32_t kParamPaletteData = 9;        // UIColorPaletteData, get and set
inline constexpr std::uint32_t kParamPaletteParameter = 10;  // UIColorPaletteParameter, get and set
inline constexpr std::uint32_t kParamPipettePoint = 11;      // no data, get: success when a pipette point is held
inline constexpr std::uint32_t kParamRGBRatio = 12;          // tag_RGBRatio, get

// Events of NotifyEventToHost.
inline constexpr std::uint32_t kEventOpenLevels = 0;
inline constexpr std::uint32_t kEventOpenToneCurve = 1;
inline constexpr std::uint32_t kEventOpenImageControl = 2;
inline constexpr std::uint32_t kEventResetLevels = 3;
inline constexpr std::uint32_t kEventResetToneCurve = 4;
inline constexpr std::uint32_t kEventResetImageControl = 5;
inline constexpr std::uint32_t kEventHelpLevels = 7;
inline constexpr std::uint32_t kEventHelpToneCurve = 8;
inline constexpr std::uint32_t kEventHelpImageControl = 9;
inline constexpr std::uint32_t kEventOkLevels = 10;
inline constexpr std::uint32_t kEventOkToneCurve = 11;
inline constexpr std::uint32_t kEventOkImageControl = 12;
inline constexpr std::uint32_t kEventOpenPalette = 13;
inline constexpr std::uint32_t kEventOkPalette = 14;
inline constexpr std::uint32_t kEventHelpPalette = 15;

// Images of GetLUT and GetImageData: the input, or the output while the levels' output-image button is held.
inline constexpr std::uint32_t kInputImage = 0;
inline constexpr std::uint32_t kOutputImage = 1;

// DoPipette's two mode arguments.
inline constexpr std::int32_t kPipetteLevels = 0;   // (0, 0)
inline constexpr std::int32_t kPipettePalette = 2;  // (2, 2) picks a colour, (2, 3) sets the target point
inline constexpr std::int32_t kPipettePick = 2;
inline constexpr std::int32_t kPipetteSet = 3;

}  // namespace tone

struct tagPOINT {
  std::int32_t x, y;

  bool operator==(const tagPOINT&) const = default;
};

struct tagDoublePOINT {
  double x, y;
};

// One channel of the levels: points on 0..65535 (an 8-bit level n is n * 257), gamma * 100 within 10..999.
struct UILevelChannel {
  std::int32_t lInHighlight;
  std::int32_t lInShadow;
  std::int32_t lOutHighlight;
  std::int32_t lOutShadow;
  std::int32_t lGamma;
};

// Parameters 0 and 7.
struct UILevelAdjData {
  std::uint16_t wCurveSelect1;  // 0..2, the first curve pop-up
  std::uint16_t wCurveSelect2;  // 3..5, the second curve pop-up plus 3
  UILevelChannel Red;
  UILevelChannel Green;
  UILevelChannel Blue;
  std::int32_t lGrayBalanceRGB[3];  // 0..255
  std::int32_t lGrayBalance;        // strength 0..100, -1 when off
  std::int32_t lGammaRGB[3];        // 0..255, the gamma pipette's colour
  UILevelChannel Master;
};

// Parameter 1: six values within -100..100. The last four concern colour images only.
struct UIImageCtlData {
  std::int32_t lValue[6];
};

// Parameter 3. The host may fill the spare room too.
struct UIFilmData {
  std::int16_t nFilmType;
  std::uint16_t wCode;
  std::uint32_t ulUnused;
  std::int32_t lScreenGamma;  // tenths: 18 is 1.8
  std::uint8_t spare[116];
};

// Parameter 12.
struct tag_RGBRatio {
  std::uint16_t wRed;
  std::uint16_t wGreen;
  std::uint16_t wBlue;
  std::uint16_t wTotal;
};

// The control points of one channel: nCount of them (2..16) in ascending x, both coordinates 0..255.
struct Glimra3_TONE {
  std::int16_t nCount;
  tagPOINT Point[16];
};

// A named tone curve, as the user's file keeps it (there in big-endian order).
struct ToneCurveInfo {
  char szName[36];  // NUL-terminated, at most 32 bytes of UTF-8
  Glimra3_TONE Master;
  std::int32_t lMasterIndex;  // selected point, -1 for none
  Glimra3_TONE Red;
  Glimra3_TONE Green;
  Glimra3_TONE Blue;
  std::int32_t lRedIndex;
  std::int32_t lGreenIndex;
  std::int32_t lBlueIndex;
  std::int32_t lReserved;
};

// Parameter 4.
struct tab_UIToneCurve {
  char szName[36];
  Glimra3_TONE Master;
  Glimra3_TONE Red;
  Glimra3_TONE Green;
  Glimra3_TONE Blue;
  std::int32_t lMarkValue;
  std::uint8_t bMarkFlag;
  std::uint8_t unused[3];
};

// Parameter 9: the wheel's colour and the nine stored colours, each red, green, blue on 0..255.
struct UIColorPaletteData {
  std::int32_t lCurrent[3];
  std::int32_t lCount;
  std::int32_t lStored[9][3];
};

// The host's colour adjustment, which the plug-in only hands on.
struct Glimra3_PARA {
  std::uint8_t bytes[128];
};

// Parameter 10, filled by the host and handed back to it. The two areas hold doubles that are not aligned for them:
// copy them out with memcpy.
struct UIColorPaletteParameter {
  std::int32_t lPointRGB[3];  // the pipette point's colour
  Glimra3_PARA Para;
  std::uint8_t Area5[72];  // AdjustColorPaletteParam's fifth argument
  std::uint8_t Area4[72];  // its fourth
};

// The host's preview, from GetImageData. The area's right and bottom edges belong to it.
struct Glimra3_BmpInfo {
  std::uint8_t* pBits;
  std::int32_t lReserved8;
  std::int32_t lRowBytes;
  std::int32_t lReserved16;
  std::int32_t lLeft;
  std::int32_t lReserved24;
  std::int32_t lReserved28;
  std::int32_t lTop;
  std::int32_t lRight;
  std::int32_t lReserved40;
  std::int32_t lReserved44;
  std::int32_t lBottom;
  std::uint16_t wPixelOrder;  // 0 R, G, B; 1 B, G, R; 2 X, R, G, B
};

static_assert(sizeof(UILevelChannel) == 20);
static_assert(sizeof(UILevelAdjData) == 112);
static_assert(offsetof(UILevelAdjData, wCurveSelect2) == 2);
static_assert(offsetof(UILevelAdjData, Red) == 4);
static_assert(offsetof(UILevelAdjData, Green) == 24);
static_assert(offsetof(UILevelAdjData, Blue) == 44);
static_assert(offsetof(UILevelAdjData, lGrayBalanceRGB) == 64);
static_assert(offsetof(UILevelAdjData, lGrayBalance) == 76);
static_assert(offsetof(UILevelAdjData, lGammaRGB) == 80);
static_assert(offsetof(UILevelAdjData, Master) == 92);
static_assert(sizeof(UIImageCtlData) == 24);
static_assert(offsetof(UIFilmData, wCode) == 2);
static_assert(offsetof(UIFilmData, lScreenGamma) == 8);
static_assert(sizeof(tag_RGBRatio) == 8);
static_assert(sizeof(Glimra3_TONE) == 132);
static_assert(offsetof(Glimra3_TONE, Point) == 4);
static_assert(sizeof(ToneCurveInfo) == 584);
static_assert(offsetof(ToneCurveInfo, Master) == 36);
static_assert(offsetof(ToneCurveInfo, lMasterIndex) == 168);
static_assert(offsetof(ToneCurveInfo, Red) == 172);
static_assert(offsetof(ToneCurveInfo, Green) == 304);
static_assert(offsetof(ToneCurveInfo, Blue) == 436);
static_assert(offsetof(ToneCurveInfo, lRedIndex) == 568);
static_assert(offsetof(ToneCurveInfo, lGreenIndex) == 572);
static_assert(offsetof(ToneCurveInfo, lBlueIndex) == 576);
static_assert(offsetof(ToneCurveInfo, lReserved) == 580);
static_assert(sizeof(tab_UIToneCurve) == 572);
static_assert(offsetof(tab_UIToneCurve, Master) == 36);
static_assert(offsetof(tab_UIToneCurve, Red) == 168);
static_assert(offsetof(tab_UIToneCurve, Green) == 300);
static_assert(offsetof(tab_UIToneCurve, Blue) == 432);
static_assert(offsetof(tab_UIToneCurve, lMarkValue) == 564);
static_assert(offsetof(tab_UIToneCurve, bMarkFlag) == 568);
static_assert(sizeof(UIColorPaletteData) == 124);
static_assert(offsetof(UIColorPaletteData, lCount) == 12);
static_assert(offsetof(UIColorPaletteData, lStored) == 16);
static_assert(sizeof(Glimra3_PARA) == 128);
static_assert(sizeof(UIColorPaletteParameter) == 284);
static_assert(offsetof(UIColorPaletteParameter, Para) == 12);
static_assert(offsetof(UIColorPaletteParameter, Area5) == 140);
static_assert(offsetof(UIColorPaletteParameter, Area4) == 212);
static_assert(offsetof(Glimra3_BmpInfo, lRowBytes) == 12);
static_assert(offsetof(Glimra3_BmpInfo, lLeft) == 20);
static_assert(offsetof(Glimra3_BmpInfo, lTop) == 32);
static_assert(offsetof(Glimra3_BmpInfo, lRight) == 36);
static_assert(offsetof(Glimra3_BmpInfo, lBottom) == 48);
static_assert(offsetof(Glimra3_BmpInfo, wPixelOrder) == 52);

// The host's side. Every slot answers 0 for success; the plug-in reads out-data only then. All calls come on the
// host's main thread.
class CHostInterface {
 public:
  virtual ~CHostInterface() = default;
  // Fills the block of the id (see the parameter ids).
  virtual std::int32_t GetParameter(std::uint32_t id, void* data) = 0;
  // Takes the block of the id and applies it to the preview.
  virtual std::int32_t SetParameter(std::uint32_t id, void* data) = 0;
  // Fills 768 bytes: the red, green and blue lookup tables of the current settings, 256 entries each.
  virtual std::int32_t GetLUT(std::uint8_t* table, std::uint32_t image) = 0;
  // Lets the person pick a point of the preview; fills three int32 R, G, B on 0..65535.
  virtual std::int32_t DoPipette(std::int32_t* rgb, std::int32_t a, std::int32_t b) = 0;
  // Answers the preview's descriptor, owned by the host.
  virtual std::int32_t GetImageData(Glimra3_BmpInfo** info, std::uint32_t image) = 0;
  virtual std::int32_t NotifyEventToHost(std::uint32_t event, void* data) = 0;
  // Three preview values in, three out.
  virtual std::int32_t ConvertPreviewRGB(const std::int32_t* in, std::int32_t* out, std::int32_t mode) = 0;
  // Adjusts the colour parameters so that the pipette point (pointRGB) takes the colour rgb.
  virtual std::int32_t AdjustColorPaletteParam(Glimra3_PARA* para, std::int32_t* pointRGB, std::int32_t* rgb,
                                               std::uint8_t* area4, std::uint8_t* area5, std::int32_t reserved) = 0;
};

// The plug-in's side, valid from InitializePlugIn to FinalizePlugIn. It holds no state of its own.
class CPlugInInterface {
 public:
  virtual ~CPlugInInterface() = default;
  // Opens the dialog at a global position (its window's top-left corner), or brings it to the front. With
  // installHandler the dialog's window takes its events itself, for a host that does not route them.
  virtual std::int32_t ShowDialog(std::uint32_t id, void* reserved, void** dialog, tagPOINT* position,
                                  std::uint8_t installHandler) = 0;
  virtual std::int32_t CloseDialog(std::uint32_t id) = 0;
  // Reloads every open dialog from the host, after the host changed its parameters.
  virtual std::int32_t UpdateData() = 0;
  // Takes an EventRecord; answers 1 when it was the plug-in's.
  virtual std::int32_t IsPlugInMessage(void* event) = 0;
};

// The bundle's exports.
using GetPlugInVersionProc = std::uint32_t (*)();
using InitializePlugInProc = std::int32_t (*)(CHostInterface* host, CPlugInInterface** out, std::uint32_t reserved,
                                              std::uint32_t hostVersion);
using FinalizePlugInProc = std::int32_t (*)();
