#include "netsetup/base/api/socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "netsetup/base/api/exceptions.h"
#include "platform/core/api/clock.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVSocket"};

// What recv() and the like return for a peer that has nothing now.
bool Nothing(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

std::int32_t COVSocket::ScriptErrorNumber(int error) {
  // The scripts were written for a system whose network errors are numbered otherwise.
  switch (error) {
    case EMSGSIZE: return 40;
    case EADDRINUSE: return 48;
    case EADDRNOTAVAIL: return 49;
    case ENETDOWN: return 50;
    case ENETUNREACH: return 51;
    case ECONNABORTED: return 53;
    case ECONNRESET: return 54;
    case ENOBUFS: return 55;
    case EISCONN: return 56;
    case ENOTCONN: return 57;
    case ETIMEDOUT: return 60;
    case ECONNREFUSED: return 61;
    case EHOSTDOWN: return 64;
    case EHOSTUNREACH: return 65;
    default: return error;
  }
}

void COVSocket::Fail(int error, const char* address) const {
  net::Throw<EOVCommunicationException>(kModule, ScriptErrorNumber(error), address, false);
}

COVSocket& COVSocket::operator=(const COVSocket& other) {
  if (&other == this) return *this;
  descriptor_ = other.descriptor_.load();
  bound_ = other.bound_;
  bindAddress_ = other.bindAddress_;
  protocol_ = other.protocol_;
  peerAddress_ = other.peerAddress_;
  return *this;
}

COVSocket::~COVSocket() {
  if (const int wake = wake_.load(); wake >= 0) close(wake);
}

void COVSocket::RaiseBuffer(int option, std::int32_t size) {
  if (size <= 0) return;  // No buffer is smaller than that.
  int current = 0;
  socklen_t length = sizeof current;
  if (getsockopt(descriptor_, SOL_SOCKET, option, &current, &length) != 0) Fail(errno, "");
  if (size > current && setsockopt(descriptor_, SOL_SOCKET, option, &size, sizeof size) != 0) Fail(errno, "");
}

void COVSocket::Open(_OV_PROTOCOLS protocol, std::int32_t receiveBuffer, std::int32_t sendBuffer) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock() || IsOpen()) return;
  if (protocol != OV_PROTOCOL_UDP && protocol != OV_PROTOCOL_TCP && protocol != OV_PROTOCOL_IPX) return;
  protocol_ = protocol;
  bound_ = false;
  if (protocol == OV_PROTOCOL_IPX) Fail(EPROTONOSUPPORT, "");

  descriptor_ = socket(AF_INET, (protocol == OV_PROTOCOL_TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (descriptor_ < 0) {
    descriptor_ = -1;
    Fail(errno, "");
  }
  if (protocol == OV_PROTOCOL_UDP) {
    RaiseBuffer(SO_SNDBUF, sendBuffer);
    RaiseBuffer(SO_RCVBUF, receiveBuffer);
  }
  // Writing to a closed connection must fail rather than raise a signal: every send passes MSG_NOSIGNAL.
}

void COVSocket::Close() {
  // A receive may be blocked under the lock: wake it first, or we would wait for data that may never come.
  closing_ = true;
  if (const int wake = wake_.load(); wake >= 0) eventfd_write(wake, 1);
  COVThreadLock lock(&sync_);
  const bool locked = lock.Lock();
  if (locked && IsOpen()) close(descriptor_.exchange(-1));
  if (const int wake = wake_.load(); locked && wake >= 0) {
    eventfd_t ignored = 0;
    eventfd_read(wake, &ignored);
  }
  closing_ = false;
}

void COVSocket::Bind(COVSocketAddress* address) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock() || bound_) return;
  COVSocketAddress local(protocol_, "0.0.0.0", 0);
  if (address) local = *address;
  if (bind(descriptor_, local.GetSockaddr(), static_cast<socklen_t>(local.GetSockaddrLength())) != 0) {
    Fail(errno, local.GetAddress());
  }
  bindAddress_ = local;
  bound_ = true;
}

void COVSocket::SetMulticast(std::int32_t ttl, const char* interfaceAddress) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (interfaceAddress && *interfaceAddress) {
    COVSocketAddress local(protocol_, interfaceAddress, 0);
    in_addr address{};
    if (local.GetIPAddressSize() == sizeof address)
      std::copy_n(local.GetIPAddress(), sizeof address, reinterpret_cast<std::uint8_t*>(&address));
    if (setsockopt(descriptor_, IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) {
      Fail(errno, interfaceAddress);
    }
  }
  if (setsockopt(descriptor_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
    Fail(errno, interfaceAddress ? interfaceAddress : "");
  }
}

void COVSocket::SetBroadcast(std::int32_t ttl, bool enable) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  const std::int32_t on = enable ? 1 : 0;
  if (setsockopt(descriptor_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(descriptor_, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    Fail(errno, "");
  }
}

void COVSocket::Connect(COVSocketAddress* address) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (!address) net::Throw<EOVNullObjectException>(kModule);
  peerAddress_ = *address;
  int result = 0;
  do {
    result = connect(descriptor_, peerAddress_.GetSockaddr(), static_cast<socklen_t>(peerAddress_.GetSockaddrLength()));
  } while (result != 0 && errno == EINTR);
  if (result != 0) Fail(errno, peerAddress_.GetAddress());
}

void COVSocket::Listen(std::int32_t backlog) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (listen(descriptor_, backlog) != 0) Fail(errno, "");
}

