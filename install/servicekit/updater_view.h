// The updater offer, first of a wide chain that asks for it: it says that the updater is installed, or offers to
// install it from the package that the navigator ships.
#pragma once

#include <memory>
#include <string>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/install_procedure.h"

namespace servicekit {

class UpdaterFace {
 public:
  virtual ~UpdaterFace() = default;
  // The appeal page (the updater is there) or the guidance page with its two choices.
  virtual void Show(bool appeal, const std::string& title, const std::string& text, const std::string& install,
                    const std::string& notInstall) = 0;
  virtual void Remove() = 0;
  virtual std::unique_ptr<GdsProgressSheet> MakeSheet() = 0;
};

// The updater's place once installed.
inline constexpr std::string_view kUpdaterApplication = "/Applications/Olvex Software/UpdateCenter.app";

class GdsFetchwiseController : public GdsInstallBaseController {
 public:
  GdsFetchwiseController(FrameworkController& controller, std::unique_ptr<UpdaterFace> face);

  void ShowInvitationView() override;
  void ShowNextView() override { PushNextButton(); }
  // Tag 0 install, 1 do not install.
  void SelectInstallMatrix(int tag);
  void PushNextButton();
  bool IsInstalled() const { return bool_DNExist; }

 private:
  void GoOn();

  std::unique_ptr<UpdaterFace> face_;
  std::unique_ptr<InstallProcedure> procedure_;
  bool bool_DNExist = false;
  int selected_ = -1;
  bool left_ = false;
};

}  // namespace servicekit
