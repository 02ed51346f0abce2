#include "companions/portrelay/links.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "companions/usbrelay/printer_port.h"
#include "netsetup/devices/api/usb_relay.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/connect.h"
#include "platform/usb/api/usb.h"

namespace portrelay {
namespace {

constexpr std::string_view kUsbScheme = "usb://";
constexpr std::string_view kSocketScheme = "socket://";
constexpr std::uint16_t kDefaultSocketPort = 9100;

// IEEE 1284.4 packets: primary and secondary socket, big-endian length of header and data, credit, control.
constexpr std::size_t kPacketHeader = 6;
constexpr std::size_t kLargestPacket = 1024;
constexpr std::uint8_t kDataSocket = 0x02;
constexpr std::uint8_t kEndOfMessage = 0x01;
// A reply on TCP longer than this is no reply.
constexpr std::uint32_t kLargestSocketReply = 1 << 20;
// The most that one reply on USB may take as a whole, however the printer spaces its transfers: a printer that sends a
// transfer within every read's time-out, and never ends its message, is given up on with kTimedOut then.
constexpr platform::Duration kReplyTimeLimit = std::chrono::seconds(30);

std::int32_t FromPort(std::int32_t result) {
  switch (result) {
    case usbrelay::kOk: return kOk;
    case usbrelay::kInUse: return kInUse;
    case usbrelay::kNoDevice: return kNoDevice;
    case usbrelay::kTimedOut: return kTimedOut;
    default: return kIoFailed;
  }
}

struct KnownPort;
void Forget(const std::string& model);
std::optional<KnownPort> LookUp(const std::string& model);

class UsbLink final : public Link {
 public:
  UsbLink(std::string port, std::uint16_t mode, std::string model = "")
      : port_(std::move(port)), mode_(mode), model_(std::move(model)) {}
  ~UsbLink() override { Close(); }

  std::int32_t Open() override;
  void Close() override { usb_.Close(); }
  std::uint16_t Mode() const override { return mode_; }

  std::int32_t Exchange(ByteSpan request, std::span<std::uint8_t> reply, std::size_t& got) override {
    got = 0;
    if (!usb_.IsOpen()) return kNotReady;
    if (mode_ == kPacketMode) return kRefused;
    if (const std::int32_t status = FromPort(usb_.Write(request, kReplyTimeout)); status != kOk) return status;
    // A reply is one transfer: it ends where the device has no more to say.
    const platform::Deadline deadline(kReplyTimeLimit);
    const std::int32_t status = FromPort(usb_.Read(reply, got, kReplyTimeout));
    if (status == kOk && got == reply.size() && !Drain(deadline)) return kTimedOut;
    return status;
  }

  std::int32_t WritePacket(ByteSpan data) override {
    if (!usb_.IsOpen()) return kNotReady;
    if (mode_ != kPacketMode) return kRefused;
    constexpr std::size_t kRoom = kLargestPacket - kPacketHeader;
    std::size_t done = 0;
    do {
      const std::size_t part = std::min(kRoom, data.size() - done);
      const bool last = done + part == data.size();
      platform::ByteWriter packet;
      packet.U8(kDataSocket).U8(kDataSocket).U16(static_cast<std::uint16_t>(kPacketHeader + part)).U8(0);
      packet.U8(last ? kEndOfMessage : 0).Put(data.subspan(done, part));
      if (const std::int32_t status = FromPort(usb_.Write(packet.Written(), kReplyTimeout)); status != kOk) {
        return status;
      }
      done += part;
    } while (done < data.size());
    return kOk;
  }

  std::int32_t ReadPacket(std::span<std::uint8_t> buffer, std::size_t& got) override {
    got = 0;
    if (!usb_.IsOpen()) return kNotReady;
    if (mode_ != kPacketMode) return kRefused;
    // Packets until one ends the message; what does not fit the buffer is dropped.
    const platform::Deadline deadline(kReplyTimeLimit);
    for (;;) {
      if (const std::int32_t status = Fill(kPacketHeader, deadline); status != kOk) return status;
      platform::ByteReader header(ByteSpan(inbox_).first(kPacketHeader));
      header.U8();
      header.U8();
      const std::size_t length = header.U16();
      header.U8();
      const std::uint8_t control = header.U8();
      if (length < kPacketHeader || length > kLargestPacket) {
        inbox_.clear();
        return kIoFailed;
      }
      if (const std::int32_t status = Fill(length, deadline); status != kOk) return status;
      const std::size_t data = length - kPacketHeader;
      const std::size_t kept = std::min(data, buffer.size() - got);
      std::copy_n(inbox_.begin() + kPacketHeader, kept, buffer.begin() + static_cast<std::ptrdiff_t>(got));
      got += kept;
      inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(length));
      if (control & kEndOfMessage) return kOk;
    }
  }

