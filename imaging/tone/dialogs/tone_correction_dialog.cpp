/*
 * Lets the user choose, edit, name, save and delete tone curves. CToneCurve holds a list with the
 * presets first and the user's curves after them, plus a current curve that is edited and only
 * later applied to its entry. Three reserved names stand apart: m_Host and m_Marked for temporary
 * entries made from what the host sent, m_UserDefined for an edited copy. Changes of selection or
 * shape go on to the host through UpdateData(1), and the name field decides which buttons work.
 * Deleting an entry shifts the indices behind it, so entries are looked up by name again after
 * removals.
 */
#include "imaging/tone/dialogs/tone_correction_dialog.h"

#include <algorithm>
#include <cstring>

#include "imaging/tone/core/dialog_utils.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/alert.h"
#include "imaging/tone/widgets/level_panel.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/cursor.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/event_queue.h"

namespace tone {
namespace {

constexpr std::int16_t kDialogId = 1002;
constexpr std::int16_t kButtonStrings = 5004, kTexts = 5007;
constexpr std::int16_t kOpenImageControl = 5, kOpenLevels = 6, kNamePopUp = 8, kSave = 9, kDelete = 10;
constexpr std::int16_t kEditor = 16, kInput = 19, kOutput = 20, kNameField = 28, kNeverActive = 29, kOpenPalette = 30;
constexpr std::int16_t kCurveCaption = 7, kChannelCaption = 15, kInputPicture = 26, kCurveLine = 31, kChannelLine = 32;
constexpr std::int16_t kRadios[] = {11, 12, 13, 14};
constexpr std::int16_t kOverwriteAlert = 1100, kDeleteAlert = 1101;

platform::ResFileRef PlugInFile() {
  return g_lpPlugInControler ? g_lpPlugInControler->GetResourceHandle() : g_hResFile;
}

std::string NameOf(const ToneCurveInfo* info) { return info ? std::string(info->szName) : std::string(); }

}  // namespace

bool CToneIndicator::RelationControlByID(CToneCorrectionDialog* dialog, std::int16_t item) {
  m_pDialog = dialog;
  return m_EditBox.RelationControlByID(dialog, item, this);
}

void CToneIndicator::ClearingUp() {
  m_EditBox.ClearingUp();
  m_pDialog = nullptr;
}

void CToneIndicator::SetCurrentValue(std::int32_t value) {
  m_lValue = std::clamp(value, 0, 255);
  m_EditBox.SetValue(m_lValue);
}

// The box shows the value held within 0 to 255, but the dialog receives it as typed and applies
// its own limits, which for the input field come from the current point's survival rectangle.
void CToneIndicator::OnValueChanged(std::uint32_t id, std::int32_t value) {
  SetCurrentValue(value);
  if (m_pDialog) m_pDialog->OnToneEditValueChanged(id, value);
}

void CToneIndicator::SetActive(bool active) {
  if (m_pDialog) m_pDialog->SetItemActive(m_EditBox.ItemId(), active);
}

void CToneIndicator::SetWindowText(const std::string& text) {
  if (platform::ControlRef control = m_pDialog ? m_pDialog->Item(m_EditBox.ItemId()) : nullptr) control->SetText(text);
}

CToneCorrectionDialog::CToneCorrectionDialog()
    : CDialog(kDialogId, {.ok = kEventOkToneCurve, .help = kEventHelpToneCurve, .reset = kEventResetToneCurve}) {}

CToneCurve& CToneCorrectionDialog::Curves() { return g_lpPlugInData->ToneCurve(); }

// m_bSaveEnabled starts at 0 because CheckHostToneCurveInfo takes 1 for a pending edit and may
// then leave the selection alone.
void CToneCorrectionDialog::InitializeVariable() {
  m_nChannel = 0;
  m_bOKEnabled = 1;
  m_bSaveEnabled = 0;
}

bool CToneCorrectionDialog::CreateModelessDialog(tagPOINT position) {
  m_nDialogID = kDialogId;
  if (!IsValidWindowPtr()) InitializeVariable();
  const bool shown = CDialog::CreateModelessDialog(position);
  m_bOpen = shown ? 1 : 0;
  return shown;
}

void CToneCorrectionDialog::CloseDialog() {
  m_bOpen = 0;
  CDialog::CloseDialog();
}

bool CToneCorrectionDialog::OnInitDialog() {
  if (!g_lpPlugInData) return false;
  // Names and curves are loaded before the base class goes on, because InitializeControl fills the
  // menu from the list and DoDataExchange compares names with these three.
  m_Host = LoadString(1100);
  m_UserDefined = LoadString(1101);
  m_Marked = LoadString(1102);
  Curves().LoadPresetToneCurve();
  Curves().LoadUserToneCurve();
  return CDialog::OnInitDialog();
}

bool CToneCorrectionDialog::DoControlRelation() {
  SetItemActive(kNeverActive, false);
  m_ToneCurvePaint.Relate(this, kEditor, this);
  if (m_NameCombo.RelationControlByID(this, kNameField, kNamePopUp)) m_NameCombo.LimitText(32);
  m_InputIndicator.RelationControlByID(this, kInput);
  m_OutputIndicator.RelationControlByID(this, kOutput);
  SetStringsByID();
  return true;
}

bool CToneCorrectionDialog::InitializeControl() {
  FillNames();
  SelectName(0);
  return true;
}

bool CToneCorrectionDialog::SetStringsByID() {
  platform::Dialog* dialog = Dialog();
  if (!dialog) return false;
  const platform::ResFileGuard plugInResources(PlugInFile());
  if (const auto title = platform::GetIndString(kTexts, 1)) dialog->SetTitle(*title);
  const std::pair<std::int16_t, int> texts[] = {
      {kCurveCaption, 2}, {kChannelCaption, 5}, {kSave, 3}, {kDelete, 4}, {17, 6}, {18, 7}};
  for (const auto& [item, index] : texts) SetItemTitle(item, kTexts, index);
  // Texts that a layout may add; an item that is not there is passed over.
  for (const auto& [item, index] : {std::pair<std::int16_t, int>{33, 8}, {34, 9}, {35, 10}})
    SetItemTitle(item, kTexts, index);
  // The captions fit their texts and their lines run on from them: the curve's as far as the window's margin, the
  // channel's to just before the curve's picture.
  constexpr std::int16_t kGap = 2;
  LocateSeparateLine(dialog, 0, 0, 0, kCurveCaption, kCurveLine, platform::GetIndString(kTexts, 2).value, false, false,
                     false, kGap);
  LocateSeparateLine(dialog, 0, 0, kInputPicture, kChannelCaption, kChannelLine,
                     platform::GetIndString(kTexts, 5).value, false, false, true, kGap);
  for (std::int16_t item = 1; item <= 4; ++item) SetItemTitle(item, kButtonStrings, item);
  return true;
}

void CToneCorrectionDialog::ClearingUp() {
  platform::SetCursor(platform::CursorKind::kArrow);
  m_InputIndicator.ClearingUp();
  m_OutputIndicator.ClearingUp();
  CDialog::ClearingUp();
}

std::string CToneCorrectionDialog::NameFieldText() const {
  platform::ControlRef field = Item(kNameField);
  return field ? field->Text().value_or("") : std::string();
}

void CToneCorrectionDialog::SetNameField(const std::string& text) {
  if (platform::ControlRef field = Item(kNameField)) field->SetText(text);
  // Remembering the text set here keeps OnIdle from taking it for typing.
  m_LastNameText = text;
}

void CToneCorrectionDialog::FillNames() {
  m_NameCombo.RemoveAll();
  for (int i = 0; i < Curves().GetAllToneCurveCount(); ++i) m_NameCombo.AddString(NameOf(Curves().GetToneCurveInfo(i)));
}

// Rebuilds the menu before choosing, since the list may have changed after it was last filled.
// Menu items count from 1, so entry 0 is item 1.
void CToneCorrectionDialog::SelectName(int index) {
  FillNames();
  if (platform::ControlRef popUp = Item(kNamePopUp)) popUp->SetValue(index + 1);
  SetNameField(NameOf(Curves().GetToneCurveInfo(index)));
}

bool CToneCorrectionDialog::Exists(const std::string& name) const {
  return g_lpPlugInData->ToneCurve().FindToneCurve(name.c_str()) >= 0;
}

// Deletes entries of that name until none is found or the one found is a preset. The search starts
// over after each deletion because the indices have moved: with 5 presets, index 7 is deleted,
// while index 3 or -1 ends the loop.
void CToneCorrectionDialog::RemoveNamed(const std::string& name) {
  CToneCurve& curves = Curves();
  for (int index = curves.FindToneCurve(name.c_str()); index >= curves.GetPresetToneCurveCount();
       index = curves.FindToneCurve(name.c_str())) {
    curves.DeleteToneCurveInfo(index);
  }
}

// Counts the user's curves without the m_UserDefined entry, which takes up no place under
// kCurveLimit: 6 user curves including it count as 5.
int CToneCorrectionDialog::OwnCurveCount() const {
  const CToneCurve& curves = g_lpPlugInData->ToneCurve();
  return curves.GetUserToneCurveCount() - (curves.FindToneCurve(m_UserDefined.c_str()) >= 0 ? 1 : 0);
}

// Refuses an empty name, one with a leading space, the host's two names and the presets' names.
// The last test also refuses the current curve's own name while CompareCurrentSetting(nullptr)
// reports no change, as there would be nothing to save.
bool CToneCorrectionDialog::CanSaveToneName(const std::string& name) const {
  const CToneCurve& curves = g_lpPlugInData->ToneCurve();
  if (name.empty() || name == m_Host || name == m_Marked || name.front() == ' ') return false;
  const int index = curves.FindToneCurve(name.c_str());
  if (index >= 0 && index < curves.GetPresetToneCurveCount()) return false;
  return !(name == curves.GetCurrentToneCurveName() && curves.CompareCurrentSetting(nullptr));
}

// Goes further than CanSaveToneName: a name that exists can be saved only if the current curve
// differs from that entry.
bool CToneCorrectionDialog::CanSaveButton(const std::string& name) const {
  if (!CanSaveToneName(name)) return false;
  int index = g_lpPlugInData->ToneCurve().FindToneCurve(name.c_str());
  return index < 0 || !g_lpPlugInData->ToneCurve().CompareCurrentSetting(&index);
}

// An unknown name has index -1 and so fails the test against the preset count. The m_UserDefined
// entry can be deleted only once it has been saved.
bool CToneCorrectionDialog::CanDeleteToneName(const std::string& name) const {
  const CToneCurve& curves = g_lpPlugInData->ToneCurve();
  const int index = curves.FindToneCurve(name.c_str());
  if (name.empty() || index < curves.GetPresetToneCurveCount() || name == m_Host || name == m_Marked) return false;
  return !(name == m_UserDefined && !curves.IsUserDefineSaved());
}

bool CToneCorrectionDialog::CanOKButton(const std::string& name) const {
  return CanSaveToneName(name) || name == g_lpPlugInData->ToneCurve().GetCurrentToneCurveName();
}

void CToneCorrectionDialog::UpdateSaveDeleteButton(const std::string* name) {
  const std::string text = name ? *name : NameFieldText();
  const int count = OwnCurveCount();
  // At the limit, only a name that exists can be saved, since it needs no new place. m_UserDefined
  // counts as existing there even without an entry, because OwnCurveCount leaves it out.
  const bool exists = Exists(text) || (text == m_UserDefined && count >= kCurveLimit);
  m_bSaveEnabled = CanSaveButton(text) && (count < kCurveLimit || exists) ? 1 : 0;
  SetItemActive(kSave, m_bSaveEnabled != 0);
  SetItemActive(kDelete, CanDeleteToneName(text));
  m_bOKEnabled = CanOKButton(text) ? 1 : 0;
  SetItemActive(1, m_bOKEnabled != 0);
  // While OK cannot be pressed the window cannot be closed either.
  if (platform::Dialog* const dialog = Dialog()) dialog->SetCloseBox(m_bOKEnabled != 0);
}

bool CToneCorrectionDialog::DoDataExchange(int save) {
  if (!g_lpPlugInData) return false;
  CPlugInData& data = *g_lpPlugInData;
  tab_UIToneCurve& block = data.ToneCurveData();
  if (save) {
    ToneCurveInfo& current = *Curves().GetCurrentToneCurve();
    // Under one of the host's two names the block keeps the name it has, and only the four curves
    // are replaced.
    if (current.szName != m_Host && current.szName != m_Marked) {
      std::memcpy(block.szName, current.szName, sizeof block.szName);
    }
    block.Master = current.Master;
    block.Red = current.Red;
    block.Green = current.Green;
    block.Blue = current.Blue;
    data.SetUIToneCurveData();
    return true;
  }
  SetItemActive(kOpenPalette, data.IsColorPaletteEnable() == 1);
  // This comes first because it may change the current curve, which the calls after it draw and
  // name.
  CheckHostToneCurveInfo();
  UpdateRGBChannel();
  UpdateToneCurvePaint();
  UpdateEditBox();
  const std::string name = Curves().GetCurrentToneCurveName();
  UpdateSaveDeleteButton(&name);
  FieldsForPresets();
  return true;
}

// Brings the list in line with the curve the host has now. Temporary entries of an earlier call
// are dropped, then the host's block is looked up: a match is selected, and an unknown curve gets
// a temporary entry under m_Host, or under m_Marked if its mark flag is 1. A set mark flag with
// mark value 0 leads to a reset instead.
void CToneCorrectionDialog::CheckHostToneCurveInfo() {
  CToneCurve& curves = Curves();
  while (Exists(m_Host) || Exists(m_Marked)) {
    RemoveNamed(m_Host);
    RemoveNamed(m_Marked);
  }
  tab_UIToneCurve& block = g_lpPlugInData->ToneCurveData();
  g_lpPlugInData->GetUIToneCurveData();
  const int index = curves.FindHostToneCurveIndex(&block);
  // With an edit waiting to be saved the selection stays as it is, unless the host is back at
  // entry 0; then an unsaved m_UserDefined entry is dropped as well.
  if (m_bSaveEnabled) {
    if (index != 0) return;
    if (Exists(m_UserDefined) && !curves.IsUserDefineSaved()) RemoveNamed(m_UserDefined);
  }
  if (index < 0) {
    if (block.bMarkFlag == 1 && block.lMarkValue == 0) {
      // The reset reloads the dialog from the host. A host that still answers with this mark is not asked to reset
      // once more, which would never end.
      if (!m_bResettingForMark) {
        m_bResettingForMark = true;
        OnReset();
        m_bResettingForMark = false;
      }
    } else {
      auto record = std::make_unique<ToneCurveInfo>();
      const std::string& name = block.bMarkFlag == 1 ? m_Marked : m_Host;
      std::strncpy(record->szName, name.c_str(), 32);
      std::memcpy(block.szName, record->szName, sizeof block.szName);
      record->Master = block.Master;
      record->Red = block.Red;
      record->Green = block.Green;
      record->Blue = block.Blue;
      curves.AddToneCurveInfo(std::move(record));
    }
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), curves.GetAllToneCurveCount() - 1);
  } else {
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), index);
  }
  SelectName(curves.GetCurrentIndex());
}

