// A printer's data by its print queue: the queue's device address through the printer driver's SpoolBridge
// framework, and the printer's firmware version through PrinterLink.
#pragma once

#include <atomic>

#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/property_list.h"

namespace update::devices {

inline constexpr std::string_view kSpoolBridgePath = "/Library/Printers/OLVEX/SpoolBridge/SpoolBridge.framework";
inline constexpr std::string_view kFirmwareVersionDataKey = "printer firmware version data";

// Loads SpoolBridge on first use and keeps it loaded while it lives.
class CIOAccessManager {
 public:
  std::optional<platform::Bytes> PrinterAddressFromQueueName(const std::string& queue);

 private:
  platform::BundlePtr bundleRef_SpoolBridge;
  void* entry_ = nullptr;
};

class IOAccessManager {
 public:
  static IOAccessManager& SharedManager();
  bool IsExistIO() const { return true; }
  std::optional<platform::Bytes> PrinterAddressWithQueueName(const std::string& queue);
  void SetPrinterAddress(const platform::Bytes& address, const std::string& queue);
  // The model's I/O attribute from the driver's support file, or nothing.
  std::optional<platform::PropertyList> SearchInfoAttribute(const std::string& model) const;
  // The printer's data for the keys; the number 4 when no keys are given. A raised cancel flag asks the printer
  // nothing more.
  std::variant<platform::PropertyList, int> ProcessPrinterData(const platform::Bytes& address,
                                                               const std::optional<platform::PropertyList>& attribute,
                                                               const std::vector<std::string>& keys,
                                                               const std::atomic<bool>* cancel = nullptr);

 private:
  std::mutex mutex_;
  std::map<std::string, platform::Bytes> mutableDictionary_PrinterInfo;
  CIOAccessManager cioAccess_Manager;
};

// The payload of an "@BDC ST2\r\n" status reply: a 2-byte little-endian length, then that many bytes.
std::optional<platform::Bytes> PullOutDataFromStatusDataForAnalyse(std::span<const std::uint8_t> reply);

}  // namespace update::devices
