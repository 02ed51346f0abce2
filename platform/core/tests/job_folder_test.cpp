#include "platform/core/api/job_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/core/tests/helpers.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A job in a process of its own, as a later job sees it: live while the process runs, ended once it has gone,
// whatever its number; and a folder that the job let go of, or that was never a job's, is nothing known.
TEST(JobFolder, IsLiveWhileItsProcessRunsAndEndedAfter) {
  const std::string pattern = InHome("job-XXXXXX");
  int toParent[2], toChild[2];
  ASSERT_EQ(pipe(toParent), 0);
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const std::optional<JobFolder> folder = JobFolder::Make(pattern);
    const std::string path = folder ? folder->Path() : "";
    if (write(toParent[1], path.data(), path.size()) != static_cast<ssize_t>(path.size())) _exit(1);
    close(toParent[1]);
    char go = 0;
    _exit(read(toChild[0], &go, 1) == 1 && folder ? 0 : 1);
  }
  close(toParent[1]);
  char path[4096];
  const ssize_t length = read(toParent[0], path, sizeof path);
  ASSERT_GT(length, 0) << "the child made no folder";
  const std::string folder(path, static_cast<std::size_t>(length));
  EXPECT_EQ(StandingOf(folder), JobStanding::kLive);
  // Whoever may look at it: this process too, and again.
  EXPECT_EQ(StandingOf(folder), JobStanding::kLive);
  ASSERT_EQ(write(toChild[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(StandingOf(folder), JobStanding::kEnded);
  struct stat made {};
  ASSERT_EQ(stat(folder.c_str(), &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0700u);
}

TEST(JobFolder, LetGoOfOrNeverAJobsIsUnknown) {
  std::optional<JobFolder> folder = JobFolder::Make(InHome("job-XXXXXX"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(StandingOf(folder->Path()), JobStanding::kLive);
  folder->Disown();
  EXPECT_EQ(StandingOf(folder->Path()), JobStanding::kUnknown);
  EXPECT_TRUE(fs::is_directory(folder->Path()));

  // A plain folder, a link to a job's, and a lock that is a pipe or a link: nothing is known, and nothing blocks.
  const std::string plain = InHome("plain");
  ASSERT_TRUE(fs::create_directory(plain));
  EXPECT_EQ(StandingOf(plain), JobStanding::kUnknown);
  std::optional<JobFolder> other = JobFolder::Make(InHome("job-XXXXXX"));
  ASSERT_TRUE(other);
  const std::string path = other->Path();
  other.reset();
  ASSERT_EQ(StandingOf(path), JobStanding::kEnded);
  fs::create_directory_symlink(path, InHome("linked"));
  EXPECT_EQ(StandingOf(InHome("linked")), JobStanding::kUnknown);
  const std::string lock = (fs::path(path) / ".job-lock").string();
  ASSERT_TRUE(fs::remove(lock));
  ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
  EXPECT_EQ(StandingOf(path), JobStanding::kUnknown);
  ASSERT_TRUE(fs::remove(lock));
  fs::create_symlink(InHome("elsewhere"), lock);
  EXPECT_EQ(StandingOf(path), JobStanding::kUnknown);
  EXPECT_EQ(StandingOf(InHome("missing")), JobStanding::kUnknown);
}

// A job that takes its folder away leaves nothing; one killed on the way leaves its lock for as long as anything else
// stays, so that a sweep can tell that it ended.
TEST(JobFolder, IsTakenAwayWholeItsLockLast) {
  std::optional<JobFolder> folder = JobFolder::Make(InHome("job-XXXXXX"));
  ASSERT_TRUE(folder);
  const fs::path path = folder->Path();
  ASSERT_TRUE(fs::create_directories(path / "saved/deeper"));
  for (const char* name : {"page1.raw", "saved/Pages001.pdf", "saved/deeper/x"}) {
    const int file = open((path / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0) << name;
    close(file);
  }
  folder->Remove();
  EXPECT_FALSE(fs::exists(path));
}

TEST(JobFolder, IsNotMadeInAFolderThatCannotBeWritten) {
  errno = 0;
  EXPECT_FALSE(JobFolder::Make(InHome("missing/job-XXXXXX")));
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace platform
