// A user pane that shows an offscreen image: its owner renders into the image and asks for a redraw, and the pane
// copies the image to the window, either as it is from its top left corner or scaled to the pane's size.
#pragma once

#include <cstdint>

#include "imaging/tone/widgets/control.h"
#include "imaging/tone/widgets/image.h"

namespace tone {

class CPaintCtrl : public CControl {
 public:
  // A pane never takes the keyboard focus.
  CPaintCtrl() { SetUsePaneFocus(false); }
  // Binds the pane and takes over its drawing; the image stays as it is.
  bool RelationControlByID(CDialog* dialog, std::int16_t item);
  // Binds it and makes its image one pixel wider than asked: the right column lies past the pane and is never shown.
  bool RelationControlByID(CDialog* dialog, std::int16_t item, std::uint32_t width, std::uint32_t height);
  virtual int CreateOffScreenBitmap(std::uint32_t width, std::uint32_t height);
  CImage& GetImage() { return m_Image; }
  const CImage& GetImage() const { return m_Image; }
  // Non-zero scales the whole image to the pane's size.
  void SetAutoStretchMode(int mode) { m_nStretchMode = mode; }
  void ClearingUp() override;
  // What the window calls whenever the pane must be drawn.
  void OnUserPaneDraw(std::int16_t part);

 private:
  CImage m_Image;
  std::int32_t m_nStretchMode = 0;
};

}  // namespace tone
