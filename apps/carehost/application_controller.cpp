#include "apps/carehost/application_controller.h"

#include "apps/carehost/api/rlk_protocol.h"
#include "apps/carehost/preferences.h"
#include "plugins/care/shared/api/host_rules.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace carehost {

namespace {

std::string Joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ", ";
    // A serial in the start options, and the USB ID that stands in for one, are shown as a log may show them.
    if (argument.starts_with("-S:"))
      text += "-S:" + care::MaskedSerial(std::string_view(argument).substr(3));
    else if (argument.starts_with("-S2:"))
      text += "-S2:" + care::MaskedSerial(std::string_view(argument).substr(4));
    else
      text += argument;
  }
  return text;
}

}  // namespace

TmoApplicationController::TmoApplicationController(HostWindow& window, HostServices services)
    : window_(window),
      services_(std::move(services)),
      endObservation_(kPluginDidEndNotification, nullptr,
                      [this](const platform::Notification& notice) { PluginDidEnd(notice); }),
      selectionObservation_(kDeviceSelectionDidEndNotification, nullptr,
                            [this](const platform::Notification& notice) { DeviceDidSelected(notice); }) {}

// The plug-ins go first: they may still speak to the controller while they end.
TmoApplicationController::~TmoApplicationController() { pluginController_.reset(); }

TmoPluginController& TmoApplicationController::PluginController() {
  if (!pluginController_) {
    pluginController_ = std::make_unique<TmoPluginController>();
    pluginController_->SetDeviceID(dataModel_->DeviceID());
    pluginController_->SetSerialID(dataModel_->SerialID());
  }
  return *pluginController_;
}

std::string TmoApplicationController::PluginPathWithCode(int code) const {
  const std::string name = PluginNameWithCode(code);
  if (name.empty() || services_.pluginsFolder.empty()) return "";
  return services_.pluginsFolder + "/" + name;
}

std::map<int, std::string> TmoApplicationController::PluginDictionaryList() const {
  std::map<int, std::string> paths;
  for (const int code : dataModel_->WorkModeList()) {
    if (const std::string path = PluginPathWithCode(code); !path.empty()) paths[code] = path;
  }
  return paths;
}

void TmoApplicationController::ApplicationDidFinishLaunching(const std::vector<std::string>& arguments) {
  log_.WriteLog("Tmo: Argument List is [" + Joined(arguments) + "]");
  if (!dataModel_) dataModel_ = std::make_unique<TmoApplicationDataModel>(arguments);
  // The titles are the window's texts; the model is rebuilt with them whenever its list changes.
  const auto retitle = [this] {
    for (const int code : dataModel_->WorkModeList()) {
      if (auto* entry = dataModel_->PluginInformation(code)) {
        entry->title = window_.LocalizedString("Tmo_Loc_Key_PluginTitle_" + std::to_string(code));
      }
    }
  };
  retitle();

  switch (dataModel_->ApplicationWorkMode()) {
    case WorkMode::kRegistrationOnly: {
      if (!dataModel_->DeviceID().empty()) {
        const std::string path = PluginPathWithCode(care::kRegisterPluginCode);
        if (!path.empty() && PluginController().LoadPluginWithPath(path)) PluginController().LaunchPlugin();
      }
      terminated_ = true;
      window_.Terminate();
      return;
    }
    case WorkMode::kLaunchAgent: {
      log_.WriteLog("Tmo: Launch Agent Mode");
      const std::vector<int> loaded =
          PluginController().LoadPlugins(PluginDictionaryList(), dataModel_->WorkModeList());
      if (loaded.empty()) {
        window_.ShowAlert(kAlertNoPrinterOrPlugin);
        TerminateApplication();
        return;
      }
      dataModel_->SetWorkModeList(loaded);
      retitle();
      running_ = loaded;
      nextPlugin_ = 0;
      PushNextButton();
      return;
    }
    case WorkMode::kNormal: break;
  }

  const std::int32_t alertMode = dataModel_->InternetAlertMode();
  log_.WriteLog("Tmo: Application Work Mode:[Alert mode is " + std::to_string(alertMode) + "]");
  if (alertMode == 1 && !window_.ShowAlert(kAlertAskToContinueOffline)) return TerminateApplication();
  if (!services_.isInternetConnection()) {
    if (alertMode != 3) {
      window_.ShowAlert(kAlertOffline);
      return TerminateApplication();
    }
    if (!window_.ShowAlert(kAlertAskToContinueOffline)) return TerminateApplication();
    if (!services_.isInternetConnection()) {
      window_.ShowAlert(kAlertOffline);
      return TerminateApplication();
    }
  }
  if (!printerAccess_ && services_.makePrinterAccess) printerAccess_ = services_.makePrinterAccess(*this);
  launchPluginCount_ = 0;
  window_.SetupWindow();
  window_.SetHiddenTableView(true);
  window_.OrderFrontMainWindow();
  if (!dataModel_->DeviceID().empty()) {
    log_.WriteLog("Tmo: Argument Device ID is [" + dataModel_->DeviceID() + "]");
    AccessDevice();
  } else {
    SelectPrinter();
  }
}

void TmoApplicationController::SelectPrinter() {
  const std::vector<std::string> list =
      TmoPreferenceDataModel::InstallerArgumentDeviceIDList().value_or(std::vector<std::string>());
  if (list.empty()) {
    log_.WriteLog("ERROR: Device Name is not exist!!");
    window_.ShowAlert(kAlertNoPrinterOrPlugin);
    return TerminateApplication();
  }
  if (list.size() > 1) {
    window_.SetSelectPrinterTitleList(list);
    window_.RunModalSelectPrinter();
    return;
  }
  dataModel_->SetDeviceID(list.front());
  dataModel_->ClearSerialID();
  AccessDevice();
}

