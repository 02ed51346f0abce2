/*
 * Draws into small offscreen ports and compares their pixels, mostly as Sketch's text, with the
 * exact picture expected; later cases cover a dialog item's drawing procedure and the
 * application's cursor. Drawing and Cursors both name Samples, whose constructor makes the sample
 * resources current before a case body runs. Points are given as v, h and rectangles as top, left,
 * bottom, right, while Qt's take x before y.
 */
#include <QApplication>
#include <QCursor>
#include <QWidget>

#include "platform/ui/api/cursor.h"
#include "platform/ui/api/drag_picture.h"
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

using Drawing = Samples;

TEST_F(Drawing, ADragPictureFollowsWhereItIsMovedAndTakesNoInput) {
  const auto picture = Port::NewOffscreen({5, 5, 35, 45});
  picture->state.foreColor = {0xFFFF, 0, 0};
  picture->PaintRect({5, 5, 35, 45});
  auto drag = DragPicture::Create(*picture);
  ASSERT_NE(drag, nullptr);
  EXPECT_FALSE(drag->IsVisible());
  drag->MoveTo({100, 200});
  drag->Show();
  EXPECT_TRUE(drag->IsVisible());
  EXPECT_EQ(drag->Bounds(), (Rect{100, 200, 130, 240}));
  int found = 0;
  // The window is found by its geometry: top 100, left 200, 30 high and 40 wide become QRect(200,
  // 100, 40, 30).
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->geometry() == QRect(200, 100, 40, 30)) {
      ++found;
      EXPECT_TRUE(window->windowFlags() & Qt::WindowTransparentForInput);
      EXPECT_EQ(window->grab().toImage().pixelColor(3, 3), QColor(Qt::red)) << "a copy of the picture";
    }
  }
  // Without this count, the checks inside the loop would go unrun and unnoticed when no window
  // matched.
  EXPECT_EQ(found, 1);
  drag->Hide();
  EXPECT_FALSE(drag->IsVisible());
}

TEST_F(Drawing, PixelRowsOfAnOffscreenPortAreItsPixels) {
  const auto port = Port::NewOffscreen({10, 20, 13, 24});
  // The rows run from 10 up to but not including 13, so 9 and 13 are the nearest misses.
  EXPECT_EQ(port->PixelRow(9), nullptr);
  EXPECT_EQ(port->PixelRow(13), nullptr);
  std::uint32_t* row = port->PixelRow(11);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row[0] & 0xFFFFFF, 0xFFFFFFu);
  row[1] = 0xFF000000;  // black
  row[2] = 0xFFFF0000;  // red
  EXPECT_EQ(Sketch(*port), ".... .#?. .... ");
  EXPECT_EQ(port->Pixel({11, 22}), (RGBColor{0xFFFF, 0, 0}));
  port->PaintRect({12, 20, 13, 21});
  EXPECT_EQ(port->PixelRow(12)[0] & 0xFFFFFF, 0u);
}

TEST_F(Drawing, ShapesLandOnExactPixels) {
  EXPECT_EQ(Port::NewOffscreen({}), nullptr);
  const auto port = Port::NewOffscreen({10, 20, 14, 25});
  // The sketch is taken first; the state is then reset before the erase, so that a clip or colour
  // left by one step does not reach the next.
  const auto take = [&] {
    const std::string sketch = Sketch(*port);
    port->state = {};
    port->EraseRect(port->Bounds());
    return sketch;
  };

  port->FrameRect({10, 20, 13, 24});
  EXPECT_EQ(take(), "####. #..#. ####. ..... ");

  // The second line starts where the first ended, at {10, 23}, and so adds only the pixel below
  // it.
  port->state.pen = {13, 20};
  port->LineTo({10, 23});
  port->LineTo({11, 23});
  EXPECT_EQ(take(), "...#. ..##. .#... #.... ");

  // Rows 10 to 12 remain, with a hole at columns 21 to 23 of rows 11 and 12.
  port->state.clip = Region(port->Bounds()).Subtracted(Region({11, 21, 13, 24})).Intersected(Region({0, 0, 13, 99}));
  EXPECT_EQ(port->state.clip->Bounds(), (Rect{10, 20, 13, 25}));
  port->PaintRect(port->Bounds());
  EXPECT_EQ(take(), "##### #...# #...# ..... ");

  // An empty region is a clip that lets nothing through, unlike the clip of a fresh state.
  port->state.clip = Region();
  port->PaintRect(port->Bounds());
  EXPECT_EQ(take(), "..... ..... ..... ..... ");

  port->SetOrigin({0, 0});
  port->PaintRect({0, 0, 1, 2});
  port->InvertRoundRect({0, 1, 2, 4}, 0, 0);
  // Source and target are the same port: "#.##" and ".###" from rows 0 and 1 land in rows 2 and 3,
  // one column to the right.
  port->CopyFrom(*port, {0, 0, 2, 4}, {2, 1, 4, 5});
  EXPECT_EQ(take(), "#.##. .###. .#.## ..### ");
}

