/*
 * Checks plain file streams and the lock files that tell whether a process is running, above all
 * what is reported when something fails. A COVFileStream keeps its path and can be opened, closed
 * and opened again; its failures are exceptions that carry a system error code. The lock file
 * check answers with a number instead: 0 for a live process, 1 for a file it does not accept, 2
 * when no live process holds the lock.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "net/base/api/byte_array.h"
#include "net/base/tests/helpers.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/process_start_check.h"

namespace {

using net::test::Thrown;

TEST(FileStreamTest, ReadsWritesAndMeasures) {
  const std::string path = (::test::Home() / "file.bin").string();
  COVFileStream file;
  file.SetFilePath(path.c_str());
  EXPECT_STREQ(file.GetStreamType(), "File");
  std::uint8_t buffer[10] = {};
  const auto unopened = Thrown<EOVOpenException>([&] { file.Read(buffer, 1); });
  ASSERT_TRUE(unopened);
  // The code is 0 here because the stream was simply not open, unlike the ENOENT from the system
  // further down.
  EXPECT_EQ(unopened->GetSystemErrorCode(), 0);

  file.Open(OPEN_MODE_WRITE);
  EXPECT_EQ(file.GetDataLength(), 0);
  file.Write(reinterpret_cast<const std::uint8_t*>("abcd"), 4);
  file.Close();

  file.Open(OPEN_MODE_READ);
  EXPECT_EQ(file.GetDataLength(), 4);
  EXPECT_EQ(file.Read(buffer, 10), 4);
  EXPECT_EQ(file.Read(buffer, 10), 0);
  // Seeking past the end is allowed for a plain file and the next read gives 0 bytes.
  file.Seek(100);
  EXPECT_EQ(file.Read(buffer, 10), 0);
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { file.Open(static_cast<_OV_OPEN_MODES>(7)); }));
  // The stream was open before the refused call, so a bad mode also costs the file that was open.
  EXPECT_FALSE(file.IsOpen());

  // Clear deletes the file on disk, so a second call finds nothing to delete.
  file.Clear();
  EXPECT_FALSE(std::filesystem::exists(path));
  const auto missing = Thrown<EOVIOException>([&] { file.Clear(); });
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->GetSystemErrorCode(), ENOENT);
}

TEST(FileStreamTest, ALengthPastThirtyTwoBitsIsAnErrorNotAShortFile) {
  // Sparse: four gigabytes and four bytes, which a 32-bit length would give as four.
  const std::string path = (::test::Home() / "huge.bin").string();
  std::ofstream(path).close();
  std::filesystem::resize_file(path, (std::uintmax_t{4} << 30) + 4);
  COVFileStream file;
  file.SetFilePath(path.c_str());
  file.Open(OPEN_MODE_READ);
  const auto error = Thrown<EOVIOException>([&] { file.GetDataLength(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemErrorCode(), EOVERFLOW);
  COVByteArray whole;
  EXPECT_TRUE(Thrown<EOVIOException>([&] { whole.ReadAll(&file); }));
  // A failed ReadAll leaves the array empty, not partly filled.
  EXPECT_EQ(whole.GetDataLength(), 0);
}

TEST(FileStreamTest, ASaveToAFullDiskFailsWhenClosed) {
  // On Linux each write to this device fails with ENOSPC; systems without it skip the test.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  COVFileStream file;
  file.SetFilePath("/dev/full");
  file.Open(OPEN_MODE_WRITE);
  const std::uint8_t bytes[100] = {};
  file.Write(bytes, sizeof bytes);  // buffered
  // The 100 bytes leave the buffer only now, so this is the first call that can report the full
  // disk. Code that must know its data was saved has to call Close itself.
  const auto error = Thrown<EOVIOException>([&] { file.Close(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetSystemErrorCode(), ENOSPC);
  // The stream counts as closed although Close threw.
  EXPECT_FALSE(file.IsOpen());

  COVFileStream quiet;  // the destructor says nothing
  quiet.SetFilePath("/dev/full");
  quiet.Open(OPEN_MODE_WRITE);
  quiet.Write(bytes, sizeof bytes);
}

TEST(ProcessStartCheckTest, LockFiles) {
  // Slashes, colons and backslashes become dashes, so a name cannot lead into another folder.
  EXPECT_TRUE(COVProcessStartCheck::LockFilePath("a/b:c\\d").View().ends_with("/a-b-c-d"));
  const std::string folder = ::test::Home().string();
  std::int32_t pid = 0;
  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile((folder + "/none").c_str(), &pid), 2);
  EXPECT_EQ(pid, -1);

  // A pipe planted under the name must not block, and a link must not be followed.
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile(fifo.c_str(), &pid), 1);
  const std::string own = folder + "/own";
  // A lock file holds the process number as four raw bytes in the machine's own byte order.
  const std::int32_t self = getpid();
  net::test::WriteFile("own", std::string_view(reinterpret_cast<const char*>(&self), 4));
  const std::string link = folder + "/link";
  ASSERT_EQ(symlink(own.c_str(), link.c_str()), 0);
  // The link leads to a file that is accepted under its own name below, so the answer 1 is due to
  // the link alone.
  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile(link.c_str(), &pid), 1);
  // Two bytes are too few for a process number.
  net::test::WriteFile("short", "ab");
  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile((folder + "/short").c_str(), &pid), 1);

  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile(own.c_str(), &pid), 0);
  EXPECT_EQ(pid, self);

  // A stale one goes; ours goes at the end.
  const std::int32_t gone = 0x7FFFFFF0;
  net::test::WriteFile("stale", std::string_view(reinterpret_cast<const char*>(&gone), 4));
  EXPECT_EQ(COVProcessStartCheck::GetProcessIDForLockFile((folder + "/stale").c_str(), &pid), 2);
  EXPECT_FALSE(std::filesystem::exists(folder + "/stale"));

  const std::string lock(COVProcessStartCheck::LockFilePath("Olvex:Setup/Test").View());
  // The lock path is not under the test's own folder name, so a file may already be there; without
  // overwriting, copy_file would throw.
  std::filesystem::copy_file(own, lock, std::filesystem::copy_options::overwrite_existing);
  COVProcessStartCheck::End("Olvex:Setup/Test", false);
  EXPECT_FALSE(std::filesystem::exists(lock));
}

}  // namespace
