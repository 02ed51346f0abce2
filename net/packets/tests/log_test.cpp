#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <Poco/Exception.h>

#include "net/packets/entry_frame.h"
#include "net/packets/log/kv_log.h"
#include "net/packets/operation/operator.h"
#include "net/packets/tests/library.h"
#include "tests/support/api/folders.h"

namespace {

using namespace packets_test;

// Where a case's log file ends before the case writes to it. A case run again in the same process
// (--gtest_repeat) finds the file of its earlier run; only what it writes past this point is its own.
std::uintmax_t Mark(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

// The file's text from `from` on.
std::string ReadAll(const std::filesystem::path& file, std::uintmax_t from = 0) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

TEST(Log, WritesEntryAndExitLinesWhenAsked) {
  StartLibrary();
  kvg::Terminate();
  const std::filesystem::path file = test::Home() / ("kv-" + std::to_string(getpid()) + ".log");
  const std::uintmax_t mark = Mark(file);
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_DEBUG, file.string(), 1000), kvg::KVERR_SUCCESS);
  kvg::IKVPacket* packet = nullptr;
  EXPECT_EQ(kvg::CreatePacket("OVPC.NoSuchCommand", packet), kvg::KVERR_INVALID_PARAM);
  // One ":" is no port address: the discovery cannot open, and its exit line says why.
  kvg::IKVPacketOperator* op = nullptr;
  EXPECT_EQ(kvg::StartDiscovery("OVPC.00-0000P", nullptr, op, "UDP:10.0.0.1", nullptr, nullptr), kvg::KVERR_PORT_OPEN);
  EXPECT_EQ(op, nullptr);
  {
    const kvg::KVERR result = kvg::KVERR_INVALID_PARAM;
    const kvg::CKVScopedLogFunc scoped("Scoped", " with more", result);
  }
  kvg::Terminate();  // Flushes.
  kvg::Terminate();  // The log outlasts the library: this one finds it stopped.
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_SUCCESS);

  const std::string text = ReadAll(file, mark);
  EXPECT_NE(text.find(" I:CreatePacket\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" I:CreatePacket:80000003\n"), std::string::npos);
  EXPECT_NE(text.find(" E:InitPacket:80000003 NoSuchCommand NOT EXISTS!\n"), std::string::npos);
  EXPECT_NE(text.find(" I:Terminate:0\n"), std::string::npos);
  EXPECT_NE(text.find(" I:StartDiscovery:80000003\n"), std::string::npos);
  EXPECT_NE(text.find(" I:Terminate:80000002\n"), std::string::npos);
  EXPECT_NE(text.find(" I:Scoped with more\n"), std::string::npos);
  EXPECT_NE(text.find(" I:Scoped:80000003\n"), std::string::npos);
}

TEST(Log, EveryKindOfExceptionBecomesItsCodeAndLine) {
  StartLibrary();
  kvg::Terminate();
  const std::filesystem::path file = test::Home() / ("kv-thrown-" + std::to_string(getpid()) + ".log");
  const std::uintmax_t mark = Mark(file);
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_ERROR, file.string(), 1000), kvg::KVERR_SUCCESS);
  const struct {
    std::function<void()> raise;
    kvg::KVERR code;
    const char* line;
  } cases[] = {
      {[] { throw Poco::InvalidArgumentException("bad name"); }, kvg::KVERR_INVALID_PARAM, "bad name"},
      {[] { throw Poco::IOException("socket gone"); }, kvg::KVERR_ERROR, "socket gone"},
      {[] { throw std::bad_alloc(); }, kvg::KVERR_NO_MEMORY, " E:Thrown:80000005 std::bad_alloc\n"},
      {[] { throw std::invalid_argument("odd"); }, kvg::KVERR_INVALID_PARAM, " E:Thrown:80000003 odd\n"},
      {[] { throw std::runtime_error("broke"); }, kvg::KVERR_ERROR, " E:Thrown:80000000 broke\n"},
      {[] { throw 7; }, kvg::KVERR_ERROR, " E:Thrown:80000000 UNKNOWN EXCEPTION!\n"},
  };
  for (const auto& c : cases) {
    kvg::KVERR code = kvg::KVERR_SUCCESS;
    try {
      c.raise();
    } catch (...) {
      code = kvg::TranslateCurrentException("Thrown");
    }
    EXPECT_EQ(code, c.code) << c.line;
  }
  kvg::Terminate();  // Flushes.
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_SUCCESS);

  const std::string text = ReadAll(file, mark);
  for (const auto& c : cases) EXPECT_NE(text.find(c.line), std::string::npos) << c.line << "\n" << text;
}

