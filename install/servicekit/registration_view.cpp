#include "install/servicekit/registration_view.h"

#include "install/servicekit/api/process_variables.h"
#include "install/servicekit/view_support.h"
#include "platform/events/api/programs.h"

namespace servicekit {

std::string ModelLine(const std::string& caption, const std::string& model) {
  // Twenty spaces, then the two values, as the format has it.
  std::string line = kModelNameFormat;
  for (const std::string* value : {&caption, &model}) {
    const std::size_t at = line.find("%@");
    if (at != std::string::npos) line.replace(at, 2, *value);
  }
  return line;
}

GdsORegController::GdsORegController(FrameworkController& controller, std::unique_ptr<RegistrationFace> face)
    : GdsInstallBaseController(controller), face_(std::move(face)) {}

void GdsORegController::ShowInvitationView() {
  const bool narrow = !framework_Controller.IsWideLayout();
  RegistrationFace::Texts texts{
      .finishMessage = LocalizedStringForKey("Localize_Key_OReg_Title"),
      .title = LocalizedStringForKey("Localize_Key_OReg_Regist_Title"),
      .guidance = LocalizedStringForKey("Localize_Key_OReg_Message"),
      .registButton = LocalizedStringForKey("Localize_Key_OReg_Regist_Button"),
      .modelCaption =
          ModelLine(LocalizedStringForKey("Localize_Key_ModelTitle"), framework_Controller.ModelName().value_or("")),
  };
  if (narrow) {
    texts.finishButton = LocalizedStringForKey("Localize_Key_OReg_Finish_Button");
    texts.backButton = LocalizedStringForKey("Localize_Key_View_Back_Button");
  }
  if (face_) face_->Show(texts, narrow);
  if (!narrow) {
    PostButtonControl(this, {{"Finish", true, true}, {"Next", true, true}, {"Back", false, false}});
  }
}

std::optional<std::string> GdsORegController::SerialID() {
  if (!serialKnown_) {
    serialKnown_ = true;
    if (GdsPrinterStatusManager* printer = framework_Controller.PrinterStatusManger()) {
      string_serialID = printer->PrinterD4Serial();
      if (!string_serialID || string_serialID->empty()) string_serialID = printer->PrinterStatusReplaySerial();
    }
  }
  return string_serialID;
}

std::optional<std::string> GdsORegController::AccessURL() {
  if (urlKnown_) return URL_accessURL;
  if (framework_Controller.ActionMode() == 1) {
    if (kOLVEXURL && *kOLVEXURL) URL_accessURL = kOLVEXURL;
    urlKnown_ = true;
    return URL_accessURL;
  }
  const std::string deviceID = framework_Controller.DeviceID().value_or("");
  GdsGoOlvexManager* redirects = framework_Controller.GoOlvexManager();
  if (deviceID.empty() || !redirects) return std::nullopt;
  PropertyList printer;
  printer.Set("deviceID", PropertyList(deviceID));
  if (auto serial = SerialID(); serial && !serial->empty()) printer.Set("SerialID", PropertyList(*serial));
  URL_accessURL = redirects->BrowserURLWithPrinterParam(printer);
  urlKnown_ = URL_accessURL.has_value();
  return URL_accessURL;
}

void GdsORegController::PushRegistButton() {
  if (const auto url = AccessURL()) platform::OpenUrl(*url);
}

void GdsORegController::PushFinishButton() {
  if (face_) face_->Remove();
  framework_Controller.NextViewWithController(this);
}

}  // namespace servicekit
