// Byte pipes to a scanner, for reading its firmware version: the vendor interface's bulk pipes on USB, a TCP
// connection, and the IS framing over TCP (port 1865). Each read and write moves exactly the count asked for, and
// answers 0 or a status below. Every wait runs the calling thread's run loop, so a transport is opened, used and
// closed on one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/usb/api/usb.h"

namespace platform {
class FileWatch;
namespace usb {
class InterruptListener;
}
}  // namespace platform

namespace update {

inline constexpr std::int16_t kTransportOk = 0;
inline constexpr std::int16_t kNetworkFailure = -925;  // any framing, network or time-out failure
inline constexpr std::int16_t kUsbReadFailed = -19;    // no interface, or fewer bytes than asked
inline constexpr std::int16_t kUsbWriteFailed = -20;
inline constexpr std::int16_t kUsbNoDevice = -23;
inline constexpr std::int16_t kUsbNoPipe = -24;

inline constexpr std::uint16_t kIsPort = 1865;
// The largest IS payload taken from a peer; a longer one is refused before it is read.
inline constexpr std::uint32_t kMostIsPayload = 1 << 20;

inline constexpr std::string_view kUsbInterruptEvent = "USBNotificationDidReceiveInterruptEvent";
inline constexpr std::string_view kIsDidCancelScanning = "ISNotificationDidCancelScanning";
inline constexpr std::string_view kIsDidDisconnect = "ISNotificationDidDisconnect";

class Interface {
 public:
  virtual ~Interface() = default;
  virtual void Close() = 0;
  virtual std::int16_t Write(std::span<const std::uint8_t> bytes) = 0;
  virtual std::int16_t Read(std::span<std::uint8_t> buffer) = 0;
  // A flag of the caller's, raised from any thread: every wait of the transport (opening, each read and write) then
  // ends at once as a failure, so that a stalled scanner holds nobody after a cancel. Null lets the waits run.
  virtual void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  bool Cancelled() const { return cancel_ && *cancel_; }
  const std::atomic<bool>* CancelFlag() const { return cancel_; }

 private:
  const std::atomic<bool>* cancel_ = nullptr;
};

class USBInterface : public Interface {
 public:
  USBInterface();
  ~USBInterface() override;
  std::int16_t OpenWithLocationID(std::uint32_t location);
  std::int16_t OpenWithProductID(std::uint16_t product, std::uint16_t vendor);
  // Opens the first USB device whose registry properties ("locationID", "idProduct", "idVendor", "USB Product
  // Name") hold every value given.
  std::int16_t OpenWithProperty(const platform::PropertyList& properties);
  // The registry properties of every USB device that matches.
  static std::vector<platform::PropertyList> DevicesMatchProperty(const platform::PropertyList& properties);
  void Close() override;
  std::int16_t Write(std::span<const std::uint8_t> bytes) override;
  std::int16_t Read(std::span<std::uint8_t> buffer) override;
  void SetCancel(const std::atomic<bool>* cancel) override;
  std::int16_t ClearPipe(std::uint8_t endpoint);
  void ClearAllPipes();
  bool SupportsInterrupt() const { return interruptInPipe_ != 0; }
  std::uint16_t ProductID() const { return device_ ? device_->product : 0; }
  std::uint16_t VendorID() const { return device_ ? device_->vendor : 0; }
  std::uint32_t LocationID() const { return device_ ? device_->location : 0; }

 private:
  std::int16_t OpenInterface(const platform::usb::DeviceInfo& device, const platform::usb::InterfaceSetting& setting);
  void OpenScannerInterface(const platform::usb::DeviceInfo& device);
  std::int16_t RegisterInterruptEventHandler();
  void UnregisterInterruptEventHandler();

