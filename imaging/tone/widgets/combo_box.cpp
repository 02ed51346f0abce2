/*
 * Joins an edit box to a pop-up menu whose items are kept here in m_Menu. Changes are made to that
 * list first and then pushed to the pop-up by ShowMenu, which also restores the check mark from
 * m_Checked. m_Menu exists from a successful binding until DestroyMenu; without it the list
 * methods do nothing or answer 0.
 */
#include "imaging/tone/widgets/combo_box.h"

#include <algorithm>

#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/key_filter.h"
#include "platform/ui/api/desktop.h"

namespace tone {

bool CComboBox::RelationControlByID(CDialog* dialog, std::int16_t editItem, std::int16_t popUpItem,
                                    std::function<void()> edited) {
  if (!CEditBox::RelationControlByID(dialog, editItem)) return false;
  m_Edited = std::move(edited);
  // Attach leaves the control's owner unset, so the pop-up does not lead back to m_PopUp through
  // GetCControlFromControlRef.
  if (!m_PopUp.Attach(dialog, popUpItem)) return false;
  m_Menu.emplace();
  ShowMenu();
  return true;
}

void CComboBox::ClearingUp() {
  // Has to come before the pop-up is let go, since DestroyMenu needs the binding to empty the
  // control's menu.
  DestroyMenu();
  // Lets go even when the dialog's items are gone already, so that the next opening binds afresh.
  m_PopUp.ClearingUp();
  m_Edited = nullptr;
  CEditBox::ClearingUp();
}

void CComboBox::DestroyMenu() {
  if (!m_Menu) return;
  m_Menu.reset();
  m_Checked.reset();
  if (platform::ControlRef popUp = m_PopUp.GetControlRef()) popUp->SetMenu({});
}

void CComboBox::ShowMenu() {
  platform::ControlRef popUp = m_PopUp.GetControlRef();
  if (!popUp || !m_Menu) return;
  popUp->SetMenu(*m_Menu);
  // Pop-up values count from 1, so the maximum equals the number of items: three items give 3.
  popUp->SetRange(popUp->Minimum(), static_cast<std::int32_t>(m_Menu->items.size()));
  ShowMark();
}

void CComboBox::ShowMark() {
  platform::ControlRef popUp = m_PopUp.GetControlRef();
  if (!popUp || !m_Menu) return;
  for (std::uint32_t index = 0; index < m_Menu->items.size(); ++index) {
    // An empty m_Checked equals no index, so every mark is then cleared.
    popUp->SetItemMark(static_cast<std::int16_t>(index + 1), m_Checked == index);
  }
}

void CComboBox::AddString(const std::string& text) {
  if (!m_Menu) return;
  m_Menu->items.push_back({text});
  ShowMenu();
}

// With item 3 marked, deleting item 1 moves the mark to 2, deleting item 3 removes it and deleting
// item 4 leaves it. An index past the end changes nothing, yet the answer is still 1. The text in
// the box stays.
int CComboBox::DeleteString(std::uint32_t index) {
  if (m_Menu && index < m_Menu->items.size()) {
    m_Menu->items.erase(m_Menu->items.begin() + index);
    // The mark goes with its item.
    if (m_Checked == index) {
      m_Checked.reset();
    } else if (m_Checked && *m_Checked > index) {
      --*m_Checked;
    }
    ShowMenu();
  }
  return 1;
}

// Leaves an empty list that AddString can fill again, unlike DestroyMenu, after which AddString
// does nothing.
void CComboBox::RemoveAll() {
  if (!m_Menu) return;
  m_Menu->items.clear();
  m_Checked.reset();
  ShowMenu();
}

int CComboBox::GetCount() const { return m_Menu ? static_cast<int>(m_Menu->items.size()) : 0; }

// Without a list the answer is 0, the same as for the first item; GetCount tells the two apart.
int CComboBox::GetCurSel() const { return m_Menu ? m_PopUp.GetControlValue() - 1 : 0; }

int CComboBox::SetCurSel(int index) {
  if (!m_Menu) return 0;
  // The cast picks the overload that takes an index. An index of -1 turns into a huge one that
  // matches no item: the marks go, the box keeps its text, and the pop-up is set to 0.
  SetText(static_cast<std::uint32_t>(index));
  m_PopUp.SetControlValue(index + 1);
  return 1;
}

int CComboBox::SetText(std::uint32_t index) {
  if (!m_Menu) return 0;
  m_Checked = index;
  ShowMark();
  if (index < m_Menu->items.size()) CEditBox::SetText(m_Menu->items[index].text);
  Draw1Control();
  return 1;
}

int CComboBox::SetText(const std::string& text) {
  if (!m_Menu) return 0;
  CEditBox::SetText(text);
  Draw1Control();
  return 1;
}

// An index past the end still answers 1, with an empty string.
int CComboBox::GetText(std::uint32_t index, std::string* text) const {
  if (!m_Menu || !text) return 0;
  *text = index < m_Menu->items.size() ? m_Menu->items[index].text : std::string();
  return 1;
}

int CComboBox::GetWindowText(std::string* text) const {
  if (!m_Menu || !text) return 0;
  *text = CEditBox::GetText();
  return 1;
}

int CComboBox::OnKeyFilter(std::uint8_t, std::uint8_t character, std::uint16_t modifiers) {
  std::int16_t start = 0, end = 0;
  GetEditTextSelection(&start, &end);
  const std::string text = CEditBox::GetText();
  const std::optional<std::string> clipboard = platform::ClipboardText();
  const BoxState state{text,
                       static_cast<std::size_t>(std::max<std::int16_t>(start, 0)),
                       static_cast<std::size_t>(std::max<std::int16_t>(end, 0)),
                       m_nLimit,
                       clipboard ? clipboard->size() : 0,
                       clipboard.has_value()};
  const KeyVerdict verdict = FilterKey(BoxKind::kName, state, character, modifiers);
  if (verdict.beep) platform::Beep();
  return verdict.pass ? 1 : 0;
}

int CComboBox::OnKeyDown(std::uint8_t, std::uint16_t) {
  // Calling an empty std::function throws, and the callback is optional.
  if (m_Edited) m_Edited();
  return 1;
}

}  // namespace tone