void CToneCorrectionDialog::UpdateEditBox(const tagPOINT* point, bool active) {
  m_InputIndicator.SetActive(active);
  m_OutputIndicator.SetActive(active);
  if (point) {
    m_InputIndicator.SetCurrentValue(point->x);
    m_OutputIndicator.SetCurrentValue(point->y);
  } else {
    m_InputIndicator.SetWindowText("");
    m_OutputIndicator.SetWindowText("");
  }
}

void CToneCorrectionDialog::UpdateEditBox() {
  const tagPOINT* point = Curves().GetCurrentFixedPointIndex() >= 0 ? Curves().GetCurrentFixedPoint() : nullptr;
  const tagPOINT shown = point ? *point : tagPOINT{0, 0};
  m_InputIndicator.SetCurrentValue(shown.x);
  m_OutputIndicator.SetCurrentValue(shown.y);
}

// While IsShowPoint() is true the fields are blank and off; otherwise they are on, and filled when
// a point is current.
void CToneCorrectionDialog::FieldsForPresets() {
  if (Curves().IsShowPoint()) {
    UpdateEditBox(nullptr, false);
  } else {
    UpdateEditBox(Curves().GetCurrentFixedPointIndex() >= 0 ? Curves().GetCurrentFixedPoint() : nullptr, true);
  }
}

