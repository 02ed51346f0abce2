#include "sim/network/api/server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "sim/network/session.h"

namespace sim {
namespace {

using platform::Descriptor;

constexpr Ipv4Address kStranger = {192, 0, 2, 7};
constexpr Ipv4Address kLoopback = {127, 0, 0, 1};
constexpr PacketKind kProbe{0x01}, kProbeAnswer{0x81};

// Empty when the address is taken.
Descriptor Bound(const ServerConfig& config, std::uint16_t port, int type) {
  const addrinfo hints{.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV, .ai_socktype = type};
  addrinfo* found = nullptr;
  if (getaddrinfo(config.address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument), config.address);
  }
  const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, freeaddrinfo);
  Descriptor socket(::socket(found->ai_family, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  const int reuse = type == SOCK_STREAM;
  setsockopt(socket.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  if (bind(socket.Get(), found->ai_addr, found->ai_addrlen) == 0) return socket;
  if (errno == EADDRINUSE) return {};
  throw std::system_error(errno, std::generic_category(), config.address);
}

// Probes go to all nodes of a link, which a socket bound to one link-local address never hears.
ServerConfig ProbedAt(const ServerConfig& config) {
  ServerConfig probed = config;
  if (config.address.starts_with("fe80:")) probed.address = "::";
  return probed;
}

std::uint16_t PortOf(const Descriptor& socket) {
  sockaddr_in6 address{};  // The port lies in the same place in both families.
  socklen_t size = sizeof address;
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

    Link link;
    std::unique_ptr<Session> session;
  };

  Impl(Scanner& scanner, ServerConfig settings) : config(std::move(settings)), scanner_(scanner) {
    Listen();
    acceptor_ = std::thread([this] { AcceptAll(); });
  }

  ~Impl() {
    eventfd_write(stop_.Get(), 1);
    acceptor_.join();
    if (const auto client = Holder()) client->link.Drop();
    if (serving_.joinable()) serving_.join();
  }

  std::shared_ptr<Client> Holder() const {
    const std::lock_guard lock(mutex_);
    return holder_;
  }

  ServerRecord Recorded() const {
    const std::lock_guard lock(mutex_);
    return record_;
  }

  ServerConfig config;
  LinkFaults faults;
  std::atomic<bool> inUse = false;

 private:
  void Note(const std::function<void(ServerRecord&)>& change) {
    const std::lock_guard lock(mutex_);
    change(record_);
  }

  // The port must be free for both the connections and the probes.
  void Listen() {
    for (int attempts = config.port == 0 ? 20 : 1; attempts > 0; --attempts) {
      listener_ = Bound(config, config.port, SOCK_STREAM);
      if (!listener_ || listen(listener_.Get(), 8) != 0) continue;
      if (!(probes_ = Bound(ProbedAt(config), PortOf(listener_), SOCK_DGRAM))) continue;
      config.port = PortOf(listener_);
      return;
    }
    throw std::system_error(std::make_error_code(std::errc::address_in_use), config.address);
  }

  void AcceptAll() {
    for (;;) {
      pollfd sockets[] = {{stop_.Get(), POLLIN}, {listener_.Get(), POLLIN}, {probes_.Get(), POLLIN}};
      poll(sockets, std::size(sockets), -1);
      if (sockets[0].revents) return;
      if (sockets[2].revents) AnswerProbe();
      if (Descriptor socket{accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC)}) Admit(std::move(socket));
    }
  }

  void AnswerProbe() {
    Bytes request(kHeaderBytes);
    sockaddr_storage sender;
    socklen_t size = sizeof sender;
    auto* const address = reinterpret_cast<sockaddr*>(&sender);
    const ssize_t count = recvfrom(probes_.Get(), request.data(), request.size(), 0, address, &size);
    if (count != std::ssize(request) || request != PacketHeader(config.protocol, kProbe, 0) || faults.silent) return;

    platform::ByteWriter payload, answer;
    payload.Pascal(scanner_.Config().product).Pascal(config.mac);
    answer.Put(PacketHeader(config.protocol, kProbeAnswer, payload.Position())).Put(payload.Written());
    sendto(probes_.Get(), answer.Written().data(), answer.Position(), 0, address, size);
  }

  void Admit(Descriptor socket) {
    const auto client = std::make_shared<Client>(std::move(socket), *this);
    if (inUse) return client->session->Greet(kStranger);
    if (const auto holder = Holder()) {
      if (!holder->link.ClientLeft()) return client->session->Greet(kLoopback);
      holder->link.Drop();
    }
    if (serving_.joinable()) serving_.join();
    if (!scanner_.Connected()) return;

    // A trigger that is sent as soon as the client knows itself connected must find it, and come behind the greeting.
    const std::lock_guard lock(mutex_);
    ++record_.connections;
    holder_ = client;
    client->session->Greet(std::nullopt);
    serving_ = std::thread([this, client] { Serve(*client); });
  }

  void Serve(Client& client) {
    try {
      client.session->Run();
    } catch (const Malformed& malformed) {
      Note([&](ServerRecord& record) { record.complaints.emplace_back(malformed.problem); });
    }
    if (scanner_.Connected()) scanner_.Replug();  // Whatever the client left half done is forgotten.
    scanner_.HostLeft();
    client.link.Drop();
    const std::lock_guard lock(mutex_);
    holder_.reset();
  }

  Scanner& scanner_;
  Descriptor listener_, probes_;
  Descriptor stop_{eventfd(0, EFD_CLOEXEC)};
  mutable std::mutex mutex_;
  ServerRecord record_;
  std::shared_ptr<Client> holder_;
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
  return client != nullptr;
}

bool ScanServer::SendTriggerBehindBlock(const Bytes& payload) {
  const auto client = impl_->Holder();
  if (client) client->session->SendTriggerBehindBlock(payload);
  return client != nullptr;
}

void ScanServer::SetInUse(bool inUse) { impl_->inUse = inUse; }
void ScanServer::SetSilent(bool silent) { impl_->faults.silent = silent; }
void ScanServer::SetTrickle(bool trickle) { impl_->faults.trickle = trickle; }
void ScanServer::SetStatusFirst(bool statusFirst) { impl_->faults.statusFirst = statusFirst; }
void ScanServer::SetFirstHeaderBits(std::uint8_t bits) { impl_->faults.firstHeaderBits = bits; }

void ScanServer::DropClient() {
  if (const auto client = impl_->Holder()) client->link.Drop();
}

ServerRecord ScanServer::Recorded() const { return impl_->Recorded(); }

}  // namespace sim
