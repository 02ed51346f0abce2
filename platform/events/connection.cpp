/*
 * Lets programs of one user call each other by name over local sockets in the runtime folder.
 * Register binds and listens; from then on file watches drive the server: Accept checks who
 * connects, Read takes one call from a connection and queues it, and Serve runs the handler and
 * sends the answer. CallConnection is the other side: it connects, sends one packet and blocks
 * until one answer, a hang-up or the deadline. Both sides compare the peer's user id with their
 * own before exchanging data.
 */
#include "platform/events/api/connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <list>

#include "platform/core/api/bytes.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/registry.h"

namespace platform {
namespace {

// A call: 'OLc1', the method's length and bytes, the argument's length and XML. An answer: 'OLa1', a byte that says
// whether a value follows, and the value's length and XML.
constexpr std::uint32_t kCallMagic = 0x4F4C6331;
constexpr std::uint32_t kAnswerMagic = 0x4F4C6131;
// Holds for both directions. A call above it is refused as kBadParameter before connecting; an
// answer above it is not sent, and the caller finds the connection closed.
constexpr std::size_t kLargestPacket = 64 * 1024;

// The socket's file name is the name in hexadecimal, so that any bytes make a name. At 48 bytes that is 96 letters,
// which fit an address only behind a short folder, hence /dev/fd and a low descriptor for the runtime folder.
std::string FileNameOf(std::string_view name) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string file;
  for (const unsigned char byte : name) {
    // "Az" becomes "417a". The byte is unsigned so that values above 127 do not give a negative
    // index.
    file += kDigits[byte >> 4];
    file += kDigits[byte & 0xF];
  }
  return file;
}

// The addresses made from this lead through its descriptor, so it must stay open until bind or
// connect has returned.
struct RuntimeFolder {
  Descriptor descriptor;
  explicit RuntimeFolder(const Descriptor& opened)
      : descriptor(opened ? fcntl(opened.Get(), F_DUPFD_CLOEXEC, 3) : -1) {}  // the lowest free number
};

bool AddressOf(const RuntimeFolder& folder, const std::string& file, sockaddr_un& address) {
  address = sockaddr_un{.sun_family = AF_UNIX};
  const int length =
      std::snprintf(address.sun_path, sizeof address.sun_path, "/dev/fd/%d/%s", folder.descriptor.Get(), file.c_str());
  // snprintf returns the length it needed, so a path cut short is caught here. With 96 letters and
  // descriptor 12 the path takes 8 + 2 + 1 + 96 = 107 characters, which with the final null just
  // fills the 108 bytes of sun_path; a three-digit descriptor would not fit.
  return folder.descriptor && length > 0 && static_cast<std::size_t>(length) < sizeof address.sun_path;
}

template <class Call>
int OnAddress(Call call, int socket, const RuntimeFolder& folder, const std::string& file) {
  sockaddr_un address;
  if (!AddressOf(folder, file, address)) {
    // Callers choose their error by errno, so it must be set though no system call was made. A
    // folder that did not open ends here too.
    errno = ENAMETOOLONG;
    return -1;
  }
  return call(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

void PutText(ByteWriter& out, std::string_view text) {
  out.U32(static_cast<std::uint32_t>(text.size()));
  out.Put(ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::optional<PropertyList> ParseValue(ByteReader& in) {
  const std::uint32_t length = in.U32();
  // The value is the last field and must fill the rest exactly: a packet with bytes left over is
  // refused like one cut short.
  if (in.Overran() || length != in.Remaining()) return std::nullopt;
  auto value = PropertyList::Parse(in.Take(length));
  return value ? std::optional(std::move(value.value)) : std::nullopt;
}

// Neither blocks nor raises SIGPIPE, so a caller that has gone, or does not read, cannot stop the
// server. A partial send counts as failure.
bool SendPacket(int socket, const Bytes& packet) {
  return packet.size() <= kLargestPacket &&
         send(socket, packet.data(), packet.size(), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(packet.size());
}

std::optional<Bytes> ReceivePacket(int socket) {
  Bytes packet(kLargestPacket);
  // MSG_TRUNC makes recv return the packet's true length, so one larger than the buffer is refused
  // instead of being parsed cut off. Zero means that the peer hung up.
  const ssize_t size = recv(socket, packet.data(), packet.size(), MSG_DONTWAIT | MSG_TRUNC);
  if (size <= 0 || size > std::ssize(packet)) return std::nullopt;
  packet.resize(static_cast<std::size_t>(size));
  return packet;
}

std::optional<ConnectionPeer> PeerOf(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return std::nullopt;
  return ConnectionPeer{.processId = peer.pid, .userId = peer.uid};
}

}  // namespace

bool IsConnectionName(std::string_view name) { return !name.empty() && name.size() <= kLongestConnectionName; }

// A connection waits in `callers` until its packet comes, then moves with the call into `calls`
// until it is answered. `callers` is a list because each watch keeps an iterator to its entry,
// which must stay valid while others come and go.
struct ConnectionServer::State {
  std::string name;
  std::string file;
  Handler handler;
  PeerCheck accept;
  Descriptor listener;
  ino_t inode = 0;
  std::optional<FileWatch> watch;

  struct Caller {
    Descriptor connection;
    ConnectionPeer peer;
    // Declared after the connection, so it is destroyed first, while the descriptor it watches is
    // still open.
    std::optional<FileWatch> watch;
  };
  struct Call {
    Descriptor connection;
    ConnectionPeer peer;
    std::string method;
    PropertyList argument;
  };
  std::list<Caller> callers;
  std::deque<Call> calls;
  bool serving = false;
  // Set while the state lives, so that a handler that destroys the server ends the serving safely.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void Accept() {
    while (Descriptor connection{accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)}) {
      const auto peer = PeerOf(connection.Get());
      if (!peer || peer->userId != geteuid() || (accept && !accept(*peer))) continue;  // hung up on, unanswered
      const auto caller = callers.emplace(callers.end());
      caller->connection = std::move(connection);
      caller->peer = *peer;
      caller->watch.emplace(caller->connection.Get(), [this, caller] { Read(caller); });
    }
  }

  void Read(std::list<Caller>::iterator caller) {
    const auto packet = ReceivePacket(caller->connection.Get());
    if (packet) {
      ByteReader in(*packet);
      const std::uint32_t magic = in.U32();
      const std::uint32_t methodLength = in.U32();
      if (magic == kCallMagic && !in.Overran() && methodLength <= in.Remaining()) {
        std::string method(AsText(in.Take(methodLength)));
        if (auto argument = ParseValue(in)) {
          // Moving the connection out keeps it open when the entry is erased below; a malformed
          // call leaves it there, to be closed unanswered.
          calls.push_back({std::move(caller->connection), caller->peer, std::move(method), std::move(*argument)});
        }
      }
    }
    // One call to a connection; what it sent otherwise, or its hanging up, ends it.
    callers.erase(caller);
    Serve();
  }

  // A handler may run a loop of its own; calls that arrive meanwhile wait for it to return.
  void Serve() {
    // If call B arrives while the handler of A runs a loop, this inner call returns and the outer
    // loop takes B once A is answered.
    if (serving) return;
    serving = true;
    const std::weak_ptr<bool> living = alive;
    while (!calls.empty()) {
      // Taken off the queue first, so that the connection outlives a server destroyed by the
      // handler and the answer can still go out.
      Call call = std::move(calls.front());
      calls.pop_front();
      const std::optional<PropertyList> answer = handler(call.method, call.argument, call.peer);
      ByteWriter out;
      out.U32(kAnswerMagic).U8(answer ? 1 : 0);
      if (answer) PutText(out, answer->ToXml());
      SendPacket(call.connection.Get(), out.Take());
      // The state is gone by now, so not even `serving` may be touched.
      if (living.expired()) return;
    }
    serving = false;
  }
};

Result<std::unique_ptr<ConnectionServer>> ConnectionServer::Register(std::string_view name, Handler handler,
                                                                     PeerCheck accept) {
  if (!IsConnectionName(name) || !handler) return {.error = kBadParameter};
  auto state = std::make_unique<State>();
  state->name = std::string(name);
  state->file = FileNameOf(name);
  state->handler = std::move(handler);
  state->accept = std::move(accept);
  const RuntimeFolder folder(registry::OpenFolder());
  state->listener = registry::NewSocket();
  if (!folder.descriptor || !state->listener) return {.error = kIoError};

  if (OnAddress(bind, state->listener.Get(), folder, state->file) != 0) {
    if (errno != EADDRINUSE) return {.error = kIoError};
    // A socket that refuses a connection was left by a server that has ended.
    const Descriptor probe = registry::NewSocket();
    // Any failure but a refusal counts as a name in use, since a busy server may also fail to take
    // the connection.
    if (OnAddress(connect, probe.Get(), folder, state->file) == 0 || errno != ECONNREFUSED) {
      return {.error = kDuplicateName};
    }
    unlinkat(folder.descriptor.Get(), state->file.c_str(), 0);
    // Another server may have bound the name since the unlink; it keeps it.
    if (OnAddress(bind, state->listener.Get(), folder, state->file) != 0) return {.error = kDuplicateName};
  }
  struct stat status {};
  if (listen(state->listener.Get(), SOMAXCONN) != 0 ||
      fstatat(folder.descriptor.Get(), state->file.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    unlinkat(folder.descriptor.Get(), state->file.c_str(), 0);
    return {.error = kIoError};
  }
  state->inode = status.st_ino;
  // The raw pointer stays good when the state is handed to the server: only the owning pointer
  // moves, not the object.
  state->watch.emplace(state->listener.Get(), [raw = state.get()] { raw->Accept(); });
  return {std::unique_ptr<ConnectionServer>(new ConnectionServer(std::move(state)))};
}

ConnectionServer::ConnectionServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

ConnectionServer::~ConnectionServer() {
  // The watches go first, so that no callback begins while the rest is taken down.
  state_->watch.reset();
  state_->callers.clear();
  // Only our own socket goes: another server may have taken the name over since.
  const RuntimeFolder folder(registry::OpenFolder());
  struct stat status {};
  if (folder.descriptor && fstatat(folder.descriptor.Get(), state_->file.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
      status.st_ino == state_->inode) {
    unlinkat(folder.descriptor.Get(), state_->file.c_str(), 0);
  }
}

const std::string& ConnectionServer::Name() const { return state_->name; }

// Three outcomes: an error, a value, or success with an empty optional when the handler gave none.
// It waits in poll without running a loop, so a server watched by the same thread cannot answer
// meanwhile.
Result<std::optional<PropertyList>> CallConnection(std::string_view name, std::string_view method,
                                                   const PropertyList& argument, Duration timeout) {
  if (!IsConnectionName(name)) return {.error = kBadParameter};
  ByteWriter out;
  out.U32(kCallMagic);
  PutText(out, method);
  PutText(out, argument.ToXml());
  const Bytes call = out.Take();
  if (call.size() > kLargestPacket) return {.error = kBadParameter};

  const Deadline deadline(timeout);
  const RuntimeFolder folder(registry::OpenFolder());
  const Descriptor socket = registry::NewSocket();
  if (OnAddress(connect, socket.Get(), folder, FileNameOf(name)) != 0) {
    // EAGAIN means that the server's queue of pending connections is full; other failures are
    // reported as no server under that name.
    return {.error = errno == EAGAIN ? kReceiverBusy : kProcessNotFound};
  }
  const auto server = PeerOf(socket.Get());
  if (!server || server->userId != geteuid()) return {.error = kProcessNotFound};
  if (!SendPacket(socket.Get(), call)) return {.error = kConnectionLost};

  pollfd readable{.fd = socket.Get(), .events = POLLIN};
  int ready = 0;
  // Polls again after a signal, and also when poll comes back empty shortly before the deadline.
  do ready = poll(&readable, 1, RealMilliseconds(deadline.Remaining()));
  while ((ready < 0 && errno == EINTR) || (ready == 0 && !deadline.Passed()));
  if (ready == 0) return {.error = kEventTimedOut};
  const auto packet = ReceivePacket(socket.Get());
  if (!packet) return {.error = kConnectionLost};
  ByteReader in(*packet);
  if (in.U32() != kAnswerMagic) return {.error = kConnectionLost};
  const std::uint8_t hasValue = in.U8();
  if (in.Overran()) return {.error = kConnectionLost};
  if (hasValue == 0) return {std::optional<PropertyList>()};
  auto value = ParseValue(in);
  if (!value) return {.error = kConnectionLost};
  return {std::optional<PropertyList>(std::move(*value))};
}

}  // namespace platform