void TmoApplicationController::DeviceDidSelected(const platform::Notification& notice) {
  if (terminated_ || !dataModel_) return;
  const std::string* chosen = notice.userInfo.Find<std::string>(kSelectedDeviceIDKey);
  if (!chosen || chosen->empty()) return TerminateApplication();
  dataModel_->SetDeviceID(*chosen);
  dataModel_->ClearSerialID();
  AccessDevice();
}

void TmoApplicationController::AccessDevice() {
  window_.BeginSheetAccessPanel(window_.LocalizedString("Tmo_Loc_Key_SearchingForPrinters"));
  const int started = printerAccess_ ? printerAccess_->LoadPrinterInformation() : -1;
  if (started != 0) {
    log_.WriteLog("ERROR: XIO Printer Access error...");
    DidLoadPrinterList();
  }
}

bool TmoApplicationController::Setup() {
  if (dataModel_->DeviceID().empty()) {
    window_.ShowAlert(kAlertNoPrinterOrPlugin);
    TerminateApplication();
    return false;
  }
  const std::string& deviceID = dataModel_->DeviceID();
  if (dataModel_->SerialID().empty() && printerAccess_ && printerAccess_->IsInvitationKind(deviceID)) {
    if (const auto serial = printerAccess_->PrinterSerial(deviceID); serial && !serial->empty()) {
      dataModel_->SetSerialID(*serial);
    }
  }
  log_.WriteLog("Tmo: Device ID[" + deviceID + "]");
  log_.WriteLog("Tmo: Serial ID[" + care::MaskedSerial(dataModel_->SerialID()) + "]");
  dataModel_->CheckWorkModeList(services_.olderThan10411);
  return true;
}

void TmoApplicationController::DidLoadPrinterList() {
  if (terminated_ || !Setup()) return;
  // The plug-ins may ask for the printer while they load, so the controller knows it first.
  PluginController().SetDeviceID(dataModel_->DeviceID());
  PluginController().SetSerialID(dataModel_->SerialID());
  if (!window_.IsSheetRisen() && !window_.IsSheetRisenSelectDevice()) {
    window_.BeginSheetAccessPanel(window_.LocalizedString("Tmo_Loc_Key_SearchingForPrinters"));
  }
  const std::vector<int> loaded = PluginController().LoadPlugins(PluginDictionaryList(), dataModel_->WorkModeList());
  if (loaded.empty()) {
    window_.ShowAlert(kAlertNoPrinterOrPlugin);
    return TerminateApplication();
  }
  dataModel_->SetWorkModeList(loaded);
  for (const int code : loaded) {
    if (auto* entry = dataModel_->PluginInformation(code)) {
      entry->title = window_.LocalizedString("Tmo_Loc_Key_PluginTitle_" + std::to_string(code));
    }
  }
  window_.EndSheetAccessPanel();
  running_ = loaded;
  nextPlugin_ = 0;
  window_.ReloadTableView();
  window_.SetHiddenTableView(false);
  PushNextButton();
}

void TmoApplicationController::PushNextButton() {
  if (terminated_ || !dataModel_) return;
  if (static_cast<std::size_t>(launchPluginCount_) == dataModel_->WorkModeList().size()) return TerminateApplication();
  if (nextPlugin_ >= running_.size()) return;
  const int code = running_[nextPlugin_++];
  launchPluginNumber_ = code;
  dataModel_->SetNextPluginState();
  window_.ReloadTableView();
  ++launchPluginCount_;
  PluginController().LaunchPluginWithKey(code);
}

void TmoApplicationController::PluginDidEnd(const platform::Notification& notice) {
  if (terminated_ || !dataModel_) return;
  if (const auto completed = PluginDidEndResult(notice)) {
    log_.WriteLog("Tmo: Plugin [" + std::to_string(launchPluginNumber_.value_or(0)) +
                  "] ended: " + (*completed ? "YES" : "NO"));
    if (launchPluginNumber_) {
      if (auto* entry = dataModel_->PluginInformation(*launchPluginNumber_)) {
        entry->state = *completed ? PluginState::kFinished : PluginState::kEndedWithoutSuccess;
      }
    }
    window_.ReloadTableView();
  }
  if (static_cast<std::size_t>(launchPluginCount_) == dataModel_->WorkModeList().size()) return TerminateApplication();
  PushNextButton();
}

void TmoApplicationController::TerminateApplication() {
  if (terminated_) return;
  terminated_ = true;
  if (window_.IsSheetRisen()) window_.EndSheetAccessPanel();
  if (window_.IsSheetRisenSelectDevice()) window_.EndSelectionSheetSilently();
  TmoPreferenceDataModel::RemoveAppletCommonInformation();
  window_.Terminate();
}

int TmoApplicationController::NumberOfRows() const {
  return dataModel_ ? static_cast<int>(dataModel_->WorkModeList().size()) : 0;
}

std::optional<PluginRow> TmoApplicationController::Row(int row) const {
  if (!dataModel_ || row < 0 || row >= NumberOfRows()) return std::nullopt;
  auto* model = const_cast<TmoApplicationDataModel*>(dataModel_.get());
  const TmoPluginInformationDataModel* entry = model->PluginInformation(dataModel_->WorkModeList()[row]);
  if (!entry) return std::nullopt;
  return PluginRow{
      .title = entry->title,
      .running = entry->state == PluginState::kRunning,
      .ended = entry->state == PluginState::kFinished || entry->state == PluginState::kEndedWithoutSuccess};
}

}  // namespace carehost
