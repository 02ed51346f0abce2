#include "update/engine/api/check_controller.h"

#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

namespace update {

bool IsExistIo() { return false; }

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
  // Firmware lists need the printer I/O plug-in; without it the check goes on with the information step.
  if (IsExistIo()) WriteLog("Request RCX File List...");
  RequestToObtainSoftwareInformation();
}

void UpdateInfoCheckController::RequestToObtainSoftwareInformation() {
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
  if (const auto error = ServerAccessAgent::Shared().RequestToSoftwareInformation(names)) Fail(*error);
}

void UpdateInfoCheckController::SoftwareInformationDidFinish(const Notification& notification) {
  SoftwareTable& table = SoftwareTable::Shared();
  const auto error = ErrorOf(notification);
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
  if (!error && completeCount_ == requestCount_) {
    DriverInfoManager::Shared().DriverInfoToSoftwareInfo();
    WriteLog("Request Software Information Did Finished...");
    // The table's names are unique already: each entry is appended, not looked for.
    PropertyList::Dictionary entries;
    for (auto& [name, entry] : table.SoftwareInfo()) entries.emplace_back(name, std::move(entry));
    SettingModeManager::Shared().WriteInfoToFile(PropertyList(PropertyList::Value(std::move(entries))),
                                                 "SoftwareInfo.plist");
    if (delegate_) delegate_->CheckDidFinish();
  }
  if (cancelled_) table.RemoveAllSoftwareInformation();
}

}  // namespace update
