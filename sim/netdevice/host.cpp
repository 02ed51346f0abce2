#include <arpa/inet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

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
constexpr std::uint16_t kBroadcastUnsupported = 0xFF01;
constexpr std::size_t kSlpPairingByte = 11;

template <class Value>
void SetOption(const Descriptor& socket, int level, int name, const Value& value) {
  setsockopt(socket.Get(), level, name, &value, sizeof value);
}

Descriptor Listening(int family, std::uint16_t port) {
  Descriptor socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  family == AF_INET ? SetOption(socket, IPPROTO_IP, IP_PKTINFO, 1) : SetOption(socket, IPPROTO_IPV6, IPV6_V6ONLY, 1);
  // With the address all zeros, this is the wildcard of either family.
  const sockaddr_in6 any{.sin6_family = static_cast<sa_family_t>(family), .sin6_port = htons(port)};
  if (bind(socket.Get(), reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
    throw std::system_error(errno, std::generic_category(), "UDP port " + std::to_string(port));
  }
  return socket;
}

void JoinSlpGroups(const Descriptor& ipv4, const Descriptor& ipv6) {
  ip_mreqn group4{};
  ipv6_mreq group6{};
  inet_pton(AF_INET, "224.0.2.3", &group4.imr_multiaddr);
  inet_pton(AF_INET6, "FF02::140", &group6.ipv6mr_multiaddr);
  const std::unique_ptr<struct if_nameindex[], decltype(&if_freenameindex)> links(if_nameindex(), if_freenameindex);
  for (int i = 0; links && links[i].if_index != 0; ++i) {
    group4.imr_ifindex = group6.ipv6mr_interface = links[i].if_index;
    SetOption(ipv4, IPPROTO_IP, IP_ADD_MEMBERSHIP, group4);
    SetOption(ipv6, IPPROTO_IPV6, IPV6_JOIN_GROUP, group6);
  }
}

// A datagram with the peer's address and, over IPv4, our own.
struct Datagram {
  int socket;
  Bytes bytes;
  sockaddr_in6 peer{};
  std::optional<in_pktinfo> local{};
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
  Datagram datagram{socket, Bytes(2048)};
  Message message(datagram);
  datagram.bytes.resize(std::max<ssize_t>(recvmsg(socket, &message.header, MSG_DONTWAIT), 0));
  if (const cmsghdr* item = CMSG_FIRSTHDR(&message.header); item && item->cmsg_type == IP_PKTINFO) {
    std::memcpy(&datagram.local.emplace(), CMSG_DATA(item), sizeof(in_pktinfo));
  }
  return datagram;
}

void Send(Datagram datagram) {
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

// An empty answer from the device's own address; nothing when the request was meant for another.
// `foreign` tells a stranger's answer to a request that was meant for another host.
// `toAll` tells a request sent to a broadcast address.
std::optional<Datagram> Envelope(const NetDevice& device, const std::string& address, const Datagram& request,
                                 bool& foreign, bool& toAll) {
  foreign = false;
  toAll = false;
  Datagram answer{request.socket, {}, request.peer, request.local};
  if (address.empty()) return device.broadcastOnly ? std::nullopt : std::optional(answer);
  if (!answer.local) return std::nullopt;

  const in_addr_t own = inet_addr(address.c_str());
  const in_addr_t destination = request.local->ipi_addr.s_addr;
  toAll = destination != request.local->ipi_spec_dst.s_addr;
  answer.local->ipi_spec_dst.s_addr = own;
  if (device.broadcastOnly) return toAll ? std::optional(answer) : std::nullopt;
  foreign = !toAll && destination != own;
  return !foreign || device.stranger ? std::optional(answer) : std::nullopt;
}

}  // namespace

class NetDeviceHost::Impl {
 public:
  explicit Impl(std::vector<NetDevice> devices) : devices_(std::move(devices)) {
    for (const NetDevice& device : devices_) {
      setups_.push_back(device.setup
                            ? std::make_unique<SetupDevice>(device.mac, device.address, device.model,
                                                            device.kind == NetDevice::Kind::kPrinter, *device.setup)
                            : nullptr);
    }
    JoinSlpGroups(slp4_, slp6_);
    thread_ = std::thread([this] { Serve(); });
  }

  ~Impl() {
    eventfd_write(stop_.Get(), 1);
    thread_.join();
  }

  std::mutex mutex;
  NetFaults faults;
  std::vector<Bytes> requests;
  std::vector<std::unique_ptr<SetupDevice>> setups_;

 private:
  void Serve() {
    for (;;) {
      pollfd sockets[] = {{stop_.Get(), POLLIN}, {ovpc_.Get(), POLLIN}, {slp4_.Get(), POLLIN}, {slp6_.Get(), POLLIN}};
      poll(sockets, std::size(sockets), SendDue());
      if (sockets[0].revents) return;
      for (const pollfd& socket : sockets) {
        if (socket.revents) Answer(Receive(socket.fd));
      }
    }
  }

  // Returns the milliseconds until the next answer is due, or -1 when none waits.
  int SendDue() {
    for (; !outbox_.empty(); outbox_.erase(outbox_.begin())) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(outbox_.begin()->first - Clock::now());
      if (wait.count() > 0) return wait.count();
      Send(outbox_.begin()->second);
    }
    return -1;
  }

  void Answer(const Datagram& request) {
    const std::lock_guard lock(mutex);
    requests.push_back(request.bytes);
    if (faults.silent) return;

    const bool ovpc = request.socket == ovpc_.Get();
    for (std::size_t i = 0; i < devices_.size(); ++i) {
      const NetDevice& device = devices_[i];
      SetupDevice* setup = setups_[i].get();
      bool foreign = false;
      bool toAll = false;
      std::optional<Datagram> envelope =
          Envelope(device, setup ? setup->Address() : device.address, request, foreign, toAll);
      if (!envelope) continue;
      // A stranger answers what was meant for another host as it would answer its own, but keeps nothing of it.
      std::optional<SetupDevice> scratch;
      if (setup && foreign) setup = &scratch.emplace(*setup);
      std::optional<Bytes> answer = !ovpc   ? AnswerSlp(device, request.bytes)
                                    : setup ? setup->Answer(request.bytes)
                                            : AnswerOvpc(device, request.bytes);
      if (!answer) continue;
      // A configurable device tells a broadcast that it lacks a function by the one result kept for broadcasts.
      if (setup && toAll && answer->size() >= 14 && (*answer)[kOvpcResultByte] == 0xFF) {
        (*answer)[kOvpcResultByte + 1] = kBroadcastUnsupported & 0xFF;
      }
      const auto post = [&](Bytes bytes) {
        envelope->bytes = std::move(bytes);
        outbox_.emplace(Clock::now() + faults.delay, *envelope);
      };
      if (faults.garbage) {
        Bytes unpaired = *answer;
        unpaired[ovpc ? kOvpcPairingByte : kSlpPairingByte] ^= 0x10;
        post(Bytes(40, 0xA5));
        post(Bytes(answer->begin(), answer->begin() + answer->size() / 2));
        post(std::move(unpaired));
      }
      if (faults.empty) post({});
      if (faults.truncated && ovpc && answer->size() > 14) {
        // A well-formed answer whose data ends halfway: its length says so, and the fields after it are missing.
        const std::size_t data = (answer->size() - 14) / 2 & ~std::size_t{1};
        Bytes shorter(answer->begin(), answer->begin() + 14 + static_cast<std::ptrdiff_t>(data));
        shorter[12] = static_cast<std::uint8_t>(data >> 8);
        shorter[13] = static_cast<std::uint8_t>(data);
        post(std::move(shorter));
        continue;
      }
      post(*answer);
    }
  }

  const std::vector<NetDevice> devices_;
  Descriptor ovpc_ = Listening(AF_INET, kOvpcPort);
  Descriptor slp4_ = Listening(AF_INET, kSlpPort);
  Descriptor slp6_ = Listening(AF_INET6, kSlpPort);
  Descriptor stop_{eventfd(0, EFD_CLOEXEC)};
  std::multimap<Clock::time_point, Datagram> outbox_;
  std::thread thread_;
};

NetDeviceHost::NetDeviceHost(std::vector<NetDevice> devices) : impl_(std::make_unique<Impl>(std::move(devices))) {}
NetDeviceHost::~NetDeviceHost() = default;

void NetDeviceHost::SetFaults(const NetFaults& faults) {
  const std::lock_guard lock(impl_->mutex);
  impl_->faults = faults;
}

void NetDeviceHost::WithDevice(std::size_t index, const std::function<void(SetupDevice&)>& work) {
  const std::lock_guard lock(impl_->mutex);
  if (index >= impl_->setups_.size() || !impl_->setups_[index]) throw std::out_of_range("no configurable device there");
  work(*impl_->setups_[index]);
}

std::vector<Bytes> NetDeviceHost::Requests() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

}  // namespace sim
