#include "platform/events/api/distributed_notice.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/registry.h"

namespace platform {
namespace {

// One packet: 'OLn1', the name and the user information as an XML property list, each behind its 32-bit length.
constexpr std::uint32_t kMagic = 0x4F4C6E31;
constexpr std::size_t kMostPacket = 64 * 1024;
constexpr std::string_view kPrefix = "notice-";

struct Notice {
  std::string name;
  PropertyList userInfo;
};

std::optional<Bytes> Encode(std::string_view name, const PropertyList& userInfo) {
  const std::string xml = userInfo.ToXml();
  if (12 + name.size() + xml.size() > kMostPacket) return std::nullopt;
  ByteWriter out(std::endian::big);
  out.U32(kMagic).U32(static_cast<std::uint32_t>(name.size()));
  Bytes packet = out.Take();
  packet.insert(packet.end(), name.begin(), name.end());
  ByteWriter length(std::endian::big);
  length.U32(static_cast<std::uint32_t>(xml.size()));
  const Bytes size = length.Take();
  packet.insert(packet.end(), size.begin(), size.end());
  packet.insert(packet.end(), xml.begin(), xml.end());
  return packet;
}

std::optional<Notice> Decode(ByteSpan packet) {
  ByteReader in(packet, std::endian::big);
  if (in.U32() != kMagic) return std::nullopt;
  const std::uint32_t nameLength = in.U32();
  if (in.Overran() || nameLength > in.Remaining()) return std::nullopt;
  const ByteSpan name = in.Take(nameLength);
  const std::uint32_t infoLength = in.U32();
  if (in.Overran() || infoLength != in.Remaining()) return std::nullopt;
  auto info = PropertyList::Parse(in.Take(infoLength));
  if (in.Overran() || !info || !info->As<PropertyList::Dictionary>()) return std::nullopt;
  return Notice{std::string(AsText(name)), std::move(info.value)};
}

}  // namespace

int PostDistributedNotice(std::string_view name, const PropertyList& userInfo) {
  const std::optional<Bytes> packet = Encode(name, userInfo);
  const auto names = ListFolder(FolderPath(Folder::kRuntime));
  if (!packet || !names) return 0;
  const Descriptor folder = registry::OpenFolder();
  int reached = 0;
  for (const std::string& entry : *names) {
    if (!entry.starts_with(kPrefix)) continue;
    const Descriptor socket = registry::NewSocket();
    if (!registry::Attach(connect, socket, folder, entry)) {
      // A socket that refuses was left by a program that has ended.
      if (errno == ECONNREFUSED) unlinkat(folder.Get(), entry.c_str(), 0);
      continue;
    }
    if (!registry::PeerIsThisUser(socket.Get())) continue;
    if (send(socket.Get(), packet->data(), packet->size(), MSG_NOSIGNAL) == static_cast<ssize_t>(packet->size())) {
      ++reached;
    }
  }
  return reached;
}

struct DistributedNoticeObserver::State {
  // A poster connects before it sends, so a connection may be taken before its packet is there: it is watched until
  // the packet comes or the poster goes, and at most this many at once.
  static constexpr std::size_t kMostWaiting = 16;

  struct Waiting {
    Descriptor connection;
    std::unique_ptr<FileWatch> watch;
  };

  std::string name;
  std::function<void(const PropertyList&)> handler;
  std::string socketName;
  Descriptor listener;
  std::optional<FileWatch> watch;
  std::map<int, Waiting> waiting;

  void Accept() {
    while (true) {
      Descriptor connection(accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
      if (!connection) return;
      if (!registry::PeerIsThisUser(connection.Get())) continue;
      Bytes packet;
      if (Receive(connection.Get(), packet)) {
        Deliver(packet);
      } else if (errno == EAGAIN && waiting.size() < kMostWaiting) {
        const int key = connection.Get();
        Waiting& entry = waiting[key];
        entry.connection = std::move(connection);
        entry.watch = std::make_unique<FileWatch>(key, [this, key] { Arrived(key); });
      }
    }
  }

  void Arrived(int key) {
    const auto found = waiting.find(key);
    if (found == waiting.end()) return;
    Bytes packet;
    const bool received = Receive(key, packet);
    if (!received && errno == EAGAIN) return;
    // Done with this connection, whether its packet came or its poster hung up; the watch may go in its own call.
    waiting.erase(found);
    if (received) Deliver(packet);
  }

  // One packet of a connection; false with errno EAGAIN when it has not come yet.
  static bool Receive(int connection, Bytes& packet) {
    packet.resize(kMostPacket);
    const ssize_t got = recv(connection, packet.data(), packet.size(), MSG_DONTWAIT);
    if (got == 0) errno = ECONNRESET;
    if (got <= 0) return false;
    packet.resize(static_cast<std::size_t>(got));
    return true;
  }

  void Deliver(const Bytes& packet) {
    const auto notice = Decode(packet);
    if (notice && notice->name == name) handler(notice->userInfo);
  }
};

DistributedNoticeObserver::DistributedNoticeObserver(std::string name,
                                                     std::function<void(const PropertyList& userInfo)> handler)
    : state_(std::make_unique<State>()) {
  state_->name = std::move(name);
  state_->handler = std::move(handler);
  std::uint64_t serial = 0;
  if (getentropy(&serial, sizeof serial) != 0) return;
  char socketName[40];
  std::snprintf(socketName, sizeof socketName, "notice-%016" PRIx64, serial);
  state_->socketName = socketName;
  const Descriptor folder = registry::OpenFolder();
  Descriptor listener = registry::NewSocket();
  // Listed only once it listens, so that a poster never takes it for an ended program's.
  const std::string draft = "." + state_->socketName;
  if (!registry::Attach(bind, listener, folder, draft) || listen(listener.Get(), SOMAXCONN) != 0 ||
      renameat(folder.Get(), draft.c_str(), folder.Get(), socketName) != 0) {
    unlinkat(folder.Get(), draft.c_str(), 0);
    return;
  }
  state_->listener = std::move(listener);
  state_->watch.emplace(state_->listener.Get(), [state = state_.get()] { state->Accept(); });
}

DistributedNoticeObserver::~DistributedNoticeObserver() {
  state_->watch.reset();
  state_->waiting.clear();
  if (state_->listener) {
    const Descriptor folder = registry::OpenFolder();
    unlinkat(folder.Get(), state_->socketName.c_str(), 0);
  }
}

bool DistributedNoticeObserver::IsListening() const { return static_cast<bool>(state_->listener); }

}  // namespace platform
