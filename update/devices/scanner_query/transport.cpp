/*
 * Carries bytes to and from scanners over USB or TCP, behind calls that return a 16-bit status.
 * USBInterface finds a device by its properties, opens its vendor interface and uses the bulk
 * pipes, while interrupt reports become notifications. NWInterface keeps a non-blocking socket
 * whose input a run-loop watch gathers in inData_, and its reads and writes run that loop until
 * they are done, cancelled or out of time. ISInterface wraps NWInterface in packets with a 12-byte
 * header: a greeting and a job start must succeed before data is exchanged, and Close ends the
 * job.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/interrupt_listener.h"
#include "update/devices/api/scanner_transport.h"

namespace update {
namespace {

using namespace std::chrono_literals;
using platform::PropertyList;
using platform::usb::Direction;
using platform::usb::PipeType;
using platform::usb::Status;

// Five minutes for each bulk transfer.
constexpr auto kUsbTimeout = std::chrono::milliseconds(300'000);
// The most that one call of HandleReadable takes from the socket. The buffer is on the stack, so a
// larger value costs stack space.
constexpr std::size_t kStreamChunk = 65'536;
// Two letters, four single bytes, a four-byte payload length and two more bytes: 2 + 4 + 4 + 2 =
// 12.
constexpr std::size_t kIsHeaderBytes = 12;
// How often a wait on the network looks at the caller's cancel, when no bytes wake it first.
constexpr platform::Duration kCancelPoll = 100ms;
// Passed-through USB failures: this base minus the platform's status.
constexpr int kUsbStatusBase = -6000;

// A platform status of 5 becomes -6005. The result fits 16 bits for statuses up to 26768.
std::int16_t UsbCode(Status status) { return static_cast<std::int16_t>(kUsbStatusBase - static_cast<int>(status)); }

// Class and protocol must both be vendor-specific; the subclass is not looked at.
bool IsScannerInterface(const platform::usb::InterfaceSetting& setting) {
  return setting.interfaceClass == platform::usb::kVendorSpecific && setting.protocol == platform::usb::kVendorSpecific;
}

}  // namespace

// USB.

USBInterface::USBInterface() = default;
USBInterface::~USBInterface() { Close(); }

namespace {

// What the registry tells of a USB device.
PropertyList RegistryProperties(const platform::usb::DeviceInfo& device) {
  // Numbers are stored as 64-bit integers here and in the open methods, so they compare as the
  // same kind, and a location with its top bit set stays positive. A device without a name gets no
  // name entry, so a search by name cannot match it.
  PropertyList properties{PropertyList::Dictionary{}};
  properties.Set("locationID", PropertyList{std::int64_t{device.location}});
  properties.Set("idProduct", PropertyList{std::int64_t{device.product}});
  properties.Set("idVendor", PropertyList{std::int64_t{device.vendor}});
  if (!device.name.empty()) properties.Set("USB Product Name", PropertyList{device.name});
  return properties;
}

// Every given property is the device's, of the same value.
bool MatchesProperties(const PropertyList& registry, const PropertyList& wanted) {
  // A value that is not a dictionary matches no device, while an empty dictionary matches every
  // one, since there is nothing to compare.
  const auto* entries = wanted.As<PropertyList::Dictionary>();
  if (!entries) return false;
  for (const auto& [key, value] : *entries) {
    const PropertyList* own = registry.Find(key);
    if (!own || !(*own == value)) return false;
  }
  return true;
}

}  // namespace

std::int16_t USBInterface::OpenWithLocationID(std::uint32_t location) {
  PropertyList properties{PropertyList::Dictionary{}};
  properties.Set("locationID", PropertyList{std::int64_t{location}});
  return OpenWithProperty(properties);
}

std::int16_t USBInterface::OpenWithProductID(std::uint16_t product, std::uint16_t vendor) {
  PropertyList properties{PropertyList::Dictionary{}};
  properties.Set("idProduct", PropertyList{std::int64_t{product}});
  properties.Set("idVendor", PropertyList{std::int64_t{vendor}});
  return OpenWithProperty(properties);
}

// Describes the matching devices without opening them. Devices on other buses are passed over even
// when their properties fit.
std::vector<PropertyList> USBInterface::DevicesMatchProperty(const PropertyList& properties) {
  std::vector<PropertyList> found;
  for (const platform::usb::DeviceInfo& device : platform::usb::ListDevices()) {
    if (device.bus != platform::usb::Bus::kUsb) continue;
    PropertyList registry = RegistryProperties(device);
    if (MatchesProperties(registry, properties)) found.push_back(std::move(registry));
  }
  return found;
}

namespace {

// A standard USB request. In the value the high byte is the descriptor type and the low byte its
// index, so 0x0200 asks for configuration descriptor number 0.
constexpr std::uint8_t kGetDescriptor = 6;
constexpr std::uint16_t kDeviceDescriptor = 0x0100;
constexpr std::uint16_t kConfigurationDescriptor = 0x0200;
constexpr auto kDescriptorTimeout = std::chrono::milliseconds(5'000);

// The value of the device's first configuration, when it reports one.
std::optional<std::uint8_t> FirstConfigurationValue(const platform::usb::DeviceInfo& device) {
  std::array<std::uint8_t, 18> descriptor{};
  const platform::usb::Transfer got =
      platform::usb::ControlDevice(device, {.requestType = 0x80, .request = kGetDescriptor, .value = kDeviceDescriptor},
                                   descriptor, kDescriptorTimeout);
  // The device descriptor is 18 bytes long and its last byte counts the configurations. A short
  // answer or a count of zero means there is none to select.
  if (!got || got.length < descriptor.size() || descriptor[17] == 0) return std::nullopt;
  std::array<std::uint8_t, 9> configuration{};
  const platform::usb::Transfer read = platform::usb::ControlDevice(
      device, {.requestType = 0x80, .request = kGetDescriptor, .value = kConfigurationDescriptor}, configuration,
      kDescriptorTimeout);
  // Byte 5 holds the configuration's value, so six bytes are enough even though nine were asked
  // for.
  if (!read || read.length < 6) return std::nullopt;
  return configuration[5];
}

// Looks the device up afresh. A DeviceInfo taken before the configuration was set does not list
// the interfaces that appear afterwards.
std::optional<platform::usb::DeviceInfo> DeviceAt(std::uint32_t location) {
  return platform::usb::FindDevice(
      [&](const platform::usb::DeviceInfo& device) { return device.location == location; });
}

}  // namespace

// The first vendor interface in setting 0 that opens is the one kept; the first one that fails ends the search.
void USBInterface::OpenScannerInterface(const platform::usb::DeviceInfo& device) {
  for (const platform::usb::InterfaceSetting& setting : device.settings) {
    if (setting.alternate != 0 || !IsScannerInterface(setting)) continue;
    // The status is used only to stop the search. OpenWithProperty judges success by whether
    // iousbInterface_ is set.
    if (OpenInterface(device, setting) != kTransportOk) break;
    if (iousbInterface_) break;
  }
}

// Opens the first matching device that yields a scanner interface, after closing what was open
// before. If none does, the result is kUsbNoDevice, even when a device was found but failed to
// open.
std::int16_t USBInterface::OpenWithProperty(const PropertyList& properties) {
  Close();
  for (const platform::usb::DeviceInfo& device : platform::usb::ListDevices()) {
    if (device.bus != platform::usb::Bus::kUsb || !MatchesProperties(RegistryProperties(device), properties)) {
      continue;
    }
    OpenScannerInterface(device);
    if (iousbInterface_) break;
    // A device that is in no configuration, as after a reset, shows no interfaces: it is put in its first
    // configuration once, and searched again.
    const std::optional<std::uint8_t> value = FirstConfigurationValue(device);
    if (!value || platform::usb::SetConfiguration(device, *value) != Status::kOk) continue;
    if (const auto configured = DeviceAt(device.location)) OpenScannerInterface(*configured);
    if (iousbInterface_) break;
  }
  if (!iousbInterface_) return kUsbNoDevice;
  return RegisterInterruptEventHandler();
}

std::int16_t USBInterface::OpenInterface(const platform::usb::DeviceInfo& device,
                                         const platform::usb::InterfaceSetting& setting) {
  auto opened = std::make_unique<platform::usb::Interface>();
  // The cancel flag is handed over before the open, so it is already in place for what the
  // interface does next.
  opened->CancelWhen(CancelFlag());
  if (const Status status = opened->Open(device, setting); status != Status::kOk) return UsbCode(status);
  iousbInterface_ = std::move(opened);
  device_ = device;
  // A setting without endpoints has no pipes to talk through, so alternate setting 1 is chosen in
  // its place. If that fails, everything is closed again and nothing half open is left.
  if (setting.endpoints.empty()) {
    if (const Status status = iousbInterface_->SelectAlternate(1); status != Status::kOk) {
      Close();
      return UsbCode(status);
    }
  }
  // Read only now, because selecting the alternate changes the endpoints. A pipe that is not found
  // keeps address 0, which Read, Write and ClearAllPipes take as absent.
  const platform::usb::InterfaceSetting& chosen = iousbInterface_->Setting();
  if (const auto pipe = chosen.Find(PipeType::kBulk, Direction::kOut)) bulkOutPipe_ = pipe->address;
  if (const auto pipe = chosen.Find(PipeType::kBulk, Direction::kIn)) bulkInPipe_ = pipe->address;
  if (const auto pipe = chosen.Find(PipeType::kInterrupt, Direction::kIn)) interruptInPipe_ = pipe->address;
  return kTransportOk;
}

std::int16_t USBInterface::RegisterInterruptEventHandler() {
  // A device without an interrupt pipe is still usable, so this counts as success and there are
  // simply no events.
  if (!iousbInterface_ || !interruptInPipe_) return kTransportOk;
  const auto pipe = iousbInterface_->Setting().Find(PipeType::kInterrupt, Direction::kIn);
  interruptSource_ = std::make_unique<platform::usb::InterruptListener>(
      *iousbInterface_, *pipe, [this](Status status, std::span<const std::uint8_t> report) {
        // The first two bytes are the request and the mode: a report of 01 02 posts request 1,
        // mode 2. Failed or shorter reports are dropped and further bytes are ignored.
        if (status != Status::kOk || report.size() < 2) return;
        PropertyList info{PropertyList::Dictionary{}};
        info.Set("request", PropertyList{std::int64_t{report[0]}});
        info.Set("mode", PropertyList{std::int64_t{report[1]}});
        platform::NotificationCenter::Default().Post(kUsbInterruptEvent, this, info);
      });
  return kTransportOk;
}

void USBInterface::UnregisterInterruptEventHandler() { interruptSource_.reset(); }

// The base class keeps the flag for interfaces opened later; one that is already open has to be
// told separately.
void USBInterface::SetCancel(const std::atomic<bool>* cancel) {
  Interface::SetCancel(cancel);
  if (iousbInterface_) iousbInterface_->CancelWhen(cancel);
}

std::int16_t USBInterface::Write(std::span<const std::uint8_t> bytes) {
  if (!iousbInterface_ || !bulkOutPipe_) return kUsbWriteFailed;
  const platform::usb::Transfer done = iousbInterface_->Write(bulkOutPipe_, bytes, kUsbTimeout);
  return done ? kTransportOk : UsbCode(done.status);
}

std::int16_t USBInterface::Read(std::span<std::uint8_t> buffer) {
  if (!iousbInterface_ || !bulkInPipe_) return kUsbReadFailed;
  const platform::usb::Transfer done = iousbInterface_->Read(bulkInPipe_, buffer, kUsbTimeout);
  if (!done) return UsbCode(done.status);
  // A short read is a failure: with 512 bytes asked for and 500 received the status is
  // kUsbReadFailed, though the buffer may already have been written to.
  return done.length == buffer.size() ? kTransportOk : kUsbReadFailed;
}

std::int16_t USBInterface::ClearPipe(std::uint8_t endpoint) {
  if (!iousbInterface_) return kUsbNoPipe;
  const Status status = iousbInterface_->ClearStall(endpoint);
  return status == Status::kOk ? kTransportOk : UsbCode(status);
}

void USBInterface::ClearAllPipes() {
  for (std::uint8_t pipe : {bulkInPipe_, bulkOutPipe_, interruptInPipe_}) {
    if (pipe) ClearPipe(pipe);
  }
}

// The order matters. The listener refers to the interface and goes first, and stalls can be
// cleared only while the interface is open. With nothing open it just resets the fields, which is
// why each open can begin with it.
void USBInterface::Close() {
  UnregisterInterruptEventHandler();
  if (iousbInterface_) {
    ClearAllPipes();
    iousbInterface_->Close();
    iousbInterface_.reset();
  }
  device_.reset();
  bulkOutPipe_ = bulkInPipe_ = interruptInPipe_ = 0;
}

// TCP.

NWInterface::NWInterface() = default;
NWInterface::~NWInterface() { CloseStreams(); }

// Takes numeric IPv4 or IPv6 text; host names go through OpenWithNetService. The call returns once
// the connection is made or refused, the time-out has passed or the caller has cancelled.
std::int16_t NWInterface::OpenWithAddress(const std::string& address, std::uint16_t port) {
  CloseStreams();
  sockaddr_storage storage{};
  socklen_t length = 0;
  int family = AF_INET;
  if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage); inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
             inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
    family = AF_INET6;
  } else {
    return kNetworkFailure;
  }
  socket_ = socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (socket_ < 0) return kNetworkFailure;
  const int one = 1;
  setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // On a non-blocking socket EINPROGRESS means that the connection is under way, not that it
  // failed.
  if (connect(socket_, reinterpret_cast<sockaddr*>(&storage), length) != 0 && errno != EINPROGRESS) {
    CloseStreams();
    return kNetworkFailure;
  }
  // The connection is open once the socket can be written; the wait runs this thread's loop.
  const platform::Deadline deadline{std::chrono::seconds(timeout_)};
  const auto loop = platform::RunLoop::Current();
  for (;;) {
    pollfd writable{.fd = socket_, .events = POLLOUT, .revents = 0};
    // Asks without waiting. The waiting is done by the loop below in steps of at most 20 ms, so
    // other work on this thread goes on and a cancel is noticed soon.
    if (poll(&writable, 1, 0) > 0) break;
    if (deadline.Passed() || Cancelled()) {
      CloseStreams();
      return kNetworkFailure;
    }
    loop->RunOnce(std::min<platform::Duration>(deadline.Remaining(), 20ms));
  }
  int error = 0;
  socklen_t size = sizeof error;
  // A refused connection also makes poll report the socket, so only SO_ERROR tells whether it was
  // really made.
  if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
    CloseStreams();
    return kNetworkFailure;
  }
  const int connected = socket_;
  // The member is emptied before the descriptor is passed on. CloseStreams, called from
  // OpenWithSocket, then clears the old state without closing the new connection.
  socket_ = -1;
  return OpenWithSocket(connected);
}

std::int16_t NWInterface::OpenWithNetService(const NetService& service) {
  if (service.host.empty() || service.port == 0) return kNetworkFailure;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(service.host.c_str(), nullptr, &hints, &found) != 0) return kNetworkFailure;
  std::vector<std::string> addresses;
  for (const addrinfo* each = found; each; each = each->ai_next) {
    char address[INET6_ADDRSTRLEN] = {};
    // The address is turned back into numeric text, the form OpenWithAddress can parse. The port
    // is not looked up, as the service supplies it.
    if (getnameinfo(each->ai_addr, each->ai_addrlen, address, sizeof address, nullptr, 0, NI_NUMERICHOST) == 0) {
      addresses.emplace_back(address);
    }
  }
  freeaddrinfo(found);
  // A name may stand for several addresses; the first that takes the connection is the service's.
  std::int16_t status = kNetworkFailure;
  // Each address gets the full time-out: three that do not answer, at 10 seconds each, take about
  // 30 seconds. If all fail, the last status is returned.
  for (const std::string& address : addresses) {
    if ((status = OpenWithAddress(address, service.port)) == kTransportOk) break;
  }
  return status;
}

// Takes ownership of the descriptor and closes it if it cannot be prepared. It is made
// non-blocking here because it may come from elsewhere, and a blocking recv or send would hold up
// the loop.
std::int16_t NWInterface::OpenWithSocket(int descriptor) {
  if (descriptor != socket_) CloseStreams();
  if (descriptor < 0) return kNetworkFailure;
  socket_ = descriptor;
  const int flags = fcntl(socket_, F_GETFL);
  if (flags < 0 || fcntl(socket_, F_SETFL, flags | O_NONBLOCK) != 0) {
    CloseStreams();
    return kNetworkFailure;
  }
  inState_ = outState_ = State::kOpen;
  watch_ = std::make_unique<platform::FileWatch>(socket_, [this] { HandleReadable(); });
  return kTransportOk;
}

// Called by the watch while the loop runs. It moves what has arrived to inData_; at the end of the
// stream or on an error it only marks the state, so bytes gathered earlier can still be read.
void NWInterface::HandleReadable() {
  std::uint8_t chunk[kStreamChunk];
  const ssize_t got = recv(socket_, chunk, sizeof chunk, 0);
  if (got > 0) {
    const std::lock_guard lock(inLock_);
    inData_.insert(inData_.end(), chunk, chunk + got);
  } else if (got == 0) {
    inState_ = State::kAtEnd;
    watch_.reset();
  } else if (errno != EAGAIN && errno != EINTR) {
    inState_ = State::kError;
    watch_.reset();
  }
}

std::int16_t NWInterface::Read(std::span<std::uint8_t> buffer) {
  return ReadBefore(buffer, platform::Deadline{std::chrono::seconds(timeout_)});
}

// Fills the whole buffer or fails. With 12 bytes wanted and 8 gathered it goes on waiting, and the
// 8 stay in inData_. The deadline is the caller's, so several reads can share one.
std::int16_t NWInterface::ReadBefore(std::span<std::uint8_t> buffer, const platform::Deadline& deadline) {
  if (socket_ < 0 || inState_ == State::kNotOpen) return kNetworkFailure;
  const auto loop = platform::RunLoop::Current();
  for (;;) {
    {
      const std::lock_guard lock(inLock_);
      // Looked at before the deadline and the state, so a reply that came in full just before the
      // peer closed is still delivered. An empty buffer succeeds at once.
      if (inData_.size() >= buffer.size()) {
        std::copy_n(inData_.begin(), buffer.size(), buffer.begin());
        inData_.erase(inData_.begin(), inData_.begin() + static_cast<std::ptrdiff_t>(buffer.size()));
        return kTransportOk;
      }
    }
    if (deadline.Passed() || Cancelled()) {
      // A peer that went quiet mid-reply gets nothing more read from it, nor one left behind by a cancel.
      inState_ = State::kNotOpen;
      watch_.reset();
      return kNetworkFailure;
    }
    if (inState_ != State::kOpen) return kNetworkFailure;
    loop->RunOnce(std::min<platform::Duration>(deadline.Remaining(), kCancelPoll));
  }
}

// Sends what the socket will take. True does not mean that all is sent: of 100 bytes it may take
// 60, and 40 stay in outData_ for the next try. False means the connection has failed.
bool NWInterface::Flush() {
  const std::lock_guard lock(outLock_);
  while (!outData_.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here; without it SIGPIPE could end the
    // process.
    const ssize_t sent = send(socket_, outData_.data(), outData_.size(), MSG_NOSIGNAL);
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    if (sent <= 0) {
      outState_ = State::kError;
      return false;
    }
    outData_.erase(outData_.begin(), outData_.begin() + sent);
  }
  return true;
}

std::int16_t NWInterface::Write(std::span<const std::uint8_t> bytes) {
  if (socket_ < 0 || outState_ != State::kOpen) return kNetworkFailure;
  {
    const std::lock_guard lock(outLock_);
    outData_.insert(outData_.end(), bytes.begin(), bytes.end());
  }
  const platform::Deadline deadline{std::chrono::seconds(timeout_)};
  const auto loop = platform::RunLoop::Current();
  for (;;) {
    if (!Flush()) return kNetworkFailure;
    {
      const std::lock_guard lock(outLock_);
      if (outData_.empty()) return kTransportOk;
    }
    if (deadline.Passed() || Cancelled()) {
      // Part of the data may already be on its way, so another write would continue in the middle
      // of a message. Writing is refused until the connection is opened anew.
      outState_ = State::kNotOpen;
      return kNetworkFailure;
    }
    loop->RunOnce(std::min<platform::Duration>(deadline.Remaining(), 20ms));
  }
}

void NWInterface::CloseStreams() {
  // The watch goes before the descriptor is closed, as the system may give the same number to
  // another file at once. Both locks are held together nowhere else in this class, so their order
  // cannot clash.
  watch_.reset();
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  inState_ = outState_ = State::kNotOpen;
  const std::lock_guard in(inLock_);
  const std::lock_guard out(outLock_);
  inData_.clear();
  outData_.clear();
}

void NWInterface::Close() { CloseStreams(); }

// IS framing.

std::optional<IsPacketHeader> ParseIsHeader(std::span<const std::uint8_t> bytes) {
  // Numbers are big-endian: length bytes 00 00 01 00 mean 256. The braces below read their fields
  // from left to right, which keeps them in step with the packet. Input that is too short shows as
  // an overrun and gives no header.
  platform::ByteReader in(bytes, std::endian::big);
  if (in.U8() != 'I' || in.U8() != 'S') return std::nullopt;
  IsPacketHeader header{.type = in.U8(), .subtype = in.U8(), .serverInfo = in.U8()};
  in.U8();  // the header's own length
  header.payloadLength = in.U32();
  in.U16();
  return in.Overran() ? std::nullopt : std::optional(header);
}

std::int16_t ISInterface::OpenWithAddress(const std::string& address) {
  if (const std::int16_t status = NWInterface::OpenWithAddress(address, kIsPort); status != kTransportOk) {
    return status;
  }
  return Greet();
}

std::int16_t ISInterface::OpenWithNetService(const NetService& service) {
  if (const std::int16_t status = NWInterface::OpenWithNetService(service); status != kTransportOk) return status;
  return Greet();
}

std::int16_t ISInterface::OpenWithSocket(int descriptor) {
  if (const std::int16_t status = NWInterface::OpenWithSocket(descriptor); status != kTransportOk) return status;
  return Greet();
}

// The server speaks first, so a packet is read before anything is sent. On any failure the
// connection is closed and open_ stays unset.
std::int16_t ISInterface::Greet() {
  IsPacketHeader greeting;
  platform::Bytes payload;
  std::int16_t status = ReceiveISPacket(greeting, payload);
  if (status == kTransportOk && greeting.type != kGreeting) status = kNetworkFailure;
  if (status == kTransportOk) {
    // Stored before StartJob, because UserInfoData reads it to decide what to send.
    serverInfo_ = greeting.serverInfo;
    status = StartJob();
  }
  if (status != kTransportOk) {
    CloseStreams();
    return status;
  }
  open_ = true;
  return kTransportOk;
}

// The job is ended while the connection still stands, and its status is ignored because the
// streams are closed either way. If no job was started, nothing is sent.
void ISInterface::Close() {
  if (open_) EndJob();
  open_ = false;
  CloseStreams();
}

platform::Bytes ISInterface::UserInfoData() const {
  // A server that takes a time-out is told ours: one entry, tag 0xA0, four bytes of seconds.
  if (!(serverInfo_ & 0x10)) return {};
  platform::ByteWriter out(std::endian::big);
  // With a time-out of 30 seconds the bytes are 01 A0 04 00 00 00 1E.
  out.U8(1).U8(0xA0).U8(4).U32(static_cast<std::uint32_t>(Timeout()));
  return out.Take();
}

std::int16_t ISInterface::SendISPacket(std::uint8_t type, std::uint8_t subtype, std::span<const std::uint8_t> payload,
                                       std::optional<std::uint32_t> requestLength) {
  const bool data = type == kData;
  // A data packet carries two extra four-byte numbers, the payload size and the length asked for,
  // and the header's length counts them. Asking for 512 bytes gives length 8, the numbers 0 and
  // 512, and 20 bytes in all.
  const std::size_t length = payload.size() + (data ? 8 : 0);
  platform::ByteWriter out(std::endian::big);
  out.U8('I').U8('S').U8(type).U8(subtype).U8(0).U8(kIsHeaderBytes).U32(static_cast<std::uint32_t>(length)).U16(0);
  if (data) out.U32(static_cast<std::uint32_t>(payload.size())).U32(requestLength.value_or(0));
  const platform::Bytes header = out.Take();
  platform::Bytes packet(header);
  packet.insert(packet.end(), payload.begin(), payload.end());
  // Named with its class on purpose: this class's own Write would frame the packet again and call
  // back here without end.
  return NWInterface::Write(packet);
}

std::int16_t ISInterface::ReceiveISPacket(IsPacketHeader& header, platform::Bytes& payload) {
  return ReceiveISPacket(header, payload, platform::Deadline{std::chrono::seconds(Timeout())});
}

std::int16_t ISInterface::ReceiveISPacket(IsPacketHeader& header, platform::Bytes& payload,
                                          const platform::Deadline& deadline) {
  std::uint8_t bytes[kIsHeaderBytes];
  if (const std::int16_t status = ReadBefore(bytes, deadline); status != kTransportOk) return status;
  const std::optional<IsPacketHeader> parsed = ParseIsHeader(bytes);
  // A length from the peer is not trusted with memory: nothing larger than a reply can be is read.
  if (!parsed || parsed->payloadLength > kMostIsPayload) {
    CloseStreams();
    return kNetworkFailure;
  }
  header = *parsed;
  payload.assign(header.payloadLength, 0);
  if (!payload.empty()) {
    // The payload shares the header's deadline, so a packet cannot take twice the time-out.
    if (const std::int16_t status = ReadBefore(payload, deadline); status != kTransportOk) return status;
  }
  // An event is acted on here and also returned as a packet, with an OK status even if it closed
  // the connection. The next read then fails, as the socket is gone.
  if (header.type == kEvent && !payload.empty()) DidReceiveAsyncEvent(payload[0]);
  return kTransportOk;
}

// Subtype 0 starts a job and subtype 1 ends it. The user info is empty when the server did not
// announce that it takes one, and the packet is then sent without a payload.
std::int16_t ISInterface::StartJob() {
  const platform::Bytes info = UserInfoData();
  if (const std::int16_t status = SendISPacket(kControl, 0, info); status != kTransportOk) return status;
  IsPacketHeader header;
  platform::Bytes payload;
  if (const std::int16_t status = ReceiveISPacket(header, payload); status != kTransportOk) return status;
  return header.type == kControlReply ? kTransportOk : kNetworkFailure;
}

std::int16_t ISInterface::EndJob() {
  if (const std::int16_t status = SendISPacket(kControl, 1, {}); status != kTransportOk) return status;
  IsPacketHeader header;
  platform::Bytes payload;
  if (const std::int16_t status = ReceiveISPacket(header, payload); status != kTransportOk) return status;
  return header.type == kControlReply ? kTransportOk : kNetworkFailure;
}

// The requested length is 0, so the packet asks for no data back and no reply is awaited.
std::int16_t ISInterface::Write(std::span<const std::uint8_t> bytes) { return SendISPacket(kData, 0, bytes, 0); }

// Asks for the bytes, then gathers data replies until there are enough: 1000 bytes may come as 600
// and 400. The buffer is filled only at the end, so a failure leaves it unchanged.
std::int16_t ISInterface::Read(std::span<std::uint8_t> buffer) {
  if (const std::int16_t status = SendISPacket(kData, 0, {}, static_cast<std::uint32_t>(buffer.size()));
      status != kTransportOk) {
    return status;
  }
  // One time-out for the whole reply: a scanner that sent an event or an empty data packet now and then, each in
  // good time for its own read, would otherwise hold the read for as long as it kept on.
  const platform::Deadline deadline{std::chrono::seconds(Timeout())};
  platform::Bytes gathered;
  while (gathered.size() < buffer.size()) {
    IsPacketHeader header;
    platform::Bytes payload;
    if (const std::int16_t status = ReceiveISPacket(header, payload, deadline); status != kTransportOk) return status;
    // Packets of other types, such as events, add nothing and the loop reads on.
    if (header.type == kDataReply) gathered.insert(gathered.end(), payload.begin(), payload.end());
  }
  std::copy_n(gathered.begin(), buffer.size(), buffer.begin());
  return kTransportOk;
}

// Code 3 reports a cancelled scan and leaves the connection open. Codes 2, 128 and 160 end it, and
// other codes are ignored.
void ISInterface::DidReceiveAsyncEvent(std::uint8_t code) {
  if (code == 3) {
    platform::NotificationCenter::Default().Post(kIsDidCancelScanning, this);
  } else if (code == 2 || code == 128 || code == 160) {
    CloseStreams();
    // With open_ unset, a later Close does not try to end a job on a connection that is gone. The
    // notification comes last, so observers find the interface already closed.
    open_ = false;
    platform::NotificationCenter::Default().Post(kIsDidDisconnect, this);
  }
}

}  // namespace update