TEST(Log, FieldOperationsWriteTheirEntryAndExitLines) {
  StartLibrary();
  kvg::Terminate();
  const std::filesystem::path file = test::Home() / ("kv-fields-" + std::to_string(getpid()) + ".log");
  const std::uintmax_t mark = Mark(file);
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_DEBUG, file.string(), 1000), kvg::KVERR_SUCCESS);
  {
    const auto packet = Make("SNMPv1.Default");
    ASSERT_TRUE(packet);
    std::list<std::string> names;
    kvg::KV_FIELD_TYPE type{};
    std::string text;
    int number = 0;
    EXPECT_EQ(packet->EnumFields(names), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->GetFieldType("community", type), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->GetFieldTypeName("community", text), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->SetField("community", "public"s), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->GetField("nosuch", text), kvg::KVERR_INVALID_PARAM);
    EXPECT_EQ(packet->SetField("request-id", 7), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->GetField("request-id", number), kvg::KVERR_SUCCESS);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(packet->AddField("1.3.6.1.2.1.1.5.0", kvg::KV_FIELD_TYPE_OCTET_STRING, "UNKNOWN"), kvg::KVERR_SUCCESS);
    EXPECT_EQ(packet->GetProtocolName(text), kvg::KVERR_SUCCESS);
    bool initialised = false;
    EXPECT_EQ(kvg::CKVOperatorConfig::Get().IsInitialized(initialised), kvg::KVERR_SUCCESS);
    EXPECT_TRUE(initialised);
  }
  kvg::Terminate();  // Flushes.
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_SUCCESS);

  const std::string text = ReadAll(file, mark);
  for (const char* line :
       {" I:EnumFields\n", " I:EnumFields:0\n", " I:GetFieldType:0\n", " I:GetFieldTypeName:0\n", " I:SetField:0\n",
        " I:GetField\n", " I:GetField:80000003\n", " I:setField:0\n", " I:getField:0\n", " I:AddField:0\n",
        " I:GetProtocolName:0\n", " I:IsInitialized:0\n", " I:Unload:0\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

// The threads of the process. One thread started and joined first lets a sanitizer's runtime start the helper that
// it starts with the first thread, so that the count shows only what the code under test leaves.
std::size_t Threads() {
  static const bool warm = (std::thread([] {}).join(), true);
  (void)warm;
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// What a bundle that holds the library does as it unloads. A library still started keeps its log; once it has
// stopped, the lines still queued are written, the log's thread ends, and the next use finds the log made afresh,
// switched off at information level, as often as that is done.
TEST(Log, UnloadFreesTheLogOnceTheLibraryHasStopped) {
  const std::filesystem::path file = test::Home() / ("kv-unload-" + std::to_string(getpid()) + ".log");
  // An earlier case of the same process may have left the library started, or its log open with the log's thread:
  // count from a process in which neither runs.
  kvg::Terminate();
  kvg::Unload();
  const std::uintmax_t mark = Mark(file);
  const std::size_t threads = Threads();
  for (std::size_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    StartLibrary();
    kvg::Terminate();
    ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_ERROR, file.string(), 1000),
              kvg::KVERR_SUCCESS);
    kvg::Unload();  // Started: its workers may still write.
    for (int line = 0; line < 300; ++line) kvg::LogError("Kept", kvg::KVERR_ERROR, "%?i", line);
    kvg::Terminate();
    for (int line = 0; line < 300; ++line) kvg::LogError("Late", kvg::KVERR_ERROR, "%?i", line);
    kvg::Unload();
    const std::string text = ReadAll(file, mark);
    EXPECT_EQ(Count(text, " E:Kept:80000000 "), 300 * round);
    EXPECT_EQ(Count(text, " E:Late:80000000 "), 300 * round);
    EXPECT_EQ(Threads(), threads);

    EXPECT_EQ(kvg::CKVLog::Get().getLevel(), Poco::Message::PRIO_INFORMATION);
    kvg::LogError("Afresh", kvg::KVERR_ERROR, "not written");
    EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
    EXPECT_EQ(Count(ReadAll(file, mark), "Afresh"), 0u);
  }
}

// Lines go to the file on the log's own thread; a flush waits for all of them, whether anything was logged since
// the last one or not, as often as the log is switched on and off.
TEST(Log, FlushesAndReopensAsOftenAsAsked) {
  const std::string stem = (test::Home() / ("kv-cycles-" + std::to_string(getpid()) + "-")).string();
  for (int round = 0; round < 20; ++round) {
    const std::string file = stem + std::to_string(round) + ".log";
    const std::uintmax_t mark = Mark(file);
    ASSERT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_DEBUG, file, 100000), kvg::KVERR_SUCCESS);
    EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);  // Nothing logged since the log was opened.
    EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
    for (int line = 0; line < 2000; ++line) kvg::LogError("Round", kvg::KVERR_ERROR, "%?i", line);
    EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
    // Every line queued before the flush is in the file when it returns.
    const std::string text = ReadAll(file, mark);
    EXPECT_EQ(Count(text, " E:Round:80000000 "), 2000u) << round;
    EXPECT_NE(text.find(" E:Round:80000000 1999\n"), std::string::npos) << round;
    if (round % 2 == 0) {
      EXPECT_EQ(kvg::CKVLog::Disable(), kvg::KVERR_SUCCESS);
      kvg::LogError("Off", kvg::KVERR_ERROR, "not written");
      EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
      EXPECT_EQ(Count(ReadAll(file, mark), " E:Off:"), 0u);
    }
  }
  EXPECT_EQ(kvg::CKVLog::Disable(), kvg::KVERR_SUCCESS);
}

