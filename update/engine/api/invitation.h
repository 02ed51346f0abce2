// The research invitation check: for each local printer, the redirect service names the research server of its model
// and serial, and that server's status reply tells whether the printer is recruited. The first recruited printer
// becomes the invitation's target.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/engine/api/applet_reply.h"
#include "update/engine/api/server_access.h"

namespace update {

// What the check keeps for the invitation sheet, for the whole process.
class InvitationInfoManager {
 public:
  static InvitationInfoManager& Shared();
  const std::optional<AppletServerRespondDataModel>& AppletServerRespondDataModelValue() const { return reply_; }
  void SetAppletServerRespondDataModel(const AppletServerRespondDataModel& reply) { reply_ = reply; }
  const std::string& AppletTargetSerial() const { return string_AppletTargetSerial; }
  void SetAppletTargetSerial(const std::string& serial) { string_AppletTargetSerial = serial; }
  const std::string& AppletBaseURLString() const { return string_AppletBaseURL; }
  void SetAppletBaseURLString(const std::string& url) { string_AppletBaseURL = url; }
  // The target's model, from the debug list in its invitation mode.
  std::optional<std::string> AppletTargetModelName() const;
  void SetAppletQuestionnairAnswer(const std::string& answer) { string_AppletQuestionnairAnswer = answer; }
  // Nothing where the questionnaire is not used.
  std::optional<std::string> AppletQuestionnairAnswer() const;
  // Whether to offer the research invitation now: once a run, to a recruited target.
  bool IsAppletInvitation();
  bool IsShowAppletInvitation() const { return bool_IsShowAppletInvitation; }
  // The target reply's banner: its address as it stands, or its text written as the invitation page and that
  // page's file address; nothing without a reply or a page.
  std::optional<std::string> BannerURL() const;
  static constexpr std::string_view AppletUniqueSoftwareName() { return "AppletSoftware"; }
  void AppendAppletInformationToSoftwareInfoManager() const;
  void RemoveAppletInformationFormSoftwareInfoManager() const;
  // Tells the research application, in this user's session only, which printer the user registered; false when
  // something it needs is missing.
  bool PostAppletRegistrationNotification() const;
  // The online registration invitation: offered once, until the user asks for it again; not in American time zones.
  bool IsNerovaInvitation();
  // Takes the preference "LaunchOnlineRegistration" as it stands at the program's start; the first IsNerovaInvitation
  // takes it when this was not called.
  void ReadNerovaShowSetting();
  bool LoadNerovaPrinterInfo();
  const std::string& NerovaModelName() const { return string_NerovaModelname; }
  const std::string& NerovaSerial() const { return string_NerovaSerial; }
  // Opens the registration page for the printer in the browser; false when there is no usable address.
  static bool ShowNerovaPage(const std::string& model, const std::string& serial);
  // Whether the check has run in this process; never in the debug invitation mode, which checks every time.
  bool IsCheckAppletInvitation() const;
  void SetIsCheckAppletInvitation(bool value) { bool_IsCheckAppletInvitation = value; }
  void ResetForTests() { *this = InvitationInfoManager(); }

 private:
  std::optional<AppletServerRespondDataModel> reply_;
  std::string string_AppletTargetSerial;
  std::string string_AppletQuestionnairAnswer;
  std::string string_AppletBaseURL;
  bool bool_IsCheckAppletInvitation = false;
  bool bool_IsShowAppletInvitation = false;
  std::string string_NerovaModelname;
  std::string string_NerovaSerial;
  std::optional<bool> bool_IsNerovaShowSetting;
};

inline constexpr std::string_view kUserRegistrationDidFinish =
    "com.olvex.IJPrinter.Ocrp.userRegistrationDidFinishNotification";

// The updater's preferences that the check reads and writes; the program sets them, tests give their own.
class InvitationPreferences {
 public:
  virtual ~InvitationPreferences() = default;
  virtual bool DoNotShowAppletInvitation() = 0;
  virtual std::optional<std::vector<std::string>> InvitationSerialList() = 0;
  // Nothing removes the list.
  virtual void SetInvitationSerialList(const std::optional<std::vector<std::string>>& list) = 0;
  virtual bool LaunchOnlineRegistration() { return false; }
  virtual void SetLaunchOnlineRegistration(bool) {}
};
void SetInvitationPreferences(InvitationPreferences* preferences);

// POSTs to the redirect service and answers the address that finally answered; nothing on any error.
std::optional<std::string> GoOlvexAccess(const std::string& url, std::string_view data,
                                         platform::http::Session* session = nullptr,
                                         const std::atomic<bool>* cancel = nullptr);

// New candidates first, then those already invited; a list holding every candidate starts the rotation again.
std::vector<std::string> ManageSerialList(const std::vector<std::string>& candidates);

class InvitationCheckApplet {
 public:
  // Nothing when the research preference file cannot be opened. A cancel flag, when given, ends its exchanges and
  // the asking once raised.
  static std::optional<InvitationCheckApplet> Create(platform::http::Session* session = nullptr,
                                                     const std::atomic<bool>* cancel = nullptr);
  void Execute();
  std::vector<std::string> CheckSerialList() const;
  std::optional<std::string> AppletServerURL(const std::string& model, const std::string& serial) const;
  void CheckAppletServerAccess(const std::vector<std::string>& serials);

 private:
  platform::http::Session* session_ = nullptr;
  const std::atomic<bool>* cancel_ = nullptr;
};

inline constexpr std::string_view kInstallAppletDidStart = "FchInstallAppletInstallDidStartNotification";
inline constexpr std::string_view kInstallAppletDidFinish = "FchInstallAppletInstallDidFinishedNotification";
// Present while the research application is being installed.
inline constexpr std::string_view kAppletInstallMarker = "/private/tmp/olcurepa";

// Downloads and installs the research application of the invitation, then tells it of the registration. Run from
// the main thread: the work goes on a thread of its own while the caller's loop keeps turning.
class InstallApplet {
 public:
  // True when the application was installed.
  bool Execute();

 private:
  bool Work();
};

class InvitationCheckRequest : public Request {
 public:
  explicit InvitationCheckRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kInvitationCheckWillStart; }
  std::string_view EndNotificationName() const override { return note::kInvitationCheckDidEnd; }
  void Execute() override;
};

}  // namespace update
