/*
 * Runs a panel of six values, each tied to an edit box, a slider and a colour bar. Loading reads
 * the host's record through the shared g_lpPlugInData, switches the colour-only controls and fills
 * the indicators; a changed indicator comes back through OnIndicatorValueChanged, which stores the
 * values in the same record and sends it. A grayscale image uses only the first two values, and
 * both directions of DoDataExchange have to agree on that. Clicks reach the base class before they
 * go to a slider or to the host as a request for another dialog.
 */
#include "imaging/tone/dialogs/image_control_dialog.h"

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "platform/core/api/resources.h"

namespace tone {
namespace {

constexpr std::int16_t kDialogId = 1000;
constexpr std::int16_t kButtonStrings = 5004;
constexpr std::int16_t kTexts = 5005;
constexpr std::int16_t kOpenLevels = 6, kOpenToneCurve = 7, kAlwaysInactive = 36, kOpenPalette = 37;

// Edit box, slider and colour bar of each value, and its bar's picture.
struct ValueItems {
  std::int16_t edit, slider, bar, picture;
};
// Row n - 1 belongs to value n: value 4 is row 3, with edit box 20, slider 21, bar 22 and picture
// 3003.
constexpr ValueItems kValueItems[6] = {
    {8, 9, 10, 3000},   {11, 12, 13, 3001}, {16, 17, 18, 3002},
    {20, 21, 22, 3003}, {25, 26, 27, 3004}, {30, 31, 32, 3005},
};

// Items of the four values that concern colour images only.
constexpr std::int16_t kColourItems[] = {19, 18, 17, 16, 35, 24, 23, 22, 21, 20,
                                         29, 28, 27, 26, 25, 34, 33, 32, 31, 30};

}  // namespace

CImageControlDialog::CImageControlDialog()
    : CDialog(kDialogId,
              {.ok = kEventOkImageControl, .help = kEventHelpImageControl, .reset = kEventResetImageControl}) {}

bool CImageControlDialog::CreateModelessDialog(tagPOINT position) {
  m_nDialogID = kDialogId;
  InitializeVariable();
  return CDialog::CreateModelessDialog(position);
}

bool CImageControlDialog::DoControlRelation() {
  SetItemActive(kAlwaysInactive, false);
  for (const int value : {4, 5, 6, 1, 2, 3}) {
    const ValueItems& items = kValueItems[value - 1];
    // The callback gets a plain CDialog pointer, and the cast holds because this dialog passes
    // itself as the first argument.
    Indicator(value).RelationControlByID(this, items.bar, items.picture, items.slider, items.edit, [](CDialog* dialog) {
      static_cast<CImageControlDialog*>(dialog)->OnIndicatorValueChanged();
    });
  }
  SetStringsByID();
  return true;
}

bool CImageControlDialog::SetStringsByID() {
  platform::Dialog* dialog = Dialog();
  if (!dialog) return false;
  const platform::ResFileGuard plugInResources(g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle()
                                                                   : g_hResFile);
  {
    // The font belongs to the current port, so the dialog's port is made current for this block
    // only.
    const CAutoSetPort dialogPort(this);
    FindAndSetFont(kDialogFont, false);
  }
  if (const auto title = platform::GetIndString(kTexts, 1)) dialog->SetTitle(*title);
  const std::pair<int, std::int16_t> texts[] = {{2, 14}, {3, 15}, {4, 19}, {5, 23},  {6, 28},
                                                {7, 33}, {8, 24}, {9, 29}, {10, 34}, {11, 35}};
  for (const auto& [index, item] : texts) SetItemTitle(item, kTexts, index);
  // The colour caption fits its text, and its line runs on to the right edge of item 4.
  LocateSeparateLine(dialog, 4, 0, 0, 35, 38, platform::GetIndString(kTexts, 11).value, true, false, false, 2);
  for (std::int16_t item = 1; item <= 4; ++item) SetItemTitle(item, kButtonStrings, item);
  return true;
}

void CImageControlDialog::ChangeControlView(bool gray) {
  for (const std::int16_t item : kColourItems) SetItemActive(item, !gray);
}

bool CImageControlDialog::DoDataExchange(int save) {
  if (!g_lpPlugInData) return false;
  CPlugInData& data = *g_lpPlugInData;
  UIImageCtlData& values = data.ImageCtl();
  if (save == 0) {
    const bool gray = data.IsGrayScale();
    ChangeControlView(gray);
    data.GetUIImageCtlData();
    for (int value = 1; value <= 6; ++value) {
      // A grayscale image shows 0 for values 3 to 6 whatever the record holds; for example, a
      // stored 40 in value 5 appears as 0.
      Indicator(value).SetCurrentValue(gray && value >= 3 ? 0 : values.lValue[value - 1]);
    }
    SetItemActive(kOpenPalette, data.IsColorPaletteEnable() == 1);
  } else {
    const bool gray = data.IsGrayScale();
    // With a grayscale image only values 1 and 2 are written, so the zeros shown for the others do
    // not overwrite the record: a stored 40 stays 40.
    for (int value = 1; value <= (gray ? 2 : 6); ++value) values.lValue[value - 1] = Indicator(value).GetCurrentValue();
    data.SetUIImageCtlData();
  }
  return true;
}

void CImageControlDialog::OnIndicatorValueChanged() { UpdateData(1); }

void CImageControlDialog::ClearingUp() {
  for (CColorIndicator& indicator : m_Indicators) indicator.ClearingUp();
  CDialog::ClearingUp();
}

int CImageControlDialog::OnBNClicked(std::int16_t item) {
  Set_ImageSettingFlag(item, 1);
  const int base = CDialog::OnBNClicked(item);
  // The base class may have closed the window on this click, so the controls are touched only
  // while it is still there.
  if (!IsValidWindowPtr()) return base;
  for (int value = 1; value <= 6; ++value) {
    if (item == kValueItems[value - 1].slider) {
      Indicator(value).GetSliderCtrl().OnTracked();
      return 1;
    }
  }
  if (!g_lpPlugInControler) return base;
  switch (item) {
    case kOpenLevels: return g_lpPlugInControler->NotifyEventToHost(kEventOpenLevels);
    case kOpenToneCurve: return g_lpPlugInControler->NotifyEventToHost(kEventOpenToneCurve);
    case kOpenPalette: return g_lpPlugInControler->NotifyEventToHost(kEventOpenPalette);
    default: return base;
  }
}

}  // namespace tone
