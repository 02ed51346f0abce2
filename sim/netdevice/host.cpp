#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"
#include "sim/netdevice/api/net_device.h"

namespace sim {
namespace {

using platform::Bytes;
using platform::Descriptor;
using Clock = std::chrono::steady_clock;

constexpr std::uint16_t kOvpcPort = 3289;
constexpr std::uint16_t kSlpPort = 427;

// The low bytes of the OVPC function and of the SLP transaction id, by which an answer is paired with its request.
constexpr std::size_t kOvpcPairingByte = 9;
constexpr std::size_t kOvpcResultByte = 10;  // The high byte of the result; the low one follows.
constexpr std::size_t kOvpcHeader = 14;
constexpr std::size_t kOvpcLetterByte = 5;
constexpr std::size_t kOvpcTypeByte = 6;
constexpr std::size_t kOvpcLengthByte = 12;
constexpr std::uint16_t kBroadcastUnsupported = 0xFF01;
constexpr std::size_t kSlpPairingByte = 11;
constexpr std::size_t kLargestRequest = 2048;

template <class Value>
void SetOption(const Descriptor& socket, int level, int name, const Value& value) {
  setsockopt(socket.Get(), level, name, &value, sizeof value);
}

Descriptor Bound(int family, int type, std::uint16_t port) {
  Descriptor socket(::socket(family, type | SOCK_CLOEXEC, 0));
  if (type == SOCK_DGRAM) {
    family == AF_INET ? SetOption(socket, IPPROTO_IP, IP_PKTINFO, 1) : SetOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  } else {
    SetOption(socket, SOL_SOCKET, SO_REUSEADDR, 1);
  }
  // With the address all zeros, this is the wildcard of either family.
  const sockaddr_in6 any{.sin6_family = static_cast<sa_family_t>(family), .sin6_port = htons(port)};
  if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
      (type == SOCK_STREAM && listen(socket.Get(), 16) != 0)) {
    throw std::system_error(errno, std::generic_category(), "port " + std::to_string(port));
  }
  return socket;
}

Descriptor Listening(int family, std::uint16_t port) { return Bound(family, SOCK_DGRAM, port); }

// Joins the IPv4 groups on every interface that is up.
void JoinGroups(const Descriptor& socket, const std::vector<std::string>& groups) {
  const std::unique_ptr<struct if_nameindex[], decltype(&if_freenameindex)> links(if_nameindex(), if_freenameindex);
  for (const std::string& address : groups) {
    ip_mreqn group{};
    if (inet_pton(AF_INET, address.c_str(), &group.imr_multiaddr) != 1) {
      throw std::invalid_argument(address + " is no IPv4 group");
    }
    for (int i = 0; links && links[i].if_index != 0; ++i) {
      group.imr_ifindex = static_cast<int>(links[i].if_index);
      SetOption(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, group);
    }
  }
}

void JoinSlpGroups(const Descriptor& ipv4, const Descriptor& ipv6) {
  JoinGroups(ipv4, {"224.0.2.3"});
  ipv6_mreq group6{};
  inet_pton(AF_INET6, "FF02::140", &group6.ipv6mr_multiaddr);
  const std::unique_ptr<struct if_nameindex[], decltype(&if_freenameindex)> links(if_nameindex(), if_freenameindex);
  for (int i = 0; links && links[i].if_index != 0; ++i) {
    group6.ipv6mr_interface = links[i].if_index;
    SetOption(ipv6, IPPROTO_IPV6, IPV6_JOIN_GROUP, group6);
  }
}

// A datagram with the peer's address and, over IPv4, our own; or the bytes of one receive on an OVPC connection,
// which are answered on it.
struct Datagram {
  int socket;
  Bytes bytes;
  sockaddr_in6 peer{};
  std::optional<in_pktinfo> local{};
  std::shared_ptr<Descriptor> stream{};
  in_addr_t streamLocal = 0;  // The address that the connection was made to.
};

struct Message {
  explicit Message(Datagram& datagram)
      : data{datagram.bytes.data(), datagram.bytes.size()}, header{&datagram.peer, sizeof datagram.peer, &data, 1,
                                                                   control,        sizeof control} {}