void CToneCorrectionDialog::UpdateToneCurvePaint() {
  Curves().DrawCurrentToneCurve(&m_ToneCurvePaint.Image());
  if (Dialog()) Dialog()->Invalidate();
}

void CToneCorrectionDialog::UpdateRGBChannel() {
  const bool gray = g_lpPlugInData->IsGrayScale();
  for (const std::int16_t item : {12, 13, 14, 23, 24, 25}) SetItemActive(item, !gray);
  // A grayscale image has only channel 0, and this has to be set before the radio buttons,
  // pictures and colour type below are taken from it.
  if (gray) m_nChannel = 0;
  for (int channel = 0; channel < 4; ++channel) {
    CRadioButton radio;
    if (!radio.Attach(this, kRadios[channel])) continue;
    radio.SetCheck(channel == m_nChannel ? 1 : 0);
    radio.Detach();
  }
  // The pictures beside the curve, of the channel's colour.
  for (const auto& [item, first] : {std::pair<std::int16_t, std::int16_t>{26, 3019}, {27, 3015}}) {
    CImageStatic picture;
    if (!picture.Attach(this, item)) continue;
    picture.SetBitmapImage(static_cast<std::int16_t>(first + m_nChannel));
    picture.Detach();
  }
  Curves().SetCurrentColorType(static_cast<unsigned>(m_nChannel));
  UpdateToneCurvePaint();
}

