// The customer-research plug-in: it asks the research server whether the programme is recruiting for this printer,
// and only then invites the owner. On Agree the research installer is downloaded into a private folder, unpacked,
// and opened once the verifier passes it; the plug-in ends completed when the installer has quit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/carehost/api/rlk_protocol.h"
#include "platform/events/api/notification_center.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/install/api/plugin_installer.h"
#include "plugins/care/install/api/plugin_preferences.h"
#include "plugins/care/research/api/research_query.h"
#include "plugins/care/research/api/research_reply.h"
#include "plugins/care/survey/invitation_window.h"

namespace survey {

inline constexpr std::string_view kResearchCTI = "24";
// The research installers' identifiers, and the system installer's, whose runs are watched.
inline constexpr std::string_view kWatchedIdentifiers[] = {"com.olvex.IJPrinter.OnlineRegistration.1",
                                                           "com.olvex.IJPrinter.Ocrp"};

struct Surroundings {
  std::vector<std::string> arguments;                       // the process's, for the launch-agent argument
  std::vector<platform::signature::PublicKey> trustedKeys;  // the verifier's
  std::string installerIdentifier = "com.apple.installer";
  std::function<std::unique_ptr<InvitationWindow>()> makeWindow;
  std::function<void(const std::string& line)> log;
  // The research server's status query; the shared one with its tries when not set.
  std::function<std::optional<care::APLIServerRespondDataModel>(const std::optional<std::string>& url)> serverAccess;
};

class APLIPluginController final : public carehost::RlkProtocol,
                                   public carehost::MXPIOCallRequestDelegate,
                                   public care::PluginInstallerOwner,
                                   public InvitationWindowDelegate {
 public:
  // Nothing unless the programme is recruiting for the printer.
  static std::unique_ptr<APLIPluginController> MakeInstance(carehost::RlkHostProtocol* host, Surroundings surroundings);
  ~APLIPluginController() override;

  void OrderFront(carehost::RlkHostProtocol& host) override;

  const std::string& DeviceID() const { return deviceID_String_; }
  const std::string& InstallerApplicationPath() const { return installer_.InstallerPath(); }
  const std::string& DownloadFolder() const { return installer_.Folder(); }
  const std::optional<care::APLIServerRespondDataModel>& ServerRespond() const { return serverRespondDatamodel_; }

  void IOCallRequestDidReceiveObject(const carehost::MXPIOCallRequest& request,
                                     const std::optional<carehost::PropertyList>& object) override;
  void InstallButtonPushed(InvitationWindow& window) override;
  void CloseButtonPushed(InvitationWindow&) override;
  void DownloadCancelButtonPushed(InvitationWindow& window) override;
  void MainWindowWillClose(InvitationWindow&) override;
  void DidFailLoadWithError(InvitationWindow&, const std::string& error) override;
  void InstallerPanelBegins() override;
  void InstallerPanelEnds() override;
  void InstallerOpened() override { StopPlugin(); }
  void InstallerEnded(bool completed) override;
  void InstallerLog(const std::string& line) override { Log(line); }

 private:
  explicit APLIPluginController(Surroundings surroundings);
  bool InitializeIocall();
  void AskServerAddress();
  std::optional<care::APLIServerRespondDataModel> ServerAccess(care::APLIPreferenceDataModel& record,
                                                               care::APLIAppletServerAccessDataModel& query,
                                                               bool needRetry);
  std::optional<care::APLIServerRespondDataModel> Query(const care::APLIAppletServerAccessDataModel& query) const;
  void PostDidFinnishNotification(bool completed);
  void StopPlugin();
  void Log(const std::string& line) const;

  carehost::RlkHostProtocol* host_ = nullptr;
  Surroundings surroundings_;
  std::string deviceID_String_;
  std::string serial_String_;
  std::string appletServerURLString_;
  std::string regioneCode_String_;
  std::unique_ptr<InvitationWindow> mainWindowController_;
  std::optional<care::APLIServerRespondDataModel> serverRespondDatamodel_;
  care::PluginInstaller installer_;
  bool launchAgentMode_ = false;
};

}  // namespace survey
