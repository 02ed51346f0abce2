#include "update/engine/api/check_controller.h"

#include <utility>

#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace update {

bool IsExistIo() { return Devices() && Devices()->IsExistIo(); }

UpdateInfoCheckController::UpdateInfoCheckController(CheckDelegate* delegate) : delegate_(delegate) {
  const auto nothing = [](const Notification&) {};
  observers_.Add(std::string(note::kSoftwareListWillStart), nothing);
  observers_.Add(std::string(note::kSoftwareListDidFinish),
                 [this](const Notification& n) { SoftwareListDidFinish(n); });
  observers_.Add(std::string(note::kModelListWillStart), nothing);
  observers_.Add(std::string(note::kModelListDidFinish), [this](const Notification& n) { ModelListDidFinish(n); });
  observers_.Add(std::string(note::kDriverUpdateWillStart), nothing);
  observers_.Add(std::string(note::kDriverUpdateDidEnd), [this](const Notification&) {
    WriteLog("Request Driver Update Information Did Finished...");
    RequestToCheckFirmwareUpdate();
  });
  observers_.Add(std::string(note::kRcxFileListWillStart), nothing);
  observers_.Add(std::string(note::kRcxFileListDidEnd), [this](const Notification& n) { RcxFileListDidEnd(n); });
  observers_.Add(std::string(note::kFirmwareInformationWillStart), nothing);
  observers_.Add(std::string(note::kFirmwareInformationDidEnd),
                 [this](const Notification& n) { FirmwareInformationDidEnd(n); });
  observers_.Add(std::string(note::kFirmwareVersionWillStart), nothing);
  observers_.Add(std::string(note::kFirmwareVersionDidEnd), [this](const Notification&) { FirmwareVersionDidEnd(); });
  observers_.Add(std::string(note::kDownloadRcxFileWillStart), nothing);
  observers_.Add(std::string(note::kDownloadRcxFileDidEnd),
                 [this](const Notification& n) { DownloadRcxFileDidEnd(n); });
  observers_.Add(std::string(note::kSoftwareInformationWillStart), nothing);
  observers_.Add(std::string(note::kSoftwareInformationDidFinish),
                 [this](const Notification& n) { SoftwareInformationDidFinish(n); });
}

UpdateInfoCheckController::~UpdateInfoCheckController() {
  delegate_ = nullptr;
  observers_.Clear();
}

void UpdateInfoCheckController::Fail(const RequestError& error) {
  if (delegate_) delegate_->CheckDidFail(error);
}

void UpdateInfoCheckController::Start() {
  WriteLog("Server connection start...");
  WriteLog("Request Software List...");
  if (const auto error = ServerAccessAgent::Shared().RequestToSoftwareList()) Fail(*error);
}

void UpdateInfoCheckController::Cancel() {
  cancelled_ = true;
  ServerAccessAgent::Shared().CancelAllRequest();
  ServerAccessAgent::Shared().CancelCurrentRequest();
}

void UpdateInfoCheckController::SoftwareListDidFinish(const Notification& notification) {
  WriteLog("Request Software List Did Finished...");
  if (const auto error = ErrorOf(notification)) return Fail(*error);
  SoftwareTable& table = SoftwareTable::Shared();
  if (table.ShouldUpdateSmartFetchwise()) {
    if (delegate_) delegate_->CheckShouldUpdateFetchwise();
    return;
  }
  table.RemoveSoftwareInformation(SoftwareKeyToUpdateSelf());
  WriteLog("Request Model List...");
  if (const auto error = ServerAccessAgent::Shared().RequestToModelList()) Fail(*error);
}

void UpdateInfoCheckController::ModelListDidFinish(const Notification& notification) {
  WriteLog("Request Model List Did Finished...");
  if (const auto error = ErrorOf(notification)) return Fail(*error);
  RequestToCheckDriverUpdate();
}

void UpdateInfoCheckController::RequestToCheckDriverUpdate() {
  WriteLog("Request Driver Update Information...");
  if (ServerAccessAgent::Shared().RequestToDriverInformation()) RequestToCheckFirmwareUpdate();
}

