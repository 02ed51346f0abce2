// A firmware description whose name comes to stand for a pipe just after the reader looked at it: the reader must
// neither hang on the pipe nor take anything but the file that it looked at. A program of its own, as it stands in
// for the C library's calls that look at and open a path.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/swap_watch.h"
#include "update/engine/api/rcx.h"

namespace update {
namespace {

// Far longer than a read of a small file takes even under a sanitizer; a reader that hangs never gets there.
constexpr unsigned kHangSeconds = 20;

TEST(RcxDataModel, NeitherHangsOnNorReadsAPipeSwappedInAfterALook) {
  const std::filesystem::path folder = test::FreshFolder("rcx-race");
  const std::string path = folder / "model.rcx";
  const std::string pipe = folder / "pipe";
  test::WriteFile(path, "[A]\n1=\"2\"\n2=\"8\"\n");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);

  // In a child, so that a reader that hangs is ended by the alarm: the child says 0 for the file read, 1 for a
  // refusal, and 2 when it opened a pipe or a device.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(kHangSeconds);
    // The swap follows the last of the two looks that a reader takes, at the kind and at the size, if it takes them.
    const test::SwapWatch watch(
        path, [&] { test::SwapIn(pipe, path); }, 2);
    const bool read = RCXDataModel::InitWithRCXFile(path).has_value();
    _exit(watch.StrangeOpens() > 0 ? 2 : read ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the reader hung on the pipe";
  EXPECT_NE(WEXITSTATUS(status), 2) << "the reader opened the pipe";
}

}  // namespace
}  // namespace update
