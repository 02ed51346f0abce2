#include "netsetup/modules/api/ovpc_packet.h"

#include <array>
#include <cstring>

#include "netsetup/base/api/digests.h"
#include "netsetup/modules/api/ovpc_definitions.h"
#include "platform/core/api/bytes.h"

const std::uint8_t COVPCPacket::OVPC_PROTOCOL_ID[5] = {'O', 'L', 'V', 'E', 'X'};
const std::uint8_t COVPCPacket::m_ErrorResult[2] = {0xF0, 0x00};

COVPCPacket::COVPCPacket() {
  AllocBuffer(kBufferSize);
  SetDataLength(0);
}

void COVPCPacket::MakeHeader(const COVPCKeys* pc, const COVPCFunction* function) {
  Clear();
  SetDataLength(0);
  std::uint8_t deviceNumber = pc ? pc->GetDeviceNumber() : 0;
  if (function->GetDeviceNumber().GetLength() > 0) function->GetDeviceNumber().HexStringToByte(deviceNumber);
  const std::uint8_t head[10] = {OVPC_PROTOCOL_ID[0],
                                 OVPC_PROTOCOL_ID[1],
                                 OVPC_PROTOCOL_ID[2],
                                 OVPC_PROTOCOL_ID[3],
                                 OVPC_PROTOCOL_ID[4],
                                 static_cast<std::uint8_t>(function->GetPacketType()),
                                 function->GetDeviceTypeByte(),
                                 deviceNumber,
                                 function->GetFunctionBytes()[0],
                                 function->GetFunctionBytes()[1]};
  Write(0, head, sizeof head);
  SetDataLength(kHeaderSize);
}

void COVPCPacket::WriteDataLength() {
  const std::int32_t length = GetDataLength() - kHeaderSize;
  const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  const std::int32_t held = GetDataLength();
  Write(12, bytes, 2);
  SetDataLength(held);
}

std::uint16_t COVPCPacket::ReadDataLength() const {
  return platform::ByteReader(platform::ByteSpan(GetBuffer(12, 2), 2)).U16();
}

bool COVPCPacket::CheckProtocolID() const {
  return CheckHeaderSize() && std::memcmp(GetBuffer(0, 5), OVPC_PROTOCOL_ID, 5) == 0;
}

bool COVPCPacket::CheckReplyPacketType(std::uint8_t requestType) const {
  return static_cast<std::uint8_t>(GetPacketType() - 0x20) == requestType;
}

bool COVPCPacket::CheckFunction(const std::uint8_t* function) const {
  return GetFunction()[0] == function[0] && GetFunction()[1] == function[1];
}

const std::uint8_t* COVPCPacket::GetResultBytes() const { return CheckHeaderSize() ? GetBuffer(10, 2) : m_ErrorResult; }

std::uint16_t COVPCPacket::GetResult() const {
  return platform::ByteReader(platform::ByteSpan(GetResultBytes(), 2)).U16();
}

std::int32_t COVPCPacket::CheckEncrypt(const COVPCKeys* pc, const COVPCPacketFormat* format) const {
  if (GetDataLength() <= kHeaderSize) return 0;
  // The cable-less probe goes out before anything of the device is known, so it is never protected.
  if (GetDeviceType() == 7 && GetFunction()[0] == 0 && GetFunction()[1] == 0) return 0;
  const std::uint8_t number = pc->GetDeviceNumber();
  if (number >= 0x80 && number <= 0xFE) return 2;
  if (format && format->IsForceEncripts()) return pc->GetEncryptionType() != 0 ? 1 : 0;
  if (GetDeviceType() == 0 && GetFunction()[0] == 0 && GetFunction()[1] == 0) return 0;
  return pc->GetEncryptionMode() == 1 && pc->GetEncryptionType() == 1 ? 1 : 0;
}

std::uint16_t COVPCPacket::rotate(std::uint16_t value, unsigned count, bool left) {
  count %= 16;
  if (!left) count = (16 - count) % 16;
  if (count == 0) return value;
  return static_cast<std::uint16_t>(value << count | value >> (16 - count));
}

void COVPCPacket::encryptsOrDencrypts(const COVPCKeys* pc, const COVPCPacketFormat* format, bool protect) {
  const std::int32_t mode = CheckEncrypt(pc, format);
  if (mode == 0) return;
  COVByteArray data(Data().subspan(kHeaderSize));
  if (mode == 1) {
    encryptsOrDencryptsMode0(pc, format, protect, data);
  } else {
    encryptsOrDencryptsMode2(pc, format, protect, data);
  }
}

void COVPCPacket::encryptsOrDencryptsMode0(const COVPCKeys* pc, const COVPCPacketFormat* /*format*/, bool protect,
                                           COVByteArray& data) {
  const std::uint8_t* mac = pc->GetMACAddress().GetAddressBytes();
  const std::uint16_t key = static_cast<std::uint16_t>(mac[4] << 8 | mac[5]);
  const unsigned count = pc->GetProtectionTables().rotationCounts[key % 8];
  const std::int32_t length = data.GetDataLength();
  const std::uint8_t* in = data.GetBuffer();
  for (std::int32_t i = 0; i < length; i += 2) {
    const std::uint16_t word = static_cast<std::uint16_t>(in[i] << 8 | (i + 1 < length ? in[i + 1] : 0));
    const std::uint16_t changed =
        protect ? rotate(static_cast<std::uint16_t>(word ^ key), count, true) : rotate(word, count, false) ^ key;
    const std::uint8_t out[2] = {static_cast<std::uint8_t>(changed >> 8), static_cast<std::uint8_t>(changed)};
    // An odd last byte grows the packet by one; the header keeps the odd count.
    Write(kHeaderSize + i, out, 2);
  }
}

void COVPCPacket::encryptsOrDencryptsMode2(const COVPCKeys* pc, const COVPCPacketFormat* /*format*/, bool /*protect*/,
                                           COVByteArray& data) {
  const netsetup::OVPCProtectionTables& tables = pc->GetProtectionTables();
  std::array<std::uint8_t, 32> key{};
  for (std::size_t group = 0; group < 8; ++group) {
    const std::size_t offset = 4 * (tables.indexTable[group] % 8);
    const std::size_t first = group % 2;
    for (std::size_t k = 0; k < 4; ++k) key[offset + k] = tables.keySeeds[group * 8 + first + 2 * k];
  }
  COVARC4 cipher;
  cipher.Initialize(key.data(), static_cast<std::int32_t>(key.size()));
  std::array<std::uint8_t, 1536> dropped{};
  cipher.Encrypt(dropped.data(), dropped.data(), static_cast<std::int32_t>(dropped.size()));
  key.fill(0);
  cipher.Encrypt(GetBuffer(kHeaderSize, data.GetDataLength()), data.GetBuffer(), data.GetDataLength());
}