void CToneCorrectionDialog::SelectChannel(int channel) {
  m_nChannel = channel;
  UpdateRGBChannel();
  FieldsForPresets();
  UpdateToneCurvePaint();
}

void CToneCorrectionDialog::OnNameSelChange(int index) {
  CToneCurve& curves = Curves();
  const ToneCurveInfo* chosen = curves.GetToneCurveInfo(index);
  if (!chosen) return;
  // The name is copied because the removals below may delete records and move the indices: if
  // m_Host was entry 6 and entry 7 was chosen, the chosen curve is entry 6 afterwards. That is why
  // it is found by name below.
  const std::string name = chosen->szName;
  SetNameField(name);
  if (index != curves.GetCurrentIndex()) {
    if (name != m_Host) RemoveNamed(m_Host);
    if (name != m_Marked) RemoveNamed(m_Marked);
    g_lpPlugInData->ToneCurveData().bMarkFlag = 0;
    if (name != m_UserDefined && Exists(m_UserDefined) && !curves.IsUserDefineSaved()) RemoveNamed(m_UserDefined);
    m_nChannel = 0;
    curves.SetCurrentToneCurve(0, curves.FindToneCurve(name.c_str()));
    SelectName(curves.GetCurrentIndex());
    UpdateRGBChannel();
    UpdateEditBox();
    UpdateToneCurvePaint();
    UpdateData(1);
    FieldsForPresets();
  }
  Item(kNameField)->Focus();
  const std::string current = curves.GetCurrentToneCurveName();
  UpdateSaveDeleteButton(&current);
}

