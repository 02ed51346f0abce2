// RUZAVO.bundle: the driver of the second network protocol. It holds the connection to one scan server for each
// handle, frames the IS packets, and turns what the server sends into typed records that DevCommand reads.
//
// A reader thread takes every packet off the socket as it comes, so that events, replies and image blocks queue up
// in the order of their arrival; ISDRead hands them out one at a time. What waits to be read is bounded: while the
// queue is full the reader leaves the packets on the socket, and the connection holds the server back.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "companions/network/address.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/export.h"
#include "platform/core/api/mac_address.h"
#include "platform/core/api/user_cancel.h"
#include "scan/driver/api/is_driver.h"

namespace {

using namespace std::chrono_literals;
using platform::Bytes;
using platform::ByteSpan;

constexpr std::size_t kHeaderBytes = 12;
constexpr std::size_t kLongestGreeting = 135;
// The longest payload of each kind; a header that declares more is data of the wrong length, and ends the connection
// before anything is allocated or waited for.
constexpr std::size_t kLongestPacket = 1 << 20;  // no block is larger
constexpr std::size_t kLongestEvent = 64;        // an event is a byte or two
constexpr std::size_t kLongestJobReply = 256;    // an acknowledgement, and what a server may add to it
// How much may wait to be read: records, and what each costs beyond its bytes, so that empty ones count as well.
constexpr std::size_t kLongestQueue = 4 << 20;
constexpr std::size_t kRecordCost = 64;
// A write that the server does not take, in all; ISDWrite's own time-out when it gives one.
constexpr auto kLongestWrite = std::chrono::seconds(30);
constexpr std::uint16_t kOwnVersion = 0x0102;
constexpr std::uint16_t kVersionMask = 0xFFF0;
constexpr std::uint8_t kAck = 0x06;

enum Packet : std::uint8_t {
  kKeepAlive = 0x10,
  kPassThrough = 0x20,
  kJob = 0x21,
  kImage = 0x22,
  kGreeting = 0x80,
  kProbeAnswer = 0x81,
  kTrigger = 0x90,
  kReadBack = 0xA0,
  kJobReply = 0xA1,
  kImageData = 0xA2,
};
constexpr std::uint8_t kProbe = 0x01;
constexpr std::uint8_t kServerOffersImages = 0x20, kServerTakesTimeout = 0x10;

Bytes Header(std::uint8_t type, std::uint8_t subType, std::size_t payload) {
  return platform::ByteWriter()
      .U8('I')
      .U8('S')
      .U8(type)
      .U8(subType)
      .U8(0)
      .U8(kHeaderBytes)
      .U32(static_cast<std::uint32_t>(payload))
      .U16(0)
      .Take();
}

struct PacketHeader {
  std::uint8_t type = 0, subType = 0, flags = 0;
  std::uint32_t length = 0;
};

std::optional<PacketHeader> ParseHeader(ByteSpan bytes) {
  platform::ByteReader in(bytes);
  if (in.U8() != 'I' || in.U8() != 'S') return std::nullopt;
  PacketHeader header{.type = in.U8(), .subType = in.U8(), .flags = in.U8()};
  in.Skip(1);
  header.length = in.U32();
  return header;
}

struct Record {
  std::uint32_t type;
  Bytes data;
  std::size_t taken = 0;  // handed out already, by reads whose buffers were smaller
};

class Connection {
 public:
  explicit Connection(std::vector<std::string> addresses) : addresses_(std::move(addresses)) {}
  ~Connection() {
    Close();
    if (release_ >= 0) close(release_);
  }