void UpdateInfoCheckController::RequestToCheckFirmwareUpdate() {
  // Firmware lists need the printer I/O access; without it the check goes on with the information step.
  if (IsExistIo()) {
    WriteLog("Request RCX File List...");
    if (!ServerAccessAgent::Shared().RequestRCXFileList()) return;
  }
  RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::NoteFirmwareFailure(const Notification& notification) {
  const auto error = ErrorOf(notification);
  if (!error || firmwareFailure_ || error->code < failure::kUntrusted || error->code > failure::kRedirected) return;
  firmwareFailure_ = error;
}

void UpdateInfoCheckController::RcxFileListDidEnd(const Notification& notification) {
  WriteLog("Request RCX File List Did Finished...");
  if (cancelled_) return;
  NoteFirmwareFailure(notification);
  if (!ErrorOf(notification)) {
    WriteLog("Request Firmware Information...");
    if (!ServerAccessAgent::Shared().RequestFirmwareInformation()) return;
  }
  RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::FirmwareInformationDidEnd(const Notification& notification) {
  WriteLog("Request Firmware Intormation Did Finished...");
  if (!cancelled_) {
    NoteFirmwareFailure(notification);
    int_FirmwareVersionRequestCount = 0;
    int_FirmwareVersionRequestCompleteCount = 0;
    if (!ErrorOf(notification)) QueueFirmwareVersionRequests();
  }
  if (int_FirmwareVersionRequestCount == 0) RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::QueueFirmwareVersionRequests() {
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  ServerAccessAgent& agent = ServerAccessAgent::Shared();
  const std::vector<std::string> queues = manager.CheckAddedPrinter();
  const auto models = Devices() ? Devices()->RegistrationPrinterInfo() : std::map<std::string, std::string>{};
  for (const std::string& queue : queues) {
    const auto model = models.find(queue);
    if (model == models.end()) continue;
    WriteLog("Request Firmware Version MDL:[" + model->second + "] Queue:[" + queue + "]");
    if (!agent.RequestToFirmwareVersion(queue, model->second)) ++int_FirmwareVersionRequestCount;
  }
  if (const DebugPlistManager* debug = DebugPlistManager::Shared(); debug && debug->IsDummyPrinterExist()) {
    for (const std::string& queue : debug->ObjectsFromDummyPrinters("QueueName")) {
      const auto model = debug->CorrespondingPrinterObject(queue, "QueueName", "DeviceID");
      if (!model) continue;
      WriteLog("Request Firmware Version MDL:[" + *model + "] Queue:[" + queue + "]");
      if (!agent.RequestToFirmwareVersion(queue, *model)) ++int_FirmwareVersionRequestCount;
    }
  }
  const auto offers = manager.FirmwareInfo();
  for (const FirmwareScanner& scanner : Devices() ? Devices()->FirmwareScanners() : std::vector<FirmwareScanner>{}) {
    if (!offers.contains(scanner.shortName)) continue;
    if (!agent.RequestToScannerFirmwareVersion(scanner)) ++int_FirmwareVersionRequestCount;
  }
}

void UpdateInfoCheckController::FirmwareVersionDidEnd() {
  if (cancelled_) {
    int_FirmwareVersionRequestCount = int_FirmwareVersionRequestCompleteCount = 0;
    return;
  }
  if (++int_FirmwareVersionRequestCompleteCount != int_FirmwareVersionRequestCount) return;
  WriteLog("Request Firmware Version Did Finished...");
  RequestToDownloadRcxFile();
}

void UpdateInfoCheckController::RequestToDownloadRcxFile() {
  WriteLog("Request RCX File Download...");
  int_RCXFileDownloadRequestCount = int_RCXFileDownloadRequestCompleteCount = 0;
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  std::vector<std::string> models = manager.CheckFirmwareVersionPrinter();
  const std::size_t printers = models.size();
  for (const auto& [name, version] : manager.ScannerFirmwareVersionInfo()) {
    models.push_back(FirmwareUpdateInfoManager::ConvertKeyModelName(name));
  }
  for (std::size_t i = 0; i < models.size(); ++i) {
    WriteLog("Request RCX File Download [" + models[i] + "]");
    if (ServerAccessAgent::Shared().RequestToRCXFileFromServer(models[i])) {
      // A queueing failure ends the printers' loop or the scanners' loop, and the count starts again at 0.
      int_RCXFileDownloadRequestCount = 0;
      if (i < printers) {
        i = printers - 1;
        continue;
      }
      break;
    }
    ++int_RCXFileDownloadRequestCount;
  }
  if (int_RCXFileDownloadRequestCount == 0) RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::DownloadRcxFileDidEnd(const Notification& notification) {
  if (cancelled_) {
    int_RCXFileDownloadRequestCount = int_RCXFileDownloadRequestCompleteCount = 0;
    return;
  }
  NoteFirmwareFailure(notification);
  if (++int_RCXFileDownloadRequestCompleteCount != int_RCXFileDownloadRequestCount) return;
  WriteLog("Request RCX File Download Did Finished...");
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  manager.CompareInstalledRCXFileVersion();
  manager.CompareRCXVersionWithFirmwareVersion();
  RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::RequestToObtainSoftwareInformation() {
  // A firmware answer that a server failed costs the firmware offers it was for, and is told; the software goes on.
  if (auto failed = std::exchange(firmwareFailure_, std::nullopt)) {
    WriteLog("*** A firmware answer could not be had: " + failed->reason);
    if (delegate_) delegate_->CheckItemDidFail(*failed);
  }
  WriteLog("Request Software Information...");
  const auto names = SoftwareTable::Shared().UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  requestCount_ = static_cast<int>(names.size());
  if (requestCount_ < 1) {
    WriteLog("There is no software which needs a request.");
    if (delegate_) delegate_->CheckDidFinish();
    return;
  }
  completeCount_ = 0;
  errorFlag_ = false;
  itemFailure_.reset();
  if (const auto error = ServerAccessAgent::Shared().RequestToSoftwareInformation(names)) Fail(*error);
}

void UpdateInfoCheckController::SoftwareInformationDidFinish(const Notification& notification) {
  SoftwareTable& table = SoftwareTable::Shared();
  const auto error = ErrorOf(notification);
  // One candidate's information that was sent elsewhere, too slowly, too large or broken costs that candidate alone.
  if (error && error->code != failure::kCancelled && !cancelled_) {
    if (const auto name = RequestNameOf(notification)) table.RemoveSoftwareInformation(*name);
    if (!itemFailure_) itemFailure_ = error;
    if (++completeCount_ == requestCount_) FinishInformation();
    return;
  }
  if (error) {
    ServerAccessAgent::Shared().CancelAllRequest();
    // The candidates whose information was never read would stay in the list unchecked and ticked: they go.
    const auto names = table.UniqueSoftwareNameList().value_or(std::vector<std::string>{});
    for (const std::string& name : names) {
      const auto entry = table.Entry(name);
      if (!entry || !Has(*entry, "ApplicationName") || !Has(*entry, "MinimumOS")) {
        table.RemoveSoftwareInformation(name);
      }
    }
    Fail(*error);
  }
  ++completeCount_;
  if (!error && completeCount_ == requestCount_) FinishInformation();
  if (cancelled_) table.RemoveAllSoftwareInformation();
}

void UpdateInfoCheckController::FinishInformation() {
  SoftwareTable& table = SoftwareTable::Shared();
  if (itemFailure_) {
    const auto left = table.UniqueSoftwareNameList();
    if (!left || left->empty()) return Fail(*std::exchange(itemFailure_, std::nullopt));
    WriteLog("*** The information of a candidate could not be had: " + itemFailure_->reason);
    if (delegate_) delegate_->CheckItemDidFail(*std::exchange(itemFailure_, std::nullopt));
  }
  DriverInfoManager::Shared().DriverInfoToSoftwareInfo();
  WriteLog("Request Software Information Did Finished...");
  // The table's names are unique already: each entry is appended, not looked for.
  PropertyList::Dictionary entries;
  for (auto& [name, entry] : table.SoftwareInfo()) entries.emplace_back(name, std::move(entry));
  SettingModeManager::Shared().WriteInfoToFile(PropertyList(PropertyList::Value(std::move(entries))),
                                               "SoftwareInfo.plist");
  if (delegate_) delegate_->CheckDidFinish();
}

}  // namespace update