void CToneCorrectionDialog::OnNameEditChange() {
  const std::string text = NameFieldText();
  m_LastNameText = text;
  UpdateSaveDeleteButton(&text);
}

void CToneCorrectionDialog::OnIdle() {
  // Typing reaches the name field directly; the buttons follow its text.
  if (m_bOpen && Item(kNameField) && NameFieldText() != m_LastNameText) OnNameEditChange();
  // The editor follows the resting mouse: its cursor, and the levels under it for an unchanged preset. Only the
  // window in front does, and not while it is collapsed.
  if (m_bOpen && Item(kEditor) && !m_ToneCurvePaint.IsTracking() && IsWindowHilited() && !IsShadeWindow()) {
    const Rect bounds = Item(kEditor)->Bounds();
    // The mouse is turned from screen to window coordinates and then to the editor's own: at 70 in
    // the window, with the editor's left edge at 16, the horizontal value becomes 54.
    const Point where = Dialog()->GetPort().GlobalToLocal(platform::GetMouse());
    m_ToneCurvePaint.OnIdle(where.h - bounds.left, where.v - bounds.top);
  }
}

bool CToneCorrectionDialog::IsInFront() { return Dialog() && FrontNonFloatingAndHelpTagWindow() == Dialog()->Window(); }

// Presets and the host's temporary entries are not edited in place; before a change
// OnToneEditValueChanged forks them with OnAddUserSetting.
bool CToneCorrectionDialog::IsWorkingCopyFixed() {
  const std::string name = Curves().GetCurrentToneCurveName();
  return Curves().GetCurrentIndex() < Curves().GetPresetToneCurveCount() || name == m_Host || name == m_Marked;
}

