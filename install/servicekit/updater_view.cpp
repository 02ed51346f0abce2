#include "install/servicekit/updater_view.h"

#include <filesystem>

#include "install/servicekit/view_support.h"
#include "platform/core/api/folders.h"

namespace servicekit {

GdsFetchwiseController::GdsFetchwiseController(FrameworkController& controller, std::unique_ptr<UpdaterFace> face)
    : GdsInstallBaseController(controller), face_(std::move(face)) {
  std::error_code error;
  bool_DNExist = std::filesystem::is_directory(InstalledItemPath(kUpdaterApplication), error);
  // This system installs the navigator's package: the download through FetchKit is for systems before it.
}

void GdsFetchwiseController::ShowInvitationView() {
  left_ = false;
  selected_ = -1;
  const std::string title = LocalizedStringForKey("Localize_Key_Fk_Title");
  const std::string place =
      LocalizedStringForKey("Localize_Key_Fk_Folder") + "\n" + LocalizedStringForKey("Localize_Key_Fk_Path");
  const std::string first = LocalizedStringForKey("Localize_Key_Fk_Message_01");
  if (bool_DNExist) {
    if (face_) face_->Show(true, title, first + "\n\n" + place, {}, {});
    PostButtonControl(this, {{"Next", true, true}, {"Back", false, false}});
    return;
  }
  if (face_) {
    face_->Show(false, title, first + "\n\n" + LocalizedStringForKey("Localize_Key_Fk_Message_02") + "\n\n" + place,
                LocalizedStringForKey("Localize_Key_MXP_Radio_Install"),
                LocalizedStringForKey("Localize_Key_MXP_Radio_Not_Install"));
  }
  PostButtonControl(this, {{"Next", true, false}, {"Back", false, false}});
}

void GdsFetchwiseController::SelectInstallMatrix(int tag) {
  selected_ = tag;
  PostButtonControl(this, {{"Next", true, true}, {"Back", false, false}});
}

void GdsFetchwiseController::PushNextButton() {
  if (left_ || (procedure_ && procedure_->IsRunning())) return;
  if (bool_DNExist || selected_ > 0) return GoOn();
  if (selected_ < 0) return;
  procedure_ = std::make_unique<InstallProcedure>(
      framework_Controller, [this] { return face_ ? face_->MakeSheet() : nullptr; }, [this](int) { GoOn(); });
  // Without a sheet or a window nothing can be shown of the install: the chain goes on rather than stand still.
  if (!procedure_->InstallPackage(framework_Controller.FetchwiseInstallerPath().value_or(""))) GoOn();
}

void GdsFetchwiseController::GoOn() {
  if (left_) return;
  left_ = true;
  if (face_) face_->Remove();
  framework_Controller.NextViewWithController(this);
}

}  // namespace servicekit
