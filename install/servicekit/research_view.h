// The customer-research invitation: asked at its making whether the research programme recruits for the printer, it
// shows the server's banner with agree and disagree, installs the research application on agreement, asks the
// questionnaire, and sends the answers with the printer's data to the research application.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "install/servicekit/framework_controller.h"
#include "install/servicekit/install_procedure.h"
#include "install/servicekit/questionnaire.h"
#include "install/servicekit/research_status.h"

namespace servicekit {

class ResearchFace {
 public:
  virtual ~ResearchFace() = default;
  struct Texts {
    std::string title, agree, disagree, backButton, nextButton;
  };
  virtual void ShowGuidance(const Texts& texts, bool narrow, const std::optional<std::string>& banner) = 0;
  // The questionnaire's pop-ups start with their placeholder; they are filled through the controller.
  virtual void ShowQuestionnaire(bool narrow) = 0;
  virtual void EnableNext(bool enabled) = 0;
  virtual void Remove() = 0;
  virtual std::unique_ptr<GdsProgressSheet> MakeSheet() = 0;
};

inline constexpr std::string_view kResearchApplication =
    "/Applications/Olvex Software/Olvex Utilities/SurveyPlugin.app";
inline constexpr std::string_view kInstallMarker = "/private/tmp/olcurepa";
inline constexpr std::string_view kRegistrationNotification =
    "com.olvex.IJPrinter.Ocrp.userRegistrationDidFinishNotification";

// The install marker in the shared temporary folder: made afresh without following a link, or, when this user's
// own file stands there, touched; anything else that stands there is left alone. Removed only when it is ours.
bool CreateInstallMarker(const std::string& path);
void RemoveInstallMarker(const std::string& path);

class GdsAppletController : public GdsInstallBaseController {
 public:
  GdsAppletController(FrameworkController& controller, std::unique_ptr<ResearchFace> face);

  long InstallCheck() override;
  void ShowInvitationView() override;
  void ShowNextView() override;
  void ShowBackView() override;

  // The guidance page's choice: tag 0 agree, 1 disagree.
  void SelectAgreementMatrix(int tag);
  void PushGuidanceNext();
  void WebViewDidFailLoadError();
  // The questionnaire.
  std::optional<GdsAppletQuestionnaire::Fill> PopUpWillOpen(Question opened);
  void SelectAnswer(Question question, int index);
  void PushQuestionnaireNext();
  void PushQuestionnaireBack();

  const ResearchStatus& Status() const { return status_; }
  bool IsRegistered() const { return registered_; }
  const std::optional<care::APLIServerRespondDataModel>& Reply() const { return serverRespond_DataModel; }

 private:
  enum class Page { kNone, kGuidance, kQuestionnaire };
  void Decide();
  std::optional<std::string> BannerURL() const;
  void ShowQuestionnaire();
  void SendRegistration();
  void GoOn();

  std::unique_ptr<ResearchFace> face_;
  std::unique_ptr<InstallProcedure> procedure_;
  std::optional<care::APLIServerRespondDataModel> serverRespond_DataModel;
  std::unique_ptr<GdsAppletServerAccessController> appletServerAccess_Controller;
  ResearchStatus status_;
  GdsAppletQuestionnaire questionnaire_;
  std::string serial_;
  std::optional<platform::Bytes> address_;
  bool registered_ = false;
  Page page_ = Page::kNone;
  int agreement_ = -1;
  bool left_ = false;
};

}  // namespace servicekit