  std::unique_ptr<platform::usb::Interface> iousbInterface_;
  std::optional<platform::usb::DeviceInfo> device_;
  std::uint8_t bulkOutPipe_ = 0;
  std::uint8_t bulkInPipe_ = 0;
  std::uint8_t interruptInPipe_ = 0;
  std::unique_ptr<platform::usb::InterruptListener> interruptSource_;
};

// A network service as a browser of services resolves it: its name, and the host and port it answers on.
struct NetService {
  std::string name;
  std::string host;
  std::uint16_t port = 0;
};

class NWInterface : public Interface {
 public:
  NWInterface();
  ~NWInterface() override;
  // An IPv4 or IPv6 address in text.
  std::int16_t OpenWithAddress(const std::string& address, std::uint16_t port);
  // A connected stream socket, which becomes the transport's.
  std::int16_t OpenWithSocket(int descriptor);
  // The service's host (a name or an address) and port; -925 for a service that names none.
  std::int16_t OpenWithNetService(const NetService& service);
  void Close() override;
  std::int16_t Write(std::span<const std::uint8_t> bytes) override;
  std::int16_t Read(std::span<std::uint8_t> buffer) override;
  // Seconds of the platform clock; 300 at first.
  std::uint64_t Timeout() const { return timeout_; }
  void SetTimeout(std::uint64_t seconds) { timeout_ = seconds; }

 protected:
  void CloseStreams();
  // Read, waiting no longer than `deadline`; past it the input is closed, as a time-out of Read closes it.
  std::int16_t ReadBefore(std::span<std::uint8_t> buffer, const platform::Deadline& deadline);

 private:
  enum class State { kNotOpen, kOpen, kAtEnd, kError };
  void HandleReadable();
  bool Flush();

  int socket_ = -1;
  State inState_ = State::kNotOpen;
  State outState_ = State::kNotOpen;
  std::unique_ptr<platform::FileWatch> watch_;
  std::mutex inLock_;
  platform::Bytes inData_;
  std::mutex outLock_;
  platform::Bytes outData_;
  std::uint64_t timeout_ = 300;
};

struct IsPacketHeader {
  std::uint8_t type = 0;
  std::uint8_t subtype = 0;
  std::uint8_t serverInfo = 0;
  std::uint32_t payloadLength = 0;
};

// The 12-byte IS header; nothing when it does not begin with "IS".
std::optional<IsPacketHeader> ParseIsHeader(std::span<const std::uint8_t> bytes);

class ISInterface : public NWInterface {
 public:
  enum PacketType : std::uint8_t {
    kData = 0x20,
    kControl = 0x21,
    kGreeting = 0x80,
    kEvent = 0x90,
    kDataReply = 0xA0,
    kControlReply = 0xA1,
  };

  // Connects to port 1865, takes the greeting and starts the job.
  std::int16_t OpenWithAddress(const std::string& address);
  std::int16_t OpenWithSocket(int descriptor);
  std::int16_t OpenWithNetService(const NetService& service);
  // Ends the job and the connection.
  void Close() override;
  std::int16_t Write(std::span<const std::uint8_t> bytes) override;
  // The whole reply within the time-out, however many packets it comes in.
  std::int16_t Read(std::span<std::uint8_t> buffer) override;

  std::int16_t StartJob();
  std::int16_t EndJob();
  std::int16_t SendISPacket(std::uint8_t type, std::uint8_t subtype, std::span<const std::uint8_t> payload,
                            std::optional<std::uint32_t> requestLength = std::nullopt);
  std::int16_t ReceiveISPacket(IsPacketHeader& header, platform::Bytes& payload);
  platform::Bytes UserInfoData() const;
  std::uint8_t ServerInfo() const { return serverInfo_; }

 private:
  void DidReceiveAsyncEvent(std::uint8_t code);
  std::int16_t Greet();
  std::int16_t ReceiveISPacket(IsPacketHeader& header, platform::Bytes& payload, const platform::Deadline& deadline);

  std::uint8_t serverInfo_ = 0;
  bool open_ = false;
};

}  // namespace update
