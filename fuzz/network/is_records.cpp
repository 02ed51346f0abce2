/*
 * Plays the records of a fuzz input back through the driver's entry points, with no scanner or
 * socket behind them. ReplayedDriver takes the open flags from the first byte and leaves the
 * shared reader at the first record, from where Read hands out one record a call. Both globals
 * serve a single session at a time.
 */
#include "fuzz/network/is_records.h"

#include <cstring>

namespace fuzz {
namespace {

platform::ByteReader g_records({});
std::uint32_t g_flags = 0;

std::uint32_t Read(std::uint32_t, std::uint32_t timeout, isd::ReadData* record, std::uint32_t* rest) {
  record->dataLength = 0;
  record->type = 0;
  *rest = 0;
  platform::ByteReader next = g_records;
  const std::uint8_t type = next.U8();
  if (next.Overran()) return isd::kConnectionLost;
  // A poll without a timeout gets nothing but events. Another record stays for a later call that
  // may wait, as g_records has not moved yet.
  if (timeout == 0 && type != isd::kEvent) return isd::kTimedOut;
  g_records = next;
  const std::uint16_t length = g_records.U16();
  const std::uint16_t left = g_records.U16();
  // A length above the caller's buffer is cut to it: 300 for a buffer of 256 takes 256.
  const platform::ByteSpan bytes = g_records.Take(std::min<std::size_t>(length, record->bufferSize));
  if (g_records.Overran()) return isd::kConnectionLost;
  record->type = type;
  record->dataLength = static_cast<std::uint32_t>(bytes.size());
  if (!bytes.empty()) std::memcpy(record->buffer, bytes.data(), bytes.size());
  *rest = left;
  return isd::kOk;
}

}  // namespace

PMDD::CNetDeviceIS::Entries ReplayedDriver(platform::ByteSpan records) {
  platform::ByteReader in(records);
  g_flags = in.U8();
  g_records = in;
  PMDD::CNetDeviceIS::Entries e;
  e.open = [](std::uint32_t, std::uint32_t, std::uint32_t* flags, isd::UserInfoList*) {
    *flags = g_flags;
    return std::uint32_t{isd::kOk};
  };
  e.close = [](std::uint32_t, std::uint32_t) {};
  e.read = Read;
  e.write = [](std::uint32_t, std::uint32_t, const isd::WriteData*) { return std::uint32_t{isd::kOk}; };
  e.startJob = [](std::uint32_t, std::uint32_t, std::uint32_t*) { return std::uint32_t{isd::kOk}; };
  e.getIpVersion = [](const char*, std::uint16_t* version) {
    *version = 1;
    return std::uint32_t{isd::kOk};
  };
  return e;
}

}  // namespace fuzz