void CToneCorrectionDialog::OnToneEditValueChanged(std::uint32_t id, std::int32_t value) {
  CToneCurve& curves = Curves();
  tagPOINT* point = curves.GetCurrentFixedPointIndex() >= 0 ? curves.GetCurrentFixedPoint() : nullptr;
  if (!point) return;
  Rect range{};
  curves.GetCurrentFixedPointSurvivalRect(&range);
  if (id == static_cast<std::uint32_t>(kInput)) {
    // The input may move only within the range the survival rectangle allows; a value beyond it
    // lands on the edge. An unchanged value returns before any fork, so that merely confirming a
    // field makes no m_UserDefined copy.
    value = std::clamp<std::int32_t>(value, range.left, range.right);
    if (value == point->x) return;
    if (IsWorkingCopyFixed()) OnAddUserSetting();
    // The point is fetched again, as the fork may have replaced the current curve to which the
    // earlier pointer belongs.
    curves.SetCurrentFixedPoint(value, curves.GetCurrentFixedPoint()->y);
  } else if (id == static_cast<std::uint32_t>(kOutput)) {
    value = std::clamp(value, 0, 255);
    if (value == point->y) return;
    if (IsWorkingCopyFixed()) OnAddUserSetting();
    curves.SetCurrentFixedPoint(curves.GetCurrentFixedPoint()->x, value);
  } else {
    return;
  }
  UpdateToneCurvePaint();
  UpdateEditBox();
  UpdateData(1);
}

// Turns the current curve into an editable m_UserDefined entry and makes that current. If the name
// field differs from the current curve's name, the user is already naming a new curve; then only
// the host's entries are removed.
void CToneCorrectionDialog::OnAddUserSetting() {
  CToneCurve& curves = Curves();
  if (NameFieldText() != curves.GetCurrentToneCurveName()) {
    RemoveNamed(m_Host);
    RemoveNamed(m_Marked);
    g_lpPlugInData->ToneCurveData().bMarkFlag = 0;
    return;
  }
  const ToneCurveInfo kept = *curves.GetCurrentToneCurve();
  if (const int existing = curves.FindToneCurve(m_UserDefined.c_str()); existing >= 0) {
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), existing);
    ToneCurveInfo& current = *curves.GetCurrentToneCurve();
    current.Master = kept.Master;
    current.Red = kept.Red;
    current.Green = kept.Green;
    current.Blue = kept.Blue;
    current.lMasterIndex = kept.lMasterIndex;
    current.lRedIndex = kept.lRedIndex;
    current.lGreenIndex = kept.lGreenIndex;
    current.lBlueIndex = kept.lBlueIndex;
  } else {
    auto record = std::make_unique<ToneCurveInfo>(kept);
    // strncpy adds no end mark when it copies the full 32 characters; the cleared bytes behind
    // them end the name.
    std::memset(record->szName, 0, sizeof record->szName);
    std::strncpy(record->szName, m_UserDefined.c_str(), 32);
    curves.AddToneCurveInfo(std::move(record));
    const ToneCurveInfo forked = *curves.GetCurrentToneCurve();
    curves.SetCurrentToneCurve(static_cast<unsigned>(curves.GetCurrentColorType()), curves.GetAllToneCurveCount() - 1);
    *curves.GetCurrentToneCurve() = forked;
    std::memset(curves.GetCurrentToneCurve()->szName, 0, 36);
    std::strncpy(curves.GetCurrentToneCurve()->szName, m_UserDefined.c_str(), 32);
  }
  // The host's temporary entries go; the working copy keeps its place under its name.
  const ToneCurveInfo working = *curves.GetCurrentToneCurve();
  RemoveNamed(m_Host);
  RemoveNamed(m_Marked);
  // Removing entries moves the indices, so the entry is selected again by name. Selecting loads
  // its stored state, and the copy taken above then puts the working state back over it.
  curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), curves.FindToneCurve(m_UserDefined.c_str()));
  *curves.GetCurrentToneCurve() = working;
  g_lpPlugInData->ToneCurveData().bMarkFlag = 0;
  SelectName(curves.GetCurrentIndex());
  const std::string name = curves.GetCurrentToneCurveName();
  UpdateSaveDeleteButton(&name);
}

void CToneCorrectionDialog::OnFixedPointPosChanged() {
  UpdateEditBox();
  UpdateToneCurvePaint();
  UpdateSaveDeleteButton(nullptr);
  UpdateData(1);
}

