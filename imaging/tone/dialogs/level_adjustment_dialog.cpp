/*
 * Edits the levels of one channel at a time over a histogram and a lookup curve. m_eChannel picks
 * the record shown, and m_bOutputImage tells whether the tables are built for the output image. A
 * change on the panel is stored by DoDataExchange(1), sent through g_lpPlugInData and read back,
 * after which the affected parts are redrawn; loading settles the channel first and then runs the
 * Update methods. A pipette writes straight into the records and then refreshes the panel in the
 * same way. Grayscale images are held to the master channel.
 */
#include "imaging/tone/dialogs/level_adjustment_dialog.h"

#include <algorithm>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"

namespace tone {
namespace {

constexpr std::int16_t kDialogId = 1001;
constexpr std::int16_t kButtonStrings = 5004, kTexts = 5006, kHelpStrings = 5002;
constexpr std::int16_t kOpenImageControl = 5, kCaption = 6, kView = 15, kInStrip = 16, kGradient = 17;
constexpr std::int16_t kCaptionLine = 46;
constexpr std::int16_t kOutStrip = 18, kInShadow = 19, kGamma = 20, kInHighlight = 21, kShadowPipette = 22;
constexpr std::int16_t kHighlightPipette = 23, kOutShadow = 24, kOutHighlight = 25, kLookupView = 30;
constexpr std::int16_t kCurve2 = 31, kCurve1 = 32, kOutputButton = 33, kGrayCaption = 35, kGraySlider = 36;
constexpr std::int16_t kGrayPipette = 37, kGrayBox = 38, kOpenToneCurve = 41, kNeverActive = 43;
constexpr std::int16_t kGrayGradient = 42, kGrayGradientPicture = 3023, kGammaPipette = 44, kOpenPalette = 45;
constexpr std::int16_t kRadios[] = {11, 12, 13, 14};
constexpr std::int16_t kGradients[] = {3014, 3011, 3012, 3013};

// Channels count from Master as 0 to Blue as 3, and an index outside that range is pulled to the
// nearer end, so 5 gives Blue. The reference leads into the caller's levels, so writing to it
// changes them.
UILevelChannel& RecordOf(UILevelAdjData& levels, int channel) {
  UILevelChannel* records[] = {&levels.Master, &levels.Red, &levels.Green, &levels.Blue};
  return *records[std::clamp(channel, 0, 3)];
}

platform::ResFileRef PlugInFile() {
  return g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle() : g_hResFile;
}

}  // namespace

CLevelAdjustmentDialog::CLevelAdjustmentDialog()
    : CDialog(kDialogId, {.ok = kEventOkLevels, .help = kEventHelpLevels, .reset = kEventResetLevels}) {
  InitializeVariable();
}

void CLevelAdjustmentDialog::InitializeVariable() {
  m_eChannel = kMaster;
  m_bOutputImage = 0;
}

// Only a dialog without a window starts over at Master; calling this for one that is already open
// keeps its channel.
bool CLevelAdjustmentDialog::CreateModelessDialog(tagPOINT position) {
  m_nDialogID = kDialogId;
  if (!IsValidWindowPtr()) InitializeVariable();
  const bool shown = CDialog::CreateModelessDialog(position);
  InstallHelpTips(kHelpStrings,
                  {kShadowPipette, kGammaPipette, kHighlightPipette, kOutputButton, kGrayPipette, kCurve1, kCurve2});
  return shown;
}

bool CLevelAdjustmentDialog::DoControlRelation() {
  SetItemActive(kNeverActive, false);
  m_Histogram.RelationControlByID(this, kView, kInStrip, kInShadow, kInHighlight, kGamma, kGradient, kOutStrip,
                                  kOutShadow, kOutHighlight);
  m_GrayBalance.RelationControlByID(this, kGrayGradient, kGrayGradientPicture, kGraySlider, kGrayBox);
  m_LookupView.RelationControlByID(this, kLookupView);
  m_Curve2.RelationControlByID(this, kCurve2, [this] { OnGammaCurveChange(); });
  m_Curve1.RelationControlByID(this, kCurve1, [this] { OnGammaCurveChange(); });
  m_OutputButton.RelationControlByID(this, kOutputButton);
  m_Curve2.SetMenuStr();
  m_Curve1.SetMenuStr();
  SetStringsByID();
  return true;
}

bool CLevelAdjustmentDialog::InitializeControl() {
  m_LookupView.CreateOffScreenBitmap(130, 130);
  return true;
}

bool CLevelAdjustmentDialog::SetStringsByID() {
  platform::Dialog* dialog = Dialog();
  if (!dialog) return false;
  // The plug-in's own resource file has to be current while the strings are read; the guard keeps
  // it so until the method returns.
  const platform::ResFileGuard plugInResources(PlugInFile());
  if (const auto title = platform::GetIndString(kTexts, 1)) dialog->SetTitle(*title);
  const std::pair<std::int16_t, int> texts[] = {{27, 3},      {28, 4}, {29, 9}, {kGrayCaption, 6}, {kOutputButton, 5},
                                                {kCaption, 2}};
  for (const auto& [item, index] : texts) SetItemTitle(item, kTexts, index);
  // The channel caption fits its text, and its line runs on to just before the histogram.
  LocateSeparateLine(dialog, 0, 0, kView, kCaption, kCaptionLine, platform::GetIndString(kTexts, 2).value, false, false,
                     true, 2);
  // Texts that a layout may add under the panel; an item that is not there is passed over.
  for (const auto& [item, index] : {std::pair<std::int16_t, int>{47, 10}, {48, 11}, {49, 12}})
    SetItemTitle(item, kTexts, index);
  for (std::int16_t item = 1; item <= 3; ++item) SetItemTitle(item, kButtonStrings, item);
  return true;
}

void CLevelAdjustmentDialog::ClearingUp() {
  m_Histogram.ClearingUp();
  m_GrayBalance.ClearingUp();
  m_Curve1.ClearingUp();
  m_Curve2.ClearingUp();
  CDialog::ClearingUp();
}

bool CLevelAdjustmentDialog::DoDataExchange(int save) {
  if (!g_lpPlugInData) return false;
  CPlugInData& data = *g_lpPlugInData;
  const bool gray = data.IsGrayScale();
  if (gray) {
    data.GetRGBRatioData();
  } else {
    data.SetRGBRatio({1, 1, 1, 3});
  }
  UILevelAdjData& levels = data.LevelAdj();
  if (save == 0) {
    data.GetUILevelAdjData();
    const bool preview = data.IsPreviewImageData();
    // These three need only a preview, gray or not, while the gamma and grey pipettes also need a
    // colour image; UpdateGrayBalance and UpdateGammaPipette decide about them below.
    for (const std::int16_t item : {kShadowPipette, kHighlightPipette, kOutputButton}) SetItemActive(item, preview);
    if (!preview) {
      for (const std::int16_t item : {kGammaPipette, kGrayPipette}) SetItemActive(item, false);
    }
    for (const std::int16_t item : {12, 13, 14, 8, 9, 10}) SetItemActive(item, !gray);
    // The channel is settled here because UpdateRGBChannel, UpdateHistogram, UpdateHistogramValue
    // and UpdateLookupTable below all read it, and the buttons of the other channels have just
    // been switched off.
    if (gray) m_eChannel = kMaster;
    SetItemActive(kOpenPalette, data.IsColorPaletteEnable() == 1);
    UpdateRGBChannel();
    UpdateHistogram(1, false);
    UpdateHistogramValue();
    UpdateGrayBalance();
    UpdateGammaPipette();
    UpdateLookupTable(false);
    return true;
  }
  const UILevelChannel panel{m_Histogram.GetInputHighlightValue(), m_Histogram.GetInputShadowValue(),
                             m_Histogram.GetOutputHighlightValue(), m_Histogram.GetOutputShadowValue(),
                             m_Histogram.GetGammaValue()};
  if (m_eChannel == kMaster) {
    UILevelChannel& master = levels.Master;
    // Master is written, and CalculateRGBHistogram run, only when one of its values has moved.
    // UpdateData(1) also comes from a curve or grey balance change, which with Master on view must
    // not overwrite separate settings of red, green and blue.
    if (std::memcmp(&master, &panel, sizeof panel) != 0) {
      master = panel;
      // A grayscale image keeps all four records equal, as UpdateHistogramValue shows the green
      // one for it.
      if (gray) levels.Red = levels.Green = levels.Blue = panel;
      data.CalculateRGBHistogram(kUpdateAll);
    }
  } else {
    RecordOf(levels, m_eChannel) = panel;
  }
  if (data.IsGrayBalance()) levels.lGrayBalance = m_GrayBalance.GetCurrentValue();
  levels.wCurveSelect1 = static_cast<std::uint16_t>(m_Curve1.GetCurrentCurve());
  // The two buttons share one numbering: the first one's choices are stored from 0 on, the second
  // one's from 3 on, so its choice 1 is stored as 4.
  levels.wCurveSelect2 = static_cast<std::uint16_t>(m_Curve2.GetCurrentCurve() + 3);
  data.SetUILevelAdjData();
  return true;
}

void CLevelAdjustmentDialog::Redraw(std::int16_t item) {
  if (Dialog()) Dialog()->DrawItem(item);
}

void CLevelAdjustmentDialog::DrawStrips() {
  m_Histogram.Input().Arrows().Draw1Control();
  m_Histogram.Output().Arrows().Draw1Control();
}

void CLevelAdjustmentDialog::UpdateRGBChannel() {
  m_Histogram.InitializeValue();
  for (int channel = 0; channel < 4; ++channel) {
    CRadioButton radio;
    if (!radio.Attach(this, kRadios[channel])) continue;
    radio.SetCheck(channel == m_eChannel ? 1 : 0);
    radio.Detach();
  }
  // The output strip's gradient is the channel's colour.
  CImageStatic gradient;
  if (gradient.Attach(this, kGradient)) {
    gradient.SetBitmapImage(kGradients[m_eChannel]);
    gradient.Detach();
  }
}

// A nonzero recompute rebuilds the table from the image data; with 0 the table stays as it is and
// is merely drawn again for the current channel, which is enough when only the channel changes.
void CLevelAdjustmentDialog::UpdateHistogram(int recompute, bool output) {
  CHistogramTable& table = g_lpPlugInData->HistogramTable();
  if (recompute) table.CreateHistogramTableFromImageData(static_cast<std::uint32_t>(m_bOutputImage), output);
  table.DrawHistogram(&m_Histogram.GetHistogramViewCtrl().GetImage(), static_cast<std::uint32_t>(m_eChannel));
  Redraw(kView);
}

void CLevelAdjustmentDialog::UpdateHistogramValue() {
  CPlugInData& data = *g_lpPlugInData;
  m_Histogram.InitializeValue();
  UILevelAdjData& levels = data.LevelAdj();
  int shown = m_eChannel;
  if (data.IsGrayScale()) {
    shown = kGreen;
  } else if (m_eChannel == kMaster) {
    // With a colour image, Master is calculated anew before it is shown, because its record has to
    // follow changes made to the single channels, as Pick makes them.
    data.CalculateMasterHistogram(kUpdateAll);
  }
  const UILevelChannel record = RecordOf(levels, shown);
  m_Histogram.SetInputHighlightValue(record.lInHighlight, static_cast<enumRGBChannel>(shown));
  m_Histogram.SetInputShadowValue(record.lInShadow);
  m_Histogram.SetGammaValue(record.lGamma);
  m_Histogram.SetOutputHighlightValue(record.lOutHighlight, static_cast<enumRGBChannel>(shown));
  m_Histogram.SetOutputShadowValue(record.lOutShadow);
  DrawStrips();
}

void CLevelAdjustmentDialog::UpdateLookupTable(bool output) {
  CLockupTable& lookup = g_lpPlugInData->LookupTable();
  lookup.UpdateLookupTable(static_cast<std::uint32_t>(m_bOutputImage));
  lookup.DrawLookupTable(&m_LookupView.GetImage(), m_eChannel, output);
  const UILevelAdjData& levels = g_lpPlugInData->LevelAdj();
  // Whatever the record holds, the buttons get a valid choice: 3 to 5 for the second, 0 to 2 for
  // the first, so a stored 9 becomes 5 or 2.
  m_Curve2.SetCurrentCurve(static_cast<unsigned>(std::clamp<int>(levels.wCurveSelect2, 3, 5)));
  m_Curve1.SetCurrentCurve(static_cast<unsigned>(std::clamp<int>(levels.wCurveSelect1, 0, 2)));
  Redraw(kLookupView);
}

void CLevelAdjustmentDialog::UpdateGrayBalance() {
  CPlugInData& data = *g_lpPlugInData;
  const bool usable = data.IsPreviewImageData() && !data.IsGrayScale();
  const bool on = data.IsGrayBalance();
  SetItemActive(kGraySlider, usable && on);
  SetItemActive(kGrayBox, usable && on);
  SetItemActive(kGrayPipette, usable);
  SetItemActive(kGrayCaption, usable);
  // Without a balance in force the slider rests at 100 and is switched off, and the stored value
  // is not shown.
  m_GrayBalance.SetCurrentValue(on ? data.LevelAdj().lGrayBalance : 100);
}

void CLevelAdjustmentDialog::UpdateGammaPipette() {
  SetItemActive(kGammaPipette, g_lpPlugInData->IsPreviewImageData() && !g_lpPlugInData->IsGrayScale());
}

void CLevelAdjustmentDialog::OnIndicatorValueChanged() {
  CPlugInData& data = *g_lpPlugInData;
  // Moving a level by hand ends a grey balance. This comes before UpdateData(1), since
  // DoDataExchange would store the slider's value again while IsGrayBalance() holds.
  if (data.IsGrayBalance()) {
    data.LevelAdj().lGrayBalance = -1;
    UpdateGrayBalance();
  }
  UpdateData(1);
  data.GetUILevelAdjData();
  DrawStrips();
  UpdateLookupTable(false);
}

// Unlike a curve change, a balance change also refills the level indicators, from the record just
// read back.
void CLevelAdjustmentDialog::OnGrayBalanceChanged(std::int32_t) {
  UpdateData(1);
  g_lpPlugInData->GetUILevelAdjData();
  UpdateHistogramValue();
  UpdateLookupTable(false);
}

void CLevelAdjustmentDialog::OnGammaCurveChange() {
  UpdateData(1);
  g_lpPlugInData->GetUILevelAdjData();
  UpdateLookupTable(false);
}

// While the button is held, histogram and curve are built for the output image; m_bOutputImage has
// to be set first, because both Update methods pass it on. OnIDC_BUTTON_OUTPUT_IMAGELButtonUp
// undoes this.
int CLevelAdjustmentDialog::OnIDC_BUTTON_OUTPUT_IMAGELButtonDown() {
  m_bOutputImage = 1;
  UpdateHistogram(1, true);
  UpdateLookupTable(true);
  if (Dialog()) Dialog()->Draw();
  return 1;
}

int CLevelAdjustmentDialog::OnIDC_BUTTON_OUTPUT_IMAGELButtonUp() {
  m_bOutputImage = 0;
  UpdateHistogram(1, false);
  UpdateLookupTable(false);
  return 1;
}

void CLevelAdjustmentDialog::SelectChannel(enumRGBChannel channel) {
  m_eChannel = channel;
  UpdateRGBChannel();
  UpdateHistogram(0, false);
  UpdateHistogramValue();
  UpdateLookupTable(false);
}

int CLevelAdjustmentDialog::OnBNClicked(std::int16_t item) {
  Set_ImageSettingFlag(item, 0);
  const int base = CDialog::OnBNClicked(item);
  if (!IsValidWindowPtr() || !g_lpPlugInControler) return base;
  switch (item) {
    case kOpenImageControl: return g_lpPlugInControler->NotifyEventToHost(kEventOpenImageControl);
    case kOpenToneCurve: return g_lpPlugInControler->NotifyEventToHost(kEventOpenToneCurve);
    case kOpenPalette: return g_lpPlugInControler->NotifyEventToHost(kEventOpenPalette);
    case 7:
    case 11: SelectChannel(kMaster); return 1;
    case 8:
    case 12: SelectChannel(kRed); return 1;
    case 9:
    case 13: SelectChannel(kGreen); return 1;
    case 10:
    case 14: SelectChannel(kBlue); return 1;
    case kShadowPipette:
    case kHighlightPipette:
    case kGrayPipette:
    case kGammaPipette: return Pick(item);
    case kCurve1:
    case kCurve2: return 1;  // Their menu came at the press.
    case kGraySlider: m_GrayBalance.Slider().OnTracked(); return 1;
    default: return base;
  }
}

// Gets a colour through DoPipette and turns it into input levels, a grey balance or a gamma,
// depending on the pipette's item. When nothing is picked, no record changes.
int CLevelAdjustmentDialog::Pick(std::int16_t pipette) {
  CPlugInData& data = *g_lpPlugInData;
  std::int32_t rgb[3] = {};
  const bool picked = g_lpPlugInControler->DoPipette(rgb, kPipetteLevels, kPipetteLevels);
  // The window is shown again before the result is looked at, so that it comes back after a
  // cancelled pick too.
  if (Dialog()) Dialog()->Show();
  if (!picked) return 0;
  UILevelAdjData& levels = data.LevelAdj();
  UILevelChannel* channels[] = {&levels.Red, &levels.Green, &levels.Blue};
  switch (pipette) {
    case kShadowPipette:
    case kHighlightPipette:
      for (int c = 0; c < 3; ++c) {
        UILevelChannel& channel = *channels[c];
        if (pipette == kShadowPipette) {
          // A picked component can reach 65535. The shadow stops at 253 * 257 = 65021 and stays at
          // least kLevelGap below the highlight: with a highlight of 30000, a pick of 40000 gives
          // 30000 - kLevelGap.
          channel.lInShadow = std::min(std::clamp(rgb[c], 0, 253 * 257), channel.lInHighlight - kLevelGap);
        } else {
          channel.lInHighlight = std::max(std::clamp(rgb[c], 2, 65535), channel.lInShadow + kLevelGap);
        }
      }
      // The pick changed the single channels, so Master is recalculated, for the moved end only.
      data.CalculateMasterHistogram(pipette == kShadowPipette ? kUpdateInputShadow : kUpdateInputHighlight);
      if (data.IsGrayBalance()) {
        levels.lGrayBalance = -1;
        UpdateGrayBalance();
      }
      data.SetUILevelAdjData();
      data.GetUILevelAdjData();
      UpdateHistogramValue();
      UpdateLookupTable(false);
      return 1;
    case kGrayPipette:
      levels.lGrayBalance = 100;
      // Dividing by 257 brings 16 bits down to 8: 65535 gives 255 and 25700 gives 100.
      for (int c = 0; c < 3; ++c) levels.lGrayBalanceRGB[c] = rgb[c] / 257;
      data.SetUILevelAdjData();
      data.GetUILevelAdjData();
      UpdateGrayBalance();
      UpdateHistogramValue();
      UpdateLookupTable(false);
      return 0;
    default:
      for (int c = 0; c < 3; ++c) levels.lGammaRGB[c] = rgb[c] / 257;
      data.SetUILevelAdjDataGamma();
      data.GetUILevelAdjDataGamma();
      UpdateGrayBalance();
      UpdateGammaPipette();
      UpdateHistogramValue();
      UpdateLookupTable(false);
      return 1;
  }
}

// Channel and output flag go back first, so that the base class's reset already finds the dialog
// on Master.
void CLevelAdjustmentDialog::OnReset() {
  m_eChannel = kMaster;
  m_bOutputImage = 0;
  CDialog::OnReset();
}

}  // namespace tone
