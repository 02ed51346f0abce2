// The UDP port type: one unbound socket for a direct exchange with one device, otherwise one socket per local
// interface address, so that a broadcast or multicast leaves on every network.

#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/MulticastSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/NetworkInterface.h>
#include <Poco/Net/SocketAddress.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "net/packets/log/kv_log.h"
#include "net/packets/ports/port.h"

namespace kvg {
namespace {

using Poco::Net::IPAddress;
using Poco::Net::SocketAddress;
using Clock = std::chrono::steady_clock;

// A longer datagram is cut to this size and still reported as a success; 2000 bytes sent arrive as
// the first 1280.
constexpr std::size_t kReceiveBuffer = 1280;
// The longest a wait goes without looking at the stop flag and the time-out again.
constexpr auto kPollStep = std::chrono::milliseconds(50);
constexpr int kLargestTtl = 255;  // The table allows 256, which no IP header can carry.

struct OptionRow {
  const char* name;
  std::int32_t value, minimum, maximum;
};
constexpr OptionRow DEFAULT_OPTION_TABLE[] = {
    {PORT_TIMEOUT, 10000, 1, 16777215},
    {PORT_IP_IPVER, 0, 0, 2},
    {PORT_TTL, 1, 1, 256},
};

// One store shared by all UDP ports, filled on first use. The map is returned whole, which moves
// its nodes and never copies the atomics inside them.
CKVPortCreator::IPortCreate::OptionMap& getOptionMap() {
  static CKVPortCreator::IPortCreate::OptionMap options = [] {
    CKVPortCreator::IPortCreate::OptionMap made;
    for (const OptionRow& row : DEFAULT_OPTION_TABLE) {
      auto& option = made[row.name];
      option.value = row.value;
      option.minimum = row.minimum;
      option.maximum = row.maximum;
    }
    return made;
  }();
  return options;
}

// Throws for a name outside the table, so callers pass only the names listed there.
std::int32_t Option(const char* name) { return getOptionMap().at(name).value.load(); }

// Whether a datagram's sender is the host a port was opened for. A destination without a scope accepts its address
// from any link.
bool SameHost(const IPAddress& sender, const IPAddress& destination) {
  // Equal lengths are checked first, so that the memcmp below stays inside both addresses.
  if (sender.family() != destination.family() || sender.length() != destination.length()) return false;
  if (destination.family() == IPAddress::IPv6 && destination.scope() != 0 && sender.scope() != destination.scope()) {
    return false;
  }
  return std::memcmp(sender.addr(), destination.addr(), destination.length()) == 0;
}

// One socket with one fixed destination. Receiving runs in short polling steps, which lets Stop
// and SetTimeout take effect on a wait that has already begun.
class CDatagramSocketPort final : public IKVPort {
 public:
  // The time-out option is read here once, so a later change reaches only ports made after it.
  // initialTimeout_ copies timeout_ and depends on timeout_ being declared before it.
  CDatagramSocketPort(const SocketAddress& destination, std::unique_ptr<Poco::Net::DatagramSocket> socket, bool unicast)
      : destination_(destination),
        socket_(std::move(socket)),
        timeout_(Option(PORT_TIMEOUT)),
        initialTimeout_(timeout_.load()),
        unicast_(unicast) {}

  ~CDatagramSocketPort() override {
    try {
      socket_->close();
    } catch (...) {
    }
  }

  KVERR IsUnicast(bool& unicast) const override { return unicast = unicast_, KVERR_SUCCESS; }

  // On any failure sent keeps its old value, so it means something only together with
  // KVERR_SUCCESS.
  KVERR Send(const std::string& bytes, std::uint32_t& sent) override {
    try {
      const int count = socket_->sendTo(bytes.data(), static_cast<int>(bytes.size()), destination_);
      if (count <= 0) return KVERR_OPERATION_BUSY;
      sent = static_cast<std::uint32_t>(count);
      return KVERR_SUCCESS;
    } catch (const Poco::Exception& failure) {
      CKVLog::Get().log(failure);
      return KVERR_PORT_COMMUNICATION;
    }
  }

  // A direct port hears only its device: a datagram from any other host is dropped, and the wait goes on.
  KVERR Receive(std::string& bytes, std::string* source) override {
    // Taken once for the whole call, so that datagrams dropped below do not prolong the wait.
    // After a failure bytes may still hold a dropped datagram.
    const auto start = Clock::now();
    for (;;) {
      SocketAddress sender;
      const KVERR result = ReceiveAny(start, bytes, sender);
      if (result != KVERR_SUCCESS) return result;
      // Only the hosts are compared, so a device may answer from another port number than the one
      // it was asked on.
      if (unicast_ && !SameHost(sender.host(), destination_.host())) continue;
      if (source) *source = sender.toString();
      return KVERR_SUCCESS;
    }
  }