  iovec data;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  msghdr header;
};

Datagram Receive(int socket) {
  Datagram datagram{socket, Bytes(kLargestRequest)};
  Message message(datagram);
  datagram.bytes.resize(std::max<ssize_t>(recvmsg(socket, &message.header, MSG_DONTWAIT), 0));
  if (const cmsghdr* item = CMSG_FIRSTHDR(&message.header); item && item->cmsg_type == IP_PKTINFO) {
    std::memcpy(&datagram.local.emplace(), CMSG_DATA(item), sizeof(in_pktinfo));
  }
  return datagram;
}

void Send(Datagram datagram) {
  if (datagram.stream) {
    if (!datagram.bytes.empty()) {
      send(datagram.stream->Get(), datagram.bytes.data(), datagram.bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    return;
  }
  Message message(datagram);
  if (datagram.local) {
    cmsghdr* const item = reinterpret_cast<cmsghdr*>(message.control);
    *item = {CMSG_LEN(sizeof(in_pktinfo)), IPPROTO_IP, IP_PKTINFO};
    std::memcpy(CMSG_DATA(item), &*datagram.local, sizeof(in_pktinfo));
  } else {
    message.header.msg_controllen = 0;
  }
  sendmsg(datagram.socket, &message.header, 0);
}

void SetDataLength(Bytes& answer, std::size_t length) {
  answer[kOvpcLengthByte] = static_cast<std::uint8_t>(length >> 8);
  answer[kOvpcLengthByte + 1] = static_cast<std::uint8_t>(length);
}

// An answer of the function cut to the bytes of its data that the fault keeps.
void Cut(const NetFaults::Cut& cut, Bytes& answer) {
  if (answer.size() <= kOvpcHeader + cut.keep || answer[kOvpcTypeByte] != cut.type) return;
  if ((answer[kOvpcPairingByte - 1] << 8 | answer[kOvpcPairingByte]) != cut.function) return;
  answer.resize(kOvpcHeader + cut.keep);
  if (!cut.keepLength) SetDataLength(answer, cut.keep);
}

constexpr std::uint16_t kOtherPort = 1;  // added to the protocol's port by the fault that answers from another

std::string MacDigits(const std::array<std::uint8_t, 6>& mac) {
  char digits[13];
  for (std::size_t i = 0; i < mac.size(); ++i) std::snprintf(digits + 2 * i, 3, "%02X", mac[i]);
  return digits;
}

// The answer with every mention of one MAC address, as bytes in OVPC and as digits in SLP, changed to another.
Bytes WithOtherMac(Bytes answer, const std::array<std::uint8_t, 6>& mac, const std::array<std::uint8_t, 6>& other,
                   bool ovpc) {
  const std::string from = MacDigits(mac), to = MacDigits(other);
  const Bytes needle = ovpc ? Bytes(mac.begin(), mac.end()) : Bytes(from.begin(), from.end());
  const Bytes replacement = ovpc ? Bytes(other.begin(), other.end()) : Bytes(to.begin(), to.end());
  for (auto at = std::search(answer.begin(), answer.end(), needle.begin(), needle.end()); at != answer.end();
       at = std::search(at + static_cast<std::ptrdiff_t>(needle.size()), answer.end(), needle.begin(), needle.end())) {
    std::copy(replacement.begin(), replacement.end(), at);
  }
  return answer;
}

// The n-th made-up device of a search flood: never the device's own address.
std::array<std::uint8_t, 6> FloodMac(std::array<std::uint8_t, 6> mac, int n) {
  mac[3] ^= 0x5A;
  mac[4] = static_cast<std::uint8_t>(n >> 8);
  mac[5] = static_cast<std::uint8_t>(n);
  return mac;
}

bool IsDiscovery(const Bytes& request) {
  return request.size() >= kOvpcHeader && request[kOvpcLetterByte] == 'P' && request[kOvpcTypeByte] == 0 &&
         request[kOvpcPairingByte - 1] == 0 && request[kOvpcPairingByte] == 0;
}

// An empty answer from the device's own address; nothing when the request was meant for another.
// `foreign` tells a stranger's answer to a request that was meant for another host.
// `toAll` tells a request sent to a broadcast or multicast address.
std::optional<Datagram> Envelope(const NetDevice& device, const std::string& address, const Datagram& request,
                                 bool& foreign, bool& toAll) {
  foreign = false;
  toAll = false;
  Datagram answer{request.socket, {}, request.peer, request.local, request.stream};
  if (request.stream) {
    // A connection is made to one host: its devices answer on it, those that answer only broadcasts do not.
    if (device.broadcastOnly) return std::nullopt;
    return address.empty() || inet_addr(address.c_str()) == request.streamLocal ? std::optional(answer) : std::nullopt;
  }
  // Sent to all when the datagram's destination is not the address of the interface that took it.
  toAll = answer.local && answer.local->ipi_addr.s_addr != answer.local->ipi_spec_dst.s_addr;
  if (address.empty()) return device.broadcastOnly ? std::nullopt : std::optional(answer);
  if (!answer.local) return std::nullopt;

  const in_addr_t own = inet_addr(address.c_str());
  const in_addr_t destination = request.local->ipi_addr.s_addr;
  answer.local->ipi_spec_dst.s_addr = own;
  if (device.broadcastOnly) return toAll ? std::optional(answer) : std::nullopt;
  foreign = !toAll && destination != own;
  return !foreign || device.stranger ? std::optional(answer) : std::nullopt;
}

std::string PeerAddress(const Datagram& datagram) {
  if (datagram.peer.sin6_family != AF_INET) return {};
  sockaddr_in peer{};
  std::memcpy(&peer, &datagram.peer, sizeof peer);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
  return text;
}

std::string PeerKey(const Datagram& datagram) {
  return std::string(reinterpret_cast<const char*>(&datagram.peer), sizeof datagram.peer) +
         std::to_string(datagram.socket);
}

}  // namespace

class NetDeviceHost::Impl {
 public:
  Impl(std::vector<NetDevice> devices, const NetHostOptions& options)
      : devices_(std::move(devices)),
        heardInReboot_(devices_.size()),
        ovpcStream_(options.ovpcTcp ? Bound(AF_INET, SOCK_STREAM, kOvpcPort) : Descriptor()) {
    for (const NetDevice& device : devices_) {
      setups_.push_back(device.setup
                            ? std::make_unique<SetupDevice>(device.mac, device.address, device.model,
                                                            device.kind == NetDevice::Kind::kPrinter, *device.setup)
                            : nullptr);
    }
    JoinSlpGroups(slp4_, slp6_);
    JoinGroups(ovpc_, options.ovpcGroups);
    try {
      otherOvpc_ = Listening(AF_INET, kOvpcPort + kOtherPort);
      otherSlp4_ = Listening(AF_INET, kSlpPort + kOtherPort);
      otherSlp6_ = Listening(AF_INET6, kSlpPort + kOtherPort);
      otherPorts_ = true;
    } catch (const std::system_error&) {
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~Impl() {
    eventfd_write(stop_.Get(), 1);
    thread_.join();
  }

  // The sockets of the fault that answers from other ports are made with the host, in its namespace; a host that
  // cannot have those ports refuses the fault.
  void CheckOtherPorts() const {
    if (!otherPorts_) throw std::system_error(std::make_error_code(std::errc::address_in_use), "ports 3290 and 428");
  }

  std::mutex mutex;
  NetFaults faults;
  std::vector<Bytes> requests;
  std::vector<std::unique_ptr<SetupDevice>> setups_;

 private:
  struct Connection {
    std::shared_ptr<Descriptor> socket;
    in_addr_t local = 0;
  };

  void Serve() {
    for (;;) {
      std::vector<pollfd> sockets = {
          {stop_.Get(), POLLIN, 0}, {ovpc_.Get(), POLLIN, 0}, {slp4_.Get(), POLLIN, 0}, {slp6_.Get(), POLLIN, 0}};
      if (ovpcStream_) sockets.push_back({ovpcStream_.Get(), POLLIN, 0});
      const std::size_t firstConnection = sockets.size();
      for (const Connection& connection : connections_) sockets.push_back({connection.socket->Get(), POLLIN, 0});
      const int sendDue = SendDue();
      const int announceDue = AnnounceDue();
      poll(sockets.data(), sockets.size(),
           sendDue < 0       ? announceDue
           : announceDue < 0 ? sendDue
                             : std::min(sendDue, announceDue));
      if (sockets[0].revents) return;
      Announce();
      for (std::size_t i = 1; i < firstConnection; ++i) {
        if (!sockets[i].revents) continue;
        if (sockets[i].fd == ovpcStream_.Get()) {
          Accept();
        } else {
          Answer(Receive(sockets[i].fd));
        }
      }
      // From the last, so that a closed connection can go without moving those still to be looked at.
      for (std::size_t i = sockets.size(); i-- > firstConnection;) {
        if (sockets[i].revents) ReceiveOn(i - firstConnection);
      }
    }
  }

  void Accept() {
    Descriptor socket(accept4(ovpcStream_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!socket) return;
    sockaddr_in local{};
    socklen_t size = sizeof local;
    getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&local), &size);
    connections_.push_back({std::make_shared<Descriptor>(std::move(socket)), local.sin_addr.s_addr});
  }

  // One receive on a connection is one request, as a datagram would be.
  void ReceiveOn(std::size_t index) {
    const Connection connection = connections_[index];
    Datagram request{connection.socket->Get(), Bytes(kLargestRequest)};
    const ssize_t count = recv(connection.socket->Get(), request.bytes.data(), request.bytes.size(), MSG_DONTWAIT);
    if (count <= 0) {
      if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
      }
      return;
    }
    request.bytes.resize(static_cast<std::size_t>(count));
    request.stream = connection.socket;
    request.streamLocal = connection.local;
    Answer(request);
  }

  // Returns the milliseconds until the next answer is due, or -1 when none waits.
  int SendDue() {
    for (; !outbox_.empty(); outbox_.erase(outbox_.begin())) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(outbox_.begin()->first - Clock::now());
      if (wait.count() > 0) return static_cast<int>(wait.count());
      Send(outbox_.begin()->second);
    }
    return -1;
  }

  // The milliseconds until the first device that was polled while it restarted is back, or -1.
  int AnnounceDue() {
    const std::lock_guard lock(mutex);
    int due = -1;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      if (heardInReboot_[i].empty()) continue;
      const int wait =
          platform::RealMilliseconds(std::max(setups_[i]->RebootEnd() - platform::Now(), platform::Duration::zero()));
      due = due < 0 ? wait : std::min(due, wait);
    }
    return due;
  }

