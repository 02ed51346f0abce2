#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "net/packets/tests/library.h"
#include "tests/support/api/folders.h"

namespace {

using namespace packets_test;

TEST(Log, WritesEntryAndExitLinesWhenAsked) {
  StartLibrary();
  kvg::Terminate();
  const std::filesystem::path file = test::Home() / ("kv-" + std::to_string(getpid()) + ".log");
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_DEBUG, file.string(), 1000), kvg::KVERR_SUCCESS);
  kvg::IKVPacket* packet = nullptr;
  EXPECT_EQ(kvg::CreatePacket("OVPC.NoSuchCommand", packet), kvg::KVERR_INVALID_PARAM);
  kvg::Terminate();  // Flushes.
  ASSERT_EQ(kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000), kvg::KVERR_SUCCESS);

  std::stringstream text;
  text << std::ifstream(file).rdbuf();
  EXPECT_NE(text.str().find(" I:CreatePacket\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find(" I:CreatePacket:80000003\n"), std::string::npos);
  EXPECT_NE(text.str().find(" E:InitPacket:80000003 NoSuchCommand NOT EXISTS!\n"), std::string::npos);
  EXPECT_NE(text.str().find(" I:Terminate:0\n"), std::string::npos);
}

}  // namespace
