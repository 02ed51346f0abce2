// The portal application offer: the redirect service names an installer archive and a banner; the person chooses
// whether to install, and the archive is downloaded and installed silently.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/install_procedure.h"

namespace servicekit {

class PortalFace {
 public:
  virtual ~PortalFace() = default;
  struct Texts {
    std::string title, install, notInstall, backButton, nextButton;
  };
  // Into the container; the banner shows unless absent. The narrow layout has its own Back and Next.
  virtual void Show(const Texts& texts, bool narrow, const std::optional<std::string>& banner) = 0;
  virtual void EnableNext(bool enabled) = 0;
  virtual void Remove() = 0;
  virtual std::unique_ptr<GdsProgressSheet> MakeSheet() = 0;
};

// Where an installed portal application may lie.
bool IsPortalApplicationInstalled();

class GdsMXPController : public GdsInstallBaseController {
 public:
  GdsMXPController(FrameworkController& controller, std::unique_ptr<PortalFace> face);

  long InstallCheck() override;
  void ShowInvitationView() override;
  void ShowNextView() override { PushNextButton(); }

  // Tag 0 install, 1 do not install.
  void SelectInstallMatrix(int tag);
  void PushNextButton();
  // The banner did not load, or answered 400 to 406: the offer is withdrawn.
  void BannerDidFail();

  const std::string& DownloadString() const { return string_downloadString; }
  const std::string& BannerString() const { return string_BannerString; }

 private:
  void Decide();
  void GoOn();

  std::unique_ptr<PortalFace> face_;
  std::unique_ptr<InstallProcedure> procedure_;
  std::string string_downloadString;
  std::string string_BannerString;
  int selected_ = -1;
  bool showing_ = false;
  bool left_ = false;
};

}  // namespace servicekit