  std::uint32_t Open(std::uint32_t discTimer, std::uint32_t* flags, isd::UserInfoList* users) {
    const std::lock_guard opening(openMutex_);
    if (IsOpen()) {
      *flags = offersImages_;
      return isd::kOk;
    }
    Close();
    std::uint32_t error = isd::kCannotConnect;
    for (const std::string& address : addresses_) {
      const auto endpoint = netpipe::ParseAddress(address);
      if (!endpoint) continue;
      netpipe::ConnectFailure failure;
      const int socket = netpipe::Connect(*endpoint, std::chrono::seconds(discTimer), failure, release_);
      // The user who cancels a connect, or the host that closes the handle meanwhile, waits for no further address,
      // and is not told that the scanner is unreachable or silent: the connection was given up here.
      if (socket < 0 && failure == netpipe::ConnectFailure::kCancelled) return isd::kConnectionLost;
      if (socket < 0) {
        error = failure == netpipe::ConnectFailure::kRefused    ? isd::kCannotConnect
                : failure == netpipe::ConnectFailure::kTimedOut ? isd::kTimedOut
                                                                : isd::kNoRoute;
        continue;
      }
      {
        const std::scoped_lock lock(mutex_, sendMutex_);
        // A handle that the host closed while this connected stays closed.
        if (released_) {
          close(socket);
          return isd::kConnectionLost;
        }
        ended_ = isd::kOk;
        closed_ = false;
        greeting_ = socket;
      }
      error = Greet(socket, std::chrono::seconds(discTimer), flags, users);
      {
        // A Close on another thread during the greeting shut the socket down, and left it to be closed here. The
        // reader starts under the lock that Close holds while it looks for a reader to wait for, so that a Close that
        // comes at once after the greeting waits for this one.
        const std::lock_guard joining(joinMutex_);
        const std::scoped_lock lock(mutex_, sendMutex_);
        greeting_ = -1;
        if (closed_) {
          error = isd::kConnectionLost;
        } else if (error == isd::kOk || error == isd::kNewerServer) {
          socket_ = socket;
          reader_ = std::thread([this, socket] { ReadAll(socket); });
          return error;
        }
      }
      close(socket);
      Close();
      return error;
    }
    return error;
  }

  // The host's close: no open that is under way may connect the handle again.
  void Release() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    // A connect under way has no socket yet for Close to shut down: this ends its wait, and every later one's.
    if (release_ >= 0) eventfd_write(release_, 1);
    Close();
  }

