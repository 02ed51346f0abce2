#include "netsetup/base/api/socket.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>

#include "netsetup/base/api/exceptions.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/connect.h"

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

// One opening of a socket, shared by the wrappers that were copied from the one that opened it. Every operation enters
// it for as long as it uses the descriptor; a close wakes those inside and closes the descriptor once they have left,
// so that the number is not given to another file while a call may still pass it to the system.
class COVSocket::Opening {
 public:
  Opening(int descriptor, int wake) : descriptor_(descriptor), wake_(wake) {}
  Opening(const Opening&) = delete;
  Opening& operator=(const Opening&) = delete;
  ~Opening() {
    if (!released_) close(descriptor_);  // the last wrapper went without a Close()
    close(wake_);
  }

  int Descriptor() const { return descriptor_; }
  int Wake() const { return wake_; }
  bool Closed() const { return closed_; }

  bool Enter() {
    const std::scoped_lock lock(mutex_);
    if (closed_) return false;
    ++users_;
    return true;
  }

  void Leave() {
    const std::scoped_lock lock(mutex_);
    if (--users_ == 0 && closed_) idle_.notify_all();
  }

  void Close() {
    std::unique_lock lock(mutex_);
    if (!closed_.exchange(true)) {
      // The event ends our own waits; the shutdown ends what the system blocks in: a connect, an accept, a send into
      // a full buffer. The event comes first, so that a wait that sees the shutdown sees the event too.
      eventfd_write(wake_, 1);
      shutdown(descriptor_, SHUT_RDWR);
    }
    idle_.wait(lock, [this] { return users_ == 0; });
    if (!released_) close(descriptor_);
    released_ = true;
  }

 private:
  const int descriptor_;
  const int wake_;
  std::mutex mutex_;
  std::condition_variable idle_;
  int users_ = 0;
  std::atomic<bool> closed_ = false;
  bool released_ = false;
};

// The descriptor of an opening for the time of one operation, or -1 when it is closed; the system then answers as for
// a closed socket (EBADF).
class COVSocket::Use {
 public:
  explicit Use(std::shared_ptr<Opening> opening) : opening_(std::move(opening)) {
    if (opening_ && !opening_->Enter()) opening_.reset();
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  ~Use() {
    if (opening_) opening_->Leave();
  }

  int Descriptor() const { return opening_ ? opening_->Descriptor() : -1; }
  int Wake() const { return opening_ ? opening_->Wake() : -1; }
  bool Closing() const { return !opening_ || opening_->Closed(); }
  // An operation that a Close() cut short fails as one on a closed socket, whatever the system said.
  int Error(int error) const { return Closing() ? EBADF : error; }

 private:
  std::shared_ptr<Opening> opening_;
};

void COVSocket::Fail(int error, const char* address) const {
  net::Throw<EOVCommunicationException>(kModule, ScriptErrorNumber(error), address, false);
}

COVSocket& COVSocket::operator=(const COVSocket& other) {
  if (&other == this) return *this;
  std::shared_ptr<Opening> opening = other.Current();
  {
    const std::scoped_lock lock(openingLock_);
    opening_ = std::move(opening);
  }
  bound_ = other.bound_;
  bindAddress_ = other.bindAddress_;
  protocol_ = other.protocol_;
  peerAddress_ = other.peerAddress_;
  return *this;
}

COVSocket::~COVSocket() = default;

std::shared_ptr<COVSocket::Opening> COVSocket::Current() const {
  const std::scoped_lock lock(openingLock_);
  return opening_;
}

bool COVSocket::IsOpen() const {
  const std::shared_ptr<Opening> opening = Current();
  return opening && !opening->Closed();
}

std::int32_t COVSocket::GetDescriptor() const {
  const std::shared_ptr<Opening> opening = Current();
  return opening && !opening->Closed() ? opening->Descriptor() : -1;
}

void COVSocket::RaiseBuffer(int descriptor, int option, std::int32_t size) {
  if (size <= 0) return;  // No buffer is smaller than that.
  int current = 0;
  socklen_t length = sizeof current;
  if (getsockopt(descriptor, SOL_SOCKET, option, &current, &length) != 0) Fail(errno, "");
  if (size > current && setsockopt(descriptor, SOL_SOCKET, option, &size, sizeof size) != 0) Fail(errno, "");
}

void COVSocket::Open(_OV_PROTOCOLS protocol, std::int32_t receiveBuffer, std::int32_t sendBuffer) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock() || IsOpen()) return;
  if (protocol != OV_PROTOCOL_UDP && protocol != OV_PROTOCOL_TCP && protocol != OV_PROTOCOL_IPX) return;
  protocol_ = protocol;
  bound_ = false;
  if (protocol == OV_PROTOCOL_IPX) Fail(EPROTONOSUPPORT, "");

  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) Fail(errno, "");
  const int descriptor = socket(AF_INET, (protocol == OV_PROTOCOL_TCP ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  if (descriptor < 0) {
    const int error = errno;
    close(wake);
    Fail(error, "");
  }
  {
    const std::scoped_lock opening(openingLock_);
    opening_ = std::make_shared<Opening>(descriptor, wake);
  }
  if (protocol == OV_PROTOCOL_UDP) {
    RaiseBuffer(descriptor, SO_SNDBUF, sendBuffer);
    RaiseBuffer(descriptor, SO_RCVBUF, receiveBuffer);
  }
  // Writing to a closed connection must fail rather than raise a signal: every send passes MSG_NOSIGNAL.
}

void COVSocket::Close() {
  // No lock of ours: a receive of this wrapper may hold it, blocked, until the opening wakes it.
  if (const std::shared_ptr<Opening> opening = Current()) opening->Close();
}

void COVSocket::Bind(COVSocketAddress* address) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock() || bound_) return;
  const Use use(Current());
  COVSocketAddress local(protocol_, "0.0.0.0", 0);
  if (address) local = *address;
  if (bind(use.Descriptor(), local.GetSockaddr(), static_cast<socklen_t>(local.GetSockaddrLength())) != 0) {
    Fail(use.Error(errno), local.GetAddress());
  }
  bindAddress_ = local;
  bound_ = true;
}

