// The cells of the colour palette: hexagons of the wheel, rectangles of the store and the fixed triangles at the ends
// of the wheel's axes. Each is a polygon region in the dialog's window coordinates with a colour, and draws itself
// into the dialog's port.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "imaging/tone/widgets/color_wheel.h"
#include "platform/ui/api/port.h"

namespace tone {

class CColorCell {
 public:
  virtual ~CColorCell() = default;

  // Builds the cell's shape and takes its colour; true at once for a cell that has both already.
  bool Initialize(std::span<const tagPOINT> points, const RGB& rgb);
  bool IsInitialized() const { return m_bInitialized; }
  // Colours pass unclamped; false for a cell that was never initialised.
  bool SetColor(const RGB& rgb);
  bool GetColor(RGB* rgb) const;
  virtual bool HitTest(Point where) const = 0;
  // Draws into the port with its state put back afterwards; false for a cell that was never initialised.
  virtual bool Draw(platform::Port& port) const = 0;
  virtual void ClearingUp();

 protected:
  virtual bool MakeShape(std::span<const tagPOINT> points) = 0;

  RGB m_Color{192, 192, 192};

 private:
  bool m_bInitialized = false;
};

// A cell that only marks a direction: it is painted, never picked.
class CTryangleCell final : public CColorCell {
 public:
  bool HitTest(Point) const override { return false; }
  bool Draw(platform::Port& port) const override;
  void ClearingUp() override;

 private:
  bool MakeShape(std::span<const tagPOINT> points) override;

  std::optional<platform::Region> m_hRgn;
};

class CRectangleCell final : public CColorCell {
 public:
  bool HitTest(Point where) const override { return IsInitialized() && m_hRgn && m_hRgn->Contains(where); }
  // The colour, then a sunken bevel two pixels deep.
  bool Draw(platform::Port& port) const override;
  // A frame two pixels outside the cell, four deep, in the colour given.
  bool DrawFrame(platform::Port& port, const RGB& rgb);
  void EraseFrame(platform::Port& port);
  void ClearingUp() override;

 private:
  bool MakeShape(std::span<const tagPOINT> points) override;

  std::array<tagPOINT, 4> m_Points{};  // left-top, right-top, right-bottom, left-bottom
  std::optional<platform::Region> m_hRgn;
  std::optional<platform::Region> m_hFrameRgn;
};

class CHexagonCell final : public CColorCell {
 public:
  bool HitTest(Point where) const override { return IsInitialized() && m_hRgn && m_hRgn->Contains(where); }
  // The colour, with grey lower edges and white upper ones.
  bool Draw(platform::Port& port) const override;
  // A frame four deep inside the hexagon, in the colour given.
  bool DrawFrame(platform::Port& port, const RGB& rgb);
  void ClearingUp() override;

 private:
  bool MakeShape(std::span<const tagPOINT> points) override;

  std::array<tagPOINT, 6> m_Points{};
  std::optional<platform::Region> m_hRgn;
  std::optional<platform::Region> m_hFrameRgn;
};

}  // namespace tone
