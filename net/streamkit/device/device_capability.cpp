// Asking a device for its identity and names: OVPC over IPv4, then SNMP.
#include <cstdint>
#include <cstdio>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "net/packets/api/kvg.h"
#include "net/streamkit/device/device_handle.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/reply/reply_document.h"

namespace {

using Reply = std::unique_ptr<const kvg::IKVPacket>;

std::string Text(const COVString& text) { return std::string(text); }

// A field of 32 bits carried in an INTEGER: an agent writes one with the top bit set as a negative number, or as an
// unsigned one with a leading zero. Nothing for a field that has more bits or no number.
std::optional<std::uint32_t> Bits(const kvg::IKVPacket& reply, const std::string& name) {
  std::int64_t value = 0;
  // The range joins both spellings: -1 becomes 0xFFFFFFFF and 4294967295 gives the same bits,
  // while 4294967296 is refused instead of being cut to 0.
  if (kvg::Failed(reply.GetField(name, value)) || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The text of the reply's binding that answers a get-next of the OID: the object itself or the first below it, by
// whole arcs; empty when there is none.
std::string FieldHolding(const kvg::IKVPacket& reply, const std::string& oid) {
  // OidOf gives an empty OID for an alias it cannot resolve; the caller then sees an empty text
  // and leaves the device as it was.
  if (oid.empty()) return "";
  const std::optional<std::string> name = net::ReplyBindings(reply).Find(oid, true, false);
  std::string value;
  if (!name || kvg::Failed(reply.GetField(*name, value))) return "";
  // Texts from the device may be padded with zeros.
  return value.substr(0, value.find('\0'));
}

std::string OidOf(const char* alias) {
  std::string oid;
  return kvg::Failed(kvg::GetCommandFromKeyName(alias, "SNMPv1", oid)) ? "" : oid;
}

}  // namespace

// Publishes the operator in the handle, where StopExecCapability can reach it from another thread.
// The handle has one slot, so two of these objects must not be alive at once; AskCapability keeps
// each in a block of its own. If creation fails, the slot is left alone and IsOpen tells the
// caller.
COVDeviceHandle::CapabilityOperator::CapabilityOperator(COVDeviceHandle& handle, const std::string& address)
    : handle_(handle) {
  kvg::IKVPacketOperator* op = nullptr;
  if (kvg::Failed(kvg::CreatePacketOperator(address, op, true))) return;
  const std::scoped_lock lock(handle_.capabilityMutex_);
  handle_.capabilityOperator_ = op;
}

COVDeviceHandle::CapabilityOperator::~CapabilityOperator() {
  kvg::IKVPacketOperator* op = nullptr;
  {
    // Emptied before it is deleted, so that a stop from another thread never cancels a deleted operator.
    const std::scoped_lock lock(handle_.capabilityMutex_);
    op = handle_.capabilityOperator_;
    handle_.capabilityOperator_ = nullptr;
  }
  if (op) kvg::DeletePacketOperator(op);
}

bool COVDeviceHandle::CapabilityOperator::IsOpen() const {
  const std::scoped_lock lock(handle_.capabilityMutex_);
  return handle_.capabilityOperator_ != nullptr;
}

// Sends the named request and waits for its reply; a failure at any step gives null. The lock
// covers only the copying of the pointer: held during RecvPacket, it would keep StopExecCapability
// from cancelling the wait. The pointer stays valid because only the destructor deletes the
// operator, after Ask has returned.
std::unique_ptr<const kvg::IKVPacket> COVDeviceHandle::CapabilityOperator::Ask(const std::string& name) {
  kvg::IKVPacketOperator* op = nullptr;
  {
    const std::scoped_lock lock(handle_.capabilityMutex_);
    op = handle_.capabilityOperator_;
  }
  kvg::IKVPacket* request = nullptr;
  if (!op || kvg::Failed(kvg::CreatePacket(name, request))) return nullptr;
  const kvg::KVERR sent = op->SendPacket(*request);
  delete request;
  if (kvg::Failed(sent)) return nullptr;
  const kvg::IKVPacket* reply = nullptr;
  const kvg::KVERR received = op->RecvPacket(reply, handle_.GetDefaultTimeOutSetting());
  // Owned before the result is checked, so a packet handed over along with a failure is freed too.
  Reply owned(reply);
  if (kvg::Failed(received)) return nullptr;
  return owned;
}

// Does nothing unless a run is in progress. Between two operators the slot is null and only the
// flag is set; AskCapability notices it at its next check.
void COVDeviceHandle::StopExecCapability() {
  if (!capabilityRunning_) return;
  const std::scoped_lock lock(capabilityMutex_);
  if (capabilityOperator_) capabilityOperator_->Cancel();
  capabilityStop_ = true;
}

// True means that the run was not stopped, not that the device answered: one that stays silent
// gives true as well.
bool COVDeviceHandle::SetCapability(std::intptr_t /*vh*/) {
  const BusySpan busy(*this);
  // A stop still pending on entry is used up here, and the device is not asked at all.
  if (capabilityStop_) {
    capabilityStop_ = false;
    return false;
  }
  capabilityRunning_ = true;
  const bool finished = AskCapability();
  capabilityRunning_ = false;
  capabilityStop_ = false;
  return finished;
}

// Works in two phases: first what the device supports, then its names over SNMP, chosen by that.
// The stop flag is checked between requests, since each may wait for the whole time-out.
bool COVDeviceHandle::AskCapability() {
  COVDeviceInfo& device = *owner_;
  const std::int16_t ipVer = GetDefaultIPVerSetting();
  const std::list<COVString> ipv6 = device.GetIPv6AddressList();
  const std::string v4 = Text(device.GetIPAddress());
  // The brackets keep the address's colons apart from the port's, as in UDP:[::1]:161. Only the
  // first IPv6 address is used.
  const std::string v6 = ipv6.empty() ? "" : "[" + Text(ipv6.front()) + "]";

  if (ipVer & kIPv4) {
    CapabilityOperator op(*this, "UDP:" + v4 + ":3289");
    if (op.IsOpen()) {
      if (const Reply reply = op.Ask("OVPC.00-0000Q")) {
        // Stays 0xFFFF when the reply has no Result field, and is handed to SetIdentity like that.
        std::uint16_t result = 0xFFFF;
        std::uint32_t supported = 0;
        unsigned short field = 0;
        if (!kvg::Failed(reply->GetField("Result", field))) result = field;
        std::string nic, mac;
        reply->GetField("NICName", nic);
        // A name that is empty or only zero bytes does not count as OVPC support, even though the
        // device replied.
        if (!nic.substr(0, nic.find('\0')).empty()) {
          device.SetOVPCSupport(true);
          AppendDefaultUseProtocol(kProtocolOVPC);
        }
        // An address already known is kept, and a field of fewer than six bytes is ignored.
        if (Text(device.GetMacAddress()).empty() && !kvg::Failed(reply->GetField("MACAddress", mac)) &&
            mac.size() >= 6) {
          char digits[13];
          // Each pass writes two digits and a zero that the next pass overwrites, twelve digits
          // and one zero in all. Without the cast to unsigned char, a byte such as 0xEE could be
          // sign-extended and print as FF.
          for (int i = 0; i < 6; ++i)
            std::snprintf(digits + 2 * i, 3, "%02X", static_cast<unsigned char>(mac[static_cast<std::size_t>(i)]));
          device.SetMacAddress(COVString(digits));
        }
        if (result == kIdentitySuccess) reply->GetField32("SupportDevice", supported);
        device.SetIdentity(result, supported);
      }
      // Printer goes before scanner, so a device that is both gets the printer request; one that
      // is neither gets none.
      const char* names = device.IsSupportPrinter()   ? "OVPC.02-0000Q"
                          : device.IsSupportScanner() ? "OVPC.04-0000Q"
                                                      : nullptr;
      if (names && !capabilityStop_) {
        if (const Reply reply = op.Ask(names)) {
          std::string mode;
          if (!kvg::Failed(reply->GetField("ModeName", mode)))
            device.SetInterfaceName(COVString(mode.substr(0, mode.find('\0'))));
        }
      }
    }
    if (capabilityStop_) return false;
  } else if (!v6.empty()) {
    CapabilityOperator op(*this, "UDP:" + v6 + ":161");
    if (const Reply reply = op.IsOpen() ? op.Ask("SNMPv1.GetSupportDevice") : nullptr) {
      // The reply names an instance below this OID, such as one ending in .44.1, so the field is
      // searched for by prefix.
      const std::string oid = "1.3.6.1.4.1." + std::to_string(kvg::EnterpriseNumber()) + ".1.1.3.1.1.44";
      const std::optional<std::string> name = net::ReplyBindings(*reply).Find(oid, true, false);
      if (const std::optional<std::uint32_t> bits = name ? Bits(*reply, *name) : std::nullopt) {
        device.SetSupportDevice(*bits);
        device.SetSNMPSupport(true);
        AppendDefaultUseProtocol(kProtocolSNMP);
      }
    }
  }
  if (capabilityStop_) return false;

  // IPv4 wins when both bits are set. An empty host skips the names altogether.
  const std::string host = (ipVer & kIPv4) ? v4 : (ipVer & kIPv6) ? v6 : "";
  if (!host.empty()) {
    CapabilityOperator op(*this, "UDP:" + host + ":161");
    // Called only once a text has been found, so a reply without the wanted object does not mark
    // the device as speaking SNMP.
    auto markSnmp = [this, &device] {
      device.SetSNMPSupport(true);
      AppendDefaultUseProtocol(kProtocolSNMP);
    };
    if (op.IsOpen() && device.IsSupportPrinter()) {
      if (const Reply reply = op.Ask("SNMPv1.olPrinterName")) {
        const std::string name = FieldHolding(*reply, OidOf("olPrinterNameAlias"));
        if (!name.empty()) {
          device.SetInterfaceName(COVString(name));
          markSnmp();
        }
      }
      if (capabilityStop_) return false;
      // Asked whether or not the name was found; either answer is enough to mark SNMP.
      if (const Reply reply = op.Ask("SNMPv1.olPrtDeviceId")) {
        const std::string id = FieldHolding(*reply, OidOf("olPrtDeviceIdAlias"));
        if (!id.empty()) {
          device.SetDeviceID(COVString(id));
          markSnmp();
        }
      }
    } else if (op.IsOpen() && device.IsSupportScanner()) {
      if (const Reply reply = op.Ask("SNMPv1.hrDeviceName")) {
        const std::string name = FieldHolding(*reply, OidOf("hrDeviceNameAlias"));
        if (!name.empty()) {
          const std::size_t space = name.find(' ');
          // Drops the first word: "Test Scanner" becomes "Scanner", and a name without a space is
          // kept whole.
          device.SetInterfaceName(COVString(space == std::string::npos ? name : name.substr(space + 1)));
          markSnmp();
        }
      }
    }
  }
  // Must follow the requests above, since their answers may have just set SNMP support.
  if (ipVer & kIPv4) device.SetIPv4Unicast(device.IsSNMPSupport());
  return !capabilityStop_;
}