TEST_F(Drawing, TextSitsOnTheBaselineAndMovesThePen) {
  const auto port = Port::NewOffscreen({0, 0, 60, 100});
  port->state.font.size = 20;
  port->state.pen = {40, 10};
  port->DrawString("HH");
  EXPECT_EQ(port->state.pen, (Point{40, static_cast<std::int16_t>(10 + port->StringWidth("HH"))}));

  const std::string sketch = Sketch(*port);
  // A hundred pixels and the space that ends a row, so dividing an index by this gives its row. H
  // has no descender, so its lowest ink is in row 39, just above the baseline at 40.
  constexpr int kRowLength = 101;
  EXPECT_EQ(sketch.rfind('#') / kRowLength, 39u);
  EXPECT_GE(sketch.find('#') / kRowLength, 40u - port->GetFontInfo().ascent);
}

TEST_F(Drawing, AUserItemIsDrawnByItsProcedureAndOtherDrawingStays) {
  EXPECT_FALSE(Picture::Load(999));
  const Picture flag = Picture::Load(128).value();
  EXPECT_EQ(flag.frame, (Rect{0, 0, 10, 20}));

  auto dialog = Dialog::Load(kSettings);
  dialog->SetDrawProc(kArea, [&](DialogRef owner, std::int16_t item) {
    // The procedure draws through the current port, and the ten by twenty picture is stretched to
    // the item's bounds.
    Port::Current()->DrawPicture(flag, owner->Item(item)->Bounds());
  });
  dialog->GetPort().state.foreColor = kBlue;
  dialog->GetPort().PaintRect({0, 0, 4, 4});
  dialog->Show();
  dialog->Poll({});
  EXPECT_EQ(test::PixelOf(*dialog, {16, 220}), kRed);
  EXPECT_EQ(test::PixelOf(*dialog, {135, 403}), kBlue);
  EXPECT_EQ(test::PixelOf(*dialog, {3, 3}), kBlue);

  dialog->SetItemVisible(kArea, false);
  dialog->Poll({});
  EXPECT_EQ(test::PixelOf(*dialog, {16, 220}), dialog->GetPort().state.backColor);

  // A saved port that is gone does not come back.
  Port::SetCurrent(&dialog->GetPort());
  // Declared outside the block, this port outlives the scope, so the null current port below is
  // not due to its end.
  const auto world = Port::NewOffscreen({0, 0, 1, 1});
  {
    const PortScope scope(*world);
    dialog.reset();
  }
  EXPECT_EQ(Port::Current(), nullptr);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

using Cursors = Samples;

TEST_F(Cursors, TakeAResourceOrAStandardShapeOverEveryWindow) {
  const test::ScriptedUser attended;  // so that the shape is shown, not only kept
  ASSERT_EQ(SetCursor(128), kNoErr);
  EXPECT_EQ(CurrentCursor(), (CursorShape{CursorKind::kResource, 128}));
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
  EXPECT_EQ(QApplication::overrideCursor()->hotSpot(), QPoint(4, 3));

  EXPECT_EQ(SetCursor(130), -192);
  EXPECT_EQ(SetCursor(129), -199);
  EXPECT_EQ(CurrentCursor(), (CursorShape{CursorKind::kResource, 128})) << "a failure leaves the shape";

  SetCursor(CursorKind::kCross);
  EXPECT_EQ(CurrentCursor().kind, CursorKind::kCross);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
  // Qt keeps override cursors on a stack, so null here shows that neither earlier shape is left on
  // it.
  SetCursor(CursorKind::kArrow);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the arrow is every window's own again";
}

}  // namespace
}  // namespace platform
