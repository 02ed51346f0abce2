/*
 * Tests the controls of the dialog loaded from kSettings: what the resource gives them, what they
 * take over from their container, and which data each kind accepts or refuses. The fixture is
 * built anew for each test, so a change to an item does not reach the next test.
 */
#include "platform/ui/tests/samples.h"

namespace platform {
namespace {

class Controls : public Samples {
 protected:
  // Dereferences unchecked, so the number must exist; tests of missing numbers ask the dialog
  // itself.
  Control& Item(std::int16_t item) { return *dialog_->Item(item); }

  std::unique_ptr<Dialog> dialog_ = Dialog::Load(kSettings);
};

TEST_F(Controls, ComeFromTheResource) {
  // kFlag is the last item's number as well as the count: numbers start at 1, so 0 and kFlag + 1
  // find nothing.
  EXPECT_EQ(dialog_->ItemCount(), kFlag);
  EXPECT_EQ(dialog_->Item(0), nullptr);
  EXPECT_EQ(dialog_->Item(kFlag + 1), nullptr);
  EXPECT_EQ(dialog_->TypeOfItem(kOkItem), 4);
  EXPECT_EQ(dialog_->TypeOfItem(kMode), 7);
  EXPECT_EQ(dialog_->TypeOfItem(kLabel), 8 + 128);
  // The order is top, left, bottom, right: this button is 84 wide and 28 high.
  EXPECT_EQ(Item(kOkItem).Bounds(), (Rect{260, 320, 288, 404}));
  EXPECT_EQ(Item(kMode).Value(), 1);
  EXPECT_EQ(Item(kMode).Maximum(), 3);
  EXPECT_EQ(test::PixelOf(*dialog_, {274, 20}), kRed);
  EXPECT_EQ(test::PixelOf(*dialog_, {274, 68}), kBlue);
}

TEST_F(Controls, FollowTheirContainer) {
  EXPECT_EQ(Item(kFeeder).Embedded(), (std::vector{&Item(kBothSides), &Item(kStack)}));
  EXPECT_EQ(Item(kFeeder).Container(), &dialog_->Root());
  // kFeeder already holds kStack, so this would close a ring of containers.
  EXPECT_EQ(Item(kStack).Embed(Item(kFeeder)), kBadParameter);

  // Hidden in its own right before its container is, so showing the container again must not bring
  // it back.
  Item(kStack).SetVisible(false);
  Item(kFeeder).SetVisible(false);
  EXPECT_FALSE(Item(kBothSides).IsVisible());
  Item(kFeeder).SetVisible(true);
  EXPECT_TRUE(Item(kBothSides).IsVisible());
  EXPECT_FALSE(Item(kStack).IsVisible());

  dialog_->Root().SetActive(false);
  EXPECT_EQ(Item(kBothSides).Highlight(), Control::kInactiveHighlight);
  Item(kFeeder).SetBounds({98, 11, 186, 201});
  EXPECT_EQ(Item(kBothSides).Bounds(), (Rect{126, 23, 150, 183}));
}

TEST_F(Controls, KeepTheDataOfTheirKind) {
  Item(kProgress).SetIndeterminate(true);
  // Beyond the range, which shows once the bar is determinate again: it then reads 100.
  Item(kProgress).SetValue(250);
  Item(kProgress).SetIndeterminate(false);
  EXPECT_EQ(Item(kProgress).Value(), 100);
  EXPECT_EQ(Item(kProgress).SetText("x"), kDataNotSupported);
  EXPECT_EQ(Item(kCopies).Password(), std::nullopt);

  EXPECT_EQ(Item(kClock).SetDate({2024, 2, 29, 23, 5, 9}), kNoErr);
  // 2023 is no leap year; the refused date leaves the earlier one in place.
  EXPECT_EQ(Item(kClock).SetDate({2023, 2, 29}), kBadParameter);
  EXPECT_EQ(Item(kClock).Date(), (LongDateRec{2024, 2, 29, 23, 5, 9}));

  Item(kCancelItem).SetDefault(true);
  EXPECT_EQ(dialog_->DefaultItem(), kCancelItem);
}

TEST_F(Controls, MeasureTheirText) {
  const int oneLine = *Item(kLabel).TextHeight();
  Item(kLabel).SetText("one\rtwo\rsix");
  // Each \r starts a new line, so three lines must be taller than two.
  EXPECT_GT(Item(kLabel).TextHeight(), 2 * oneLine);

  Item(kOkItem).SetTitle("Scan all the pages");
  // Copied before the font grows: the left edge stays at 320 and only the right one should move.
  const Rect small = *Item(kOkItem).BestRect();
  Item(kOkItem).SetFontStyle({.font = Font{.size = 24}});
  EXPECT_EQ(small.left, 320);
  EXPECT_GT(Item(kOkItem).BestRect()->right, small.right);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(Controls, AButtonCanShowAPictureInPlaceOfItsTitle) {
  const std::optional<Picture> flag = Picture::Load(128);
  ASSERT_TRUE(flag);
  ASSERT_EQ(Item(kOkItem).SetPicture(&*flag), kNoErr);
  EXPECT_EQ(Item(kOkItem).PictureFrame(), flag->frame);
  Item(kOkItem).SetTitle("Go");
  EXPECT_EQ(Item(kOkItem).Title(), "Go") << "kept for when the picture goes";
  ASSERT_EQ(Item(kOkItem).SetPicture(nullptr), kNoErr);
  EXPECT_FALSE(Item(kOkItem).PictureFrame());
  EXPECT_EQ(Item(kLabel).SetPicture(&*flag), kDataNotSupported) << "a label has no picture content";
}

}  // namespace
}  // namespace platform