COVSocket COVSocket::Accept() {
  COVSocket accepted;
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return accepted;
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int descriptor = accept4(descriptor_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (descriptor < 0) Fail(errno, "");
  accepted.descriptor_ = descriptor;
  return accepted;
}

void COVSocket::Send(const std::uint8_t* data, std::int32_t length) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  for (std::int32_t sent = 0; sent < length;) {
    const ssize_t count = send(descriptor_, data + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail(errno, peerAddress_.GetAddress());
    sent += static_cast<std::int32_t>(count);
  }
}

// Called under the lock when a read without blocking found nothing. Returns once the socket has something to read, or
// fails with code 9 when Close() is called meanwhile. Readiness can be false (a datagram with a bad checksum is
// dropped after poll() saw it), so the caller reads without blocking again and comes back here when there was nothing
// after all.
void COVSocket::AwaitData(const char* address) {
  if (!IsOpen()) Fail(EBADF, address);
  if (wake_ < 0) {
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) Fail(errno, address);
    wake_ = wake;
  }
  while (true) {
    // Close() raises the flag before it looks for the event: one of us sees the other.
    if (closing_) Fail(EBADF, address);
    pollfd watched[] = {{.fd = descriptor_, .events = POLLIN}, {.fd = wake_, .events = POLLIN}};
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail(errno, address);
    if (watched[1].revents != 0 || (watched[0].revents & POLLNVAL)) Fail(EBADF, address);
    if (watched[0].revents != 0) return;
  }
}

std::int32_t COVSocket::Recv(std::uint8_t* buffer, std::int32_t size) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return 0;
  const COVString& peer = peerAddress_.GetAddress();
  ssize_t count = 0;
  // What is there already is taken without waiting; only an empty socket is waited on.
  while (true) {
    count = recv(descriptor_, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (count >= 0 || (errno != EINTR && !Nothing(errno))) break;
    AwaitData(peer.operator const char*());
  }
  if (count < 0) Fail(errno, peer);
  if (count == 0) net::Throw<EOVOpenException>(kModule, peerAddress_.GetAddress(), 0);
  return static_cast<std::int32_t>(count);
}

void COVSocket::SendTo(const std::uint8_t* data, std::int32_t length, COVSocketAddress* to) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (!to) net::Throw<EOVNullObjectException>(kModule);
  ssize_t count = 0;
  do {
    count = sendto(descriptor_, data, static_cast<std::size_t>(length), MSG_NOSIGNAL, to->GetSockaddr(),
                   static_cast<socklen_t>(to->GetSockaddrLength()));
  } while (count < 0 && errno == EINTR);
  if (count < 0) Fail(errno, to->GetAddress());
  // A datagram goes whole or not at all.
  if (count < length) Fail(EMSGSIZE, to->GetAddress());
}

std::int32_t COVSocket::RecvFrom(std::uint8_t* buffer, std::int32_t size, COVSocketAddress* from) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return 0;
  sockaddr_in source{};
  socklen_t length = sizeof source;
  ssize_t count = 0;
  while (true) {
    count = recvfrom(descriptor_, buffer, static_cast<std::size_t>(size), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&source), &length);
    if (count >= 0 || (errno != EINTR && !Nothing(errno))) break;
    AwaitData("");
  }
  // Anyone may send an empty datagram. It must not end a receive thread, which stops on anything but a time-out.
  if (count == 0) net::Throw<EOVTimeoutException>(kModule, false);
  if (count < 0) Fail(errno, "");
  if (from) from->SetSockaddr(reinterpret_cast<const sockaddr*>(&source));
  return static_cast<std::int32_t>(count);
}

bool COVSocket::WaitRecv(std::int32_t timeout, const char* name) {
  const int descriptor = descriptor_;
  if (descriptor < 0) Fail(EBADF, name ? name : "");
  if (timeout < 0) Fail(EINVAL, name ? name : "");

  const platform::Deadline deadline{std::chrono::milliseconds(timeout)};
  while (true) {
    pollfd watched{.fd = descriptor, .events = POLLIN};
    const int ready = poll(&watched, 1, platform::RealMilliseconds(deadline.Remaining()));
    if (ready > 0 && (watched.revents & POLLNVAL)) Fail(EBADF, name ? name : "");  // Closed meanwhile.
    if (ready > 0) return (watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    if (ready == 0) {
      if (deadline.Passed()) net::Throw<EOVTimeoutException>(kModule, false);
      continue;  // The clock's rounding woke us early.
    }
    if (errno != EINTR) Fail(errno, name ? name : "");
  }
}
