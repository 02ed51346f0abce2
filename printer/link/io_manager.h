// The requests that PrinterLink's facade sends to one printer through the printer I/O plug-in: the status, and the
// remote commands for device information, research data, ink data, firmware versions and extension data, in either
// transfer mode of a channel. Each request opens its own connection and closes it before it answers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"
#include "printer/xio/api/client.h"

namespace printer::link {

using platform::Bytes;
using platform::PropertyList;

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
// A search without a plug-in path (or, for the configured search, without the invitation list).
inline constexpr int kNoPluginPath = -10;

// The framework's resource that lists the models whose owners may be invited, and how.
inline constexpr char kInvitationListResource[] = "SupportInvitationList.xml";

// The results of a search; each is sent only when overridden, on the thread on which the plug-in answered.
class IOManagerDelegate {
 public:
  virtual ~IOManagerDelegate() = default;
  virtual void LoadPrinterList(const std::optional<PropertyList>&) {}
  virtual void LoadNoConfPrinterList(const std::optional<PropertyList>&, const std::optional<PropertyList>&) {}
  virtual void LoadNoConfPrinterList(const std::optional<PropertyList>&) {}
};

// Takes the body out of a printer's status reply.
class PrinterStatusAnalysis {
 public:
  // Nothing unless the reply is longer than its "@BDC ST2\r\n" header and begins with it, and holds the non-empty
  // body whose 16-bit little-endian length follows the header.
  static std::optional<Bytes> PullOutDataFromStatusDataForAnalyse(const Bytes& status);
};

class OLaIOManager {
 public:
  // Reads the invitation list from the framework that holds this code.
  explicit OLaIOManager(std::string ioPath);
  OLaIOManager(std::string ioPath, std::optional<PropertyList> invitationConfig);
  ~OLaIOManager();
  OLaIOManager(const OLaIOManager&) = delete;
  OLaIOManager& operator=(const OLaIOManager&) = delete;

  void SetIOAttribute(const std::optional<std::string>& attribute) { ioAttribute_ = attribute; }
  // Not owned.
  void SetDelegate(IOManagerDelegate* delegate) { delegate_ = delegate; }
  IOManagerDelegate* Delegate() const { return delegate_; }
  const std::optional<PropertyList>& InvitationConfig() const { return invitationConfig_; }

  // The start of a search; its result comes through the delegate.
  int DoSearchPrinter();
  int DoSearchPrinter(unsigned int printerType, const std::string& printerName);
  int DoSearchPrinterManualNoConfig();
  void DoSearchEnd();
  void DoSearchEndManualNoConfig() {}

  // Handed to the plug-in as the result callbacks, with the manager as their context.
  static void StaticPrnInfoHandler(void* context, const PropertyList* info);
  static void StaticPrnInfoNoConfHandler(void* context, const PropertyList* info);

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
  // The data of the first status record of type 0x1F, as UTF-8 text; nothing when absent, empty or overrunning.
  static std::optional<std::string> SerialNoFromStatusReply(const Bytes& status);

  // One packet each way; on 0 `size` holds the count done, never more than was asked or offered.
  static int OVD4Write(const void* buffer, std::intptr_t* size, xio::XIOHandler& handler);
  static int OVD4Read(void* buffer, std::intptr_t* size, xio::XIOHandler& handler);

 private:
  std::unique_ptr<xio::XIOHandler> Handler(const Bytes& address);
  void PrnInfoHandler(const PropertyList* info);
  void PrnInfoNoConfigHandler(const PropertyList* info);
  // Made at the first search and kept; null when it cannot be made.
  xio::MakeXIOPortInfo* PortInfo();

  IOManagerDelegate* delegate_ = nullptr;
  std::optional<PropertyList> invitationConfig_;
  std::unique_ptr<xio::MakeXIOPortInfo> xioInfo_;
  std::string ioPath_;
  std::optional<std::string> ioAttribute_;
  std::int32_t pmCount_ = 0;
};

}  // namespace printer::link