  // Nothing sets the flag back: a stopped port stays stopped, and a new exchange needs a new port.
  void Stop() override { stopped_ = true; }
  bool IsStop() override { return stopped_; }
  // ReceiveAny reads the value again at each step and counts it from the start of the wait in
  // progress, not from this call.
  KVERR SetTimeout(std::int32_t milliseconds) override { return timeout_ = milliseconds, KVERR_SUCCESS; }
  // Stays fixed while SetTimeout changes the current value. The worker works out what is left from
  // it: with 300 ms and 120 ms since the last send it sets 180 ms, and next time starts from 300
  // again.
  std::int32_t InitialTimeout() const override { return initialTimeout_; }
  KVERR GetPortCapability(KV_PORT_CAPABILITY capability, bool& supported) override {
    return supported = capability == KV_PORT_CAPABILITY_RESEND, KVERR_SUCCESS;
  }

 private:
  // The next datagram from anyone, waiting no longer than the time-out from the start.
  KVERR ReceiveAny(Clock::time_point start, std::string& bytes, SocketAddress& sender) {
    for (;;) {
      bool readable = false;
      try {
        // Returns early when a datagram is there, otherwise after one step. A time-out is thus
        // noticed at the end of a step: 120 ms run out at the third one, after about 150 ms.
        readable =
            socket_->poll(Poco::Timespan(std::chrono::microseconds(kPollStep).count()), Poco::Net::Socket::SELECT_READ);
      } catch (const Poco::Net::NetException& failure) {
        CKVLog::Get().log(failure);
        return KVERR_PORT_POLL;
      } catch (const Poco::Exception& failure) {
        CKVLog::Get().log(failure);
        return KVERR_PORT_ERROR;
      }
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      // Checked before readable, so a time-out of 0 always ends here after one poll, and a
      // datagram seen too late stays in the socket for the next call. The unsigned comparison
      // turns a negative time-out into a very long one: -1 becomes 4294967295 ms, about 49 days.
      if (static_cast<std::uint32_t>(elapsed) >= static_cast<std::uint32_t>(timeout_.load())) return KVERR_TIMEOUT;
      // Comes before the read, so that a stopped port hands out nothing, not even a datagram that
      // is already waiting.
      if (stopped_) return KVERR_PORT_NODATA;
      if (readable) break;
    }
    try {
      char buffer[kReceiveBuffer];
      const int count = socket_->receiveFrom(buffer, sizeof buffer, sender);
      bytes.assign(buffer, static_cast<std::size_t>(std::max(count, 0)));
      return KVERR_SUCCESS;
    } catch (const Poco::Exception& failure) {
      CKVLog::Get().log(failure);
      return KVERR_PORT_COMMUNICATION;
    }
  }

  const SocketAddress destination_;
  const std::unique_ptr<Poco::Net::DatagramSocket> socket_;
  std::atomic<std::int32_t> timeout_;
  const std::int32_t initialTimeout_;
  std::atomic<bool> stopped_{false};
  const bool unicast_;
};

bool IsDirect(const IPAddress& host) { return !host.isWildcard() && !host.isBroadcast() && !host.isMulticast(); }

// Link-local IPv6 addresses that are tunnels or placeholders rather than an interface of a network.
bool IsUsableLinkLocal(const IPAddress& address) {
  // Needs a 16-byte IPv6 address; the caller rules out IPv4 first. Each pair of bytes becomes one
  // word, high byte first, so FE 80 gives 0xFE80 on any machine.
  const auto* bytes = static_cast<const std::uint8_t*>(address.addr());
  std::uint16_t words[8];
  for (int i = 0; i < 8; ++i) words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  // The mask compares the upper eleven bits, so first words from 0xFE80 to 0xFE9F pass.
  if ((words[0] & 0xFFE0) != 0xFE80) return false;
  const bool isatap =
      words[0] == 0xFE80 && words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 && words[5] == 0x5EFE;
  // Any one of the three marks is enough: fe80::ffff:ffff:fffd has them all, while fe80::1:fffd is
  // refused for its last word alone.
  const bool placeholder = words[5] == 0xFFFF || words[6] == 0xFFFF || words[7] == 0xFFFD;
  // Refuses fe80::1 but lets fe80::2 through.
  const bool first = words[1] == 0 && words[2] == 0 && words[3] == 0 && words[4] == 0 && words[5] == 0 &&
                     words[6] == 0 && words[7] == 1;
  return !isatap && !placeholder && !first;
}

class CUdpPortType final : public CKVPortCreator::IPortCreate {
 public:
  // Puts every option back to its default, so options must be set after this call, not before. If
  // the network does not start, they keep their values.
  KVERR Initialize() override {
    try {
      Poco::Net::initializeNetwork();
    } catch (const Poco::Net::NetException& failure) {
      CKVLog::Get().log(failure);
      return KVERR_PORT_INIT;
    } catch (const Poco::Exception& failure) {
      CKVLog::Get().log(failure);
      return KVERR_PORT_ERROR;
    }
    for (const OptionRow& row : DEFAULT_OPTION_TABLE) getOptionMap().at(row.name).value = row.value;
    return KVERR_SUCCESS;
  }

