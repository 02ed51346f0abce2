/*
 * Connects a user pane to an offscreen image and copies that image into the window at each draw.
 * Binding registers the draw callback through the shared subclass manager, the callback ends in
 * OnUserPaneDraw, and ClearingUp takes it off again.
 */
#include "imaging/tone/widgets/paint_ctrl.h"

#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/widgets/dialog_base.h"
#include "imaging/tone/widgets/subclass_manager.h"

namespace tone {

bool CPaintCtrl::RelationControlByID(CDialog* dialog, std::int16_t item) {
  // Each binding starts unscaled, so SetAutoStretchMode has to be called after it.
  m_nStretchMode = 0;
  const bool bound = CControl::RelationControlByID(dialog, item);
  if (g_lpSubclassManager) g_lpSubclassManager->SubClassUserPane(this);
  return bound;
}

bool CPaintCtrl::RelationControlByID(CDialog* dialog, std::int16_t item, std::uint32_t width, std::uint32_t height) {
  if (!RelationControlByID(dialog, item)) return false;
  return CreateOffScreenBitmap(width + 1, height) != 0;
}

int CPaintCtrl::CreateOffScreenBitmap(std::uint32_t width, std::uint32_t height) {
  return m_Image.CreateImage(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
}

void CPaintCtrl::ClearingUp() {
  m_Image.DeleteImage();
  // This step reads m_pDialog and m_nID, so it comes before the base class clears up.
  if (m_pDialog && m_pDialog->Dialog()) m_pDialog->Dialog()->SetDrawProc(m_nID, {});
  CControl::ClearingUp();
}

void CPaintCtrl::OnUserPaneDraw(std::int16_t) {
  platform::ControlRef control = GetControlRef();
  if (!control || !m_pDialog->Dialog()) return;
  platform::Port& port = m_pDialog->Dialog()->GetPort();
  const Rect bounds = control->Bounds();
  const std::int32_t width = bounds.right - bounds.left, height = bounds.bottom - bounds.top;
  if (m_nStretchMode != 0) {
    // The source is the whole image: one of 100 pixels in a pane of 50 appears at half size.
    m_Image.StretchDrawTo(&port, bounds.left, bounds.top, width, height, 0, 0, m_Image.GetImageWidth(),
                          m_Image.GetImageHeight(), srcCopy);
  } else {
    m_Image.DrawTo(&port, bounds.left, bounds.top, width, height, 0, 0, srcCopy);
  }
}

}  // namespace tone