  // A device that is back answers from its new address the last discovery request that each peer sent it while it
  // restarted, as if it told them that it is there again.
  void Announce() {
    const std::lock_guard lock(mutex);
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      if (heardInReboot_[i].empty() || setups_[i]->Rebooting()) continue;
      for (auto& [peer, request] : heardInReboot_[i]) {
        if (faults.silent) continue;
        std::optional<Bytes> answer = setups_[i]->Answer(request.bytes);
        if (!answer) continue;
        request.bytes = std::move(*answer);
        if (request.local) request.local->ipi_spec_dst.s_addr = inet_addr(setups_[i]->Address().c_str());
        outbox_.emplace(Clock::now() + platform::RealDuration(faults.delay), std::move(request));
      }
      heardInReboot_[i].clear();
    }
  }

  void Answer(const Datagram& request) {
    const std::lock_guard lock(mutex);
    requests.push_back(request.bytes);
    if (faults.silent) return;

    const bool ovpc = request.socket != slp4_.Get() && request.socket != slp6_.Get();
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const NetDevice& device = devices_[i];
      SetupDevice* setup = setups_[i].get();
      if (setup && ovpc && !request.stream && setup->Rebooting() && setup->AnnouncesReturn() &&
          IsDiscovery(request.bytes)) {
        heardInReboot_[i].insert_or_assign(PeerKey(request), request);
      }
      // A device in cable-less mode is on one wireless network at a time, and hears only the peers there.
      if (setup && ovpc && !request.stream && !setup->Hears(PeerAddress(request))) continue;
      bool foreign = false;
      bool toAll = false;
      // A device that answers from a second address is reached there as well: a question sent to that address is
      // one to the device, and answered from it.
      std::string own = setup ? setup->Address() : device.address;
      if (!faults.replyOtherAddress.empty() && !request.stream && request.local && !own.empty() &&
          request.local->ipi_addr.s_addr == inet_addr(faults.replyOtherAddress.c_str())) {
        own = faults.replyOtherAddress;
      }
      std::optional<Datagram> envelope = Envelope(device, own, request, foreign, toAll);
      if (!envelope) continue;
      if (!toAll && !request.stream) {
        if (faults.replyOtherPort) {
          envelope->socket = ovpc                            ? otherOvpc_.Get()
                             : request.socket == slp6_.Get() ? otherSlp6_.Get()
                                                             : otherSlp4_.Get();
        }
        if (!faults.replyOtherAddress.empty() && envelope->local) {
          envelope->local->ipi_spec_dst.s_addr = inet_addr(faults.replyOtherAddress.c_str());
        }
      }
      SlpForm form;
      if (faults.slpBadMac) form.mac = std::string(kBadMacBackslashes, '\\');
      if (faults.slpLowerCaseMac) {
        char digits[13];
        for (std::size_t b = 0; b < device.mac.size(); ++b) std::snprintf(digits + 2 * b, 3, "%02x", device.mac[b]);
        form.mac = digits;
      }
      // A stranger answers what was meant for another host as it would answer its own, but keeps nothing of it.
      std::optional<SetupDevice> scratch;
      if (setup && foreign) setup = &scratch.emplace(*setup);
      std::optional<Bytes> answer = !ovpc   ? AnswerSlp(device, request.bytes, form)
                                    : setup ? setup->Answer(request.bytes, toAll)
                                            : AnswerOvpc(device, request.bytes);
      if (!answer) continue;
      // A configurable device tells a broadcast that it lacks a function by the one result kept for broadcasts.
      if (setup && toAll && answer->size() >= kOvpcHeader && (*answer)[kOvpcResultByte] == 0xFF) {
        (*answer)[kOvpcResultByte + 1] = kBroadcastUnsupported & 0xFF;
      }
      const auto post = [&](Bytes bytes) {
        envelope->bytes = std::move(bytes);
        outbox_.emplace(Clock::now() + platform::RealDuration(faults.delay), *envelope);
      };
      // On a connection the answer's bytes are all that goes: noise and empty datagrams are for UDP.
      if (faults.garbage && !request.stream) {
        Bytes unpaired = *answer;
        unpaired[ovpc ? kOvpcPairingByte : kSlpPairingByte] ^= 0x10;
        post(Bytes(40, 0xA5));
        post(Bytes(answer->begin(), answer->begin() + static_cast<std::ptrdiff_t>(answer->size() / 2)));
        post(std::move(unpaired));
      }
      if (faults.empty && !request.stream) post({});
      if (!ovpc && faults.slpEmptyFirst) {
        if (std::optional<Bytes> bare = AnswerSlp(device, request.bytes, {.noAttributes = true})) post(*bare);
      }
      if (ovpc && faults.cut) Cut(*faults.cut, *answer);
      if (faults.truncated && ovpc && answer->size() > kOvpcHeader) {
        // A well-formed answer whose data ends halfway: its length says so, and the fields after it are missing.
        const std::size_t data = (answer->size() - kOvpcHeader) / 2 & ~std::size_t{1};
        Bytes shorter(answer->begin(), answer->begin() + static_cast<std::ptrdiff_t>(kOvpcHeader + data));
        SetDataLength(shorter, data);
        post(std::move(shorter));
        continue;
      }
      post(*answer);
      if (faults.twice) post(*answer);
      if (faults.searchFlood && (!ovpc || IsDiscovery(request.bytes))) {
        const std::array<std::uint8_t, 6> mac = setup ? setup->Mac() : device.mac;
        for (int n = 1; n <= kSearchFloodAnswers; ++n) post(WithOtherMac(*answer, mac, FloodMac(mac, n), ovpc));
      }
    }
  }

  const std::vector<NetDevice> devices_;
  // By device: the discovery requests heard while it restarted, the last of each peer.
  std::vector<std::map<std::string, Datagram>> heardInReboot_;
  Descriptor ovpc_ = Listening(AF_INET, kOvpcPort);
  Descriptor slp4_ = Listening(AF_INET, kSlpPort);
  Descriptor slp6_ = Listening(AF_INET6, kSlpPort);
  Descriptor ovpcStream_;
  Descriptor otherOvpc_, otherSlp4_, otherSlp6_;
  bool otherPorts_ = false;
  std::vector<Connection> connections_;
  Descriptor stop_{eventfd(0, EFD_CLOEXEC)};
  std::multimap<Clock::time_point, Datagram> outbox_;
  std::thread thread_;
};