  KVERR Terminate() override {
    Poco::Net::uninitializeNetwork();
    return KVERR_SUCCESS;
  }

  KVERR Enum(std::list<std::string>&) const override { return KVERR_NOT_SUPPORT; }
  // The qualified name is needed: a plain getOptionMap() would find this member and call itself
  // without end.
  OptionMap& getOptionMap() const override { return kvg::getOptionMap(); }

  // Throws a Poco exception when the destination cannot be resolved or no port opens at all.
  PortList operator()(const std::string& destination, bool unicast) const override {
    const SocketAddress to(destination);
    PortList ports;
    // A unicast request for a broadcast, multicast or wildcard host falls through to the interface
    // loop, whose ports report themselves as not unicast.
    if (unicast && IsDirect(to.host())) {
      // Left unbound, so the system picks the local address and port at the first send. The TTL
      // option is not applied here.
      auto socket = std::make_unique<Poco::Net::DatagramSocket>(to.family());
      ports.push_back(PortPtr(new CDatagramSocketPort(to, std::move(socket), true)));
      return ports;
    }
    const std::int32_t families = Option(PORT_IP_IPVER);
    const int ttl = std::min<int>(Option(PORT_TTL), kLargestTtl);
    const bool bracketed = destination.find('[') != std::string::npos;
    std::string failure;
    // One interface that cannot be used (an address that went away, a link that refuses multicast) must not cost
    // the others their ports; only when none opens does the whole destination fail.
    for (const Poco::Net::NetworkInterface& link : Poco::Net::NetworkInterface::list()) {
      const IPAddress address = link.address();
      const bool v4 = address.family() == IPAddress::IPv4;
      // 0 keeps both families, 1 only IPv4, 2 only IPv6.
      if ((families == 1 && !v4) || (families == 2 && v4)) continue;
      if (address.isLoopback() || address.isWildcard() || address.isMulticast() || address.isBroadcast()) continue;
      // IPv6 interfaces serve only a destination written in brackets, such as [FF02::140]:427, and
      // only through a link-local address.
      if (v4 ? bracketed : (!bracketed || !IsUsableLinkLocal(address))) continue;
      // The resolved address decides too, since a socket of one family cannot send to the other.
      if (v4 != (to.family() == SocketAddress::IPv4)) continue;
      try {
        // A link-local address is ambiguous without its link, so the interface index goes in as
        // the scope before the address is bound.
        const IPAddress local = v4 ? address : IPAddress(address.addr(), address.length(), link.index());
        ports.push_back(Open(to, local, link, ttl));
      } catch (const Poco::Exception& error) {
        CKVLog::Get().log(error);
        failure = error.displayText();
      }
    }
    // With no failure recorded, no interface was even tried, and the empty list is returned as it
    // is. Otherwise the text of the last failure is thrown; the earlier ones are only in the log.
    if (ports.empty() && !failure.empty()) throw Poco::IOException("no interface opens: " + failure);
    return ports;
  }