  void Close() {
    {
      const std::lock_guard lock(mutex_);
      closed_ = true;
      if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
      if (greeting_ >= 0) shutdown(greeting_, SHUT_RDWR);
    }
    changed_.notify_all();
    // One Close at a time waits for the reader and closes its socket: the host's, on its own thread, may come while
    // an open ends the connection before it connects again.
    const std::lock_guard joining(joinMutex_);
    if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id()) reader_.join();
    const std::scoped_lock lock(mutex_, sendMutex_);
    if (socket_ >= 0) close(std::exchange(socket_, -1));
    records_.clear();
    jobReplies_.clear();
    queued_ = 0;
  }

  std::uint32_t StartJob(std::uint32_t discTimer, std::uint32_t timeout) {
    Bytes payload;
    if (takesTimeout_) payload = platform::ByteWriter().U8(0x01).U8(0xA0).U8(0x04).U32(timeout).Take();
    const platform::Deadline deadline{std::chrono::seconds(discTimer)};
    if (const std::uint32_t error = Send(kJob, 0, payload, deadline); error != isd::kOk) return error;
    std::unique_lock lock(mutex_);
    const bool answered = changed_.wait_for(lock, platform::RealDuration(deadline.Remaining()),
                                            [&] { return !jobReplies_.empty() || ended_ != isd::kOk || closed_; });
    if (closed_) return isd::kConnectionLost;
    if (!answered) return isd::kTimedOut;
    if (jobReplies_.empty()) return ended_;
    const Bytes reply = std::move(jobReplies_.front());
    jobReplies_.pop_front();
    Dequeued(reply.size() + kRecordCost);
    return !reply.empty() && reply[0] == kAck ? isd::kOk : isd::kRefusedByServer;
  }

  // A courtesy to the server: it goes only if the socket takes it at once, so that closing never waits on a server
  // that has stopped reading, nor behind a transfer that waits for one.
  void EndJob() {
    const std::unique_lock sending(sendMutex_, std::try_to_lock);
    if (sending.owns_lock()) SendLocked(kJob, 1, {}, platform::Deadline(platform::Duration::zero()));
  }

  std::uint32_t Read(std::uint32_t timeout, isd::ReadData& record, std::uint32_t& rest) {
    record.dataLength = 0;
    record.type = 0;
    rest = 0;
    std::unique_lock lock(mutex_);
    if (timeout == 0) {
      // Only events are handed out without waiting.
      const auto event = std::ranges::find(records_, isd::kEvent, &Record::type);
      if (event == records_.end()) return ended_ != isd::kOk ? ended_ : isd::kTimedOut;
      Deliver(*event, record, rest);
      if (rest == 0) records_.erase(event);
      Dequeued(rest == 0 ? record.dataLength + kRecordCost : record.dataLength);
      return isd::kOk;
    }
    const bool arrived = changed_.wait_for(lock, platform::RealDuration(std::chrono::seconds(timeout)),
                                           [&] { return !records_.empty() || ended_ != isd::kOk || closed_; });
    if (closed_) return isd::kConnectionLost;
    if (!arrived) return isd::kTimedOut;
    // The records that came before the connection ended are handed out first.
    if (records_.empty()) return ended_;
    Deliver(records_.front(), record, rest);
    if (rest == 0) records_.pop_front();
    Dequeued(rest == 0 ? record.dataLength + kRecordCost : record.dataLength);
    return isd::kOk;
  }

  std::uint32_t Write(std::uint32_t timeout, const isd::WriteData& record) {
    const ByteSpan data(record.data, record.data ? record.dataLength : 0);
    const platform::Deadline deadline(timeout == 0 ? platform::Duration(kLongestWrite) : std::chrono::seconds(timeout));
    switch (record.type) {
      case isd::kKeepAlive: return Send(kKeepAlive, 0, {}, deadline);
      case isd::kPassThrough:
        if (record.firstCount != data.size()) return isd::kBadArgument;
        return Send(kPassThrough, 0, Exchange(data, record.secondCount), deadline);
      case isd::kImageRequest: return Send(kImage, 0, Exchange(data, 0), deadline);
      case isd::kImageControl:
        if (data.size() != 1) return isd::kBadArgument;
        return Send(kImage, 1, Exchange(data, 1), deadline);
      default: return isd::kBadArgument;
    }
  }

 private:
  bool IsOpen() {
    const std::lock_guard lock(mutex_);
    return socket_ >= 0 && ended_ == isd::kOk && !closed_;
  }

  static Bytes Exchange(ByteSpan send, std::uint32_t receive) {
    return platform::ByteWriter().U32(static_cast<std::uint32_t>(send.size())).U32(receive).Put(send).Take();
  }

  // What a failed call of the socket means, in the driver's words.
  static std::uint32_t ErrorOf(int error) {
    return error == ECONNRESET || error == EPIPE ? isd::kClosedByPeer : isd::kConnectionLost;
  }

  // Hands out as much of a record as the buffer takes; the rest stays for the next read.
  static void Deliver(Record& from, isd::ReadData& record, std::uint32_t& rest) {
    const std::size_t count = std::min<std::size_t>(from.data.size() - from.taken, record.bufferSize);
    record.type = from.type;
    record.dataLength = static_cast<std::uint32_t>(count);
    if (record.buffer && count > 0) std::memcpy(record.buffer, from.data.data() + from.taken, count);
    from.taken += count;
    rest = static_cast<std::uint32_t>(from.data.size() - from.taken);
  }

  // Under the lock: the host has taken `bytes` of the queue, which may make room for the reader.
  void Dequeued(std::size_t bytes) {
    queued_ -= std::min(queued_, bytes);
    changed_.notify_all();
  }

  std::uint32_t Send(std::uint8_t type, std::uint8_t subType, ByteSpan payload, const platform::Deadline& deadline) {
    const std::lock_guard sending(sendMutex_);
    return SendLocked(type, subType, payload, deadline);
  }

  // Under the sending lock.
  std::uint32_t SendLocked(std::uint8_t type, std::uint8_t subType, ByteSpan payload,
                           const platform::Deadline& deadline) {
    Bytes packet = Header(type, subType, payload.size());
    packet.insert(packet.end(), payload.begin(), payload.end());
    if (socket_ < 0) return isd::kConnectionLost;
    for (std::size_t done = 0; done < packet.size();) {
      pollfd waiting{socket_, POLLOUT, 0};
      const int ready = platform::Poll({&waiting, 1}, deadline.Remaining());
      if (ready == 0) return isd::kTimedOut;
      if (ready < 0) return isd::kConnectionLost;
      const ssize_t count = send(socket_, packet.data() + done, packet.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (count < 0 && errno != EINTR && errno != EAGAIN) return Failed(ErrorOf(errno));
      if (count > 0) done += static_cast<std::size_t>(count);
    }
    return isd::kOk;
  }

  // A socket that Close shut down fails as one that the server closed would; that is not the server's doing.
  std::uint32_t Failed(std::uint32_t error) const { return closed_ ? isd::kConnectionLost : error; }

  // Fills `bytes`, or says why not: the peer went or reset the connection, the deadline passed, or the connection was
  // closed here.
  std::uint32_t Receive(int socket, std::span<std::uint8_t> bytes, const platform::Deadline& deadline) {
    for (std::size_t done = 0; done < bytes.size();) {
      pollfd waiting{socket, POLLIN, 0};
      const int ready = platform::Poll({&waiting, 1}, deadline.Remaining());
      if (ready == 0) return isd::kTimedOut;
      if (ready < 0) return isd::kConnectionLost;
      const ssize_t count = recv(socket, bytes.data() + done, bytes.size() - done, 0);
      if (count == 0) return Failed(isd::kClosedByPeer);
      if (count < 0 && errno != EINTR && errno != EAGAIN) return Failed(ErrorOf(errno));
      if (count > 0) done += static_cast<std::size_t>(count);
    }
    return isd::kOk;
  }

  std::uint32_t Greet(int socket, platform::Duration wait, std::uint32_t* flags, isd::UserInfoList* users) {
    // The whole greeting within the disconnect timer, however the server spreads it out.
    const platform::Deadline deadline(wait);
    std::array<std::uint8_t, kHeaderBytes> headerBytes{};
    if (const std::uint32_t error = Receive(socket, headerBytes, deadline); error != isd::kOk) return error;
    const auto header = ParseHeader(headerBytes);
    if (!header || header->type != kGreeting) return isd::kNotThisProtocol;
    // A greeting of a length that no greeting has is as impossible as an over-long block, and told alike.
    if (header->length < 6 || header->length > kLongestGreeting) return isd::kBadLength;
    Bytes payload(header->length);
    if (const std::uint32_t error = Receive(socket, payload, deadline); error != isd::kOk) return error;
    offersImages_ = header->flags & kServerOffersImages ? 1 : 0;
    takesTimeout_ = header->flags & kServerTakesTimeout;
    *flags = offersImages_;

    platform::ByteReader in(payload);
    const std::uint16_t version = in.U16();
    const std::uint8_t status = in.U8();
    in.Skip(2);
    const std::uint8_t entries = in.U8();
    if (status == 128 || status == 129) {
      *users = {};
      for (std::uint8_t i = 0; i < entries && !in.Overran(); ++i) {
        const std::uint8_t type = in.U8();
        const ByteSpan value = in.Take(in.U8());
        if (in.Overran() || type != 0 || value.size() != 4 || users->count == isd::kMaxUsers) continue;
        isd::UserInfo& user = users->users[users->count++];
        std::snprintf(user.name, sizeof user.name, "%d.%d.%d.%d", value[0], value[1], value[2], value[3]);
      }
      return isd::kInUse;
    }
    if (status == 130) return isd::kRefusedByServer;
    if (status == 255) return isd::kOtherServerError;
    if ((version & kVersionMask) > (kOwnVersion & kVersionMask)) return isd::kNewerServer;
    if ((version & kVersionMask) < (kOwnVersion & kVersionMask)) return isd::kOlderServer;
    return isd::kOk;
  }

  // Takes packets off the socket until the connection ends, and keeps why it ended for the reads that come after.
  // It sets no time-outs of its own: a server that stops in mid-packet is one whose reads time out.
  void ReadAll(int socket) {
    const platform::Deadline never(platform::kForever);
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queued_ < kLongestQueue || closed_; });
        if (closed_) return;
      }
      std::array<std::uint8_t, kHeaderBytes> headerBytes{};
      std::uint32_t end = Receive(socket, headerBytes, never);
      const auto header = end == isd::kOk ? ParseHeader(headerBytes) : std::nullopt;
      if (end == isd::kOk && !header) end = isd::kNotThisProtocol;
      if (end == isd::kOk && header->length > LongestOf(header->type)) end = isd::kBadLength;
      Bytes payload;
      if (end == isd::kOk) {
        payload.resize(header->length);
        end = Receive(socket, payload, never);
      }
      {
        const std::lock_guard lock(mutex_);
        if (end != isd::kOk) {
          // A connection closed here is not the server's doing.
          ended_ = closed_ ? isd::kConnectionLost : end;
        } else if (header->type == kJobReply) {
          queued_ += payload.size() + kRecordCost;
          jobReplies_.push_back(std::move(payload));
        } else if (const std::uint32_t type = RecordType(*header); type != 0) {
          queued_ += payload.size() + kRecordCost;
          records_.push_back({type, std::move(payload)});
        }
      }
      changed_.notify_all();
      if (end != isd::kOk) return;
    }
  }

  static std::size_t LongestOf(std::uint8_t type) {
    switch (type) {
      case kTrigger: return kLongestEvent;
      case kJobReply: return kLongestJobReply;
      default: return kLongestPacket;
    }
  }

  static std::uint32_t RecordType(const PacketHeader& header) {
    switch (header.type) {
      case kTrigger: return isd::kEvent;
      case kReadBack: return isd::kReadBack;
      case kImageData: return header.subType == 1 ? isd::kImageEnd : isd::kImageData;
      default: return 0;
    }
  }

  const std::vector<std::string> addresses_;
  // joinMutex_ is taken before mutex_ and sendMutex_; Close holds it, and neither of the others, while it waits for
  // the reader.
  std::mutex openMutex_, joinMutex_, sendMutex_, mutex_;
  std::condition_variable changed_;
  int socket_ = -1;
  int greeting_ = -1;                 // the socket of a greeting under way: Close shuts it down, Open closes it
  std::uint32_t ended_ = isd::kOk;    // why the reader stopped, for the reads after it
  std::atomic<bool> closed_ = false;  // by Close; read without the lock by a transfer that failed
  bool released_ = false;             // by the host's close, for good
  // Readable once the host has closed the handle, which ends a connect that waits for an answer.
  const int release_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  std::size_t queued_ = 0;
  std::uint32_t offersImages_ = 0;
  bool takesTimeout_ = false;
  std::deque<Record> records_;
  std::deque<Bytes> jobReplies_;
  std::thread reader_;
};

