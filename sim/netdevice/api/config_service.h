// The configuration service of a simulated device: SOAP documents that read (GetData) and write (SetData) named
// groups of values, over HTTP on a TCP port, or handed in directly (the USB side uses the same answers).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/clock.h"

namespace sim {

// The device family's service namespace; the data namespace adds "-data", the NWCP one "-data/nwcp".
inline constexpr const char* kServiceNamespace = "http://schemas.olvex.example/2009/wec";

// Group name (without "nwcp:") to value name to value.
using ServiceGroups = std::map<std::string, std::map<std::string, std::string>>;

// The groups of a wired printer with that MAC address and IPv4 address.
ServiceGroups DefaultServiceGroups(const std::array<std::uint8_t, 6>& mac, const std::string& address);

enum class ServiceFraming { kLength, kChunked, kUntilClose };

enum class ServiceFault {
  kNone,
  kReceiverFault,   // A SOAP fault with the code soap:Receiver.
  kSenderFault,     // A SOAP fault with the code soap:Sender.
  kWrongRelatesTo,  // RelatesTo names another message.
  kCharset,         // The content type carries a charset.
  kStatus500,       // Status 500 with a soap:Receiver fault as body.
  kSilent,          // Takes the request and answers nothing until the service ends.
  kOversize,        // A well-formed answer of 5 MiB.
};

struct ServiceOptions {
  std::string serviceNamespace = kServiceNamespace;
  std::string password;  // Checked against AdminPassword: MD5 of the password and the MAC text of the group.
  ServiceFraming framing = ServiceFraming::kLength;
};

// A device's state that the service shares with the device's setup protocol, so that what one writes the other
// reads (NetDeviceHost::SharedState gives one).
class ServiceState {
 public:
  virtual ~ServiceState() = default;
  // Puts the values that the device holds over those of the groups given.
  virtual void Read(ServiceGroups& groups) const = 0;
  // Takes the values of one group of a SetData that the device holds; the service keeps all of them besides.
  virtual void Write(const std::string& group, const std::map<std::string, std::string>& values) = 0;
  // The administrator password in clear, when the device knows it so (not after it took a digest).
  virtual std::optional<std::string> Password() const = 0;
};

// The service's state and answers, without transport. Thread-safe.
class ConfigService {
 public:
  ConfigService(ServiceGroups groups, ServiceOptions options = {});
  ~ConfigService();

  // The next `count` exchanges (-1: all) meet the fault; then the service answers well again.
  void SetFault(ServiceFault fault, int count = -1);
  void SetFraming(ServiceFraming framing);
  // From now on the device's own values are read and written through the state; it must outlive the service's use.
  void Share(std::shared_ptr<ServiceState> state);

  // The answer to a request document; `addressing` when it came over HTTP, with WS-Addressing headers. The fault
  // shapes the document (the transport faults are the server's).
  std::string Answer(const std::string& request, bool addressing, ServiceFault fault = ServiceFault::kNone);

  // The groups as a GetData sees them now.
  ServiceGroups Groups() const;
  // The Data elements of the SetData requests received, in order, as their text.
  std::vector<std::string> Written() const;
  // How many requests arrived.
  int RequestCount() const;
  // When each request arrived, on the platform clock.
  std::vector<platform::Duration> RequestTimes() const;

  // For the HTTP server: the fault of this exchange (counted down) and the framing.
  ServiceFault TakeFault();
  ServiceFraming Framing() const;
  // Ends the waits of silent exchanges.
  void Release();
  void WaitReleased();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The service on HTTP: POST /Olvex_WS_Config on the port, on every address of the namespace unless one is named.
class ConfigServiceServer {
 public:
  // Throws when the port cannot be had.
  explicit ConfigServiceServer(ConfigService& service, std::uint16_t port = 80, const std::string& address = "0.0.0.0");
  ~ConfigServiceServer();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
