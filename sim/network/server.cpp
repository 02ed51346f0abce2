/*
 * Serves a simulated scanner over TCP to one client at a time and answers UDP probes on the same
 * port. An accepting thread polls the sockets, replies to probes and decides whether a connection
 * is greeted, refused or admitted. An admitted client gets a serving thread, which runs its
 * session and then resets the scanner. The current client and the record are shared between
 * threads under one mutex. Shutdown stops the accepting thread first, then drops the client so
 * that the serving thread can end.
 */
#include "sim/network/api/server.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>

#include "sim/network/session.h"

namespace sim {
namespace {

using platform::Descriptor;

// Given as the holder's address to a second client, wherever the first one connected from.
constexpr Ipv4Address kLoopback = {127, 0, 0, 1};
constexpr PacketKind kProbe{0x01}, kProbeAnswer{0x81};

// Empty when the address is taken. A shared socket hears probes beside other servers of the same port; an IPv6 one
// hears no IPv4 datagrams.
Descriptor Bound(const std::string& host, std::uint16_t port, int type, bool shared = false) {
  // Only numeric addresses are taken; a host name is not looked up but ends in the exception
  // below.
  const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV, .ai_socktype = type};
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), host);
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  // Non-blocking, so that accept4 and recvmsg return at once when nothing is waiting and cannot
  // stall the accepting thread.
  Descriptor socket(::socket(found->ai_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // For TCP this permits binding again while old connections linger in TIME_WAIT. For an unshared
  // UDP socket it stays off, since two servers could otherwise bind the same port unnoticed.
  const int reuse = type == SOCK_STREAM || shared, on = 1;
  setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (found->ai_family == AF_INET6) setsockopt(socket.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (bind(socket.Get(), found->ai_addr, found->ai_addrlen) == 0) return socket;
  // The caller may try another port after this; other errors throw.
  if (errno == EADDRINUSE) return {};
  throw std::system_error(errno, std::generic_category(), host);
}

// Probes go to all nodes of a link, which a socket bound to one link-local address never hears.
std::string ProbedAt(const std::string& address) { return address.starts_with("fe80:") ? "::" : address; }

// An address such as fe80::1%eth0 carries its interface, which getaddrinfo turns into the
// sin6_scope_id that AnswerProbe compares.
sockaddr_in6 LinkLocal(const std::string& address) {
  const addrinfo hints{.ai_flags = AI_NUMERICHOST, .ai_family = AF_INET6, .ai_socktype = SOCK_DGRAM};
  addrinfo* found = nullptr;
  if (getaddrinfo(address.c_str(), nullptr, &hints, &found) != 0) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), address);
  }
  sockaddr_in6 result{};
  std::memcpy(&result, found->ai_addr, sizeof result);
  freeaddrinfo(found);
  return result;
}

// The broadcast address of the subnet of an IPv4 address of this host; empty when its interface has none.
std::string BroadcastOf(const std::string& address) {
  in_addr own{};
  ifaddrs* interfaces = nullptr;
  // An IPv6 address fails inet_pton, so it yields an empty string and the interfaces are not
  // listed.
  if (inet_pton(AF_INET, address.c_str(), &own) != 1 || getifaddrs(&interfaces) != 0) return {};
  std::string broadcast;
  for (const ifaddrs* i = interfaces; i && broadcast.empty(); i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) {
      continue;
    }
    const in_addr at = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    const in_addr all = reinterpret_cast<const sockaddr_in*>(i->ifa_broadaddr)->sin_addr;
    char text[INET_ADDRSTRLEN] = {};
    // Without a broadcast address of its own, an address is given as its own.
    if (at.s_addr == own.s_addr && all.s_addr != INADDR_ANY && all.s_addr != own.s_addr &&
        inet_ntop(AF_INET, &all, text, sizeof text)) {
      broadcast = text;
    }
  }
  freeifaddrs(interfaces);
  return broadcast;
}

std::uint16_t PortOf(const Descriptor& socket) {
  sockaddr_in6 address{};  // The port lies in the same place in both families.
  socklen_t size = sizeof address;
  // Reports the port the kernel chose when the socket was bound to port 0.
  getsockname(socket.Get(), reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin6_port);
}

}  // namespace

class ScanServer::Impl {
 public:
  struct Client {
    Client(Descriptor socket, Impl& server) : link(std::move(socket), server.config.protocol, server.faults) {
      const auto make = server.config.protocol == NetProtocol::kNt ? Session::ForNt : Session::ForIs;
      session = make({link, server.scanner_, server.config, [&server](const auto& change) { server.Note(change); }});
    }

    // Declared before the session, which refers to it, so that it is built first and destroyed
    // last.
    Link link;
    std::unique_ptr<Session> session;
  };

