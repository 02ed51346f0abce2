// The online registration view, always the last of the chain: it invites the person to register the printer and
// opens the registration page in the browser.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/framework_controller.h"

namespace servicekit {

// The view's window side.
class RegistrationFace {
 public:
  virtual ~RegistrationFace() = default;
  struct Texts {
    std::string finishMessage, title, guidance, registButton, modelCaption, finishButton, backButton;
  };
  // Into the container, sized to it; the narrow layout has its own Finish and Back.
  virtual void Show(const Texts& texts, bool narrow) = 0;
  virtual void Remove() = 0;
};

class GdsORegController : public GdsInstallBaseController {
 public:
  GdsORegController(FrameworkController& controller, std::unique_ptr<RegistrationFace> face);

  void ShowInvitationView() override;
  void ShowNextView() override { PushFinishButton(); }

  void PushRegistButton();
  void PushFinishButton();
  // The page that Register opens, worked out once.
  std::optional<std::string> AccessURL();

 private:
  std::optional<std::string> SerialID();

  std::unique_ptr<RegistrationFace> face_;
  std::optional<std::string> URL_accessURL;
  bool urlKnown_ = false;
  std::optional<std::string> string_serialID;
  bool serialKnown_ = false;
};

// kModelNameFormat filled with the caption and the model.
std::string ModelLine(const std::string& caption, const std::string& model);

}  // namespace servicekit
