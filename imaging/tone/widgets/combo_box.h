// An edit box with a pop-up list beside it: the list's items are names, and choosing one puts it into the box. Items
// count from 0 here; the pop-up's own values from 1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "imaging/tone/widgets/basic_controls.h"
#include "platform/core/api/layouts.h"

namespace tone {

class CComboBox : public CEditBox {
 public:
  // Binds the box and the pop-up and gives the pop-up an empty list. `edited` runs after each key the box took.
  bool RelationControlByID(CDialog* dialog, std::int16_t editItem, std::int16_t popUpItem,
                           std::function<void()> edited = {});
  void ClearingUp() override;
  void DestroyMenu();
  // The most bytes the box holds, by typing or pasting.
  int LimitText(std::uint32_t limit) {
    m_nLimit = limit;
    return 1;
  }
  void AddString(const std::string& text);
  int DeleteString(std::uint32_t index);
  void RemoveAll();
  int GetCount() const;
  int GetCurSel() const;
  int SetCurSel(int index);
  // Puts item `index` into the box, with the list's check mark beside it alone.
  int SetText(std::uint32_t index);
  int SetText(const std::string& text);
  int GetText(std::uint32_t index, std::string* text) const;
  int GetWindowText(std::string* text) const;
  // The list is not searched by text: each answers 0 and leaves the list and the box as they are.
  int FindString(std::uint32_t /*start*/, const char* /*text*/) const { return 0; }
  int SelectString(std::uint32_t /*start*/, const char* /*text*/) { return 0; }

  int OnKeyFilter(std::uint8_t keyCode, std::uint8_t character, std::uint16_t modifiers) override;
  int OnKeyDown(std::uint8_t character, std::uint16_t modifiers) override;

 private:
  void ShowMenu();
  void ShowMark();

  std::uint32_t m_nLimit = 256;
  std::optional<platform::MenuLayout> m_Menu;
  std::optional<std::uint32_t> m_Checked;  // the item with the check mark
  CControl m_PopUp;
  std::function<void()> m_Edited;
};

}  // namespace tone
