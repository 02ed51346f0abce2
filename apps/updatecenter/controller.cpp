/*
 * Runs the update window from launch to quit: it checks for updates, downloads and installs the
 * ticked items, then asks about invitations. Work is asynchronous: requests go to
 * ServerAccessAgent or the check controller, and their notices or delegate calls come back here to
 * move the run on. The current phase is kept in progressState_; closing the progress sheet hands
 * that value to SheetDidEnd, which chooses the guide text and tidies the shared SoftwareTable.
 * Counters, failure lists and the requestError_ and requestCancel_ flags are members shared by the
 * callbacks, so InstallOperation resets them before a new run. A launch from the agent skips the
 * check and fills the tables from a hand-off file instead.
 */
#include "apps/updatecenter/controller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "apps/updatecenter/invitation_sheets.h"
#include "apps/updatecenter/preferences.h"
#include "netsetup/handoff/api/scanner_addresses.h"
#include "platform/core/api/url_text.h"
#include "platform/events/api/programs.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/applet_html.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/usage_log.h"
#include "update/engine/api/values.h"

namespace updatecenter {

using update::ServerAccessAgent;
using update::SoftwareTable;
using update::WriteLog;

// The download folder cannot be had: another user took its place first, or it cannot be made.
constexpr int kAlertNoDownloadFolder = 3009;
// An item could not be installed.
constexpr int kAlertInstallFailed = 5001;

// Gives the parsed dictionary, or nullopt when the file cannot be opened or fails the checks
// below. O_NOFOLLOW makes open fail if the last part of the path is a symbolic link.
std::optional<update::PropertyList> ReadHandOffFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat info {};
  std::string contents;
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the path is replaced meanwhile. It must be a regular file of the effective user that
  // neither group nor others may write: mode 0644 passes, 0664 does not. The size must be below 64
  // << 20, which is 67,108,864 bytes.
  const bool trusted = fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                       (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size < (64 << 20);
  if (trusted) {
    contents.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // One read may return fewer bytes than asked, so reading goes on until the measured size is
    // reached. End of file or an error stops it early, and the resize afterwards cuts off the
    // unread zero bytes before parsing.
    while (done < contents.size()) {
      const ssize_t got = read(descriptor, contents.data() + done, contents.size() - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    contents.resize(done);
  }
  close(descriptor);
  if (!trusted) return std::nullopt;
  return update::ParseDictionary(contents);
}

// Quit and Preferences are held back while a sheet is on the window, so a running phase cannot be
// left through the menu; the other items are disabled in either case.
bool IsMenuItemEnabled(MenuItem item, bool /*progressSheetShown*/, bool windowHasSheet) {
  switch (item) {
    case MenuItem::kInstallLog: return false;
    case MenuItem::kQuit:
    case MenuItem::kPreferences: return !windowHasSheet;
    case MenuItem::kOther: return false;
  }
  return false;
}

UpdaterController::UpdaterController(UpdaterView& view)
    : view_(view), check_(std::make_unique<update::UpdateInfoCheckController>(this)) {}

// Observers and the check delegate both hold a bare pointer to this object, so they are detached
// before the members go. Tasks already posted to the main loop are covered separately: they hold a
// weak reference to alive_ and do nothing once it has expired.
UpdaterController::~UpdaterController() {
  observers_.Clear();
  check_->SetDelegate(nullptr);
}

// The value stored here is also the code that EndSheet passes on, so a caller that wants a
// particular ending must set the state before it closes the sheet.
void UpdaterController::SetState(int state) {
  progressState_ = state;
  view_.SetProgressState(state);
}

// Does nothing when no progress sheet is shown, so several paths may call it for the same ending
// and SheetDidEnd still runs once per sheet.
void UpdaterController::EndSheet() {
  if (!view_.IsProgressSheetShown()) return;
  view_.HideProgressSheet();
  // The state is copied now because SheetDidEnd runs later from the main loop; a SetState in
  // between does not change how this sheet is judged.
  const int code = progressState_;
  update::PostToMain([this, code, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) SheetDidEnd(code);
  });
}

void UpdaterController::RemoveTemporaryFolder() {
  // What an earlier run left, unless another copy still uses it.
  update::RemoveUnusedDownloadFolder();
}

// Returns false when the launch should not go on: the information service is absent, or the
// opening question was answered with 0. The agent path asks nothing here, since it may run without
// a person at the window.
bool UpdaterController::ApplicationDidFinishLaunching() {
  const update::SettingModeManager& settings = update::SettingModeManager::Shared();
  settings.ResetLogFolder();
  WriteLog("UpdateCenter Start");
  RemoveTemporaryFolder();
  Preferences::Validate();
  InstallInvitationPreferences();
  update::InvitationInfoManager::Shared().ReadNerovaShowSetting();
  const std::string handOff = update::AgentHandOffPath();
  // The mere presence of the hand-off file decides that this is an agent launch; its contents are
  // examined later in RunFromLaunchAgent.
  launchFromAgent_ = !handOff.empty() && update::PathExists(handOff);
  update::UsageLog::Shared().CountupLaunchCount();
  update::InformationFacts* information = update::Information();
  if (!information) {
    view_.ShowAlert(5000);
    WriteLog("*** Error: OlvexInformationService.framework load faild.");
    return false;
  }
  WriteLog("CountryCode=[" + information->CountryCode().value_or("(null)") + "]");
  WriteLog("LanguageCode=[" + information->LanguageCode().value_or("(null)") + "]");
  WriteLog("CentralizationLanguageCode=[" + information->CentralizationLanguageCode().value_or("(null)") + "]");
  WriteLog("IsAmericanTimeZone=[" + std::to_string(information->IsAmericanTimeZone()) + "]");
  WriteLog("IsRestrictedAreaForQuestionnaire=[" +
           std::to_string(update::IsRestrictedAreaForQuestionnaire(information->CountryCode().value_or(""))) + "]");
  if (!launchFromAgent_) {
    // Any user may put a file in /tmp: only a marker of root's or this user's that nobody else may write counts.
    if (update::IsTrustedFile(update::MachinePath("/tmp/com.olvex.oxu.show_change_name_message")) &&
        !Preferences::Bool("DidShowChangeNameAlert")) {
      view_.ShowAlert(1003);
      // The preference turns from false to true here, so the condition above fails at later
      // launches and the message is shown once.
      Preferences::Flip("DidShowChangeNameAlert");
    }
    if (!update::IsLaunchedByOaiCdInstaller() && !update::IsLaunchedByWebInstaller() && view_.ShowAlert(1000) == 0) {
      return false;
    }
  }
  if (settings.IsAccessDummyServer()) view_.SetTitleSuffix(" - Test Server Access");
  // Observers must be in place before either the hand-off or the server check starts, or the first
  // notices of a phase would find nobody listening.
  AddNotifications();
  const update::DebugPlistManager* debug = update::DebugPlistManager::Shared();
  if (debug && debug->ContainsLaunchOption("ShowAppletWindowFirst")) RequestToCheckInvitation();
  if (launchFromAgent_) {
    RunFromLaunchAgent(handOff);
    return true;
  }
  view_.BringToFront(true);
  StartConnection();
  return true;
}

// The sheet starts in kConnecting. If it closes before another state is set, SheetDidEnd therefore
// reports a connection error rather than an empty result.
void UpdaterController::StartConnection() {
  requestError_ = false;
  check_->Start();
  SetState(kConnecting);
  view_.StartProgressSheet();
}

void UpdaterController::RunFromLaunchAgent(const std::string& path) {
  WriteLog("Agent Launch");
  const auto dictionary = ReadHandOffFile(path);
  // Removed straight after reading, even if reading failed: a file left behind would make the next
  // ordinary launch look like one from the agent.
  unlink(path.c_str());
  if (!dictionary || update::EntryCount(*dictionary) == 0) {
    WriteLog("error: can not read info file.");
    view_.Quit();
    return;
  }
  SoftwareTable& table = SoftwareTable::Shared();
  // The tables that a server check would have filled are loaded from the dictionary, so the rest
  // of the run works the same way for both kinds of launch.
  table.LoadFromDictionary(dictionary->Find("FchSoftwareInfoManager"));
  if (const update::PropertyList* firmware = dictionary->Find("FchFirmwareUpdateInfoManager")) {
    update::FirmwareUpdateInfoManager::Shared().LoadFromDictionary(*firmware);
  }
  update::DriverInfoManager::Shared().LoadFromDictionary(dictionary->Find("FchDriverInfoManager"));
  view_.BringToFront(false);
  if (table.ShouldUpdateSmartFetchwise()) {
    WriteLog("Agent Launch: Own Update Exist");
    // An update of this program itself goes first. The list is not prepared; the flag waits until
    // the person brings the application forward, and ApplicationDidBecomeActive then asks about
    // it.
    selfUpdatePending_ = true;
  } else {
    WriteLog("Agent Launch: Update Exist");
    SheetDidEndAfterGettingInformationSucceed();
    view_.ReloadTable();
  }
  NotifyUpdatesToUser();
}

void UpdaterController::NotifyUpdatesToUser() {
  // A pending update of the program itself counts as one, whatever the number of rows; otherwise
  // the count is what the table shows.
  const int count = selfUpdatePending_ ? 1 : static_cast<int>(RowCount());
  badge_ = true;
  view_.NotifyUser(count, true);
}

void UpdaterController::ApplicationDidBecomeActive() {
  if (badge_) {
    badge_ = false;
    view_.NotifyUser(0, false);
  }
  // With a modal window open, the flag stays set and the question is put at a later activation. It
  // is cleared before the question appears, so another activation meanwhile does not start the
  // same update twice.
  if (launchFromAgent_ && selfUpdatePending_ && !view_.HasModalWindow()) {
    selfUpdatePending_ = false;
    view_.StartProgressSheet();
    CheckShouldUpdateFetchwise();
  }
}

// Acts as the common end of a check. After CheckDidFail has raised an alert, requestError_ is set
// and the sheet is already closed, so the success steps are skipped and the flag is used up here.
void UpdaterController::CheckDidFinish() {
  if (!requestError_) {
    SetState(kInformationEnded);
    EndSheet();
    view_.ReloadTable();
  }
  requestError_ = false;
  // A cancelled check may have filled part of the table; its rows are dropped so that an
  // incomplete list is not offered.
  if (requestCancel_) {
    view_.SetGuideString("Main.Message.ConnectErr");
    SoftwareTable::Shared().RemoveAllSoftwareInformation();
    view_.ReloadTable();
  }
  const update::DebugPlistManager* debug = update::DebugPlistManager::Shared();
  if (debug && debug->ContainsLaunchOption("ShowAppletWindowSecond")) RequestToCheckInvitation();
}

// One candidate's information could not be had: it is told, and the others are offered.
void UpdaterController::CheckItemDidFail(const update::RequestError& error) {
  WriteLog("*** Information failed: " + error.domain + " [" + std::to_string(error.code) + "] " + error.reason);
  if (const int number = ServerAccessAgent::AlertMessageTypeWithError(error)) view_.ShowAlert(number);
}

// The alerts of a server that was reached but whose answer could not be taken (untrusted, too slow, too large, cut
// short, sent elsewhere, unreadable).
constexpr int kFirstServerFailureAlert = 3003;
constexpr int kLastServerFailureAlert = 3008;

// An error with an alert number is shown and leaves the sheet's current state as the ending. An
// error without one ends the sheet as kInformationEnded, so whatever the table holds is presented
// normally.
void UpdaterController::CheckDidFail(const update::RequestError& error) {
  const int number = ServerAccessAgent::AlertMessageTypeWithError(error);
  WriteLog("*** Check failed: " + error.domain + " [" + std::to_string(error.code) + "] " + error.reason);
  if (number != 0) {
    view_.ShowAlert(number);
    EndSheet();
    requestError_ = true;
  } else {
    SetState(kInformationEnded);
    EndSheet();
  }
  // A server that answered wrongly was reached: the guide says the check failed, not that it could not connect.
  const bool answeredWrongly = number >= kFirstServerFailureAlert && number <= kLastServerFailureAlert;
  // For example, alert 3005 lies within 3003 to 3008 and gives the CheckErr guide, while 3000
  // gives ConnectErr. After a cancel, ConnectErr is used even for 3005. In each of these cases the
  // table is emptied.
  if (number == 3000 || answeredWrongly || requestCancel_) {
    view_.SetGuideString(answeredWrongly && !requestCancel_ ? "Main.Message.CheckErr" : "Main.Message.ConnectErr");
    SoftwareTable::Shared().RemoveAllSoftwareInformation();
    view_.ReloadTable();
  }
}

// Expects the progress sheet to be open already. Only a download that was started successfully
// leaves the function early with the sheet still up; declining, lack of space or a failed request
// falls through to closing the sheet and quitting.
void UpdaterController::CheckShouldUpdateFetchwise() {
  if (view_.ShowAlert(1002) == 1) {
    const std::string key = update::SoftwareKeyToUpdateSelf();
    SetState(kDownloading);
    // From here DownloadDidFinish and InstallDidFinish take their single-item paths, which end in
    // quitting instead of counting items.
    ownSoftwareInstall_ = true;
    const int needed = SoftwareTable::Shared().NecessaryDownloadSoftwareSize({key});
    const std::string folder = update::UsableDownloadFolder();
    // An unknown amount of free space counts as 0. The comparison below is strict, so space
    // exactly equal to the need is refused.
    const double free = update::FreeDiskSize(folder, 2).value_or(0);
    if (folder.empty()) {
      view_.ShowAlert(kAlertNoDownloadFolder);
    } else if (free > needed) {
      const auto error = ServerAccessAgent::Shared().RequestToDownloadSoftware(key);
      if (!error) {
        view_.SetProgressRange(0, 100);
        return;
      }
      if (ServerAccessAgent::AlertMessageTypeWithError(error) != 0) view_.ShowAlert(5000);
    } else {
      view_.ShowAlert(3002);
    }
  }
  EndSheet();
  view_.Quit();
}

// Decides what the window shows after the progress sheet, from the state that was current when the
// sheet was closed. It runs from the main loop after EndSheet has returned, so the flags it reads
// are those at that later moment.
void UpdaterController::SheetDidEnd(int code) {
  SoftwareTable& table = SoftwareTable::Shared();
  update::DriverInfoManager& drivers = update::DriverInfoManager::Shared();
  switch (code) {
    case kConnecting:
      view_.SetGuideString("Main.Message.ConnectErr");
      SetInstallButtonEnableState();
      view_.ReloadTable();
      break;
    case kDownloading:
      // Undoes the merging of drivers done by InstallOperation, so that the list again shows the
      // group row instead of its separate drivers.
      drivers.RemoveDriverInfoFromSoftwareInfo();
      // A download that the person cancelled is said to be: nothing of it was installed.
      view_.SetGuideString(requestCancel_ ? "Main.Message.DownloadCancelled" : "Main.Message.UpDate");
      SetInstallButtonEnableState();
      view_.ReloadTable();
      duringInstallList_.reset();
      break;
    case kInstalling:
    case kPhaseEnded: {
      drivers.RemoveDriverInfoFromSoftwareInfo();
      // What was just installed is no longer offered here, even where its check cannot see the installed version
      // (a driver's queue keeps the description it was made with); the next check asks the server afresh.
      for (const std::string& name : itemFailed_ ? installed_ : chosen_) table.RemoveOnlySoftwareInformation(name);
      chosen_.clear();
      installed_.clear();
      refused_.clear();
      const bool rows = table.UniqueSoftwareNameList() && !table.UniqueSoftwareNameList()->empty();
      view_.SetGuideString(rows ? "Main.Message.UpDate" : "Main.Message.NoUpDate");
      SetInstallButtonEnableState();
      duringInstallList_.reset();
      view_.ReloadTable();
      break;
    }
    case kInformationEnded: SheetDidEndAfterGettingInformationSucceed(); break;
    case kRcxList:
    case kFirmwareInformation:
    case kRcxDownload:
    case kFirmwareVersion:
      // Cancelled while information was still being gathered, the table is incomplete and is
      // emptied. Without a cancel these states need no change to the window.
      if (requestCancel_) {
        view_.SetGuideString("Main.Message.ConnectErr");
        table.RemoveAllSoftwareInformation();
        duringInstallList_.reset();
        view_.ReloadTable();
      }
      break;
    default: break;
  }
}

void UpdaterController::SheetDidEndAfterGettingInformationSucceed() {
  // From now on the list-change observer may reload the table; earlier changes belong to a check
  // that is still filling it.
  canUpdate_ = true;
  SoftwareTable& table = SoftwareTable::Shared();
  const auto names = table.UniqueSoftwareNameList();
  // No list at all and an empty list are different answers: the first means NotUsed, the second
  // NoUpDate.
  if (!names) {
    view_.SetGuideString("Main.Message.NotUsed");
  } else if (names->empty()) {
    view_.SetGuideString("Main.Message.NoUpDate");
  } else {
    update::UsageLog::Shared().KeepSoftwareList();
    table.CheckSoftwareInformation();
    // The names are fetched again because CheckSoftwareInformation may have removed entries; the
    // copy taken above could still hold names that are gone.
    if (table.UniqueSoftwareNameList() && !table.UniqueSoftwareNameList()->empty()) {
      table.SortSoftwareNameList(1, true);
      table.ChangeSoftwareListOrder();
      view_.SetGuideString("Main.Message.UpDate");
    } else {
      view_.SetGuideString("Main.Message.NoUpDate");
    }
  }
  SetInstallButtonEnableState();
  view_.ReloadTable();
}

void UpdaterController::SetInstallButtonEnableState() {
  view_.SetInstallButtonEnabled(!SoftwareTable::Shared().DownloadUniqueSoftwareNameList().empty());
}

// The choice is kept in a member because it is needed much later: DownloadDidFinish stops after
// the downloads when it is set, and ApplicationWillTerminate then leaves the downloaded files in
// place.
void UpdaterController::PushInstall(bool downloadOnly) {
  downloadOnly_ = downloadOnly;
  if (SoftwareTable::Shared().IsNeedToShowLicenseAgreement()) {
    view_.StartLicenseAgreement();
  } else {
    InstallOperation();
  }
}

void UpdaterController::LicenseAgreementDidEnd(int returnCode) {
  if (returnCode == 1) InstallOperation();
}

// Resets everything that an earlier run left, checks that there is something to fetch and room for
// it, and starts the downloads. The later steps are driven by DownloadDidFinish and
// InstallDidFinish.
void UpdaterController::InstallOperation() {
  requestCancel_ = false;
  update::SecurityManager::Shared().ReleaseAuthorization();
  SoftwareTable& table = SoftwareTable::Shared();
  // A fixed copy of the row names, which RowCount prefers while it exists. Merging drivers into
  // the table just below therefore does not change the number of rows in the window.
  duringInstallList_ = table.UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  // The rows as the person ticked them, a driver group among them, before the group becomes its drivers.
  chosen_ = table.DownloadUniqueSoftwareNameList();
  installed_.clear();
  refused_.clear();
  itemFailed_ = false;
  update::DriverInfoManager::Shared().MergeDriverInfoToSoftwareInfo();
  const std::vector<std::string> list = table.DownloadUniqueSoftwareNameList();
  // The finish handlers compare against this count, so it must be set before the request is made;
  // it counts the merged drivers one by one, not the ticked rows.
  requestCount_ = static_cast<int>(list.size());
  requestCompleteCount_ = 0;
  requestError_ = false;
  phaseAlert_ = 0;
  phaseFailures_.clear();
  phaseFailureAlerts_.clear();
  if (list.empty()) {
    view_.ShowAlert(3001);
    EndSheet();
    return;
  }
  // A folder that another user took first (or a link or file in its place) is told as such, not as a full disk.
  const std::string folder = update::UsableDownloadFolder();
  if (folder.empty()) {
    view_.ShowAlert(kAlertNoDownloadFolder);
    return;
  }
  const int needed = table.NecessaryDownloadSoftwareSize(list);
  const double free = update::FreeDiskSize(folder, 2).value_or(0);
  if (!(needed < free)) {
    view_.ShowAlert(3002);
    return;
  }
  // Each file not yet on disk adds 100 to the range. With three items of which one was downloaded
  // earlier, pending is 2 and the bar runs from 0 to 200.
  int pending = 0;
  for (const std::string& name : list) {
    const auto path = table.DownloadFilePath(name);
    if (!path || !update::PathExists(*path)) ++pending;
  }
  view_.SetProgressRange(0, 100 * pending);
  SetState(kDownloading);
  view_.StartProgressSheet();
  if (const auto error = ServerAccessAgent::Shared().RequestToDownloadSoftware(list)) {
    if (const int number = ServerAccessAgent::AlertMessageTypeWithError(error)) {
      view_.ShowAlert(number);
      EndSheet();
    }
  }
}

// Returns whether the notice carried an error, also when an earlier error has already stopped the
// phase and nothing more is told. With perItem, the failure is only noted and the other items go
// on; otherwise the alert is shown at once and all requests are cancelled.
bool UpdaterController::HandlePhaseError(const update::Notification& notification, bool cancelIsSilent, bool perItem) {
  const auto error = update::ErrorOf(notification);
  if (!error || requestError_) return error.has_value();
  const int number = ServerAccessAgent::AlertMessageTypeWithError(error);
  WriteLog("*** " + error->domain + " [" + std::to_string(error->code) + "] " + error->reason);
  if (number != 0 && perItem) {
    // The first number becomes the main alert of the phase, while the two lists keep one entry per
    // failure at the same index. A notice without a name adds an empty string so that the lists
    // stay in step.
    if (phaseAlert_ == 0) phaseAlert_ = number;
    const auto name = update::TextOf(notification.userInfo, update::kRequestNameKey);
    phaseFailures_.push_back(name ? SoftwareTable::Shared().DisplayName(*name) : std::string());
    phaseFailureAlerts_.push_back(number);
  } else if (number != 0) {
    view_.ShowAlert(number);
    EndSheet();
    ServerAccessAgent::Shared().CancelAllRequest();
    requestError_ = true;
  } else if (cancelIsSilent && error->code == 1) {
    ServerAccessAgent::Shared().CancelAllRequest();
    requestError_ = true;
  }
  return true;
}

// Called once per item. The last one tells the failures and starts the installation, or quits when
// only downloading was asked for.
void UpdaterController::DownloadDidFinish(const update::Notification& notification) {
  const bool failed = HandlePhaseError(notification, true, !ownSoftwareInstall_);
  itemFailed_ = itemFailed_ || failed;
  if (ownSoftwareInstall_) {
    if (!failed && !requestError_) {
      const auto error = ServerAccessAgent::Shared().RequestToInstallSoftware(update::SoftwareKeyToUpdateSelf());
      // The installation of the program itself has begun, or its error has no alert; the sheet
      // stays up and InstallDidFinish does the closing and quitting.
      if (!error || ServerAccessAgent::AlertMessageTypeWithError(error) == 0) return;
      view_.ShowAlert(ServerAccessAgent::AlertMessageTypeWithError(error));
    }
    EndSheet();
    view_.Quit();
    return;
  }
  // Failed items count as finished too. With three requested, the first two notices return here
  // and the third continues, whatever their results.
  if (++requestCompleteCount_ < requestCount_) return;
  // What failed is told now, by name; what downloaded is still installed.
  TellPhaseFailures(ItemFailure::Phase::kDownload, !requestError_ && !requestCancel_);
  if (downloadOnly_) {
    EndSheet();
    view_.Quit();
    return;
  }
  if (!requestError_ && !requestCancel_) {
    WriteScanPrefsToolInformation();
    const std::vector<std::string> list = SoftwareTable::Shared().InstallUniqueSoftwareNameList();
    // The counters are reused for the installing phase. They are changed only after
    // TellPhaseFailures has read the download count, and before the request whose notices are
    // measured against them.
    requestCount_ = static_cast<int>(list.size());
    requestCompleteCount_ = 0;
    if (const auto error = ServerAccessAgent::Shared().RequestToInstallSoftware(list)) {
      if (const int number = ServerAccessAgent::AlertMessageTypeWithError(error)) {
        view_.ShowAlert(number);
        EndSheet();
      }
    }
    // With nothing to install there is no item whose finish could close the sheet, so it is closed
    // here.
    if (list.empty()) EndSheet();
  } else {
    // Clears the counts and the error flag of a stopped run, so they do not carry over into
    // whatever is started next.
    requestCount_ = 0;
    requestCompleteCount_ = 0;
    requestError_ = false;
  }
}

void UpdaterController::InstallDidFinish(const update::Notification& notification) {
  const bool failed = HandlePhaseError(notification, false, !ownSoftwareInstall_);
  itemFailed_ = itemFailed_ || failed;
  // An item refused in InstallDidPause may end without an error of its own, so refused_ is
  // consulted before the name is recorded as installed.
  if (const auto name = update::TextOf(notification.userInfo, update::kRequestNameKey);
      name && !failed && std::find(refused_.begin(), refused_.end(), *name) == refused_.end()) {
    installed_.push_back(*name);
  }
  if (ownSoftwareInstall_) {
    EndSheet();
    view_.Quit();
    return;
  }
  if (++requestCompleteCount_ < requestCount_) return;
  // Any failure ends the run here without the invitation check. When all went well the sheet stays
  // open, and the invitation steps close it.
  if (TellPhaseFailures(ItemFailure::Phase::kInstall, true)) {
    EndSheet();
    requestError_ = true;
    return;
  }
  update::UsageLog::Shared().CountupIfLaunchedByAgent(launchFromAgent_);
  RequestToCheckInvitation();
}

// Shows one alert for all failures of a phase and returns whether there were any. The exchanges
// empty the lists, so the installing phase starts without the download failures.
bool UpdaterController::TellPhaseFailures(ItemFailure::Phase phase, bool othersGoOn) {
  const int number = std::exchange(phaseAlert_, 0);
  std::vector<std::string> names = std::exchange(phaseFailures_, {});
  std::vector<int> alerts = std::exchange(phaseFailureAlerts_, {});
  if (number == 0) return false;
  ItemFailure failure{.phase = phase, .names = std::move(names), .alerts = std::move(alerts)};
  // The others are the items of the phase that ended without an error.
  const bool othersDone = requestCount_ > static_cast<int>(failure.names.size());
  if (!othersDone || !othersGoOn) {
    failure.others = ItemFailure::Others::kNone;
  } else if (phase == ItemFailure::Phase::kInstall) {
    failure.others = ItemFailure::Others::kInstalled;
  } else {
    failure.others = downloadOnly_ ? ItemFailure::Others::kDownloadedOnly : ItemFailure::Others::kInstalledNext;
  }
  view_.ShowItemAlert(number, failure);
  return true;
}

void UpdaterController::InstallDidPause(const update::Notification& notification) {
  auto* request = static_cast<update::InstallSoftwareRequest*>(notification.object);
  if (!request) return;
  // Refused by the verifier, it is not installed, and stays offered.
  itemFailed_ = true;
  if (const auto& name = request->UniqueSoftwareName()) refused_.push_back(*name);
  // A failed check installs nothing whatever the answer; the verifier's warning tells why.
  update::InstallServices* services = update::Services();
  // The window's own alert stands in when there is no install service or when the service returns
  // a negative answer.
  if (!services || services->ShowAuthenticAlert(request->VerifiedPath(), request->VerificationFailure()) < 0) {
    view_.ShowAuthenticAlert(request->VerificationFailure());
  }
  request->SetIsAuthenticAlertFlag(1);
}

// Cancelling while information is gathered discards the table. A cancelled download keeps its
// rows, and SheetDidEnd reports the cancel. During an installation the sheet stays open, to be
// closed when the install notices arrive.
void UpdaterController::CancelProgressDialog(int state) {
  requestCancel_ = true;
  check_->Cancel();
  ServerAccessAgent::Shared().CancelAllRequest();
  if (state == kConnecting || state == kRcxList || state == kFirmwareInformation || state == kFirmwareVersion) {
    SoftwareTable::Shared().RemoveAllSoftwareInformation();
    view_.SetInstallButtonEnabled(false);
  }
  if (state != kInstalling) EndSheet();
}

void UpdaterController::RequestToCheckInvitation() {
  WriteLog("Request Invitation Check...");
  // A returned error means the check did not start, so the run is finished directly instead of
  // waiting for InvitationCheckDidEnd.
  if (ServerAccessAgent::Shared().RequestToCheckInvitation()) FinishedAllCheckingOperation();
}

void UpdaterController::InvitationCheckDidEnd() {
  WriteLog("Request Invitation Check end");
  update::InvitationInfoManager& invitations = update::InvitationInfoManager::Shared();
  // The applet invitation comes first when both apply; AppletInvitationSheetDidEnd then goes on to
  // the Nerova one.
  if (invitations.IsAppletInvitation()) {
    ShowAppletInvitationView();
  } else if (invitations.IsNerovaInvitation()) {
    ShowNerovaInvitationView();
  } else {
    FinishedAllCheckingOperation();
  }
}

void UpdaterController::ShowAppletInvitationView() {
  WriteLog("Show Applet Invitation view..");
  // The progress sheet must go before the invitation sheet appears. Setting kPhaseEnded first
  // makes SheetDidEnd remove the installed rows as after an ordinary installation.
  SetState(kPhaseEnded);
  EndSheet();
  view_.ShowAppletInvitationSheet();
}

void UpdaterController::AppletInvitationSheetDidEnd(int code) {
  update::AppletHtmlUtility::DeleteHTML();
  // An accepted invitation whose application could not be had is told, not passed over as if it were installed.
  if (code == ResearchSheet::kInstallFailed) view_.ShowAlert(kAlertInstallFailed);
  if (update::InvitationInfoManager::Shared().IsNerovaInvitation()) {
    ShowNerovaInvitationView();
  } else {
    FinishedAllCheckingOperation();
  }
}

void UpdaterController::ShowNerovaInvitationView() {
  WriteLog("Show Nerova Invitation view..");
  SetState(kPhaseEnded);
  EndSheet();
  view_.ShowNerovaInvitationSheet();
}

void UpdaterController::NerovaSheetDidEnd(int) { FinishedAllCheckingOperation(); }

// The common end of the invitation steps. After an error the closing question is skipped and the
// flag used up; otherwise answer 1 quits and any other answer returns to the refreshed list. The
// authorization is released on each path.
void UpdaterController::FinishedAllCheckingOperation() {
  WriteLog("Dialog end operation...");
  if (requestError_) {
    requestError_ = false;
  } else if (view_.ShowAlert(1001) == 1) {
    EndSheet();
    view_.Quit();
  } else {
    SetState(kPhaseEnded);
    EndSheet();
  }
  update::SecurityManager::Shared().ReleaseAuthorization();
}

// Runs before the installation request, and only when the scanner driver group is in the download
// list. Without known addresses nothing is replaced.
void UpdaterController::WriteScanPrefsToolInformation() {
  // The scanner addresses that NetSetupWizard merges come with the scanner driver group; the device side fills
  // them in once it knows network scanners.
  const auto names = SoftwareTable::Shared().DownloadUniqueSoftwareNameList();
  if (std::find(names.begin(), names.end(), "ScannerDriverInfo") == names.end()) return;
  const auto addresses = update::devices::ScannerInfoManager::Shared().MacAddressList();
  if (!addresses) return;
  netsetup::ReplaceScannerAddresses(*addresses);
}

void UpdaterController::AddNotifications() {
  using namespace update::note;
  // Builds an observer that only records a phase, since many notices do nothing else. The value is
  // copied into the closure, which holds a bare pointer to this object and so relies on observers_
  // being cleared in time.
  const auto state = [this](int value) { return [this, value](const update::Notification&) { SetState(value); }; };
  observers_.Add(std::string(kSoftwareListWillStart), state(kConnecting));
  observers_.Add(std::string(kModelListWillStart), state(kConnecting));
  observers_.Add(std::string(kSoftwareInformationWillStart), state(kConnecting));
  observers_.Add(std::string(kRcxFileListWillStart), state(kRcxList));
  observers_.Add(std::string(kFirmwareInformationWillStart), state(kFirmwareInformation));
  observers_.Add(std::string(kDownloadRcxFileWillStart), state(kRcxDownload));
  observers_.Add(std::string(kFirmwareVersionWillStart), state(kFirmwareVersion));
  // Each item's download names it on the sheet.
  observers_.Add(std::string(kDownloadSoftwareWillStart), [this](const update::Notification& notification) {
    SetState(kDownloading);
    if (const auto name = update::TextOf(notification.userInfo, update::kRequestNameKey)) {
      view_.SetProgressItem(SoftwareTable::Shared().DisplayName(*name));
    }
  });
  observers_.Add(std::string(kDownloadSoftwareDidFinish), [this](const auto& n) { DownloadDidFinish(n); });
  observers_.Add(std::string(kInstallSoftwareWillStart), state(kInstalling));
  observers_.Add(std::string(kInstallSoftwareDidFinish), [this](const auto& n) { InstallDidFinish(n); });
  observers_.Add(std::string(kInstallSoftwareDidPause), [this](const auto& n) { InstallDidPause(n); });
  observers_.Add(std::string(update::note::kInvitationCheckDidEnd),
                 [this](const update::Notification&) { InvitationCheckDidEnd(); });
  observers_.Add(std::string(kDownloadSoftwareDidUpdateProgress), [this](const update::Notification& n) {
    view_.SetProgressIncrement(
        static_cast<int>(update::IntegerOf(n.userInfo, update::kDownloadProgressKey).value_or(0)));
  });
  observers_.Add(std::string(update::kSoftwareListDidChange), [this](const update::Notification&) {
    if (!canUpdate_ || reloadPending_) return;
    // A removal posts one notice each, and a check can remove hundreds at once: the table is brought up to date
    // once, after the notices that are already waiting.
    reloadPending_ = true;
    update::PostToMain([this, alive = std::weak_ptr<bool>(alive_)] {
      if (!alive.lock()) return;
      reloadPending_ = false;
      if (duringInstallList_) {
        // The fixed row copy would otherwise keep counting entries that the table no longer has.
        std::erase_if(*duringInstallList_,
                      [](const std::string& name) { return !SoftwareTable::Shared().HasEntry(name); });
      }
      view_.ReloadTable();
    });
  });
}

// Observers go first, so nothing done while closing can call back into the window. The download
// folder is kept after a download-only run, whose files are its result, and while the program's
// own update is being installed.
void UpdaterController::ApplicationWillTerminate() {
  observers_.Clear();
  update::UsageLog::Shared().WriteLogInformation();
  if (!ownSoftwareInstall_ && !downloadOnly_) RemoveTemporaryFolder();
}

// The fixed copy from InstallOperation wins while a run is under way; a table without any list
// counts as no rows.
std::size_t UpdaterController::RowCount() const {
  if (duringInstallList_) return duringInstallList_->size();
  const auto names = SoftwareTable::Shared().UniqueSoftwareNameList();
  return names ? names->size() : 0;
}

std::optional<std::string> UpdaterController::NameAt(std::size_t row) const {
  return SoftwareTable::Shared().UniqueSoftwareNameAtIndex(row);
}

void UpdaterController::SetInstallFlag(std::size_t row, bool flag) {
  if (const auto name = NameAt(row)) SoftwareTable::Shared().SetInstallOptionFlag(flag, *name);
  SetInstallButtonEnableState();
  view_.ReloadTable();
}

void UpdaterController::Sort(int type, bool ascending) {
  SoftwareTable::Shared().SortSoftwareNameList(type, ascending);
  view_.ReloadTable();
}

// A printer without a known serial still gets its page, with an empty serial in the request.
void UpdaterController::ShowNerovaPage(const std::string& model) {
  if (model.empty()) return;
  update::devices::PrinterInfoManager* printers = update::devices::PrinterInfoManager::Shared();
  OpenNerovaPage(model, printers ? printers->SerialWithModName(model).value_or("") : "");
}

void UpdaterController::OpenNerovaPage(const std::string& model, const std::string& serial) {
  const auto address = update::NerovaGoOlvexUrl(model, serial);
  if (!address || address->empty()) return;
  const std::string escaped = update::PercentEscapedUrl(*address);
  // Only a web page goes to the browser, never a file of this machine or another program's scheme.
  if (platform::WebHostOf(escaped).empty()) return;
  // The address carries the serial and its first characters, encoded as values of the query: the log shows no more
  // than its last four.
  std::string shown = escaped;
  // The replacements look for the encoded values, as that is how they stand in the query. For the
  // serial ABCD123456, PSI4=ABCD becomes PSI4=... and SID gets the masked form; only the logged
  // copy changes, and the browser receives the full address.
  if (serial.size() > 4) {
    shown = update::ReplaceAll(shown, "SID=" + platform::QueryValue(serial),
                               "SID=" + platform::QueryValue(update::devices::MaskedSerial(serial)));
    shown = update::ReplaceAll(shown, "PSI4=" + platform::QueryValue(serial.substr(0, 4)), "PSI4=...");
  }
  WriteLog("Nerova access:[" + shown + "]");
  platform::OpenUrl(escaped);
}

}  // namespace updatecenter