 private:
  // Reads until the inbox holds `count` bytes, each read waiting no longer than the reply has left.
  std::int32_t Fill(std::size_t count, const platform::Deadline& deadline) {
    std::uint8_t chunk[kLargestPacket];
    while (inbox_.size() < count) {
      if (deadline.Passed()) {
        inbox_.clear();  // The rest of the message is not waited for, and its part is no start of the next.
        return kTimedOut;
      }
      std::size_t got = 0;
      const platform::Duration wait = std::min(kReplyTimeout, deadline.Remaining());
      if (const std::int32_t status = FromPort(usb_.Read(chunk, got, wait)); status != kOk) return status;
      inbox_.insert(inbox_.end(), chunk, chunk + got);
    }
    return kOk;
  }

  // Bytes that a reply sent beyond the reader's buffer do not become the next reply. False when the printer is still
  // sending when the reply's time is up.
  bool Drain(const platform::Deadline& deadline) {
    std::uint8_t rest[kLargestPacket];
    std::size_t got = 0;
    while (usb_.Read(rest, got, platform::Duration::zero()) == usbrelay::kOk && got > 0) {
      if (deadline.Passed()) return false;
    }
    return true;
  }

  usbrelay::PrinterPort usb_;
  std::string port_;
  std::uint16_t mode_;
  std::string model_;
  Bytes inbox_;
};

class TcpLink final : public Link {
 public:
  TcpLink(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}
  ~TcpLink() override { Close(); }

  std::int32_t Open() override {
    if (socket_ >= 0) return kOk;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host_.c_str(), std::to_string(port_).c_str(), &hints, &found) != 0) return kNoDevice;
    std::int32_t status = kNoDevice;
    for (addrinfo* at = found; at && socket_ < 0; at = at->ai_next) {
      const int candidate = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
      if (candidate < 0) continue;
      // A print server that drops the first packet is given up on as one that does not answer.
      if (platform::ConnectWithin(candidate, at->ai_addr, at->ai_addrlen, kReplyTimeout) == 0) {
        socket_ = candidate;
        status = kOk;
      } else {
        close(candidate);
      }
    }
    freeaddrinfo(found);
    if (socket_ >= 0) {
      const int on = 1;
      setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    return status;
  }

  void Close() override {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }

  std::uint16_t Mode() const override { return kPlainMode; }

  std::int32_t Exchange(ByteSpan request, std::span<std::uint8_t> reply, std::size_t& got) override {
    got = 0;
    if (socket_ < 0) return kNotReady;
    platform::ByteWriter framed;
    framed.U32(static_cast<std::uint32_t>(request.size())).Put(request);
    if (const std::int32_t status = Send(framed.Written()); status != kOk) return status;
    std::uint8_t length[4];
    if (const std::int32_t status = Receive(length); status != kOk) return status;
    const std::uint32_t size = platform::ByteReader(length).U32();
    if (size > kLargestSocketReply) return Fail(kIoFailed);
    Bytes whole(size);
    if (const std::int32_t status = Receive(whole); status != kOk) return status;
    got = std::min<std::size_t>(size, reply.size());
    std::copy_n(whole.begin(), got, reply.begin());
    return kOk;
  }

 private:
  std::int32_t Fail(std::int32_t status) {
    Close();
    return status;
  }

