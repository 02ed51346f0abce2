// The level dialog's panel: the input arrows (shadow, gamma, highlight) under the histogram, the output arrows, their
// number boxes, and the rules that keep the values in range and apart.
#pragma once

#include <cstdint>
#include <functional>

#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/widgets/image.h"
#include "imaging/tone/widgets/indicators.h"
#include "platform/ui/api/port.h"

namespace tone {

// A strip of two or three arrows, 235 pixels of travel. Positions are the left edges of the arrows' icons.
class CIndicatorArrow {
 public:
  // The size of the arrows while their icons are not loaded.
  static constexpr std::int32_t kIconWidth = 9, kIconHeight = 9;
  enum Arrow : std::int32_t { kLeft = 0, kCentre = 1, kRight = 2 };

  explicit CIndicatorArrow(bool three) : m_bThree(three) {}
  // Loads the arrows' icons from the plug-in's resources and keeps the dialog's pixels under the strip, at `strip`
  // of its port, as the background that the arrows are drawn over. False when an icon is missing.
  bool Relate(const platform::Port* port, const Rect& strip);
  void ClearingUp();
  std::int32_t GetIconWidth() const { return m_LeftArrow.HasIcon() ? m_LeftArrow.GetImageWidth() : kIconWidth; }
  void SetLeftArrowPos(std::int32_t value);
  void SetRightArrowPos(std::int32_t value);
  void SetCenterArrowPos(std::int32_t value);
  std::int32_t GetLeftArrowPos() const { return m_lLeft; }
  std::int32_t GetRightArrowPos() const { return m_lRight; }
  std::int32_t GetCenterArrowPos() const { return m_lCentre; }
  std::int32_t GetChangedCenterArrowPos() const { return m_lCentreDrag; }
  std::int32_t GetChangedArrow() const { return m_lChanged; }
  // A press at x of the strip: an arrow under it is taken; elsewhere the nearer arrow comes to the pointer and is
  // taken then. `moved` is told the arrow's new left edge.
  void OnMouseDown(std::int32_t x, const std::function<void(std::int32_t)>& moved);
  // While an arrow is taken it follows the pointer.
  void OnMouseMove(std::int32_t x, const std::function<void(std::int32_t)>& moved);
  void OnMouseUp() { m_bDragging = false; }
  bool IsDragging() const { return m_bDragging; }
  // The background, then the right, centre and left arrows, each in its held picture while it is dragged.
  void Draw(CImage& image) const;

 private:
  std::int32_t IconWidthOf(Arrow arrow) const;
  void DrawArrow(CImage& image, const CImage& icon, const CImage& held, Arrow arrow, std::int32_t position,
                 const CImage& size) const;

  bool m_bThree;
  CImage m_LeftArrow, m_LeftArrowPressed, m_RightArrow, m_RightArrowPressed, m_Background;
  CImage m_CenterArrow, m_CenterArrowPressed;
  std::int32_t m_lLeft = 0, m_lRight = 0, m_lWantLeft = 0, m_lWantRight = 0;
  std::int32_t m_lCentre = 100, m_lWantCentre = 100, m_lCentreDrag = 100;
  std::int32_t m_lChanged = kLeft;
  std::int32_t m_nDragOffset = 0;
  bool m_bDragging = false;
};

class CLevelAdjustmentDialog;

// The gamma * 100, shown with two decimals.
class CGammaEditBox : public CIndicatorEditBox {
 public:
  void SetValue(std::int32_t gamma) override;
  std::int32_t GetValue() const override;
};

// The input side: shadow, gamma and highlight.
class CHistogramInIndicator : public CIndicator {
 public:
  CHistogramInIndicator() : m_Arrows(true) {}
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t strip, std::int16_t shadowBox,
                           std::int16_t highlightBox, std::int16_t gammaBox);
  void ClearingUp();
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  std::int32_t GetShadowValue() const { return m_lShadow; }
  std::int32_t GetHighlightValue() const { return m_lHighlight; }
  std::int32_t GetGammaValue() const { return m_lGamma; }
  void SetShadowValue(std::int32_t value);
  void SetHighlightValue(std::int32_t value, enumRGBChannel channel);
  void SetGammaValue(std::int32_t gamma);
  std::int32_t CalculateGamma(int mode, std::int32_t value) const;
  void InitializeValue();
  CIndicatorArrow& Arrows() { return m_Arrows; }
  CIndicatorEditBox* BoxOf(std::int16_t item);

 private:
  CLevelAdjustmentDialog* m_pDialog = nullptr;
  std::int16_t m_nStrip = 0;
  CIndicatorArrow m_Arrows;
  CIndicatorEditBox m_ShadowBox, m_HighlightBox;
  CGammaEditBox m_GammaBox;
  std::int32_t m_lShadow = 16 * 257, m_lHighlight = 245 * 257, m_lGamma = 100, m_lGammaPos = 0;
  bool m_bDrag = false;
};

// The output side: shadow and highlight.
class CHistogramOutIndicator : public CIndicator {
 public:
  CHistogramOutIndicator() : m_Arrows(false) {}
  bool RelationControlByID(CLevelAdjustmentDialog* dialog, std::int16_t strip, std::int16_t shadowBox,
                           std::int16_t highlightBox);
  void ClearingUp();
  void OnValueChanged(std::uint32_t id, std::int32_t value) override;
  std::int32_t GetShadowValue() const { return m_lShadow; }
  std::int32_t GetHighlightValue() const { return m_lHighlight; }
  void SetShadowValue(std::int32_t value);
  void SetHighlightValue(std::int32_t value, enumRGBChannel channel);
  void InitializeValue();
  CIndicatorArrow& Arrows() { return m_Arrows; }
  CIndicatorEditBox* BoxOf(std::int16_t item);

 private:
  CLevelAdjustmentDialog* m_pDialog = nullptr;
  std::int16_t m_nStrip = 0;
  CIndicatorArrow m_Arrows;
  CIndicatorEditBox m_ShadowBox, m_HighlightBox;
  std::int32_t m_lShadow = 16 * 257, m_lHighlight = 245 * 257;
};

// Paints an image into a port at a point, a run of one colour at a time.
void DrawImage(platform::Port& port, const CImage& image, Point at);

}  // namespace tone
