/*
 * Keeps edit boxes and sliders in step with the number an indicator holds. A control reports user
 * input through OnValueChanged with its item id; the indicator clamps the number and writes it
 * back with SetValue and SetPos, which do not report again, so no loop arises. RelationControlByID
 * sets up these links and has to run first, and ClearingUp drops them. CColorIndicator joins a
 * slider and an edit box to one value and calls its dialog back when that value has really
 * changed.
 */
#include "imaging/tone/widgets/indicators.h"

#include <algorithm>
#include <charconv>

#include "imaging/tone/core/plugin_globals.h"
#include "platform/ui/api/desktop.h"

namespace tone {

bool CIndicatorEditBox::RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* indicator, BoxKind kind) {
  m_eKind = kind;
  if (!CEditBox::RelationControlByID(dialog, item)) return false;
  m_pIndicator = indicator;
  m_strText = Text();
  return true;
}

int CIndicatorEditBox::OnKeyFilter(std::uint8_t, std::uint8_t character, std::uint16_t modifiers) {
  std::int16_t start = 0, end = 0;
  GetEditTextSelection(&start, &end);
  const std::string text = Text();  // the state only views it
  // A negative selection offset would turn into a huge size_t, so it is raised to 0 first.
  const BoxState state{text, static_cast<std::size_t>(std::max<std::int16_t>(start, 0)),
                       static_cast<std::size_t>(std::max<std::int16_t>(end, 0))};
  const KeyVerdict verdict = FilterKey(m_eKind, state, character, modifiers, &m_ImageSettingsFlag);
  if (verdict.beep) platform::Beep();
  return verdict.pass ? 1 : 0;
}

void CIndicatorEditBox::ClearingUp() {
  m_pIndicator = nullptr;
  CEditBox::ClearingUp();
}

void CIndicatorEditBox::SetValue(std::int32_t value) {
  m_lLastValue = value;
  const std::string text = std::to_string(value);
  if (Text() != text) SetText(text);
  m_strText = text;
}

