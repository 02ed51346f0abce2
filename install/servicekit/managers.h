// The environment managers that the framework controller makes and the views consult: the network's state, the
// redirect service's addresses, and the printer that the navigator named.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/core/api/property_list.h"

namespace servicekit {

using platform::PropertyList;

inline constexpr std::string_view kOnline = "Online";
inline constexpr std::string_view kOffline = "Offline";

class GdsNetworkManager {
 public:
  virtual ~GdsNetworkManager() = default;
  // "Online" or "Offline". A non-zero mode (preview) answers the stored state without looking.
  virtual std::string NetworkConnectionStatusWithMode(int mode) = 0;
};

class GdsGoOlvexManager {
 public:
  virtual ~GdsGoOlvexManager() = default;
  virtual std::optional<std::string> Launguage() = 0;
  virtual std::optional<std::string> Country() = 0;
  virtual void SetSerialID(const std::string& serial) = 0;
  // "deviceID" and, when known, "SerialID".
  virtual std::optional<std::string> BrowserURLWithPrinterParam(const PropertyList& printer) = 0;
  virtual std::optional<std::string> MxpAccessURL(const std::string& deviceID) = 0;
  virtual std::optional<std::string> AppletServerURL(const std::string& deviceID) = 0;
};

class GdsPrinterStatusManager {
 public:
  virtual ~GdsPrinterStatusManager() = default;
  virtual std::optional<std::string> PrinterD4Serial() const = 0;
  virtual std::optional<std::string> PrinterD4USBID() const = 0;
  virtual std::optional<std::string> PrinterStatusReplaySerial() const = 0;
  virtual std::optional<platform::Bytes> PrinterAddress() const = 0;
  virtual std::optional<std::string> ModelName() const = 0;
  virtual std::optional<platform::Bytes> AppletD4Data() const = 0;
  virtual std::optional<PropertyList> PrinterInfo() const = 0;
  virtual bool IsDriverLog() const = 0;
  virtual std::string PrinterConnect() const = 0;
};

}  // namespace servicekit
