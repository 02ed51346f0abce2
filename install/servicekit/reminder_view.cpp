#include "install/servicekit/reminder_view.h"

#include <strings.h>

#include "install/servicekit/host_preferences.h"
#include "install/servicekit/view_support.h"

namespace servicekit {

GdsRemainderController::GdsRemainderController(FrameworkController& controller, std::unique_ptr<ReminderFace> face)
    : GdsInstallBaseController(controller), face_(std::move(face)) {}

std::string GdsRemainderController::PackagePath() const {
  const auto folder = framework_Controller.FrameworkPath();
  return folder ? *folder + "/SetupServiceKit.framework/Remainder.mpkg" : std::string();
}

std::optional<std::string> GdsRemainderController::Serial() const {
  const GdsPrinterStatusManager* printer = framework_Controller.PrinterStatusManger();
  if (!printer) return std::nullopt;
  auto serial = printer->PrinterD4Serial();
  if (!serial || serial->empty()) serial = printer->PrinterD4USBID();
  return serial;
}

std::optional<PropertyList> GdsRemainderController::PrinterInfo() const {
  const GdsPrinterStatusManager* printer = framework_Controller.PrinterStatusManger();
  return printer ? printer->PrinterInfo() : std::nullopt;
}

void GdsRemainderController::ShowInvitationView() {
  left_ = false;
  selected_ = -1;
  const std::string market = framework_Controller.Market().value_or("");
  if (strcasecmp(market.c_str(), "japan") == 0) framework_Controller.SetInstallCondition(kConditionNoApplet);
  const int condition = framework_Controller.InstallCondition();
  const bool withPrinter = !(condition & kConditionNoApplet);
  const GdsTumeloPreferenceController preferences;
  bool registered =
      GdsTumeloPreferenceController::CheckOWSInstalled() &&
      preferences.CheckPreference(condition, framework_Controller.ModelName().value_or(""),
                                  withPrinter ? Serial() : std::nullopt, withPrinter ? PrinterInfo() : std::nullopt);
  if (registered && framework_Controller.NetworkStatus() == kOffline) registered = false;
  const bool preview = framework_Controller.ActionMode() == 1;
  const bool both = (condition & (kConditionNoApplet | kConditionNoMXP)) == (kConditionNoApplet | kConditionNoMXP);
  if (!preview && (both || registered)) return GoOn();

  const bool narrow = !framework_Controller.IsWideLayout();
  ReminderFace::Texts texts{.title = LocalizedStringForKey("Localize_Key_Remainder_Title"),
                            .message = LocalizedStringForKey("Localize_Key_Remainder_Message"),
                            .install = LocalizedStringForKey("Localize_Key_Remainder_Radio_Install"),
                            .notInstall = LocalizedStringForKey("Localize_Key_Remainder_Radio_Not_Install")};
  if (narrow) {
    texts.backButton = LocalizedStringForKey("Localize_Key_View_Back_Button");
    texts.nextButton = LocalizedStringForKey("Localize_Key_View_Next_Button");
  }
  if (face_) face_->Show(texts, narrow);
  if (!narrow) PostButtonControl(this, {{"Next", true, false}, {"Back", false, false}});
}

void GdsRemainderController::SelectInstallMatrix(int tag) {
  selected_ = tag;
  EnableNextButton(this, framework_Controller.IsWideLayout(), face_.get());
}

void GdsRemainderController::PushNextButton() {
  if (left_ || (procedure_ && procedure_->IsRunning()) || selected_ < 0) return;
  if (selected_ != 0) return GoOn();
  const int condition = framework_Controller.InstallCondition();
  const bool withPrinter = !(condition & kConditionNoApplet);
  GdsTumeloPreferenceController preferences;
  // A file that could not be written still leaves the package to install.
  preferences.SavePreference(condition, framework_Controller.ModelName().value_or(""),
                             withPrinter ? Serial() : std::nullopt, withPrinter ? PrinterInfo() : std::nullopt);
  procedure_ = std::make_unique<InstallProcedure>(
      framework_Controller, [this] { return face_ ? face_->MakeSheet() : nullptr; }, [this](int) { GoOn(); });
  // Without a sheet or a window nothing can be shown of the install: the chain goes on rather than stand still.
  if (!procedure_->InstallPackage(PackagePath())) GoOn();
}

void GdsRemainderController::GoOn() {
  if (left_) return;
  left_ = true;
  if (face_) face_->Remove();
  framework_Controller.NextViewWithController(this);
}

}  // namespace servicekit
