// Decodes the input as a datagram of one protocol (its leading bytes are forced, so that the fuzzer spends its time
// inside that codec), then encodes what decoded and reads every field every way. Any failure must be a code.
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "net/packets/api/kvg.h"

#ifndef PACKETS_FUZZ_PREFIX
#error "PACKETS_FUZZ_PREFIX names the protocol's leading bytes"
#endif

namespace {

bool Start() {
  kvg::SupportOVPC();
  kvg::SupportOlvexSLP();
  kvg::SupportSNMPv1();
  kvg::SupportUDP();
  return kvg::Initialize(kvg::PacketFormatText(), kvg::KV_LOG_LEVEL_NONE, "kv.log", 1000) == kvg::KVERR_SUCCESS;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Start();
  if (!started) std::abort();
  const std::string bytes = std::string(PACKETS_FUZZ_PREFIX) + std::string(reinterpret_cast<const char*>(data), size);
  kvg::IKVPacket* decoded = nullptr;
  if (kvg::CreatePacketFromBinary(bytes, decoded, kvg::KV_PRIVACY_MODE_NONE, nullptr) != kvg::KVERR_SUCCESS) {
    if (decoded) std::abort();  // A refusal hands out nothing.
    return 0;
  }
  const std::unique_ptr<kvg::IKVPacket> packet(decoded);
  std::string encoded;
  packet->ToBinary(encoded);
  std::list<std::string> names;
  packet->EnumFields(names);
  for (const std::string& name : names) {
    std::string text;
    std::int64_t number = 0;
    std::uint32_t word = 0;
    if (packet->GetField(name, text) != kvg::KVERR_SUCCESS) std::abort();  // Every listed field exists.
    packet->GetField(name, number);
    packet->GetField32(name, word);
  }
  bool paired = false;
  packet->IsPaired(*packet, paired);
  std::list<std::int32_t> groups;
  packet->GetSeparateIndex(groups, 0);
  return 0;
}