NetDeviceHost::NetDeviceHost(std::vector<NetDevice> devices, const NetHostOptions& options)
    : impl_(std::make_unique<Impl>(std::move(devices), options)) {}
NetDeviceHost::~NetDeviceHost() = default;

void NetDeviceHost::SetFaults(const NetFaults& faults) {
  const std::lock_guard lock(impl_->mutex);
  if (faults.replyOtherPort) impl_->CheckOtherPorts();
  impl_->faults = faults;
  for (const std::unique_ptr<SetupDevice>& setup : impl_->setups_) {
    if (!setup) continue;
    setup->SetBusy(faults.busy);
    setup->SetGroupCount(faults.groupCount);
  }
}

void NetDeviceHost::WithDevice(std::size_t index, const std::function<void(SetupDevice&)>& work) {
  const std::lock_guard lock(impl_->mutex);
  if (index >= impl_->setups_.size() || !impl_->setups_[index]) throw std::out_of_range("no configurable device there");
  work(*impl_->setups_[index]);
}

// The service's view of one device, under the host's lock.
class HostedState : public ServiceState {
 public:
  HostedState(std::mutex& mutex, SetupDevice& device) : mutex_(mutex), device_(device) {}
  void Read(ServiceGroups& groups) const override {
    const std::lock_guard lock(mutex_);
    device_.ReadService(groups);
  }
  void Write(const std::string& group, const std::map<std::string, std::string>& values) override {
    const std::lock_guard lock(mutex_);
    device_.WriteService(group, values);
  }
  std::optional<std::string> Password() const override {
    const std::lock_guard lock(mutex_);
    return device_.ClearPassword();
  }

 private:
  std::mutex& mutex_;
  SetupDevice& device_;
};

std::shared_ptr<ServiceState> NetDeviceHost::SharedState(std::size_t index) {
  const std::lock_guard lock(impl_->mutex);
  if (index >= impl_->setups_.size() || !impl_->setups_[index]) throw std::out_of_range("no configurable device there");
  return std::make_shared<HostedState>(impl_->mutex, *impl_->setups_[index]);
}

std::vector<Bytes> NetDeviceHost::Requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace sim