  std::int32_t Send(ByteSpan bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t sent = send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return Fail(kNoDevice);
      done += static_cast<std::size_t>(sent);
    }
    return kOk;
  }

  std::int32_t Receive(std::span<std::uint8_t> bytes) {
    const platform::Deadline deadline(kReplyTimeout);
    for (std::size_t done = 0; done < bytes.size();) {
      pollfd wait{socket_, POLLIN, 0};
      const int ready = poll(&wait, 1, platform::RealMilliseconds(deadline.Remaining()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready == 0) return Fail(kTimedOut);
      const ssize_t got = recv(socket_, bytes.data() + done, bytes.size() - done, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return Fail(kNoDevice);
      done += static_cast<std::size_t>(got);
    }
    return kOk;
  }

  std::string host_;
  std::uint16_t port_;
  int socket_ = -1;
};

// The interface's protocol: 3 is packet mode, any other plain.
std::uint16_t ModeOf(const std::string& port) {
  unsigned location = 0, number = 0;
  if (std::sscanf(port.c_str(), "usb-%8X-%u", &location, &number) != 2) return kPlainMode;
  const auto device =
      platform::usb::FindDevice([&](const platform::usb::DeviceInfo& info) { return info.location == location; });
  if (!device) return kPlainMode;
  for (const platform::usb::InterfaceSetting& setting : device->settings) {
    if (setting.number == number && setting.alternate == 0 && setting.protocol == kPacketMode) return kPacketMode;
  }
  return kPlainMode;
}

// Where a model's URI came to last, and in which mode: every connection of a request would otherwise claim every
// printer in turn to read its device id. A port that has gone is forgotten at its open.
struct KnownPort {
  std::string port;
  std::uint16_t mode;
};
std::mutex portsLock;
std::map<std::string, KnownPort>& KnownPorts() {
  static std::map<std::string, KnownPort> ports;
  return ports;
}

void Forget(const std::string& model) {
  const std::lock_guard lock(portsLock);
  KnownPorts().erase(model);
}

std::optional<KnownPort> LookUp(const std::string& model) {
  for (const usbrelay::PrinterEntry& printer : usbrelay::ListPrinters()) {
    if (printer.model != model) continue;
    const KnownPort found{printer.address, ModeOf(printer.address)};
    const std::lock_guard lock(portsLock);
    KnownPorts()[model] = found;
    return found;
  }
  return std::nullopt;
}

std::int32_t UsbLink::Open() {
  if (usb_.IsOpen()) return kOk;
  std::int32_t status = FromPort(usb_.Open(port_));
  if (status != kNoDevice || model_.empty()) return status;
  // The printer has gone from where its model was last found. A printer plugged in again, or after a sleep, comes
  // back at another port, so it is looked for once more before this connection fails.
  Forget(model_);
  const std::optional<KnownPort> found = LookUp(model_);
  if (!found || found->port == port_) return status;
  port_ = found->port;
  mode_ = found->mode;
  return FromPort(usb_.Open(port_));
}

std::unique_ptr<Link> UsbLinkFor(std::string_view uri) {
  const std::optional<std::string> model = UsbModel(uri);
  if (!model) return nullptr;
  {
    const std::lock_guard lock(portsLock);
    const auto known = KnownPorts().find(*model);
    if (known != KnownPorts().end()) return std::make_unique<UsbLink>(known->second.port, known->second.mode, *model);
  }
  const std::optional<KnownPort> found = LookUp(*model);
  return found ? std::make_unique<UsbLink>(found->port, found->mode, *model) : nullptr;
}

}  // namespace

std::unique_ptr<Link> MakeUsbLink(const std::string& port) { return std::make_unique<UsbLink>(port, ModeOf(port)); }

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  for (std::size_t at = 0; at < text.size(); ++at) {
    unsigned value = 0;
    if (text[at] == '%' && at + 2 < text.size() &&
        std::from_chars(text.data() + at + 1, text.data() + at + 3, value, 16).ptr == text.data() + at + 3) {
      decoded += static_cast<char>(value);
      at += 2;
    } else {
      decoded += text[at];
    }
  }
  return decoded;
}

std::optional<std::string> UsbModel(std::string_view uri) {
  // usb://MAKER/MODEL, the model percent-encoded; the query, if any, is the queue's own.
  if (!uri.starts_with(kUsbScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kUsbScheme.size());
  rest = rest.substr(0, rest.find('?'));
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos || slash + 1 == rest.size()) return std::nullopt;
  return PercentDecoded(rest.substr(slash + 1));
}

std::optional<std::string> SocketHost(std::string_view uri) {
  if (!uri.starts_with(kSocketScheme)) return std::nullopt;
  std::string_view rest = uri.substr(kSocketScheme.size());
  rest = rest.substr(0, rest.find_first_of("/?"));
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(1, close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::optional<std::string> DeviceIdField(std::string_view deviceId, std::string_view key) {
  for (std::size_t at = 0; at < deviceId.size();) {
    const std::size_t end = std::min(deviceId.find(';', at), deviceId.size());
    const std::string_view field = deviceId.substr(at, end - at);
    const std::size_t colon = field.find(':');
    if (colon != std::string_view::npos) {
      const std::string_view name = field.substr(0, colon);
      if (name == key || (key == "MDL" && name == "MODEL")) return std::string(field.substr(colon + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

std::unique_ptr<Link> MakeLink(ByteSpan address) {
  const std::string_view uri(reinterpret_cast<const char*>(address.data()), address.size());
  if (uri.find('\0') != std::string_view::npos) return nullptr;
  if (uri.starts_with(kUsbScheme)) return UsbLinkFor(uri);
  const std::optional<std::string> host = SocketHost(uri);
  if (!host || host->empty()) return nullptr;
  std::string_view rest = uri.substr(kSocketScheme.size());
  rest = rest.substr(0, rest.find_first_of("/?"));
  std::uint16_t port = kDefaultSocketPort;
  const std::size_t colon = rest.rfind(':');
  if (colon != std::string_view::npos && (rest.front() != '[' || colon > rest.find(']'))) {
    const std::string_view digits = rest.substr(colon + 1);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), port).ptr != digits.data() + digits.size() ||
        port == 0) {
      return nullptr;
    }
  }
  return std::make_unique<TcpLink>(*host, port);
}

}  // namespace portrelay