std::mutex g_handlesMutex;
std::map<std::uint32_t, std::shared_ptr<Connection>> g_handles;
std::uint32_t g_nextHandle = 0x4F560001;

std::shared_ptr<Connection> Find(std::uint32_t handle) {
  const std::lock_guard lock(g_handlesMutex);
  const auto found = g_handles.find(handle);
  return found == g_handles.end() ? nullptr : found->second;
}

constexpr std::uint16_t kScannerPort = 1865;

// The sockets of one probe, one for each protocol version that it asks over.
struct ProbeSockets {
  ~ProbeSockets() {
    for (const int socket : sockets) close(socket);
  }
  std::vector<int> sockets;
};

void SendToAllNodesOfEachLink(int socket, const Bytes& request) {
  if (struct if_nameindex* interfaces = if_nameindex()) {
    for (const struct if_nameindex* i = interfaces; i->if_index != 0; ++i) {
      sockaddr_in6 group{.sin6_family = AF_INET6, .sin6_port = htons(kScannerPort), .sin6_scope_id = i->if_index};
      inet_pton(AF_INET6, "ff02::1", &group.sin6_addr);
      const unsigned index = i->if_index;
      setsockopt(socket, IPPROTO_IPV6, IPV6_MULTICAST_IF, &index, sizeof index);
      sendto(socket, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    }
    if_freenameindex(interfaces);
  }
}

void SendToEachBroadcastAddress(int socket, const Bytes& request) {
  const int on = 1;
  setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return;
  for (const ifaddrs* i = interfaces; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_BROADCAST) ||
        !(i->ifa_flags & IFF_UP) || !i->ifa_broadaddr) {
      continue;
    }
    sockaddr_in target{};
    std::memcpy(&target, i->ifa_broadaddr, sizeof target);
    target.sin_port = htons(kScannerPort);
    sendto(socket, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&target), sizeof target);
  }
  freeifaddrs(interfaces);
}

