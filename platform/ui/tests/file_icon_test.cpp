// A file's icon from a picture file that a package names: read within a bound, and never by waiting on a pipe.
#include "platform/ui/api/file_icon.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;

void WritePng(const fs::path& file, int side) {
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QByteArray png;
  QBuffer buffer(&png);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG"));
  std::ofstream(file, std::ios::binary).write(png.constData(), png.size());
}

// Whether the call ends within a few seconds, run in a child that is ended if it does not.
bool EndsSoon(const std::function<void()>& call) {
  const pid_t child = fork();
  if (child == 0) {
    call();
    _exit(0);
  }
  for (int waited = 0; waited < 50; ++waited) {
    if (waitpid(child, nullptr, WNOHANG) == child) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

TEST(FileIcon, TakesAPictureWithinItsBoundAndNothingElse) {
  const fs::path home = test::Home();
  const fs::path item = home / "item", picture = home / "icon.png";
  std::ofstream(item) << "x";
  WritePng(picture, 64);
  if (!platform::SetFileIcon(item.string(), picture.string())) GTEST_SKIP() << "no user attributes on this disk";
  char kept[4096];
  const ssize_t size = lgetxattr(item.c_str(), "user.olvex.icon", kept, sizeof kept);
  ASSERT_GT(size, 0);
  QImage icon;
  ASSERT_TRUE(icon.loadFromData(reinterpret_cast<const uchar*>(kept), static_cast<int>(size)));
  EXPECT_EQ(icon.width(), 32);

  // A picture whose file runs on far past any icon's size is refused unread, whatever its first bytes are.
  const fs::path padded = home / "padded.png";
  WritePng(padded, 16);
  fs::resize_file(padded, std::uintmax_t{1} << 30);
  EXPECT_FALSE(platform::SetFileIcon(item.string(), padded.string()));

  // A pipe in the picture's place, with nobody at its other end, does not hold the installation.
  const fs::path pipe = home / "pipe.png";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_TRUE(EndsSoon([&] { platform::SetFileIcon(item.string(), pipe.string()); }));
}

}  // namespace
