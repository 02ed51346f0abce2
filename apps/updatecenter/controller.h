// UpdateCenter's program logic beneath its windows: start-up, the check or the agent's hand-off, downloads and
// installs through the request engine, the progress sheet's states, the alerts, and the end of a run.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/engine/api/check_controller.h"
#include "update/engine/api/notifications.h"

namespace updatecenter {

// Items of a download or install phase that failed while the others went on: what the alert about them tells.
struct ItemFailure {
  enum class Phase { kDownload, kInstall };
  // What comes of the items that did not fail: installed next, downloaded only, or installed already.
  enum class Others { kInstalledNext, kDownloadedOnly, kInstalled, kNone };
  Phase phase = Phase::kDownload;
  // The names shown for the items that failed, in the order in which they failed, and the alert of each.
  std::vector<std::string> names;
  std::vector<int> alerts;
  Others others = Others::kNone;
};

// What the program logic asks of its windows.
class UpdaterView {
 public:
  virtual ~UpdaterView() = default;
  // The alert's answer: 1 default button, 0 alternate, 0 for a number without an alert.
  virtual int ShowAlert(int number) = 0;
  // The alert for items that failed (`number` is the first one's), which names them, says why, and what came of the
  // others.
  virtual void ShowItemAlert(int number, const ItemFailure& failure) = 0;
  virtual void SetProgressState(int state) = 0;
  virtual void StartProgressSheet() = 0;
  // Hides the sheet; the controller then hears SheetDidEnd with the state.
  virtual void HideProgressSheet() = 0;
  virtual bool IsProgressSheetShown() const = 0;
  virtual void SetProgressRange(int minimum, int maximum) = 0;
  virtual void SetProgressIncrement(int percentOfFile) = 0;
  // The name of the item that is downloaded or installed now, which the progress sheet shows.
  virtual void SetProgressItem(const std::string& /*displayName*/) {}
  virtual void SetGuideString(const std::string& key) = 0;
  virtual void ReloadTable() = 0;
  virtual void SetInstallButtonEnabled(bool enabled) = 0;
  // Shows the licence sheet; the answer comes back through LicenseAgreementDidEnd.
  virtual void StartLicenseAgreement() = 0;
  virtual void SetTitleSuffix(const std::string& suffix) = 0;
  virtual void BringToFront(bool makeKey) = 0;
  virtual void NotifyUser(int count, bool badge) = 0;
  // The verifier's warning, with the reason; 1000 means do not install.
  virtual int ShowAuthenticAlert(const std::string& reason) = 0;
  virtual void Quit() = 0;
  virtual bool HasModalWindow() const { return false; }
  // The invitation sheets; the controller hears AppletInvitationSheetDidEnd or NerovaSheetDidEnd when they close.
  virtual void ShowAppletInvitationSheet() = 0;
  virtual void ShowNerovaInvitationSheet() = 0;
};

enum ProgressState {
  kConnecting = 1,
  kDownloading = 2,
  kInstalling = 3,
  kInformationEnded = 4,
  kPhaseEnded = 6,
  kRcxList = 7,
  kFirmwareInformation = 8,
  kRcxDownload = 9,
  kFirmwareVersion = 10
};

// The menu items that the updater itself answers for, and whether each may be chosen now: Quit and Preferences while
// the main window has no sheet; any other not at all. The updater keeps no log of its installs, so its Install Log
// item has nothing to open and is never offered.
enum class MenuItem { kInstallLog, kQuit, kPreferences, kOther };
bool IsMenuItemEnabled(MenuItem item, bool progressSheetShown, bool windowHasSheet);

class UpdaterController : public update::CheckDelegate {
 public:
  explicit UpdaterController(UpdaterView& view);
  ~UpdaterController() override;

  // The run's start; false when the program must end at once.
  bool ApplicationDidFinishLaunching();
  void ApplicationDidBecomeActive();
  void ApplicationWillTerminate();

  // The window's actions.
  void PushInstall(bool downloadOnly);
  void LicenseAgreementDidEnd(int returnCode);
  void SheetDidEnd(int returnCode);
  void CancelProgressDialog(int state);
  void AppletInvitationSheetDidEnd(int returnCode);
  void NerovaSheetDidEnd(int returnCode);
  void SetInstallFlag(std::size_t row, bool flag);
  void Sort(int type, bool ascending);
  // The preferences' Registration button: the online registration page of a connected model, in the browser.
  void ShowNerovaPage(const std::string& model);
  static void OpenNerovaPage(const std::string& model, const std::string& serial);

  // Table rows.
  std::size_t RowCount() const;
  std::optional<std::string> NameAt(std::size_t row) const;

  int ProgressState() const { return progressState_; }
  bool IsLaunchFromAgent() const { return launchFromAgent_; }

  void CheckDidFail(const update::RequestError& error) override;
  void CheckShouldUpdateFetchwise() override;
  void CheckDidFinish() override;
  void CheckItemDidFail(const update::RequestError& error) override;

 private:
  void SetState(int state);
  void EndSheet();
  void StartConnection();
  void RunFromLaunchAgent(const std::string& path);
  void NotifyUpdatesToUser();
  void InstallOperation();
  void SheetDidEndAfterGettingInformationSucceed();
  void SetInstallButtonEnableState();
  void AfterPhase(const std::string& key);
  void DownloadDidFinish(const update::Notification& notification);
  void InstallDidFinish(const update::Notification& notification);
  void InstallDidPause(const update::Notification& notification);
  // An item's failure of a phase that goes on (`perItem`) is kept for the phase's end; otherwise it ends the run.
  bool HandlePhaseError(const update::Notification& notification, bool cancelIsSilent, bool perItem);
  void RequestToCheckInvitation();
  void InvitationCheckDidEnd();
  void ShowAppletInvitationView();
  void ShowNerovaInvitationView();
  void FinishedAllCheckingOperation();
  void WriteScanPrefsToolInformation();
  void AddNotifications();
  void RemoveTemporaryFolder();

  UpdaterView& view_;
  // What is posted for later runs only while this lives.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::unique_ptr<update::UpdateInfoCheckController> check_;
  update::ObserverSet observers_;
  std::optional<std::vector<std::string>> duringInstallList_;
  // What leaves the list once the run is back at it: the rows ticked for the install when every download and
  // install of the run went well, else only the items whose install ended without an error.
  std::vector<std::string> chosen_, installed_, refused_;
  bool itemFailed_ = false;
  int requestCount_ = 0;
  int requestCompleteCount_ = 0;
  int progressState_ = 0;
  bool requestError_ = false;
  // The alert of the first item of the downloads or installs that failed, with the names of all that failed, shown
  // once they have all ended: one item's failure does not cost the others.
  int phaseAlert_ = 0;
  std::vector<std::string> phaseFailures_;
  std::vector<int> phaseFailureAlerts_;
  // Shows what failed in the phase, if anything did; true when something was told.
  bool TellPhaseFailures(ItemFailure::Phase phase, bool othersGoOn);
  bool ownSoftwareInstall_ = false;
  bool requestCancel_ = false;
  bool downloadOnly_ = false;
  bool launchFromAgent_ = false;
  bool canUpdate_ = false;
  bool badge_ = false;
  bool selfUpdatePending_ = false;
  bool reloadPending_ = false;
};

// The agent's hand-off file, read only when it is a regular file of this user that no one else may write.
std::optional<update::PropertyList> ReadHandOffFile(const std::string& path);

}  // namespace updatecenter
