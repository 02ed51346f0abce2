/*
 * Loads a dialog from a fixture bundle and checks that the helpers set texts, titles, fonts and
 * the default button, using the resource file they are given.
 */
#include <gtest/gtest.h>

#include "platform/core/api/bundle.h"
#include "scan/imageproc/api/dialog_utilities.h"
#include "tests/support/api/folders.h"

namespace {

using namespace platform;

TEST(DialogUtilities, SetTextsInTheBundlesFontAndIgnoreMissingItems) {
  const ResFileRef file = OpenBundle(test::TestBundle("ImageProcFixture.bundle"))->OpenResourceMap();
  const ResFileGuard own(file);
  const std::unique_ptr<Dialog> dialog = Dialog::Load(200);
  ASSERT_TRUE(dialog);

  MySetStaticText(dialog.get(), 2, "Warming up", kNoResFile);
  const std::int16_t smallHeight = *dialog->Item(2)->TextHeight();
  MySetStaticText(dialog.get(), 2, "Scanning", file);
  EXPECT_EQ(dialog->Item(2)->Text(), "Scanning");
  EXPECT_GT(dialog->Item(2)->TextHeight(), smallHeight);

  MySetDialogFont(dialog.get(), file);
  EXPECT_EQ(dialog->GetPort().state.font.size, 13);
  // Item 9 is not looked at afterwards: the calls on it, and those with a null dialog, need only
  // return.
  for (const std::int16_t item : {1, 9}) {
    MySetControlTitle(dialog.get(), item, "Cancel", file);
    MySetDefaultButton(dialog.get(), item);
    MySetControlTitle(nullptr, item, "Cancel", file);
  }
  EXPECT_EQ(dialog->Item(1)->Title(), "Cancel");
  EXPECT_EQ(dialog->Item(1)->IsDefault(), true);
}

}  // namespace
