// Starts the packet library once per test program, with the definitions it ships.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/packets/api/kvg.h"

namespace packets_test {

using namespace std::string_literals;

inline void StartLibrary() {
  static const bool supported = [] {
    kvg::SupportOVPC();
    kvg::SupportOlvexSLP();
    kvg::SupportSNMPv1();
    kvg::SupportUDP();
    return true;
  }();
  (void)supported;
  const kvg::KVERR code = kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000);
  ASSERT_TRUE(code == kvg::KVERR_SUCCESS || code == kvg::KVERR_INITIALIZED) << std::hex << code;
}

inline std::unique_ptr<kvg::IKVPacket> Make(const std::string& name) {
  kvg::IKVPacket* packet = nullptr;
  EXPECT_EQ(kvg::CreatePacket(name, packet), kvg::KVERR_SUCCESS) << name;
  return std::unique_ptr<kvg::IKVPacket>(packet);
}

// The packet, or the code that refused the bytes.
struct Decoded {
  kvg::KVERR code;
  std::unique_ptr<kvg::IKVPacket> packet;
};

inline Decoded Decode(const std::string& bytes) {
  kvg::IKVPacket* packet = nullptr;
  const kvg::KVERR code = kvg::CreatePacketFromBinary(bytes, packet, kvg::KV_PRIVACY_MODE_NONE, nullptr);
  return {code, std::unique_ptr<kvg::IKVPacket>(packet)};
}

inline std::string Bytes(const kvg::IKVPacket& packet) {
  std::string bytes;
  EXPECT_EQ(packet.ToBinary(bytes), kvg::KVERR_SUCCESS);
  return bytes;
}

inline std::string Field(const kvg::IKVPacket& packet, const std::string& name) {
  std::string value;
  EXPECT_EQ(packet.GetField(name, value), kvg::KVERR_SUCCESS) << name;
  return value;
}

inline std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (const char c : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[static_cast<unsigned char>(c) >> 4];
    text += digits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

}  // namespace packets_test