// The sender's address as an answer carries it: plain when it answered from the scanners' port.
std::string AnswerAddress(const sockaddr_storage& sender, socklen_t size) {
  char host[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&sender), size, host, sizeof host, nullptr, 0, NI_NUMERICHOST)) {
    return {};
  }
  const bool v6 = sender.ss_family == AF_INET6;
  const std::uint16_t port = ntohs(v6 ? reinterpret_cast<const sockaddr_in6&>(sender).sin6_port
                                      : reinterpret_cast<const sockaddr_in&>(sender).sin_port);
  if (port == kScannerPort) return host;
  return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + std::to_string(port);
}

// Sends one probe over each version that `mode` names: to all nodes of every interface's link, and to the broadcast
// address of every IPv4 interface. Hands each answer to `answer` until that returns false, `stop` is set or the time
// is up.
void ProbeLinks(std::uint16_t mode, platform::Duration wait, const std::atomic<bool>& stop,
                const std::function<bool(const isd::ProbeResult&)>& answer) {
  ProbeSockets probe;
  const Bytes request = Header(kProbe, 0, 0);
  if (mode & isd::kProbeIPv6) {
    const int socket = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket >= 0) {
      probe.sockets.push_back(socket);
      SendToAllNodesOfEachLink(socket, request);
    }
  }
  if (mode & isd::kProbeIPv4) {
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket >= 0) {
      probe.sockets.push_back(socket);
      SendToEachBroadcastAddress(socket, request);
    }
  }
  if (probe.sockets.empty()) return;
  std::vector<pollfd> waiting;
  for (const int socket : probe.sockets) waiting.push_back({socket, POLLIN, 0});
  const platform::Deadline deadline(wait);
  bool more = true;
  while (more && !stop && !deadline.Passed()) {
    for (pollfd& w : waiting) w.revents = 0;
    if (poll(waiting.data(), waiting.size(), platform::RealMilliseconds(50ms)) <= 0) continue;
    for (const pollfd& w : waiting) {
      if (!more || !(w.revents & POLLIN)) continue;
      std::array<std::uint8_t, 512> datagram{};
      sockaddr_storage sender{};
      socklen_t size = sizeof sender;
      const ssize_t count =
          recvfrom(w.fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&sender), &size);
      if (count < static_cast<ssize_t>(kHeaderBytes)) continue;
      const auto header = ParseHeader(datagram);
      if (!header || header->type != kProbeAnswer || header->length > count - kHeaderBytes) continue;
      platform::ByteReader in(ByteSpan(datagram).subspan(kHeaderBytes, header->length));
      const ByteSpan name = in.Take(in.U8());
      const ByteSpan mac = in.Take(in.U8());
      if (in.Overran()) continue;
      isd::ProbeResult result{};
      std::memcpy(result.name, name.data(), std::min(name.size(), sizeof result.name - 1));
      std::memcpy(result.mac, mac.data(), std::min(mac.size(), sizeof result.mac - 1));
      const std::string address = AnswerAddress(sender, size);
      if (address.empty() || address.size() >= sizeof result.address) continue;
      std::memcpy(result.address, address.c_str(), address.size());
      result.ipVersion = sender.ss_family == AF_INET6 ? 2 : 1;
      more = answer(result);
    }
  }
}