void COVSocket::SetMulticast(std::int32_t ttl, const char* interfaceAddress) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  const Use use(Current());
  if (interfaceAddress && *interfaceAddress) {
    COVSocketAddress local(protocol_, interfaceAddress, 0);
    in_addr address{};
    if (local.GetIPAddressSize() == sizeof address)
      std::copy_n(local.GetIPAddress(), sizeof address, reinterpret_cast<std::uint8_t*>(&address));
    if (setsockopt(use.Descriptor(), IPPROTO_IP, IP_MULTICAST_IF, &address, sizeof address) != 0) {
      Fail(use.Error(errno), interfaceAddress);
    }
  }
  if (setsockopt(use.Descriptor(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) {
    Fail(use.Error(errno), interfaceAddress ? interfaceAddress : "");
  }
}

void COVSocket::SetBroadcast(std::int32_t ttl, bool enable) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  const Use use(Current());
  const std::int32_t on = enable ? 1 : 0;
  if (setsockopt(use.Descriptor(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      setsockopt(use.Descriptor(), IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
    Fail(use.Error(errno), "");
  }
}

void COVSocket::Connect(COVSocketAddress* address) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (!address) net::Throw<EOVNullObjectException>(kModule);
  const Use use(Current());
  peerAddress_ = *address;
  int result = 0;
  do {
    result =
        connect(use.Descriptor(), peerAddress_.GetSockaddr(), static_cast<socklen_t>(peerAddress_.GetSockaddrLength()));
  } while (result != 0 && errno == EINTR && !use.Closing());
  if (result != 0) Fail(use.Error(errno), peerAddress_.GetAddress());
}

void COVSocket::Connect(COVSocketAddress* address, std::int32_t timeout) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (!address) net::Throw<EOVNullObjectException>(kModule);
  const Use use(Current());
  peerAddress_ = *address;
  if (timeout < 0) Fail(EINVAL, peerAddress_.GetAddress());
  const int error = platform::ConnectWithin(use.Descriptor(), peerAddress_.GetSockaddr(),
                                            static_cast<socklen_t>(peerAddress_.GetSockaddrLength()),
                                            std::chrono::milliseconds(timeout), use.Wake());
  if (error != 0) Fail(use.Error(error), peerAddress_.GetAddress());  // a Close() meanwhile fails as on a closed socket
}

void COVSocket::Listen(std::int32_t backlog) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  const Use use(Current());
  if (listen(use.Descriptor(), backlog) != 0) Fail(use.Error(errno), "");
}

COVSocket COVSocket::Accept() {
  COVSocket accepted;
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return accepted;
  const Use use(Current());
  sockaddr_in peer{};
  socklen_t length = sizeof peer;
  const int descriptor = accept4(use.Descriptor(), reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
  if (descriptor < 0) Fail(use.Error(errno), "");
  const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    const int error = errno;
    close(descriptor);
    Fail(error, "");
  }
  accepted.opening_ = std::make_shared<Opening>(descriptor, wake);
  return accepted;
}

void COVSocket::Send(const std::uint8_t* data, std::int32_t length) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  const Use use(Current());
  for (std::int32_t sent = 0; sent < length;) {
    const ssize_t count = send(use.Descriptor(), data + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
    if (count < 0 && errno == EINTR && !use.Closing()) continue;
    if (count < 0) Fail(use.Error(errno), peerAddress_.GetAddress());
    sent += static_cast<std::int32_t>(count);
  }
}

