// The setup log: nothing while the switch is off, then a marked UTF-8 file of records that each end in a carriage
// return, in the message forms of the typed writers, whole when two threads log at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "install/actions/api/install_act.h"
#include "install/actions/api/log_file.h"
#include "platform/core/api/folders.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

class SetupLog : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(platform::FolderPath(platform::Folder::kPreferences)) / "OLVEX";
    fs::remove_all(folder_);
  }
  void TearDown() override {
    CLogFile::SetLogging(false);
    fs::remove_all(folder_);
  }
  std::string Contents() const {
    std::ifstream in(folder_ / "olsetup.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The messages, without the mark and the dates, which must be well formed.
  std::vector<std::string> Messages() const {
    const std::string text = Contents();
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
    std::vector<std::string> messages;
    static const std::regex kRecord(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}) ([^\r]*)\r)");
    std::size_t consumed = 3;
    for (auto it = std::sregex_iterator(text.begin() + 3, text.end(), kRecord); it != std::sregex_iterator(); ++it) {
      EXPECT_EQ(static_cast<std::size_t>(it->position()) + 3, consumed) << "records follow each other directly";
      consumed += static_cast<std::size_t>(it->length());
      messages.push_back((*it)[2]);
    }
    EXPECT_EQ(consumed, text.size());
    EXPECT_EQ(text.find('\n'), std::string::npos);
    return messages;
  }
  fs::path folder_;
};

TEST_F(SetupLog, OffWritesNothing) {
  CLogFile::WriteLogMsgLv1("hidden");
  CLogFile::WriteLogInfoLv1("C", "F", kGoingIn, std::nullopt);
  EXPECT_EQ(CLogFile::GetLogFileHandle(), -1);
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(SetupLog, MessageForms) {
  CLogFile::SetLogging(true);
  const LogRect rect{1, 2.5, 3, 4};
  CLogFile::WriteLogInfoLv1("CFileUtil", "IsRemovablePath", kGoingIn, std::nullopt);
  CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "strPath", "/Volumes/Disc");
  CLogFile::WriteLogInfoRtnBoolLv1("CFileUtil", "IsRemovablePath", true);
  CLogFile::WriteLogInfoLv1("C", std::nullopt, static_cast<FunctionGoingT>(4), "x");
  CLogFile::WriteLogInfoLv1(std::nullopt, "F", kGoingInOut, std::nullopt);
  CLogFile::WriteLogULongLv1(std::nullopt, std::nullopt, "flags", 255);
  CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "code", -1);
  CLogFile::WriteLogDoubleLv1(std::nullopt, std::nullopt, "mb", 1.5);
  CLogFile::WriteLogFloatLv1(std::nullopt, std::nullopt, std::nullopt, 0.25F);
  CLogFile::WriteLogNSRectLv1(std::nullopt, std::nullopt, "r", &rect);
  CLogFile::WriteLogNSRectLv1(std::nullopt, std::nullopt, "r", nullptr);
  CLogFile::WriteLogBoolLv1(std::nullopt, std::nullopt, "ok", false);
  CLogFile::WriteLogInfoRtnLongLv1(std::nullopt, std::nullopt, -98);
  CLogFile::WriteLogInfoRtnULongLv1(std::nullopt, std::nullopt, 0x1000);
  CLogFile::WriteLogInfoRtnNoValueLv1("C", "F");
  CLogFile::WriteLogMsgLv1("Gr\xC3\xBC\xC3\x9F");
  CLogFile::WriteLogMsgLv1(std::nullopt);
  // Large values are written in full, not cut at some buffer's end.
  const LogRect wide{1e300, 0, 0, -1e300};
  CLogFile::WriteLogDoubleLv1(std::nullopt, std::nullopt, "big", 1e300);
  CLogFile::WriteLogNSRectLv1(std::nullopt, std::nullopt, "r", &wide);
  const std::string big = std::to_string(1e300);
  const std::vector<std::string> expected = {
      "IN ClassName:CFileUtil  FunctionName:IsRemovablePath  ",
      " strPath:/Volumes/Disc",
      "OUT ClassName:CFileUtil  FunctionName:IsRemovablePath  Rtn:TRUE",
      "ClassName:C  x",
      "IN OUTFunctionName:F  ",
      " flags:0xFF",
      " code:-1",
      " mb:1.500000",
      " :0.250000",
      " r:{1.000000, 2.500000, 3.000000, 4.000000}",
      " r:{0.000000, 0.000000, 0.000000, 0.000000}",
      " ok:FALSE",
      "OUT Rtn:-98",
      "OUT Rtn:0x1000",
      "OUT ClassName:C  FunctionName:F  ",
      "Gr\xC3\xBC\xC3\x9F",
      " big:" + big,
      " r:{" + big + ", 0.000000, 0.000000, -" + big + "}",
  };
  EXPECT_EQ(Messages(), expected);
}

// A traced operation's values are lines of their own, without the class and function of its entry line.
TEST_F(SetupLog, ValuesOfATracedOperation) {
  CLogFile::SetLogging(true);
  // Flag 0x2 asks for no driving, so nothing is sent and the status is 0.
  EXPECT_EQ(NCInstallAct::emulateVise(platform::PropertyList(), 0x2, false), 0);
  const std::vector<std::string> expected = {
      "IN ClassName:NCInstallAct  FunctionName:emulateVise  ",
      " emulateVise:0",
  };
  EXPECT_EQ(Messages(), expected);
}

TEST_F(SetupLog, APipeAtThePathIsNotWaitedOn) {
  // Far longer than a refusal takes even under a sanitizer. A logger that takes the pipe waits on it, for a reader or
  // once the pipe is full, for ever.
  constexpr unsigned kHangSeconds = 20;
  fs::create_directories(folder_);
  ASSERT_EQ(mkfifo((folder_ / "olsetup.log").c_str(), 0600), 0);
  // In a child, which the alarm ends when the logger hangs.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(kHangSeconds);
    CLogFile::SetLogging(true);
    CLogFile::WriteLogMsgLv1("lost");
    _exit(CLogFile::GetLogFileHandle() == -1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the logger hung on the pipe";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a pipe was taken as the log";
}

TEST_F(SetupLog, FolderAtThePathAndThreads) {
  CLogFile::SetLogging(true);
  fs::create_directories(folder_ / "olsetup.log");
  CLogFile::WriteLogMsgLv1("lost");
  EXPECT_EQ(CLogFile::GetLogFileHandle(), -1);
  fs::remove_all(folder_);

  auto writer = [](const std::string& who) {
    for (int i = 0; i < 200; ++i) CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, who, i);
  };
  std::thread first(writer, "main"), second(writer, "worker");
  first.join();
  second.join();
  const std::vector<std::string> messages = Messages();
  EXPECT_EQ(messages.size(), 400U);
  for (const std::string& message : messages) EXPECT_TRUE(std::regex_match(message, std::regex(" (main|worker):\\d+")));
}

}  // namespace
}  // namespace install::actions