 private:
  // Binding to port 0 lets the system choose a free one, and the bound local address ties the
  // socket to one interface. These ports are not unicast, since answers come from the devices' own
  // addresses and not from the group or broadcast address.
  static PortPtr Open(const SocketAddress& to, const IPAddress& local, const Poco::Net::NetworkInterface& link,
                      int ttl) {
    if (to.host().isMulticast()) {
      auto socket = std::make_unique<Poco::Net::MulticastSocket>(to.family());
      socket->bind(SocketAddress(local, 0), false);
      // Sets the link by which multicast leaves; without it the system would choose by its routes,
      // perhaps the same link for every port.
      socket->setInterface(link);
      socket->setTimeToLive(static_cast<unsigned>(ttl));
      return PortPtr(new CDatagramSocketPort(to, std::move(socket), false));
    }
    auto socket = std::make_unique<Poco::Net::DatagramSocket>(to.family());
    socket->bind(SocketAddress(local, 0), false);
    // Without this the system refuses to send to a broadcast address.
    socket->setBroadcast(true);
    if (to.family() == SocketAddress::IPv4) {
      socket->setOption(IPPROTO_IP, IP_TTL, ttl);
    } else {
      socket->setOption(IPPROTO_IPV6, IPV6_UNICAST_HOPS, ttl);
    }
    return PortPtr(new CDatagramSocketPort(to, std::move(socket), false));
  }
};

}  // namespace

KVERR SupportUDP() {
  // Static because the creator keeps only a pointer to it. A second call finds the name taken and
  // returns KVERR_INVALID_PARAM.
  static CUdpPortType type;
  return CKVPortCreator::Get().Register(PORT_NAME_UDP, type);
}

CKVPortCreator& CKVPortCreator::Get() {
  static CKVPortCreator creator;
  return creator;
}

KVERR CKVPortCreator::IPortCreate::SetOption(const std::string& name, std::int32_t value) {
  OptionMap& options = getOptionMap();
  const auto found = options.find(name);
  // An unknown name and a value outside the bounds give the same code and leave the option as it
  // was; a time-out of 0, below the minimum of 1, is refused here.
  if (found == options.end() || value < found->second.minimum || value > found->second.maximum) {
    return KVERR_INVALID_PARAM;
  }
  found->second.value = value;
  return KVERR_SUCCESS;
}

KVERR CKVPortCreator::IPortCreate::GetOption(const std::string& name, std::int32_t& value) const {
  const OptionMap& options = getOptionMap();
  const auto found = options.find(name);
  if (found == options.end()) return KVERR_INVALID_PARAM;
  value = found->second.value;
  return KVERR_SUCCESS;
}

KVERR CKVPortCreator::Register(const std::string& name, IPortCreate& type) {
  // emplace never replaces, so the first type registered under a name stays.
  return types_.emplace(name, &type).second ? KVERR_SUCCESS : KVERR_INVALID_PARAM;
}

KVERR CKVPortCreator::Initialize() {
  KVERR first = KVERR_SUCCESS;
  // A failing type does not stop the others: each is tried, in the order of their names, and the
  // first error is the one returned.
  for (const auto& [name, type] : types_) {
    if (const KVERR code = type->Initialize(); code != KVERR_SUCCESS && first == KVERR_SUCCESS) first = code;
  }
  return first;
}

KVERR CKVPortCreator::Terminate() {
  KVERR first = KVERR_SUCCESS;
  // As in Initialize, every type is ended even after one has failed.
  for (const auto& [name, type] : types_) {
    if (const KVERR code = type->Terminate(); code != KVERR_SUCCESS && first == KVERR_SUCCESS) first = code;
  }
  return first;
}

CKVPortCreator::IPortCreate* CKVPortCreator::Find(const std::string& name, std::string& rest) const {
  // Only the first colon separates, so "UDP:[FF02::140]:427" gives the type "UDP" and the rest
  // "[FF02::140]:427". When nothing is found, rest is left untouched.
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return nullptr;
  const auto found = types_.find(name.substr(0, colon));
  if (found == types_.end()) return nullptr;
  rest = name.substr(colon + 1);
  return found->second;
}

KVERR CKVPortCreator::SetOption(const std::string& name, std::int32_t value) {
  std::string option;
  IPortCreate* type = Find(name, option);
  // A name without a type in front, such as "RETRY", ends here as KVERR_INVALID_PARAM.
  return type ? type->SetOption(option, value) : KVERR_INVALID_PARAM;
}

KVERR CKVPortCreator::GetOption(const std::string& name, std::int32_t& value) const {
  std::string option;
  const IPortCreate* type = Find(name, option);
  return type ? type->GetOption(option, value) : KVERR_INVALID_PARAM;
}

KVERR CKVPortCreator::Enum(const std::string& type, std::list<std::string>& names) const {
  // Takes the bare type name, without the colon that Find requires.
  const auto found = types_.find(type);
  return found == types_.end() ? KVERR_INVALID_PARAM : found->second->Enum(names);
}

KVERR CKVPortCreator::Create(const std::string& address, PortList& ports, bool unicast) const {
  std::string destination;
  const IPortCreate* type = Find(address, destination);
  if (!type) return KVERR_INVALID_PARAM;
  try {
    // Assigned only once the type has made its whole list. From here on each failure clears ports
    // and becomes a code, so no exception of the type reaches the caller; an unknown type returns
    // earlier and leaves ports alone.
    ports = (*type)(destination, unicast);
  } catch (const Poco::Exception& failure) {
    CKVLog::Get().log(failure);
    ports.clear();
    return KVERR_INVALID_PARAM;
  } catch (const std::bad_alloc& failure) {
    LogError("Create", KVERR_NO_MEMORY, "%s", std::string(failure.what()));
    ports.clear();
    return KVERR_NO_MEMORY;
  } catch (...) {
    LogError("Create", KVERR_INVALID_PARAM, "FAILED TO NEW Ports!");
    ports.clear();
    return KVERR_INVALID_PARAM;
  }
  return KVERR_SUCCESS;
}

}  // namespace kvg
