#include "install/servicekit/portal_view.h"

#include <filesystem>

#include "install/servicekit/api/process_variables.h"
#include "install/servicekit/view_support.h"
#include "platform/core/api/folders.h"

namespace servicekit {
namespace {

constexpr std::string_view kPortalApplications[] = {
    "/Applications/Olvex Software/MyOlvex Portal/MyOlvex Portal.app",
    "/Applications/Olvex Software/MyOlvex Portal/MyOLVEX Connect.app",
    "/Applications/Olvex Software/MyOlvex Portal.app",
    "/Applications/Olvex Software/MyOLVEX Connect.app",
};

// The serial that the portal query carries, found once for the process.
const std::string& PortalSerial(FrameworkController& controller) {
  static std::string serial;
  static bool known = false;
  if (!known && controller.ActionMode() == 0 && controller.PrinterStatusManger()) {
    known = true;
    GdsPrinterStatusManager* printer = controller.PrinterStatusManger();
    serial = printer->PrinterD4Serial().value_or("");
    if (serial.empty()) serial = printer->PrinterStatusReplaySerial().value_or("");
    MC_String_serialID = serial.c_str();
  }
  return serial;
}

}  // namespace

bool IsPortalApplicationInstalled() {
  for (std::string_view path : kPortalApplications) {
    std::error_code error;
    if (std::filesystem::exists(InstalledItemPath(path), error)) return true;
  }
  return false;
}

GdsMXPController::GdsMXPController(FrameworkController& controller, std::unique_ptr<PortalFace> face)
    : GdsInstallBaseController(controller), face_(std::move(face)) {
  Decide();
}

// The offer is settled when the view is made; a later change of the network changes nothing.
void GdsMXPController::Decide() {
  if (framework_Controller.NetworkStatus() != kOnline) return;
  if (IsPortalApplicationInstalled()) {
    framework_Controller.SetInstallCondition(kConditionNoMXP);
    return;
  }
  const std::string deviceID = framework_Controller.DeviceID().value_or("");
  if (deviceID.empty()) return;
  std::string access;
  if (auto debug = DebugFileString("62")) {
    const bool web = debug->starts_with("http://") || debug->starts_with("https://");
    access = web ? *debug : "file://" + std::filesystem::absolute(*debug).string();
  } else if (GdsGoOlvexManager* redirects = framework_Controller.GoOlvexManager()) {
    redirects->SetSerialID(PortalSerial(framework_Controller));
    access = redirects->MxpAccessURL(deviceID).value_or("");
  }
  if (access.empty()) return;
  const PortalAddresses addresses = SplitAccessURL(access);
  if (addresses.withdrawn) {
    framework_Controller.SetInstallCondition(kConditionNoMXP);
    return;
  }
  string_downloadString = addresses.archive;
  string_BannerString = addresses.banner;
}

long GdsMXPController::InstallCheck() {
  const bool offered = !string_downloadString.empty() && !string_BannerString.empty();
  return framework_Controller.ActionMode() == 1 || offered ? kStatusNoError : kStatusParameterError;
}

void GdsMXPController::ShowInvitationView() {
  left_ = false;
  const bool preview = framework_Controller.ActionMode() == 1;
  const bool offered = !string_downloadString.empty() && !string_BannerString.empty();
  if (!preview && !(framework_Controller.NetworkStatus() == kOnline && offered)) return GoOn();
  const bool narrow = !framework_Controller.IsWideLayout();
  PortalFace::Texts texts{.title = LocalizedStringForKey("Localize_Key_MXP_Title"),
                          .install = LocalizedStringForKey("Localize_Key_MXP_Radio_Install"),
                          .notInstall = LocalizedStringForKey("Localize_Key_MXP_Radio_Not_Install")};
  if (narrow) {
    texts.backButton = LocalizedStringForKey("Localize_Key_View_Back_Button");
    texts.nextButton = LocalizedStringForKey("Localize_Key_View_Next_Button");
  }
  showing_ = true;
  selected_ = -1;
  if (face_) face_->Show(texts, narrow, preview ? std::nullopt : std::optional(string_BannerString));
  if (!narrow && showing_) PostButtonControl(this, {{"Next", true, false}, {"Back", false, false}});
}

void GdsMXPController::SelectInstallMatrix(int tag) {
  selected_ = tag;
  EnableNextButton(this, framework_Controller.IsWideLayout(), face_.get());
}

void GdsMXPController::BannerDidFail() {
  if (showing_ && !procedure_) GoOn();
}

void GdsMXPController::PushNextButton() {
  if (!showing_ || selected_ < 0 || (procedure_ && procedure_->IsRunning())) return;
  framework_Controller.SetInstallCondition(kConditionNoMXP);
  if (selected_ != 0 || framework_Controller.ActionMode() == 1) return GoOn();
  procedure_ = std::make_unique<InstallProcedure>(
      framework_Controller, string_InstallDownloadFolderPath, [this] { return face_ ? face_->MakeSheet() : nullptr; },
      [this](int) { GoOn(); });
  // Without a sheet or a window nothing can be shown of the install: the chain goes on rather than stand still.
  if (!procedure_->Start(string_downloadString)) GoOn();
}

void GdsMXPController::GoOn() {
  // Once for each showing, however many reports ask for it.
  if (left_) return;
  left_ = true;
  showing_ = false;
  if (face_) face_->Remove();
  framework_Controller.NextViewWithController(this);
}

}  // namespace servicekit
