#include "update/fetchkit/framework_controller.h"

#include <cmath>
#include <utility>

#include "update/engine/api/environment.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"
#include "update/fetchkit/engine_side.h"

namespace fetchkit {
namespace {

using update::ServerAccessAgent;
namespace note = update::note;

constexpr std::string_view kUpdaterEntry = "Fetchwise";
constexpr int kAlertTableEmptied = 3000;

// An UpdateCenter that downloads meanwhile keeps the folder.
void RemoveDownloadFolder() { update::RemoveUnusedDownloadFolder(); }

}  // namespace

FkfError ToFkfError(const update::RequestError& error) { return {error.domain, error.code}; }

bool IsShortOfRoom(std::int32_t neededMegabytes, double freeMegabytes) {
  return neededMegabytes >= std::floor(freeMegabytes);
}

FrameworkController::FrameworkController(FkfFrameworkDelegate* delegate) : id_delegate(delegate) { StartEngine(); }

FrameworkController::~FrameworkController() {
  RemoveDownloadFolder();
  id_delegate = nullptr;
  FRC_RemoveNotifications();
}

void FrameworkController::FRC_AddNotifications() {
  const auto on = [this](std::string_view name, void (FrameworkController::*handler)(const update::Notification&)) {
    observers_.Add(std::string(name), [this, handler](const update::Notification& n) { (this->*handler)(n); });
  };
  const auto delegateOn = [this](std::string_view name, std::function<void(const update::Notification&)> action) {
    observers_.Add(std::string(name), std::move(action));
  };
  delegateOn(note::kSoftwareListWillStart, [this](const update::Notification&) {
    if (id_delegate) id_delegate->fetchwiseSetupWillStart(this);
  });
  on(note::kSoftwareListDidFinish, &FrameworkController::SoftwareListDidFinish);
  on(note::kModelListDidFinish, &FrameworkController::ModelListDidFinish);
  on(note::kRcxFileListDidEnd, &FrameworkController::RcxFileListDidEnd);
  on(note::kFirmwareInformationDidEnd, &FrameworkController::FirmwareInformationDidEnd);
  delegateOn(note::kFirmwareVersionDidEnd, [this](const update::Notification&) { FirmwareVersionDidEnd(); });
  delegateOn(note::kDownloadRcxFileDidEnd, [this](const update::Notification&) { DownloadRcxFileDidEnd(); });
  on(note::kSoftwareInformationDidFinish, &FrameworkController::SoftwareInformationDidFinish);
  delegateOn(note::kDownloadSoftwareWillStart, [this](const update::Notification& n) {
    if (id_delegate) id_delegate->fetchwiseDownloadWillStart(this, n.userInfo);
  });
  delegateOn(note::kDownloadSoftwareDidUpdateProgress, [this](const update::Notification& n) {
    const auto percent = update::IntegerOf(n.userInfo, update::kDownloadProgressKey);
    if (id_delegate && percent) id_delegate->fetchwiseDownlaodProgress(this, static_cast<int>(*percent));
  });
  on(note::kDownloadSoftwareDidFinish, &FrameworkController::FRC_RequestDownloadSoftwareDidFinished);
  delegateOn(note::kInstallSoftwareWillStart, [this](const update::Notification&) {
    if (id_delegate) id_delegate->fetchwiseInstallWillStart(this);
  });
  on(note::kInstallSoftwareDidFinish, &FrameworkController::InstallSoftwareDidFinish);
  delegateOn(note::kLaunchApplicationWillStart, [this](const update::Notification&) {
    if (id_delegate) id_delegate->fetchwiseLaunchApplicationWillStart(this);
  });
  delegateOn(note::kLaunchApplicationDidEnd, [this](const update::Notification& n) {
    if (id_delegate) id_delegate->fetchwiseApplicationDidTerminate(this, n.userInfo);
  });
}

void FrameworkController::FRC_RemoveNotifications() { observers_.Clear(); }

long FrameworkController::setupInformation() {
  RemoveDownloadFolder();
  if (!InformationServiceManager::SharedManager()) return kFkfNoInformationService;
  // Each call observes again, as the controller is meant to be set up once.
  FRC_AddNotifications();
  if (const auto error = ServerAccessAgent::Shared().RequestToSoftwareList()) StopSetup(*error);
  return kFkfAccepted;
}

void FrameworkController::StopSetup(const update::RequestError& error) {
  if (id_delegate) id_delegate->fetchwiseSetupStopWithError(this, ToFkfError(error));
}

void FrameworkController::SoftwareListDidFinish(const update::Notification& notification) {
  if (const auto error = update::ErrorOf(notification)) {
    StopSetup(*error);
    return;
  }
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  // The updater's own entry is what the host could install with FetchKit.
  const bool possible = table.HasEntry(kUpdaterEntry);
  if (id_delegate) id_delegate->fetchwiseIsPossibleFkInstall(this, possible);
  // The setup goes on with the model list, which leads to the software information and the setup's end.
  if (const auto error = ServerAccessAgent::Shared().RequestToModelList()) StopSetup(*error);
}

void FrameworkController::ModelListDidFinish(const update::Notification& notification) {
  if (const auto error = update::ErrorOf(notification)) {
    StopSetup(*error);
    return;
  }
  if (update::Devices() && update::Devices()->IsExistIo() && !ServerAccessAgent::Shared().RequestRCXFileList()) return;
  FRC_RequestSoftwareInformation();
}

void FrameworkController::RcxFileListDidEnd(const update::Notification& notification) {
  if (bool_IsRequestCancel) return;
  if (!update::ErrorOf(notification) && !ServerAccessAgent::Shared().RequestFirmwareInformation()) return;
  FRC_RequestSoftwareInformation();
}

void FrameworkController::FirmwareInformationDidEnd(const update::Notification& notification) {
  if (bool_IsRequestCancel) return;
  int_FirmwareVersionRequestCount = int_FirmwareVersionRequestCompleteCount = 0;
  if (!update::ErrorOf(notification)) {
    const auto models =
        update::Devices() ? update::Devices()->RegistrationPrinterInfo() : std::map<std::string, std::string>{};
    for (const std::string& queue : update::FirmwareUpdateInfoManager::Shared().CheckAddedPrinter()) {
      const auto model = models.find(queue);
      if (model == models.end()) continue;
      if (!ServerAccessAgent::Shared().RequestToFirmwareVersion(queue, model->second))
        ++int_FirmwareVersionRequestCount;
    }
  }
  if (int_FirmwareVersionRequestCount == 0) FRC_RequestSoftwareInformation();
}

void FrameworkController::FirmwareVersionDidEnd() {
  if (bool_IsRequestCancel) {
    int_FirmwareVersionRequestCount = int_FirmwareVersionRequestCompleteCount = 0;
    return;
  }
  if (++int_FirmwareVersionRequestCompleteCount != int_FirmwareVersionRequestCount) return;
  int_RCXFileDownloadRequestCount = int_RCXFileDownloadRequestCompleteCount = 0;
  for (const std::string& model : update::FirmwareUpdateInfoManager::Shared().CheckFirmwareVersionPrinter()) {
    if (ServerAccessAgent::Shared().RequestToRCXFileFromServer(model)) break;
    ++int_RCXFileDownloadRequestCount;
  }
  if (int_RCXFileDownloadRequestCount == 0) FRC_RequestSoftwareInformation();
}

void FrameworkController::DownloadRcxFileDidEnd() {
  if (bool_IsRequestCancel) {
    int_RCXFileDownloadRequestCount = int_RCXFileDownloadRequestCompleteCount = 0;
    return;
  }
  if (++int_RCXFileDownloadRequestCompleteCount != int_RCXFileDownloadRequestCount) return;
  update::FirmwareUpdateInfoManager& manager = update::FirmwareUpdateInfoManager::Shared();
  manager.CompareInstalledRCXFileVersion();
  manager.CompareRCXVersionWithFirmwareVersion();
  FRC_RequestSoftwareInformation();
}

void FrameworkController::FRC_RequestSoftwareInformation() {
  const std::vector<std::string> names =
      update::SoftwareTable::Shared().UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  if (names.empty()) {
    if (id_delegate) id_delegate->fetchwiseSetupDidEnd(this);
    return;
  }
  int_RequestCount = static_cast<int>(names.size());
  int_RequestCompleteCount = 0;
  bool_IsRequestError = false;
  itemFailure_.reset();
  for (const std::string& name : names) {
    if (const auto error = ServerAccessAgent::Shared().RequestToSoftwareInformation(name)) {
      StopSetup(*error);
      break;
    }
  }
}

bool FrameworkController::TakeFirstError() {
  if (bool_IsRequestError) return false;
  ServerAccessAgent::Shared().CancelAllRequest();
  bool_IsRequestError = true;
  return true;
}

void FrameworkController::SoftwareInformationDidFinish(const update::Notification& notification) {
  update::SoftwareTable& table = update::SoftwareTable::Shared();
  const auto error = update::ErrorOf(notification);
  if (error && error->code != update::failure::kCancelled && !bool_IsRequestCancel && !bool_IsRequestError) {
    // One candidate's information that could not be had (sent elsewhere, too slow, too large, broken) costs that
    // candidate alone, as in the updater: the others are still offered, and the failure is told only when none is.
    if (const auto name = update::RequestNameOf(notification)) table.RemoveSoftwareInformation(*name);
    if (!itemFailure_) itemFailure_ = error;
  } else if (error && TakeFirstError()) {
    if (ServerAccessAgent::AlertMessageTypeWithError(error) == kAlertTableEmptied) table.RemoveAllSoftwareInformation();
    StopSetup(*error);
  }
  if (bool_IsRequestCancel) table.RemoveAllSoftwareInformation();
  if (++int_RequestCompleteCount != int_RequestCount) return;
  if (const auto failed = std::exchange(itemFailure_, std::nullopt)) {
    const auto left = table.UniqueSoftwareNameList();
    if (!left || left->empty()) {
      if (ServerAccessAgent::AlertMessageTypeWithError(failed) == kAlertTableEmptied) {
        table.RemoveAllSoftwareInformation();
      }
      StopSetup(*failed);
    } else {
      update::WriteLog("*** The information of a candidate could not be had: " + failed->reason);
    }
  }
  if (id_delegate) id_delegate->fetchwiseSetupDidEnd(this);
}

long FrameworkController::downloadAndInstallSoftware(const std::vector<std::string>& names) {
  bool_IsRequestCancel = false;
  update::SecurityManager::Shared().ReleaseAuthorization();
  int_RequestCount = static_cast<int>(names.size());
  int_RequestCompleteCount = 0;
  bool_IsRequestError = false;
  if (names.empty()) return kFkfAccepted;
  array_installSoftwareRequestList = names;
  // Each download needs room for itself and its unpacked copy. The room is that of the volume the downloads go to.
  const std::int32_t needed = update::SoftwareTable::Shared().NecessaryDownloadSoftwareSize(names);
  const std::string folder = update::DownloadFolderPath();
  const double free = update::FreeDiskSize(folder.empty() ? "/" : folder, 2).value_or(0);
  if (IsShortOfRoom(needed, free)) return kFkfNoDiskSpace;
  for (const std::string& name : names) {
    if (const auto error = ServerAccessAgent::Shared().RequestToDownloadSoftware(name)) return error->code;
  }
  return kFkfAccepted;
}

void FrameworkController::FRC_RequestDownloadSoftwareDidFinished(const update::Notification& notification) {
  if (const auto error = update::ErrorOf(notification)) {
    update::WriteLog("=== FRC_RequestDownloadSoftwareDidFinished error ===");
    if (TakeFirstError() && id_delegate) id_delegate->fetchwiseDownloadInstallWithError(this, ToFkfError(*error));
    return;
  }
  if (++int_RequestCompleteCount != int_RequestCount) return;
  if (bool_IsRequestError || bool_IsRequestCancel) {
    int_RequestCount = int_RequestCompleteCount = 0;
    bool_IsRequestError = false;
    return;
  }
  int_RequestCount = static_cast<int>(array_installSoftwareRequestList.size());
  int_RequestCompleteCount = 0;
  for (const std::string& name : array_installSoftwareRequestList) {
    if (const auto error = ServerAccessAgent::Shared().RequestToInstallSoftware(name)) {
      if (id_delegate) id_delegate->fetchwiseDownloadInstallWithError(this, ToFkfError(*error));
      break;
    }
  }
}

void FrameworkController::InstallSoftwareDidFinish(const update::Notification& notification) {
  if (const auto error = update::ErrorOf(notification)) {
    if (TakeFirstError() && id_delegate) id_delegate->fetchwiseDownloadInstallWithError(this, ToFkfError(*error));
    return;
  }
  if (++int_RequestCompleteCount == int_RequestCount) {
    if (bool_IsRequestError) {
      bool_IsRequestError = false;
    } else if (id_delegate) {
      id_delegate->fetchwiseInstallDidFinished(this);
    }
  }
  update::SecurityManager::Shared().ReleaseAuthorization();
}

long FrameworkController::launchApplication(const std::string& path) {
  if (const auto error = ServerAccessAgent::Shared().RequestLaunchApplication(path)) return error->code;
  return kFkfAccepted;
}

void FrameworkController::cleanup() { RemoveDownloadFolder(); }

void FrameworkController::downloadCancel() {
  ServerAccessAgent::Shared().CancelAllRequest();
  bool_IsRequestCancel = true;
}

void FrameworkController::setCountryCode(const std::string& code) {
  if (auto* manager = InformationServiceManager::SharedManager()) manager->SetCountryCode(code);
}
void FrameworkController::setLauncguageCode(const std::string& code) {
  if (auto* manager = InformationServiceManager::SharedManager()) manager->SetLaunguageCode(code);
}
void FrameworkController::setIsAmericanTimeZone(bool american) {
  if (auto* manager = InformationServiceManager::SharedManager()) manager->SetIsAmaricanTimeZone(american);
}
void FrameworkController::manageValidModelList(const std::vector<std::string>& models) {
  PrinterInfoManager::Shared().ManageModelList(models);
}

}  // namespace fetchkit