// Writes the current curve to the list and then has the user's curves saved. An existing name is
// overwritten through ApplyCurrentToneCurve; a new one is appended, selected and sent. m_Host goes
// only after that, which can move the indices, so the saved curve is selected again by name.
int CToneCorrectionDialog::SaveToneCurve() {
  CToneCurve& curves = Curves();
  const std::string text = NameFieldText().substr(0, 32);
  if (Exists(text)) {
    curves.ApplyCurrentToneCurve();
  } else {
    if (Exists(m_UserDefined) && !curves.IsUserDefineSaved()) RemoveNamed(m_UserDefined);
    auto record = std::make_unique<ToneCurveInfo>(*curves.GetCurrentToneCurve());
    std::memset(record->szName, 0, sizeof record->szName);
    std::strncpy(record->szName, text.c_str(), 32);
    const ToneCurveInfo saved = *record;
    curves.AddToneCurveInfo(std::move(record));
    curves.SetCurrentToneCurve(static_cast<unsigned>(curves.GetCurrentColorType()), curves.GetAllToneCurveCount() - 1);
    SelectName(curves.GetCurrentIndex());
    UpdateData(1);
    RemoveNamed(m_Host);
    curves.SetCurrentToneCurve(static_cast<unsigned>(curves.GetCurrentColorType()), curves.FindToneCurve(saved.szName));
    SelectName(curves.GetCurrentIndex());
  }
  return curves.SaveUserToneCurve();
}

// Saves under the name in the field. Returns 1 without saving when a new name finds no place under
// kCurveLimit, and 0 otherwise, also after a declined overwrite.
int CToneCorrectionDialog::OnIDC_SAVEClicked(int fromOK) {
  CToneCurve& curves = Curves();
  const std::string text = NameFieldText().substr(0, 32);
  int index = curves.FindToneCurve(text.c_str());
  bool reload = false;
  // The field names another existing curve: the shape on view is carried over to that entry's
  // name, so the steps below compare and save it there.
  if (index >= 0 && text != curves.GetCurrentToneCurveName()) {
    ToneCurveInfo kept = *curves.GetCurrentToneCurve();
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), index);
    std::memset(kept.szName, 0, sizeof kept.szName);
    std::strncpy(kept.szName, text.c_str(), 32);
    *curves.GetCurrentToneCurve() = kept;
    // This removal can move the target, hence the second search and selection. Selecting loads the
    // stored curve, so kept is copied over it once more.
    if (Exists(m_UserDefined) && !curves.IsUserDefineSaved()) RemoveNamed(m_UserDefined);
    index = curves.FindToneCurve(text.c_str());
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), index);
    *curves.GetCurrentToneCurve() = kept;
    SetNameField(text);
    reload = true;
  } else if (text != m_UserDefined && index < 0 && OwnCurveCount() >= kCurveLimit) {
    return 1;
  }
  bool cancelled = false;
  // Asks only if saving would change an existing entry; an m_UserDefined entry that was never
  // saved is overwritten without a question. An answer other than 1 cancels.
  if (index >= 0 && !curves.CompareCurrentSetting(&index) && (text != m_UserDefined || curves.IsUserDefineSaved())) {
    if (MyAlert(kOverwriteAlert, curves.GetCurrentToneCurveName(), FormatMessage(3, text)) != 1) {
      cancelled = true;
      if (fromOK) curves.RestoreCurrentSetting();
    }
  }
  if (!cancelled) SaveToneCurve();
  UpdateSaveDeleteButton(nullptr);
  if (reload) {
    curves.RestoreCurrentSetting();
    UpdateToneCurvePaint();
    UpdateEditBox();
    UpdateRGBChannel();
  }
  UpdateData(1);
  FieldsForPresets();
  return 0;
}

int CToneCorrectionDialog::OnIDC_DELClicked() {
  CToneCurve& curves = Curves();
  const std::string text = NameFieldText();
  // If the field names another existing curve, that one is selected first, so the question and the
  // deletion concern the name the user sees.
  if (text != curves.GetCurrentToneCurveName() && Exists(text)) {
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), curves.FindToneCurve(text.c_str()));
    SelectName(curves.GetCurrentIndex());
  }
  const std::string name = curves.GetCurrentToneCurveName();
  if (MyAlert(kDeleteAlert, name, FormatMessage(4, name)) == 1) {
    curves.DeleteToneCurveInfo(curves.GetCurrentIndex());
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), 0);
    SelectName(0);
    UpdateSaveDeleteButton(nullptr);
    UpdateToneCurvePaint();
    curves.ApplyCurrentToneCurve();
    curves.SaveUserToneCurve();
    Item(kNameField)->Focus();
  }
  UpdateData(1);
  FieldsForPresets();
  return 1;
}

