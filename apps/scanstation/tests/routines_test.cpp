// The library's drawing of texts, its key and window bookkeeping, and its resource, file and volume queries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "apps/scanstation/dialogs/files.h"
#include "apps/scanstation/dialogs/windows.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/api/port.h"
#include "tests/support/api/folders.h"

namespace {

using namespace platform;

// Takes h before v, while Point holds v first, so the two swap here. A point for which the port
// gives no pixel counts as not dark, so an expectation of false proves something only for points
// inside the port.
bool IsDark(const Port& port, int h, int v) {
  const auto pixel = port.Pixel({static_cast<std::int16_t>(v), static_cast<std::int16_t>(h)});
  return pixel && pixel->red < 0x8000;
}

TEST(Routines, RightAlignedLinesEndWhereThePenStarted) {
  ASSERT_TRUE(StartWindowSystem());
  const std::unique_ptr<Port> port = Port::NewOffscreen({0, 0, 100, 200});
  const PortScope scope(*port);
  // The pen is v 30, h 150: the baseline of the first line and, for alignment 1, the right edge of
  // both lines.
  port->state.pen = {30, 150};
  DrawStringWithCR(Str255("WW\rW").data(), 1);

  const FontInfo metrics = port->GetFontInfo();
  const int lineHeight = metrics.ascent + metrics.descent + metrics.leading;
  const auto inkIn = [&](int top, int bottom, int left, int right) {
    for (int v = top; v < bottom; ++v) {
      for (int h = left; h < right; ++h) {
        if (IsDark(*port, h, v)) return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(inkIn(30 - metrics.ascent, 30, 100, 150)) << "the first line";
  EXPECT_TRUE(inkIn(30 + lineHeight - metrics.ascent, 30 + lineHeight, 100, 150)) << "the second, a line lower";
  // The check begins at 152, not 150, which leaves two columns for a glyph's edge that spills past
  // the pen.
  EXPECT_FALSE(inkIn(0, 100, 152, 200)) << "nothing beyond the pen's start";
  // The pen goes down one line height for the last line too, although the text has a single
  // return, and h comes back to 150.
  EXPECT_EQ(port->state.pen, (Point{static_cast<std::int16_t>(30 + 2 * lineHeight), 150}));

  port->state.pen = {0, 0};
  EXPECT_EQ(CalcDrawPosWithAline(Str255("x").data(), 3, 40), 0);
  EXPECT_EQ(CalcDrawPosWithAline(Str255("x").data(), 0, 40), 40);
}

TEST(Routines, DrawThroughAnOffscreenWorldIntoTheClippedArea) {
  ASSERT_TRUE(StartWindowSystem());
  const std::unique_ptr<Port> window = Port::NewOffscreen({0, 0, 100, 200});
  const PortScope scope(*window);
  OffscreenInfo info;
  // Rect runs top, left, bottom, right, with the last two exclusive: rows 10 to 29 and columns 10
  // to 39. The extra pixel that the pre-draw adds makes row 30 and column 40 the last ones copied,
  // which the points (40, 30), (41, 20) and (20, 31) below pin down.
  const Rect area{10, 10, 30, 40};
  ASSERT_EQ(OffscreenPreDraw(&info, &area), kNoErr);
  ASSERT_NE(info.offscreen, nullptr);
  EXPECT_EQ(Port::Current(), info.offscreen.get());
  EXPECT_EQ(info.localRect, (Rect{10, 10, 31, 41})) << "one pixel more at the right and the bottom";
  // The paint covers far more than the area, so the window's later dark pixels show the limits of
  // the copy and not those of the drawing.
  Port::Current()->PaintRect({0, 0, 100, 200});
  EXPECT_FALSE(IsDark(*window, 20, 20)) << "nothing reaches the window before the copy";

  ASSERT_EQ(OffscreenPostDraw(&info), kNoErr);
  EXPECT_EQ(Port::Current(), window.get());
  EXPECT_EQ(info.offscreen, nullptr);
  EXPECT_FALSE(window->state.clip.has_value()) << "the window's own clip is back";
  EXPECT_TRUE(IsDark(*window, 20, 20));
  EXPECT_TRUE(IsDark(*window, 40, 30));
  EXPECT_FALSE(IsDark(*window, 41, 20));
  EXPECT_FALSE(IsDark(*window, 20, 31));
  EXPECT_FALSE(IsDark(*window, 5, 5));

  // A clip that the window had already narrows the area further.
  window->state.clip = Region(Rect{0, 0, 20, 25});
  ASSERT_EQ(OffscreenPreDraw(&info, &area), kNoErr);
  // The grown area 10, 10, 31, 41 cut by the clip 0, 0, 20, 25 leaves bottom 20 and right 25.
  EXPECT_EQ(info.localRect, (Rect{10, 10, 20, 25}));
  // White over the black of the first pass makes the reach of this second copy visible: pixels
  // that stay dark were not copied.
  Port::Current()->state.foreColor = kWhite;
  Port::Current()->PaintRect({0, 0, 100, 200});
  ASSERT_EQ(OffscreenPostDraw(&info), kNoErr);
  EXPECT_FALSE(IsDark(*window, 15, 15));
  EXPECT_TRUE(IsDark(*window, 30, 25)) << "outside the clip the earlier drawing stays";
  ASSERT_TRUE(window->state.clip.has_value());
  EXPECT_EQ(window->state.clip->Bounds(), (Rect{0, 0, 20, 25}));
}

// The order of the calls matters, because the expectations for 'a' rest on the key before: code
// 0x0B counts as a switch since the same character last came from code 0x00.
TEST(Routines, NoticeTheKeysThatSwitchTheInputMethod) {
  const auto key = [](std::uint8_t code, std::uint8_t character) {
    // The key code lies in bits 8 to 15 of the message and the character in the low byte, so code
    // 0x0B with 'a' gives 0x0B61.
    EventRecord event{.what = kKeyDown, .message = static_cast<std::uint32_t>(code << 8 | character)};
    return IsMultiByteInputChange(&event);
  };
  EXPECT_TRUE(key(0x66, 0));
  EXPECT_FALSE(key(0x00, 'a'));
  EXPECT_FALSE(key(0x00, 'a')) << "the same key again";
  EXPECT_TRUE(key(0x0B, 'a')) << "the same character from another key";
  EXPECT_TRUE(key(0x68, 'k'));
}

TEST(Routines, ReadTheVersionOfAResourceFile) {
  const ResFileRef file = OpenBundle(test::StageFolder() / "Applications/ScanStation.app")->OpenResourceMap();
  unsigned char text[256]{};
  GetVersionString(file, 'vers', text);
  EXPECT_EQ(PascalView(text), "Olvex ScanStation 1.0");
  Str255 untouched("kept");
  // A resource type that the file lacks leaves the caller's text as it was, so a caller has to
  // fill the buffer beforehand if it wants a default.
  GetVersionString(file, 'none', untouched.data());
  EXPECT_EQ(untouched, "kept");
  EXPECT_EQ(GetMajorVersion(file, 'none'), 0);
  EXPECT_EQ(GetFileType(file), 0x3F3F3F3Fu) << "no 'BNDL'";
  CloseResFile(file);
}

TEST(Routines, FindFoldersVolumesAndPaths) {
  const std::filesystem::path folder = test::Home() / "folder";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "file") << "x";

  // Both start at 7 so that a failed query that wrote to the volume would show. The path of a
  // plain file is such a failure, as the routine answers for folders.
  std::int16_t volume = 7;
  std::int32_t id = 7;
  Str255 path((folder / "file").string());
  EXPECT_EQ(GetDirectoryInfo(path.data(), &volume, &id), kFileNotFound);
  EXPECT_EQ(volume, 7);
  path.Assign(folder.string());
  ASSERT_EQ(GetDirectoryInfo(path.data(), &volume, &id), kNoErr);
  EXPECT_EQ((FolderRef{volume, id}), *GetFolderRef(folder));

  const std::string missing = (folder / "later.png").string();
  unsigned char name[64]{};
  std::int32_t parent = 0;
  // A file that does not exist yet still gets its parent folder and its name filled in beside the
  // error, which is enough to create it.
  EXPECT_EQ(ConvertFullPathToFSSpec(static_cast<std::int16_t>(missing.size()), missing.data(), &volume, &parent, name),
            kFileNotFound);
  EXPECT_EQ(parent, id);
  EXPECT_EQ(PascalView(name), "later.png");

  Str255 system("System");
  ASSERT_EQ(GetVolumeRefNum(system.data(), &volume), kNoErr);
  // The routine appends the colon in the caller's own string, so the buffer needs room for one
  // more character than the name.
  EXPECT_EQ(system, "System:");
  EXPECT_EQ(volume, kSystemVolume);

  std::uint64_t free = 0;
  EXPECT_EQ(GetVolFreeSpace(kSystemVolume, &free), kNoErr);
  EXPECT_GT(free, 0u);
  // The file system has large volumes, so the extended block answers and the classic one is marked unused.
  HVolumeParam classic{.ioNamePtr = name};
  XVolumeParam extended{};
  MyGetVolInfo(kSystemVolume, &classic, &extended, name);
  EXPECT_EQ(classic.ioNamePtr, nullptr);
  EXPECT_EQ(extended.ioNamePtr, name);
  EXPECT_EQ(extended.ioVolIndex, -1);
  EXPECT_EQ(extended.ioResult, kNoErr);
  EXPECT_GT(extended.ioVFreeBytes, 0u);
  EXPECT_GT(extended.ioVAlBlkSiz, 0u);

  // The size counts the terminating zero, seven bytes in all, so what comes back can be compared
  // as a C string.
  const char data[] = "dumped";
  char back[sizeof data]{};
  ASSERT_EQ(WriteData(data, sizeof data, "dump"), kNoErr);
  ASSERT_EQ(ReadData(back, sizeof back, "dump"), kNoErr);
  EXPECT_STREQ(back, data);
  EXPECT_EQ(ReadData(back, sizeof back, "nothing"), kFileNotFound);
}

}  // namespace
