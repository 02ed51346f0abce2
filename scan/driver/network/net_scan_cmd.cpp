/*
 * Adapts the extended and the standard command set to a scanner behind a network server. Both hand
 * their NetLink to the base class and keep a typed reference to the same object, so commands and
 * events share one connection. Event requests go through NetEvents to the client; the extended set
 * first holds some of them back while its scan task or a release is using the stream. Access
 * requests and the standard start sequence are replaced where the server's replies differ.
 */
#include "scan/driver/network/net_scan_cmd.h"

#include <algorithm>

namespace PMDD {
namespace {

// The event requests of the scan engine.
constexpr std::uint16_t kStayAwake = 1, kKeepAlive = 2, kScanControl = 3, kAnyEvent = 4;

constexpr std::size_t kAccessReplyBytes = 10;

// Empty means that the send or the read failed; otherwise the first reply byte is the answer. All
// ten bytes are read even so, because a remainder could be taken for part of the next reply.
std::optional<std::uint8_t> AskForNetworkAccess(CommandLink& link, Command command) {
  std::array<std::uint8_t, kAccessReplyBytes> reply{};
  if (!link.Send(command) || !link.Read(reply)) return std::nullopt;
  return reply[0];
}

}  // namespace

// Words are matched one by one, not as a range, so a new word for an unreachable scanner has to be
// added to the list.
bool IsCommunicationErr(std::uint32_t error) {
  constexpr std::uint32_t kUnreachable[] = {18,
                                            20,
                                            21,
                                            22,
                                            23,
                                            kPMErrNetFailure,
                                            kPMErrNetClosed,
                                            kPMErrNetUnreachable,
                                            kPMErrNetTimeOut,
                                            kPMErrBadReplyHeader,
                                            kPMErrUnexpectedReply,
                                            kPMErrBadLength,
                                            kPMErrNetSessionFailed,
                                            kPMErrNetSilent,
                                            kPMErrSessionEnded,
                                            kPMErrConnectionLost,
                                            kPMErrServerStopped,
                                            kPMErrServerFailed,
                                            kPMErrCancelledByServer};
  return std::ranges::find(kUnreachable, error) != std::end(kUnreachable);
}

bool NetEvents::Get(std::uint16_t kind, void* event) {
  if (kind != kAnyEvent) return error_.Fail(kPMErrRefused);
  INetClient& client = netLink_.Client();
  // CheckTrigger reads a packet, so it is called only when data is waiting. With none, the call
  // succeeds and leaves the caller's event as it was.
  if (!client.FindTrigger()) return true;
  std::uint32_t code = kPMEventNone;
  if (!netLink_.Check(client.CheckTrigger(&code))) return false;
  if (event) *static_cast<std::uint32_t*>(event) = code;
  return true;
}

// Only kScanControl uses the value, which must then point to a stScanServerControlFormat; the
// client's answer to it is returned as it is, without Check.
bool NetEvents::Set(std::uint16_t kind, void* value) {
  INetClient& client = netLink_.Client();
  switch (kind) {
    case kStayAwake: client.SetKeepConnect(); return true;
    case kKeepAlive: return netLink_.Check(client.SendKeepConnect());
    case kScanControl: return client.ImageScanControl(static_cast<stScanServerControlFormat*>(value));
    default: return error_.Fail(kPMErrRefused);
  }
}

// The base takes the link over first, so the reference is made from link_ and not from the
// moved-from parameter. The downcast holds because this constructor accepts nothing but a NetLink.
NetExtScanCmdThread::NetExtScanCmdThread(const Model& model, std::unique_ptr<NetLink> link)
    : ExtScanCmdThread(model, std::move(link)),
      netLink_(static_cast<NetLink&>(*link_)),
      events_(netLink_, model.error) {}

// The tasks are stopped here because the base destructor runs after this class's members and
// overrides are gone, and a running task could still reach them.
NetExtScanCmdThread::~NetExtScanCmdThread() { StopTasks(); }

std::optional<std::uint8_t> NetExtScanCmdThread::AskForAccess(Command command) {
  return AskForNetworkAccess(*link_, command);
}

// The qualification is needed: inside the class the member's name hides the free function.
bool NetExtScanCmdThread::IsCommunicationErr() { return PMDD::IsCommunicationErr(error_.GetError()); }

bool NetExtScanCmdThread::GetEventStatus(std::uint16_t kind, void* event) {
  // During a release the base class answers. While held back, an any-event query succeeds with the
  // event untouched, as reading a trigger could take a packet that the scan task is waiting for.
  if (IsReleasing()) return ExtScanCmdThread::GetEventStatus(kind, event);
  if (kind == kAnyEvent && IsHeldBack()) return true;
  return events_.Get(kind, event);
}

bool NetExtScanCmdThread::SetEventStatus(std::uint16_t kind, void* value) {
  // No packet may cross those of the scan task or the release.
  if (kind == kKeepAlive && (IsReleasing() || IsHeldBack())) return true;
  return events_.Set(kind, value);
}

NetStdScanCmd::NetStdScanCmd(const Model& model, std::unique_ptr<NetLink> link)
    : StdScanCmd(model, std::move(link)), netLink_(static_cast<NetLink&>(*link_)), events_(netLink_, model.error) {}

bool NetStdScanCmd::GetScannerInquiry() {
  const auto inquiry = AskFor<EscInquiry>(command::kInquiry);
  if (!inquiry) return false;
  // The firmware version is stored before the product name is compared, so it is kept even when
  // the name does not match and the inquiry fails.
  StoreFirmwareVersion(inquiry->firmware);
  return CheckProductName(inquiry->product) || error_.Fail(kPMErrGeneral);
}

std::optional<std::uint8_t> NetStdScanCmd::AskForAccess(Command command) {
  return AskForNetworkAccess(*link_, command);
}

// A scan server answers the start at once. When its first header asks to have the status read, the host reads it,
// waits out any warm-up and starts once more; whatever the second header says is the first block's to judge.
bool NetStdScanCmd::StartScanningProcess() {
  if (!link_->Send(command::kStart)) return false;
  firstHeader_ = ReadBlockHeader();
  if (!firstHeader_) return false;
  if (!(firstHeader_->status & kStartAttention)) return true;
  // The order matters: the second start goes out only after the status was read and the warm-up
  // check passed.
  if (!GetStatusBuffer() || !CheckWramUp() || !link_->Send(command::kStart)) return false;
  firstHeader_ = ReadBlockHeader();
  return firstHeader_.has_value();
}

}  // namespace PMDD
