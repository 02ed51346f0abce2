/*
 * Passes a held button on to the dialog as one press and one release, with m_bPressed as the latch
 * between the two.
 */
#include "imaging/tone/widgets/output_image_button.h"

#include "imaging/tone/dialogs/level_adjustment_dialog.h"

namespace tone {

bool COutputImageButton::RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t item) {
  if (!CControl::RelationControlByID(dialog, item)) return false;
  m_pLevels = dialog;
  m_bPressed = 0;
  SubClassControlAction();
  return true;
}

void COutputImageButton::ClearingUp() {
  UnSubClassControlAction();
  m_pLevels = nullptr;
  m_bPressed = 0;
  CControl::ClearingUp();
}

int COutputImageButton::OnControlAction(std::int16_t) {
  // Further actions during the same hold stop here, so the dialog hears no second press until
  // OnMouseUp has cleared the flag.
  if (m_bPressed || !m_pLevels) return 1;
  m_bPressed = 1;
  m_pLevels->OnIDC_BUTTON_OUTPUT_IMAGELButtonDown();
  // The dialog may have gone meanwhile; the capture then ends at once.
  return SetCapture();
}

int COutputImageButton::OnMouseUp(int x, int y) {
  const int result = CControl::OnMouseUp(x, y);
  // Cleared before the dialog is told, so IsPressed is already false while it handles the release.
  m_bPressed = 0;
  if (m_pLevels && IsValidControlHandle()) m_pLevels->OnIDC_BUTTON_OUTPUT_IMAGELButtonUp();
  return result;
}

}  // namespace tone
