// The levels dialog's curve buttons: each shows a small picture of the chosen curve type and, when pressed, pops a
// menu of the three types up at the mouse, the current one marked and under the pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "imaging/tone/widgets/basic_controls.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "platform/core/api/layouts.h"

namespace tone {

class CToneCurveButton : public CImageButton {
 public:
  // Binds the button to item 31 (menu 5001) or 32 (menu 5002); false when the item or its menu is missing.
  // `changed` runs after the person chose another type.
  bool RelationControlByID(CDialog* dialog, std::int16_t item, std::function<void()> changed);
  void ClearingUp() override;
  // The menu's three items take the names of the curve types.
  void SetMenuStr();
  // 0 to 5, as the levels block keeps them: the picture of that type, and the type 0 to 2.
  void SetCurrentCurve(unsigned n);
  int GetCurrentCurve() const { return m_nCurrentCurve; }
  // The pop-up, at the press on the button: the types at the mouse, the current one marked and under it.
  int OnControlAction(std::int16_t part) override;

 private:
  std::optional<platform::MenuLayout> m_hMenu;
  std::int32_t m_nCurrentCurve = 0;
  std::function<void()> m_Changed;
};

}  // namespace tone