// The IPv6 probe, which answers from a thread of its own.
class Probe {
 public:
  ~Probe() { Stop(); }

  std::uint32_t Start(isd::ProbeCallback callback, const isd::ProbeRequest& request, void* context) {
    Stop();
    stop_ = false;
    const std::uint32_t seconds = std::max<std::uint32_t>(request.timeout, 1);
    thread_ = std::thread([=, this] {
      ProbeLinks(request.ipVersion, std::chrono::seconds{seconds}, stop_, [&](const isd::ProbeResult& result) {
        callback(&result, context);
        return true;
      });
    });
    return isd::kOk;
  }

  std::uint32_t Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return isd::kOk;
  }

 private:
  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

// The scanners on the local links that answer a probe with this MAC address.
std::uint32_t FindByMac(std::string_view mac, isd::AddressList& addresses) {
  // The address is taken by the suite's one rule on both sides: only a station's address finds a scanner, whichever
  // way the settings or the scanner write it.
  const std::optional<std::string> wanted = platform::StationMac(mac);
  if (!wanted) return isd::kNoRoute;
  const std::atomic<bool> never = false;
  // Scanners on the link answer within moments; the disconnect timer is far too long to wait for one that is not.
  ProbeLinks(isd::kProbeIPv6, std::chrono::seconds{1}, never, [&](const isd::ProbeResult& result) {
    const std::string_view found(result.address, strnlen(result.address, sizeof result.address));
    if (platform::StationMac(std::string_view(result.mac, strnlen(result.mac, sizeof result.mac))) == wanted) {
      std::memcpy(addresses.addresses[addresses.count++], found.data(), found.size());
    }
    // One scanner is enough: the first that answers is the nearest.
    return addresses.count == 0;
  });
  return addresses.count > 0 ? isd::kOk : isd::kNoRoute;
}