std::int32_t CIndicatorEditBox::GetValue() const {
  const std::string text = Text();
  std::int32_t value = 0;
  // The value stays 0 when the text is empty, is a lone minus or overflows. Reading stops at the
  // first character that is no digit, so "12a" gives 12.
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

int CIndicatorEditBox::OnKillFocus() {
  const std::string text = Text();
  const std::int32_t value = GetValue();
  if (value == m_lLastValue || text == m_strText || text.empty()) {
    SetText(m_strText);  // "05" and "-0" go back to the form the box keeps
    return 1;
  }
  // The indicator may clamp the number and rewrite the box through SetValue, so the kept text is
  // read after this call. In a CColorIndicator, 250 typed over 40 ends as 100.
  if (m_pIndicator) m_pIndicator->OnValueChanged(static_cast<std::uint32_t>(m_nID), value);
  m_strText = Text();
  return 1;
}

int CIndicatorEditBox::Set_NowImageStettings(int flag) {
  m_ImageSettingsFlag = flag;
  return 1;
}

int CIndicatorEditBox::OnKeyDown(std::uint8_t character, std::uint16_t) {
  if (!m_pIndicator) return 1;
  // Steps from the text now in the box, not from m_lLastValue, and leaves the range to the
  // indicator.
  if (character == platform::kUpArrowChar) m_pIndicator->OnValueChanged(m_nID, GetValue() + m_nStep);
  if (character == platform::kDownArrowChar) m_pIndicator->OnValueChanged(m_nID, GetValue() - m_nStep);
  return 1;
}

bool CIndicatorSliderCtrl::RelationControlByID(CDialog* dialog, std::int16_t item, CIndicator* indicator) {
  if (!CControl::RelationControlByID(dialog, item)) return false;
  platform::ControlRef control = GetControlRef();
  m_pIndicator = indicator;
  m_nLastPos = control->Value();
  // Hooked up last, when the indicator and the last position that OnControlAction uses are in
  // place.
  SubClassControlAction();
  return true;
}

void CIndicatorSliderCtrl::ClearingUp() {
  UnSubClassControlAction();
  m_pIndicator = nullptr;
  CSliderCtrl::ClearingUp();
}

int CIndicatorSliderCtrl::OnControlAction(std::int16_t part) {
  if (!m_pDialog) return 1;
  if (part == platform::kPageUpPart || part == platform::kPageDownPart) {
    // Paging counts from m_nLastPos: at 100 with a page of 5 it goes to 95 or 105.
    SetPos(m_nLastPos + (part == platform::kPageUpPart ? -m_nPage : m_nPage));
  }
  OnTracked();
  return 1;
}

void CIndicatorSliderCtrl::SetPos(std::int32_t position) {
  if (platform::ControlRef control = m_pDialog ? m_pDialog->Item(m_nID) : nullptr) {
    control->SetValue(position);
    // Read back from the control, so that later paging starts from the value it really holds.
    m_nLastPos = control->Value();
  }
}

void CIndicatorSliderCtrl::OnTracked() {
  m_nLastPos = GetPos();
  if (m_pIndicator) m_pIndicator->OnValueChanged(static_cast<std::uint32_t>(m_nID), m_nLastPos);
}

bool CColorIndicator::RelationControlByID(CDialog* dialog, std::int16_t barItem, std::int16_t pictureId,
                                          std::int16_t sliderItem, std::int16_t editItem, Changed changed) {
  constexpr std::int16_t kSliderEnd = 8, kBelowBar = 4;
  m_pDialog = dialog;
  m_pChanged = changed;
  const bool bar = m_Bar.RelationControlByID(dialog, barItem);
  const bool slider = m_Slider.RelationControlByID(dialog, sliderItem, this);
  m_Slider.SetRange(0, 201);

  Rect sliderBounds{}, barBounds{};
  m_Slider.GetWindowRectOnParent(&sliderBounds);
  m_Bar.GetWindowRectOnParent(&barBounds);
  m_Bar.GetImage().LoadBitmapFromResource(pictureId);
  const auto barHeight = static_cast<std::int16_t>(m_Bar.GetImage().GetImageHeight());
  // Both rectangles were read before anything moved. A slider from 20 to 220 gives a bar 184 wide
  // at 28; with the bar's top at 50 and a picture 10 high, the slider goes to 64.
  m_Bar.SetSize(static_cast<std::int16_t>(sliderBounds.right - sliderBounds.left - 2 * kSliderEnd), barHeight);
  m_Bar.SetPosition(static_cast<std::int16_t>(sliderBounds.left + kSliderEnd), barBounds.top);
  m_Bar.SetAutoStretchMode(1);
  m_Slider.SetPosition(sliderBounds.left, static_cast<std::int16_t>(barBounds.top + barHeight + kBelowBar));

  const bool edit = m_EditBox.RelationControlByID(dialog, editItem, this);
  m_Slider.SetPageSize(5);
  return bar && slider && edit;
}

void CColorIndicator::ClearingUp() {
  m_Bar.ClearingUp();
  m_Slider.ClearingUp();
  m_EditBox.ClearingUp();
  m_pDialog = nullptr;
}

void CColorIndicator::SetCurrentValue(std::int32_t value) {
  m_lValue = std::clamp(value, -100, 100);
  m_EditBox.SetValue(m_lValue);
  m_Slider.SetPos(m_lValue + 100);
}

void CColorIndicator::OnValueChanged(std::uint32_t id, std::int32_t value) {
  // The slider counts from 0 while the edit box sends the value itself: a thumb at 130 means 30.
  if (id == static_cast<std::uint32_t>(m_Slider.ItemId())) value -= 100;
  const std::int32_t before = m_lValue;
  SetCurrentValue(value);
  if (m_lValue != before && m_pChanged && m_pDialog) m_pChanged(m_pDialog);
}

}  // namespace tone
