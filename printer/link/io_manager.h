// The requests that PrinterLink's facade sends to one printer through the printer I/O plug-in: the status, and the
// remote commands for device information, research data, ink data, firmware versions and extension data, in either
// transfer mode of a channel. Each request opens its own connection and closes it before it answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/api/bytes.h"
#include "printer/xio/api/client.h"

namespace printer::link {

using platform::Bytes;

// Reply buffer sizes of the requests.
inline constexpr std::size_t kCdReplySize = 1024;
inline constexpr std::size_t kCsicReplySize = 2715;
inline constexpr std::size_t kInkReplySize = 276;
inline constexpr std::size_t kFirmwareReplySize = 256;

// Codes beside the plug-in's statuses.
enum : int {
  kNoHandler = -1,
  kNoRequestBuffer = -3,
  kNoReplyBuffer = -4,
  kBadKind = -6,
};

// The status code at which a packet-mode printer takes requests.
inline constexpr int kReadyStatusCode = 4;

class OLaIOManager {
 public:
  explicit OLaIOManager(std::string ioPath) : ioPath_(std::move(ioPath)) {}

  void SetIOAttribute(const std::optional<std::string>& attribute) { ioAttribute_ = attribute; }

  // The 256-byte status into `buffer`: the first failing status of open and read, else 0.
  int PrinterStatus(char* buffer, const Bytes& address);
  // The status code of an open handler's printer; 0 when the status cannot be read.
  static int GetSTCodeWithXIOHandler(xio::XIOHandler& handler);
  // Kind 1 sends "cd", kind 2 "rp"; any other -6.
  int SendCommand(const Bytes& address, int kind, std::optional<Bytes>* data);
  int CsicData(const Bytes& address, std::optional<Bytes>* data);
  int IiData(const Bytes& address, std::optional<Bytes>* data, std::uint8_t position);
  int SendCommand(const Bytes& address, std::optional<Bytes>* data, std::int8_t low, std::int8_t high);
  // The two-parameter "cd" on a handler that is already open.
  static int SendCommand2(xio::XIOHandler& handler, const xio::XIOXInfo& info, std::optional<Bytes>* data,
                          std::int8_t low, std::int8_t high);
  int AppletExtensionData(const Bytes& address, std::int16_t size, Bytes* data);
  // Parameter type 0 asks "vi" with 00, any other with 04.
  std::optional<Bytes> PrinterFirmwareVersion(const Bytes& address, int parameterType);
  bool IsPacketTypeOVD4(const Bytes& address);
  int OpenIOHandler(const Bytes& address);

  // One packet each way; on 0 `size` holds the count done, never more than was asked or offered.
  static int OVD4Write(const void* buffer, std::intptr_t* size, xio::XIOHandler& handler);
  static int OVD4Read(void* buffer, std::intptr_t* size, xio::XIOHandler& handler);

 private:
  std::unique_ptr<xio::XIOHandler> Handler(const Bytes& address);

  std::string ioPath_;
  std::optional<std::string> ioAttribute_;
};

}  // namespace printer::link
