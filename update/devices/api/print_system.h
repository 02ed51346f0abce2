// What the updater reads of the print system: the maker's queues and their PPD attributes, a queue's last
// finished job, and the PPD file that a maker's driver installed for a model.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update::devices {

using platform::PropertyList;

struct QueuePpd {
  std::string queue;
  std::optional<std::string> modelName;     // "ModelName"
  std::optional<std::string> product;       // "Product"
  std::optional<std::string> deviceId;      // "OLIJ1284DeviceID"
  std::optional<std::string> market;        // "OLIJMarket"
  std::optional<std::string> manufacturer;  // "Manufacturer"
  std::optional<std::string> utilityPath;   // "APPrinterUtilityPath"
};

// Every destination of the print system with its PPD's attributes; destinations without a PPD are left out.
std::vector<QueuePpd> ReadQueues();
std::optional<QueuePpd> ReadQueue(const std::string& queue);

// "(OLVEX ABC-100 Series)" is "ABC-100 Series"; empty input gives nothing.
std::optional<std::string> TrimProduct(std::string_view product);
// The RID or CMD field of an IEEE 1284 device id, upper case.
std::optional<std::string> DeviceIdField(std::string_view deviceId, std::string_view field);

// {"device_ID", "olij_market"} of a queue, absent unless both are there.
std::optional<PropertyList> PpdInfoWithQueueName(const std::string& queue);
// The maker's local queues with their names, make and model and PPD information.
PropertyList RegistrationPrinterList();
// The device address that the print system keeps for a queue.
std::optional<std::string> PrinterAddressOfQueue(const std::string& queue);
// When the queue's latest job ended that is neither pending, held nor processing.
std::optional<std::time_t> LastPrintDateWithQueueName(const std::string& queue);

// The driver's compressed PPD for a model, unpacked and searched by keyword.
class PpdFileAccess {
 public:
  // In the installation's "/Library/Printers/PPDs/Contents/Resources" unless another folder is named.
  static std::optional<PpdFileAccess> Open(std::string_view model, bool postScript, std::string folder = {});
  std::optional<std::string> ValueForKey(std::string_view key) const;
  explicit PpdFileAccess(std::string text) : text_(std::move(text)) {}

 private:
  std::string text_;
};

}  // namespace update::devices
