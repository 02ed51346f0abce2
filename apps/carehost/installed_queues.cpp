/*
 * Answers a caller's questions about the installed inkjet queues from one PrinterInfoData, turning
 * a missing default queue or device ID into an empty string.
 */
#include "apps/carehost/installed_queues.h"

#include "apps/carehost/printers/printer_info_data.h"

namespace carehost {

namespace {

class InstalledQueues final : public PrinterQueueSource {
 public:
  std::vector<std::string> InkjetQueueNames() override { return queues_.IndicateInkjetPrinterListAsQueuName(); }
  std::vector<std::string> DeviceIDs(const std::vector<std::string>& queues) override {
    return queues_.PrinterDeviceIdListWith(queues);
  }
  // TmoPreferenceDataModel::DeviceID takes an empty name as the sign to fall back on the first
  // queue in its list.
  std::string DefaultQueue(const std::vector<std::string>& queues) override {
    return queues_.DefaultPrinterQueueNameWith(queues).value_or("");
  }
  std::string DeviceID(const std::string& queue) override { return queues_.PrinterDeviceIDWith(queue).value_or(""); }

 private:
  printers::PrinterInfoData queues_;  // the print system's queues as they are now
};

}  // namespace

std::unique_ptr<PrinterQueueSource> MakeInstalledQueues() { return std::make_unique<InstalledQueues>(); }

}  // namespace carehost