// Unloading the bundle stops a probe that its host left running: no thread may run the code once it is gone.
Probe& TheProbe() {
  static Probe probe;
  return probe;
}

// The address without brackets, port and zone, for a numeric check.
std::string HostPart(const char* text) {
  const auto endpoint = netpipe::ParseAddress(text ? text : "");
  if (!endpoint) return {};
  return endpoint->host.substr(0, endpoint->host.find('%'));
}

}  // namespace

OLVEX_EXPORT std::uint32_t ISDOpenScanner(std::uint32_t handle, std::uint32_t discTimer, std::uint32_t* flags,
                                          isd::UserInfoList* users) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    if (!flags || !users) return isd::kBadArgument;
    // A handle that the host closed on another thread, as the open began, answers as every transfer on it does.
    const auto connection = Find(handle);
    if (!connection) return isd::kConnectionLost;
    return connection->Open(std::max<std::uint32_t>(discTimer, 1), flags, users);
  });
}

OLVEX_EXPORT void ISDCloseScanner(std::uint32_t handle, std::uint32_t) {
  platform::ExportGuard([&] {
    std::shared_ptr<Connection> connection;
    {
      const std::lock_guard lock(g_handlesMutex);
      const auto found = g_handles.find(handle);
      if (found == g_handles.end()) return;
      connection = std::move(found->second);
      g_handles.erase(found);
    }
    connection->EndJob();
    connection->Release();
  });
}

OLVEX_EXPORT std::uint32_t ISDRead(std::uint32_t handle, std::uint32_t timeout, isd::ReadData* record,
                                   std::uint32_t* rest) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    const auto connection = Find(handle);
    if (!connection) return isd::kConnectionLost;
    if (!record || !rest) return isd::kBadArgument;
    return connection->Read(timeout, *record, *rest);
  });
}

OLVEX_EXPORT std::uint32_t ISDWrite(std::uint32_t handle, std::uint32_t timeout, const isd::WriteData* record) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    const auto connection = Find(handle);
    if (!connection) return isd::kConnectionLost;
    return record ? connection->Write(timeout, *record) : isd::kBadArgument;
  });
}

