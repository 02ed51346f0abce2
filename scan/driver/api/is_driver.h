// The entries of the second network protocol's driver bundle (RUZAVO.bundle), which lies beside DevCommand, and the
// records that cross them. The bundle owns the sockets, frames the packets and finds scanners; DevCommand tells it,
// for each step of a command, which bytes to pass to the scanner and how many to read back.
#pragma once

#include <cstdint>

#include "platform/core/api/export.h"

namespace isd {

inline constexpr char kBundleName[] = "RUZAVO.bundle";
inline constexpr char kBundleIdentifier[] = "com.olvex.scan.ruzavo";

inline constexpr std::uint32_t kMaxAddresses = 10;
inline constexpr std::uint32_t kMaxUsers = 10;

// Results of the entries.
enum Error : std::uint32_t {
  kOk = 0,
  kNoMemory = 1,
  kCannotConnect = 2,
  kNoRoute = 3,
  kConnectionLost = 4,
  kNewerServer = 5,
  kOlderServer = 6,
  kInUse = 7,
  kRefusedByServer = 8,
  kOtherServerError = 9,
  kTimedOut = 11,
  kNotThisProtocol = 13,
  kBadArgument = 14,
  kClosedByPeer = 15,  // the server closed or reset the connection
  kBadLength = 16,     // the server declared a packet larger than any of its kind, or sent more than is kept
};

// Events, in byte 0 of a read record of kEvent.
enum Event : std::uint8_t { kButton = 1, kStopped = 2, kStopKey = 3, kEvent4 = 4, kEvent5 = 5 };

enum RecordType : std::uint32_t {
  kKeepAlive = 0,    // write: nothing to send, nothing to read
  kPassThrough = 1,  // write: bytes for the scanner, and how many it answers
  kImageRequest = 2,
  kImageControl = 3,  // CAN or EOT to an extended image transfer
  kEvent = 4,         // read
  kReadBack = 5,
  kImageData = 6,
  kImageEnd = 7,
};

struct WriteData {
  std::uint32_t type;
  std::uint32_t firstCount;  // bytes to send to the scanner, or the request's length
  std::uint32_t dataLength;
  const std::uint8_t* data;
  std::uint32_t secondCount;  // bytes to read back
};

struct ReadData {
  std::uint32_t type;        // set by the driver
  std::uint32_t bufferSize;  // set by the caller
  std::uint32_t dataLength;  // set by the driver
  std::uint8_t* buffer;
};

struct UserInfo {
  char name[64];
  char host[256];
};

struct UserInfoList {
  std::uint32_t count;
  UserInfo users[kMaxUsers];
};

struct AddressList {
  std::uint32_t count;
  char addresses[kMaxAddresses][64];
};

// 288 bytes.
struct ConnectInfo {
  std::uint32_t timeout;  // seconds: the disconnect timer
  std::uint32_t retries;
  std::uint32_t retryInterval;
  char address[256];  // "127.0.0.1" when only the MAC address is known
  char mac[16];
  std::uint8_t autoIp;  // find the scanner by its MAC address
  std::uint8_t reserved[3];
};
static_assert(sizeof(ConnectInfo) == 288);

// What a probe asks for, in the request's ipVersion.
enum ProbeMode : std::uint16_t { kProbeIPv4 = 1, kProbeIPv6 = 2, kProbeBoth = 3 };

struct ProbeRequest {
  std::uint16_t ipVersion;  // A ProbeMode
  std::uint16_t reserved;
  std::uint32_t timeout;
  std::uint32_t retries;
  std::uint32_t retryInterval;
  std::uint8_t last;
};

// 148 bytes.
struct ProbeResult {
  char name[64];
  // With the zone of the interface that answered: "fe80::b%eth0", "192.0.2.7"; a port other than the scanners' own
  // follows as "[fe80::b%eth0]:1866" or "192.0.2.7:1866".
  char address[64];
  char mac[18];
  std::uint16_t ipVersion;  // 1 IPv4, 2 IPv6
};
static_assert(sizeof(ProbeResult) == 148);

using ProbeCallback = void (*)(const ProbeResult* answer, void* context);

}  // namespace isd

OLVEX_EXPORT std::uint32_t ISDOpenScanner(std::uint32_t handle, std::uint32_t discTimer, std::uint32_t* flags,
                                          isd::UserInfoList* users);
OLVEX_EXPORT void ISDCloseScanner(std::uint32_t handle, std::uint32_t discTimer);
OLVEX_EXPORT std::uint32_t ISDRead(std::uint32_t handle, std::uint32_t timeout, isd::ReadData* record,
                                   std::uint32_t* rest);
OLVEX_EXPORT std::uint32_t ISDWrite(std::uint32_t handle, std::uint32_t timeout, const isd::WriteData* record);
OLVEX_EXPORT std::uint32_t ISDStartJob(std::uint32_t handle, std::uint32_t discTimer, std::uint32_t* clientTimeout);
OLVEX_EXPORT std::uint32_t ISDCreateHandle(const isd::AddressList* addresses, std::uint32_t reserved,
                                           std::uint32_t* handle);
OLVEX_EXPORT std::uint32_t ISDGetConnectIpAddress(const isd::ConnectInfo* info, isd::AddressList* addresses);
OLVEX_EXPORT std::uint32_t ISDStartProbe(isd::ProbeCallback callback, const isd::ProbeRequest* request, void* context);
OLVEX_EXPORT std::uint32_t ISDStopProbe();
// 1 for IPv4, 2 for IPv6; 0 for a text that is neither.
OLVEX_EXPORT std::uint32_t ISDGetIpVersion(const char* address, std::uint16_t* version);