  Impl(Scanner& scanner, ServerConfig settings) : config(std::move(settings)), scanner_(scanner) {
    faults.block = config.blockFault;
    faults.eventFlood = config.eventFlood && config.protocol == NetProtocol::kIs;
    // Comes before the thread starts: the sockets and the final port are then settled, and an
    // exception leaves no thread behind.
    Listen();
    acceptor_ = std::thread([this] { AcceptAll(); });
  }

  ~Impl() {
    eventfd_write(stop_.Get(), 1);
    // Once this thread is gone, no new client can be admitted and serving_ no longer changes.
    acceptor_.join();
    // Dropping the link is what lets Serve finish; the join below could otherwise wait for as long
    // as the client stays.
    if (const auto client = Holder()) client->link.Drop();
    if (serving_.joinable()) serving_.join();
  }

  std::shared_ptr<Client> Holder() const {
    const std::lock_guard lock(mutex_);
    // The copy keeps the client alive for the caller even if Serve clears holder_ meanwhile.
    return holder_;
  }

  ServerRecord Recorded() const {
    const std::lock_guard lock(mutex_);
    return record_;
  }

  ServerConfig config;
  LinkFaults faults;
  // Atomic, as it is set through SetInUse while the accepting thread reads it.
  std::atomic<bool> inUse = false;

 private:
  // The change runs with the mutex held, so it must not call Note, Holder or Recorded, which would
  // lock it again.
  void Note(const std::function<void(ServerRecord&)>& change) {
    const std::lock_guard lock(mutex_);
    change(record_);
  }

  // The port must be free for both the connections and the probes.
  void Listen() {
    // With port 0 the kernel picks a free TCP port whose UDP twin may be taken, so up to 20 picks
    // are tried. A fixed port gets one try.
    for (int attempts = config.port == 0 ? 20 : 1; attempts > 0; --attempts) {
      listener_ = Bound(config.address, config.port, SOCK_STREAM);
      if (!listener_ || listen(listener_.Get(), 8) != 0) continue;
      const std::string probed = ProbedAt(config.address);
      if (!(probes_ = Bound(probed, PortOf(listener_), SOCK_DGRAM, probed != config.address))) continue;
      if (probed != config.address) {
        linkLocal_ = LinkLocal(config.address);
        const int on = 1;
        // Makes each datagram report the interface it arrived on, which AnswerProbe needs.
        setsockopt(probes_.Get(), IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on);
      }
      // Stored only when both sockets are bound; until then a port of 0 must stay 0, so that each
      // retry picks a new one.
      config.port = PortOf(listener_);
      if (const std::string broadcast = BroadcastOf(config.address); !broadcast.empty()) {
        // A socket bound to a unicast address does not receive broadcasts, hence one of its own.
        broadcasts_ = Bound(broadcast, config.port, SOCK_DGRAM, true);
      }
      return;
    }
    throw std::system_error(std::make_error_code(std::errc::address_in_use), config.address);
  }