OLVEX_EXPORT std::uint32_t ISDStartJob(std::uint32_t handle, std::uint32_t discTimer, std::uint32_t* clientTimeout) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    const auto connection = Find(handle);
    if (!connection) return isd::kConnectionLost;
    return connection->StartJob(std::max<std::uint32_t>(discTimer, 1), clientTimeout ? *clientTimeout : 0);
  });
}

OLVEX_EXPORT std::uint32_t ISDCreateHandle(const isd::AddressList* addresses, std::uint32_t, std::uint32_t* handle) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    if (!addresses || !handle) return isd::kBadArgument;
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < std::min(addresses->count, isd::kMaxAddresses); ++i) {
      texts.emplace_back(addresses->addresses[i], strnlen(addresses->addresses[i], sizeof addresses->addresses[i]));
    }
    if (texts.empty()) return isd::kNoRoute;
    const std::lock_guard lock(g_handlesMutex);
    *handle = g_nextHandle++;
    g_handles[*handle] = std::make_shared<Connection>(std::move(texts));
    return isd::kOk;
  });
}

// An address is passed on as it is; a name becomes the numeric addresses that it stands for, with its port.
OLVEX_EXPORT std::uint32_t ISDGetConnectIpAddress(const isd::ConnectInfo* info, isd::AddressList* addresses) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    if (!info || !addresses) return isd::kBadArgument;
    *addresses = {};
    const std::string text(info->address, strnlen(info->address, sizeof info->address));
    // Without an address of its own, the scanner is looked for by its MAC address on the local links.
    if (info->autoIp && (text.empty() || text == "127.0.0.1")) {
      return FindByMac(std::string_view(info->mac, strnlen(info->mac, sizeof info->mac)), *addresses);
    }
    const auto endpoint = netpipe::ParseAddress(text);
    if (!endpoint) return isd::kNoRoute;
    const addrinfo hints{.ai_flags = AI_NUMERICSERV, .ai_family = AF_UNSPEC, .ai_socktype = SOCK_STREAM};
    addrinfo* found = nullptr;
    if (getaddrinfo(endpoint->host.c_str(), endpoint->port.c_str(), &hints, &found) != 0) return isd::kNoRoute;
    for (const addrinfo* a = found; a && addresses->count < isd::kMaxAddresses; a = a->ai_next) {
      char host[NI_MAXHOST] = {};
      if (getnameinfo(a->ai_addr, a->ai_addrlen, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
      const bool v6 = a->ai_family == AF_INET6;
      const std::string numeric = (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + endpoint->port;
      if (numeric.size() >= sizeof addresses->addresses[0]) continue;
      std::strcpy(addresses->addresses[addresses->count++], numeric.c_str());
    }
    freeaddrinfo(found);
    return addresses->count > 0 ? isd::kOk : isd::kNoRoute;
  });
}

OLVEX_EXPORT std::uint32_t ISDStartProbe(isd::ProbeCallback callback, const isd::ProbeRequest* request, void* context) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    if (!callback || !request || request->ipVersion == 0 || request->ipVersion > isd::kProbeBoth) {
      return isd::kBadArgument;
    }
    return TheProbe().Start(callback, *request, context);
  });
}

OLVEX_EXPORT std::uint32_t ISDStopProbe() {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t { return TheProbe().Stop(); });
}

OLVEX_EXPORT std::uint32_t ISDGetIpVersion(const char* address, std::uint16_t* version) {
  return platform::ExportGuard(isd::kNoMemory, [&]() -> std::uint32_t {
    if (!version) return isd::kBadArgument;
    const std::string host = HostPart(address);
    std::array<std::uint8_t, 16> bytes{};
    *version = inet_pton(AF_INET, host.c_str(), bytes.data()) == 1    ? 1
               : inet_pton(AF_INET6, host.c_str(), bytes.data()) == 1 ? 2
                                                                      : 0;
    return *version != 0 ? isd::kOk : isd::kBadArgument;
  });
}
