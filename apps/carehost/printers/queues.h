// What CareHost reads of the print system's queues: libcups, and each queue's PPD.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace carehost::printers {

struct Queue {
  std::string id;            // the print system's name of the queue
  std::string displayName;   // "printer-info", or the name
  std::string makeAndModel;  // "printer-make-and-model"; empty when it cannot be read
  std::string deviceUri;
  bool remote = false;
  bool isDefault = false;
  int state = 0;  // "printer-state"
  // From the queue's PPD.
  std::optional<std::string> modelName;    // "ModelName"
  std::optional<std::string> utilityPath;  // "APPrinterUtilityPath"
  std::optional<std::string> fileVersion;  // "FileVersion": the release of the driver behind the queue
};

// Every queue in the print system's order; empty when it cannot be asked.
std::vector<Queue> ReadQueues();
// The queue of that name, with its PPD; nullopt when there is none.
std::optional<Queue> ReadQueue(const std::string& id);

}  // namespace carehost::printers