  void AcceptAll() {
    for (;;) {
      pollfd sockets[] = {
          {stop_.Get(), POLLIN}, {listener_.Get(), POLLIN}, {probes_.Get(), POLLIN}, {broadcasts_.Get(), POLLIN}};
      poll(sockets, std::size(sockets), -1);
      if (sockets[0].revents) return;
      if (sockets[2].revents) AnswerProbe(probes_);
      if (sockets[3].revents) AnswerProbe(broadcasts_);
      // Tried after every wake-up, whichever socket caused it. The accepted socket is itself
      // blocking, since accept4 is not given SOCK_NONBLOCK.
      if (Descriptor socket{accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC)}) Admit(std::move(socket));
    }
  }

  // Always from the server's own address, wherever the probe went. One that reached a link-local server through
  // another interface is not for it.
  void AnswerProbe(const Descriptor& heard) {
    Bytes request(kHeaderBytes);
    sockaddr_storage sender;
    iovec data{request.data(), request.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(in6_pktinfo))> control{};
    msghdr message{.msg_name = &sender, .msg_namelen = sizeof sender, .msg_iov = &data, .msg_iovlen = 1};
    if (linkLocal_) message.msg_control = control.data(), message.msg_controllen = control.size();
    const ssize_t count = recvmsg(heard.Get(), &message, 0);
    // The whole header must match, with a length of zero; a shorter datagram or one of the other
    // protocol gets no answer.
    if (count != std::ssize(request) || request != PacketHeader(config.protocol, kProbe, 0) || faults.silent) return;

    platform::ByteWriter payload, answer;
    payload.Pascal(scanner_.Config().product).Pascal(config.mac);
    answer.Put(PacketHeader(config.protocol, kProbeAnswer, payload.Position())).Put(payload.Written());
    // Only the data is replaced. The message still holds the sender's address from recvmsg, so the
    // answer goes back there.
    data = {const_cast<std::uint8_t*>(answer.Written().data()), answer.Position()};
    if (linkLocal_) {
      const cmsghdr* arrival = CMSG_FIRSTHDR(&message);
      in6_pktinfo through{};
      if (!arrival || arrival->cmsg_level != IPPROTO_IPV6 || arrival->cmsg_type != IPV6_PKTINFO) return;
      std::memcpy(&through, CMSG_DATA(arrival), sizeof through);
      if (through.ipi6_ifindex != linkLocal_->sin6_scope_id) return;
      // The socket is bound to all addresses, so the source address has to be given explicitly.
      through.ipi6_addr = linkLocal_->sin6_addr;
      // recvmsg has set this to the length received; the full size is restored before the header
      // is written anew.
      message.msg_controllen = control.size();
      cmsghdr* from = CMSG_FIRSTHDR(&message);
      *from = {.cmsg_len = CMSG_LEN(sizeof through), .cmsg_level = IPPROTO_IPV6, .cmsg_type = IPV6_PKTINFO};
      std::memcpy(CMSG_DATA(from), &through, sizeof through);
    }
    // Also for probes heard on broadcasts_, which is bound to the broadcast address and not to the
    // server's own.
    sendmsg(probes_.Get(), &message, 0);
  }

  void Admit(Descriptor socket) {
    // Built even for a client that is turned away, because the greeting needs its link and
    // session. It is let go on return.
    const auto client = std::make_shared<Client>(std::move(socket), *this);
    if (inUse) return client->session->Greet(kStranger);
    if (config.refusal != 0) return client->session->Refuse(config.refusal);
    if (const auto holder = Holder()) {
      if (!holder->link.ClientLeft()) return client->session->Greet(kLoopback);
      // The holder's client has gone but its thread may not have noticed; dropping the link makes
      // it finish.
      holder->link.Drop();
    }
    // Waits until the previous client's thread has reset the scanner. The mutex must not be held
    // here, as Serve takes it at its end and both would wait forever.
    if (serving_.joinable()) serving_.join();
    if (!scanner_.Connected()) return;

    // A trigger that is sent as soon as the client knows itself connected must find it, and come behind the greeting.
    const std::lock_guard lock(mutex_);
    ++record_.connections;
    holder_ = client;
    client->session->Greet(std::nullopt);
    // The thread's own pointer keeps the client alive after holder_ is cleared.
    serving_ = std::thread([this, client] { Serve(*client); });
  }

  void Serve(Client& client) {
    try {
      client.session->Run();
    } catch (const Malformed& malformed) {
      // A malformed request ends only this client's conversation and is kept as a complaint.
      Note([&](ServerRecord& record) { record.complaints.emplace_back(malformed.problem); });
    }
    if (scanner_.Connected()) scanner_.Replug();  // Whatever the client left half done is forgotten.
    scanner_.HostLeft();
    client.link.Drop();
    const std::lock_guard lock(mutex_);
    // Cleared last, so the client counts as the holder until the scanner has been reset.
    holder_.reset();
  }

  Scanner& scanner_;
  Descriptor listener_, probes_, broadcasts_;
  std::optional<sockaddr_in6> linkLocal_;  // the server's, when it has one
  Descriptor stop_{eventfd(0, EFD_CLOEXEC)};
  mutable std::mutex mutex_;
  ServerRecord record_;
  std::shared_ptr<Client> holder_;
  // serving_ is touched by the accepting thread, and by the destructor only after that thread has
  // been joined.
  std::thread acceptor_, serving_;
};

ScanServer::ScanServer(Scanner& scanner, ServerConfig config)
    : impl_(std::make_unique<Impl>(scanner, std::move(config))) {}
ScanServer::~ScanServer() = default;

const std::string& ScanServer::Address() const { return impl_->config.address; }
std::uint16_t ScanServer::Port() const { return impl_->config.port; }

bool ScanServer::SendTrigger(const Bytes& payload) {
  const auto client = impl_->Holder();
  if (client) client->session->SendTrigger(payload);
  // Tells whether there was a client, not whether the trigger reached it.
  return client != nullptr;
}

bool ScanServer::SendTriggerBehindBlock(const Bytes& payload) {
  const auto client = impl_->Holder();
  if (client) client->session->SendTriggerBehindBlock(payload);
  return client != nullptr;
}

// Looked at only when a connection is admitted, so a client already being served stays.
void ScanServer::SetInUse(bool inUse) { impl_->inUse = inUse; }
void ScanServer::SetSilent(bool silent) { impl_->faults.silent = silent; }
void ScanServer::SetTrickle(bool trickle) { impl_->faults.trickle = trickle; }
void ScanServer::SetStatusFirst(bool statusFirst) { impl_->faults.statusFirst = statusFirst; }
void ScanServer::SetFirstHeaderBits(std::uint8_t bits) { impl_->faults.firstHeaderBits = bits; }

void ScanServer::DropClient() {
  // Returns without waiting for Serve, so the client may remain the holder for a moment.
  if (const auto client = impl_->Holder()) client->link.Drop();
}

ServerRecord ScanServer::Recorded() const { return impl_->Recorded(); }

}  // namespace sim