// Settles the cases in which OK needs no ordinary save and returns 1 for them; 0 leaves the
// decision to OnOK. A preset needs nothing, while a curve under m_Host is turned into a saved
// m_UserDefined curve. A declined overwrite returns 1 too, so OK goes on without saving.
int CToneCorrectionDialog::CheckSave() {
  CToneCurve& curves = Curves();
  const std::string text = NameFieldText();
  const int index = curves.FindToneCurve(text.c_str());
  if (index >= 0 && index < curves.GetPresetToneCurveCount()) return 1;
  if (text != m_Host) return 0;
  SetNameField(m_UserDefined);
  if (Exists(m_UserDefined) && MyAlert(kOverwriteAlert, m_UserDefined, FormatMessage(3, m_UserDefined)) != 1) {
    return 1;
  }
  // OnAddUserSetting forks only if the field matches the current name, so m_Host has to be back in
  // the field by then.
  SetNameField(m_Host);
  RemoveNamed(m_UserDefined);
  OnAddUserSetting();
  SaveToneCurve();
  UpdateData(1);
  return 1;
}

void CToneCorrectionDialog::OnOK() {
  if (!m_bOKEnabled) return;
  // CheckSave runs first: when it has dealt with the curve, OnIDC_SAVEClicked must not save it
  // again.
  if (CheckSave() == 0 && m_bSaveEnabled == 1) OnIDC_SAVEClicked(1);
  if (IsValidWindowPtr()) CDialog::OnOK();
}

void CToneCorrectionDialog::OnReset() {
  CToneCurve& curves = Curves();
  for (const std::string* name : {&m_Host, &m_Marked}) {
    if (!Exists(*name)) continue;
    RemoveNamed(*name);
    g_lpPlugInData->ToneCurveData().bMarkFlag = 0;
    // The removed entry may have been the current one, so the selection steps back by one, but not
    // below 0: 5 becomes 4, and 0 stays 0.
    curves.SetCurrentToneCurve(static_cast<unsigned>(m_nChannel), std::max(curves.GetCurrentIndex() - 1, 0));
  }
  if (Exists(m_UserDefined) && !curves.IsUserDefineSaved()) RemoveNamed(m_UserDefined);
  m_nChannel = 0;
  CDialog::OnReset();
  FieldsForPresets();
}

int CToneCorrectionDialog::OnBNClicked(std::int16_t item) {
  Set_ImageSettingFlag(item, 0);
  const int base = CDialog::OnBNClicked(item);
  if (!IsValidWindowPtr() || !g_lpPlugInControler) return base;
  switch (item) {
    case kOpenImageControl: return g_lpPlugInControler->NotifyEventToHost(kEventOpenImageControl);
    case kOpenLevels: return g_lpPlugInControler->NotifyEventToHost(kEventOpenLevels);
    case kOpenPalette: return g_lpPlugInControler->NotifyEventToHost(kEventOpenPalette);
    case 11:
    case 22: SelectChannel(0); return 1;
    case 12:
    case 23: SelectChannel(1); return 1;
    case 13:
    case 24: SelectChannel(2); return 1;
    case 14:
    case 25: SelectChannel(3); return 1;
    case kNamePopUp: OnNameSelChange(Item(kNamePopUp)->Value() - 1); return 1;
    case kSave: return OnIDC_SAVEClicked(0);
    case kDelete: return OnIDC_DELClicked();
    case kEditor: return 1;  // the editor took the click itself, before the dialog saw it
    default: return base;
  }
}

// An emptied name field gets the current curve's name back when it loses the focus; other items
// are left to the base class.
void CToneCorrectionDialog::OnKillFocus(std::int16_t item) {
  if (item == kNameField) {
    const std::string text = NameFieldText();
    if (text.empty()) SetNameField(Curves().GetCurrentToneCurveName());
    UpdateSaveDeleteButton(&text);
    m_LastNameText = NameFieldText();
    return;
  }
  CDialog::OnKillFocus(item);
}

}  // namespace tone
