// The two ways to a printer: a printer-class interface on USB (plain bytes, or IEEE 1284.4 packets at interface
// protocol 3) and a print server's TCP port, on which each request and each reply is preceded by its length.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"

namespace portrelay {

using platform::Bytes;
using platform::ByteSpan;

// The plug-in's statuses; 0 is success.
enum : std::int32_t {
  kOk = 0,
  kNotReady = -1,  // no connection, not open, or a block that makes no sense
  kNoDevice = -2,  // nothing answers at the address, or it went away
  kInUse = -3,     // another program holds the printer
  kIoFailed = -4,  // a transfer failed
  kTimedOut = -5,  // the printer said nothing in time
  kRefused = -6,   // not in this transfer mode: Control in packet mode, packet IOCTLs in plain mode
  kUnknownSelector = -50,
};

// How long a printer may take to answer, on the platform clock.
inline constexpr platform::Duration kReplyTimeout = std::chrono::seconds(5);

// The transfer modes that GetInfo reports.
inline constexpr std::uint16_t kPlainMode = 2;
inline constexpr std::uint16_t kPacketMode = 3;

class Link {
 public:
  virtual ~Link() = default;
  virtual std::int32_t Open() = 0;
  virtual void Close() = 0;
  virtual std::uint16_t Mode() const = 0;
  // Plain mode: the request, then the reply into `reply` (at most its size); `got` is what was kept.
  virtual std::int32_t Exchange(ByteSpan request, std::span<std::uint8_t> reply, std::size_t& got) = 0;
  // Packet mode: one message each way, each in packets with the six-byte header.
  virtual std::int32_t WritePacket(ByteSpan data) { return (void)data, kRefused; }
  virtual std::int32_t ReadPacket(std::span<std::uint8_t> buffer, std::size_t& got) {
    return (void)buffer, (void)got, kRefused;
  }
};

// A device address is the bytes of a print queue's device URI: "usb://MAKER/MODEL[?serial=...]" or
// "socket://HOST[:PORT]". Null when it names neither, or no such printer is plugged in.
std::unique_ptr<Link> MakeLink(ByteSpan address);

// A printer-class interface on USB, by the port name of usbrelay::PrinterEntry.
std::unique_ptr<Link> MakeUsbLink(const std::string& port);

// The model that a "usb://MAKER/MODEL" address names, when it is one.
std::optional<std::string> UsbModel(std::string_view uri);

// The host of a "socket://" address, when it is one.
std::optional<std::string> SocketHost(std::string_view uri);

// A field of an IEEE 1284 device id ("MDL", "MFG"...); MODEL stands in for MDL.
std::optional<std::string> DeviceIdField(std::string_view deviceId, std::string_view key);

// %XX decoded.
std::string PercentDecoded(std::string_view text);

}  // namespace portrelay
