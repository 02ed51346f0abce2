// The ink reminder offer: it proposes to install the reminder package that the framework carries, which brings the
// service plug-in host, after writing down in the host's file what the host is to remind about for this printer.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/install_procedure.h"

namespace servicekit {

class ReminderFace {
 public:
  virtual ~ReminderFace() = default;
  struct Texts {
    std::string title, message, install, notInstall, backButton, nextButton;
  };
  virtual void Show(const Texts& texts, bool narrow) = 0;
  virtual void EnableNext(bool enabled) = 0;
  virtual void Remove() = 0;
  virtual std::unique_ptr<GdsProgressSheet> MakeSheet() = 0;
};

class GdsRemainderController : public GdsInstallBaseController {
 public:
  GdsRemainderController(FrameworkController& controller, std::unique_ptr<ReminderFace> face);

  void ShowInvitationView() override;
  void ShowNextView() override { PushNextButton(); }
  void SelectInstallMatrix(int tag);
  void PushNextButton();
  // The package that the framework carries.
  std::string PackagePath() const;

 private:
  std::optional<std::string> Serial() const;
  std::optional<PropertyList> PrinterInfo() const;
  void GoOn();

  std::unique_ptr<ReminderFace> face_;
  std::unique_ptr<InstallProcedure> procedure_;
  int selected_ = -1;
  bool left_ = false;
};

}  // namespace servicekit