TEST(Log, LinesOfManyThreadsAllArrive) {
  const std::filesystem::path file = test::Home() / ("kv-threads-" + std::to_string(getpid()) + ".log");
  const std::uintmax_t mark = Mark(file);
  ASSERT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_DEBUG, file.string(), 1000), kvg::KVERR_SUCCESS);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int line = 0; line < 250; ++line) kvg::LogError("Thread", kvg::KVERR_ERROR, "%?i", t);
      // A flush while others write must not lose or tear their lines.
      if (t == 0) kvg::CKVLog::Flush();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
  EXPECT_EQ(kvg::CKVLog::Disable(), kvg::KVERR_SUCCESS);
  EXPECT_EQ(Count(ReadAll(file, mark), " E:Thread:80000000 "), 1000u);
}

TEST(Log, RefusesWhatItCannotWrite) {
  const std::filesystem::path file = test::Home() / ("kv-refused-" + std::to_string(getpid()) + ".log");
  const std::uintmax_t mark = Mark(file);
  ASSERT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_ERROR, file.string(), 1000), kvg::KVERR_SUCCESS);
  // A rotation size of nothing is an invalid argument; the log already open stays as it was.
  EXPECT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_DEBUG, (test::Home() / "kv-zero.log").string(), 0),
            kvg::KVERR_INVALID_PARAM);
  // 1025 characters is the longest name taken.
  std::string longest = (test::Home() / "").string();
  while (longest.size() < 1025 - std::string("kv-long.log").size()) longest += "./";
  longest.resize(1025 - std::string("kv-long.log").size(), '/');
  longest += "kv-long.log";
  ASSERT_EQ(longest.size(), 1025u);
  EXPECT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_ERROR, longest + "x", 1000), kvg::KVERR_INVALID_PARAM);
  kvg::LogError("Still", kvg::KVERR_ERROR, "here");
  // At error priority no entry or exit line is written.
  {
    const kvg::KVERR result = kvg::KVERR_SUCCESS;
    const kvg::CKVScopedLogFunc scoped("Quiet", result);
  }
  EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
  const std::string text = ReadAll(file, mark);
  EXPECT_NE(text.find(" E:Still:80000000 here\n"), std::string::npos) << text;
  EXPECT_NE(text.find("size must be greater than zero"), std::string::npos) << text;
  EXPECT_EQ(text.find("Quiet"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(test::Home() / "kv-zero.log"));

  const std::uintmax_t longMark = Mark(test::Home() / "kv-long.log");
  EXPECT_EQ(kvg::CKVLog::Enable(Poco::Message::PRIO_ERROR, longest, 1000), kvg::KVERR_SUCCESS);
  kvg::LogError("Long", kvg::KVERR_ERROR, "name");
  EXPECT_EQ(kvg::CKVLog::Flush(), kvg::KVERR_SUCCESS);
  EXPECT_EQ(kvg::CKVLog::Disable(), kvg::KVERR_SUCCESS);
  EXPECT_NE(ReadAll(test::Home() / "kv-long.log", longMark).find(" E:Long:80000000 name\n"), std::string::npos);
}

}  // namespace
