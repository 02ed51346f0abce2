// The levels dialog's button that shows the host's output image for as long as it is held: the dialog hears once of
// the press and once of the release, however long the button stays down.
#pragma once

#include <cstdint>

#include "imaging/tone/widgets/basic_controls.h"

namespace tone {

class CLevelAdjustmentDialog;

class COutputImageButton : public CButton {
 public:
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t item);
  void ClearingUp() override;
  int OnControlAction(std::int16_t part) override;
  int OnMouseUp(int x, int y) override;
  bool IsPressed() const { return m_bPressed != 0; }

 private:
  CLevelAdjustmentDialog* m_pLevels = nullptr;
  std::int32_t m_bPressed = 0;
};

}  // namespace tone