// Called under the lock when a read without blocking found nothing. Returns once the socket has something to read, or
// fails with code 9 when the socket is closed meanwhile. Readiness can be false (a datagram with a bad checksum is
// dropped after poll() saw it), so the caller reads without blocking again and comes back here when there was nothing
// after all.
void COVSocket::AwaitData(const Use& use, const char* address) {
  if (use.Closing()) Fail(EBADF, address);
  while (true) {
    pollfd watched[] = {{.fd = use.Descriptor(), .events = POLLIN}, {.fd = use.Wake(), .events = POLLIN}};
    const int ready = poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) Fail(use.Error(errno), address);
    if (watched[1].revents != 0) Fail(EBADF, address);
    if (watched[0].revents != 0) return;
  }
}

std::int32_t COVSocket::Recv(std::uint8_t* buffer, std::int32_t size) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return 0;
  const Use use(Current());
  const COVString& peer = peerAddress_.GetAddress();
  ssize_t count = 0;
  // What is there already is taken without waiting; only an empty socket is waited on.
  while (true) {
    count = recv(use.Descriptor(), buffer, static_cast<std::size_t>(size), MSG_DONTWAIT);
    if (count >= 0 || (errno != EINTR && !Nothing(errno))) break;
    AwaitData(use, peer.operator const char*());
  }
  if (count < 0) Fail(use.Error(errno), peer);
  // A shut-down socket reads as one whose peer has left: it is our own close.
  if (count == 0 && use.Closing()) Fail(EBADF, peer);
  if (count == 0) net::Throw<EOVOpenException>(kModule, peerAddress_.GetAddress(), 0);
  return static_cast<std::int32_t>(count);
}

void COVSocket::SendTo(const std::uint8_t* data, std::int32_t length, COVSocketAddress* to) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return;
  if (!to) net::Throw<EOVNullObjectException>(kModule);
  const Use use(Current());
  ssize_t count = 0;
  do {
    count = sendto(use.Descriptor(), data, static_cast<std::size_t>(length), MSG_NOSIGNAL, to->GetSockaddr(),
                   static_cast<socklen_t>(to->GetSockaddrLength()));
  } while (count < 0 && errno == EINTR && !use.Closing());
  if (count < 0) Fail(use.Error(errno), to->GetAddress());
  // A datagram goes whole or not at all.
  if (count < length) Fail(EMSGSIZE, to->GetAddress());
}

std::int32_t COVSocket::RecvFrom(std::uint8_t* buffer, std::int32_t size, COVSocketAddress* from) {
  COVThreadLock lock(&sync_);
  if (!lock.Lock()) return 0;
  const Use use(Current());
  sockaddr_in source{};
  socklen_t length = sizeof source;
  ssize_t count = 0;
  while (true) {
    count = recvfrom(use.Descriptor(), buffer, static_cast<std::size_t>(size), MSG_DONTWAIT,
                     reinterpret_cast<sockaddr*>(&source), &length);
    if (count >= 0 || (errno != EINTR && !Nothing(errno))) break;
    AwaitData(use, "");
  }
  // A shut-down socket reads as an empty datagram: it is our own close.
  if (count <= 0 && use.Closing()) Fail(EBADF, "");
  // Anyone may send an empty datagram. It must not end a receive thread, which stops on anything but a time-out.
  if (count == 0) net::Throw<EOVTimeoutException>(kModule, false);
  if (count < 0) Fail(errno, "");
  if (from) from->SetSockaddr(reinterpret_cast<const sockaddr*>(&source));
  return static_cast<std::int32_t>(count);
}

bool COVSocket::WaitRecv(std::int32_t timeout, const char* name) {
  // No lock: a receive of this wrapper may hold it. The opening is entered all the same, so that a Close() wakes the
  // wait and keeps the descriptor until it has ended.
  const Use use(Current());
  if (use.Closing()) Fail(EBADF, name ? name : "");
  if (timeout < 0) Fail(EINVAL, name ? name : "");

  const platform::Deadline deadline{std::chrono::milliseconds(timeout)};
  while (true) {
    pollfd watched[] = {{.fd = use.Descriptor(), .events = POLLIN}, {.fd = use.Wake(), .events = POLLIN}};
    const int ready = poll(watched, 2, platform::RealMilliseconds(deadline.Remaining()));
    if (ready > 0 && watched[1].revents != 0) Fail(EBADF, name ? name : "");  // Closed meanwhile.
    if (ready > 0) return (watched[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0;
    if (ready == 0) {
      if (deadline.Passed()) net::Throw<EOVTimeoutException>(kModule, false);
      continue;  // The clock's rounding woke us early.
    }
    if (errno != EINTR) Fail(use.Error(errno), name ? name : "");
  }
}
