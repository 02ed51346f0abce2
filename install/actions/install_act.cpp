// The install-action sequencer: it runs the items of an all-install, install or exec run one after another, watches
// each until its programs have gone, reads its exit code, and tells the host through notifications.
#include "install/actions/api/install_act.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <thread>
#include <type_traits>
#include <variant>

#include "install/actions/api/log_file.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "install/script/api/inf_walk.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"

namespace install::actions {
namespace {

constexpr char kClass[] = "NCInstallAct";
constexpr std::uint32_t kOptionAndControl = 0x1800;
constexpr std::uint32_t kFastMonitorBits = kExitCodeFromPropertyList | kExitCodeFromHiddenFile;
constexpr std::uint32_t kMustBeSeen = 0x8000;
constexpr std::uint32_t kBringToFront = 0x10000;
constexpr auto kFastTick = std::chrono::seconds(1);
constexpr auto kSlowTick = std::chrono::seconds(2);
constexpr double kShortestWait = 0.17;
constexpr auto kRemovableRepeatPause = std::chrono::seconds(1);
constexpr auto kRemovableFirstPause = std::chrono::seconds(4);
constexpr std::int32_t kExitCanceled = -3, kExitAborted = -98, kExitAbortedToo = -99;
constexpr std::int32_t kDefaultEncodingFile = 0;  // a TempFileInfo's Kind

NCInstallAct::InfoPanelFunc g_infoPanel = nullptr;

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsCaseless(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameCaseless(text.substr(0, prefix.size()), prefix);
}

bool Panel(const std::string& text, bool canCancel) {
  if (g_infoPanel) return g_infoPanel(text, canCancel);
  std::cerr << text << '\n';
  return true;
}

std::string Printed(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string TempFileText(const std::vector<TempFileInfo>& files);

std::string PrefFileText(const std::vector<PrefFileInfo>& files) {
  std::string text;
  const std::string* previous = nullptr;
  for (const PrefFileInfo& file : files) {
    if (!previous || *previous != file.Path) text += "\r" + file.Path;
    text += "\r Key->" + file.Key + " Type->" + file.Type;
    previous = &file.Path;
  }
  return text;
}

std::string TempFileText(const std::vector<TempFileInfo>& files) {
  std::string text;
  for (const TempFileInfo& file : files) {
    if (NCInstallUtil::isTempFileInfoForPrefFile(file)) {
      text += PrefFileText(file.PrefFiles);
    } else {
      text += "\r" + file.Path + " (" + (file.Kind == 1 ? "UTF8" : file.Kind == 2 ? "UTF16" : "DEFAULT") + ")";
    }
  }
  return text;
}

std::uint32_t GivenOrZero(std::uint32_t flag) { return flag == kNotGiven ? 0 : flag; }

// An operation's way through the setup log: its entry with its main argument, and its exit with its result when it
// has one.
class Trace {
 public:
  explicit Trace(const char* function, const std::optional<std::string>& argument = std::nullopt)
      : function_(function) {
    CLogFile::WriteLogInfoLv1(kClass, function_, kGoingIn, argument);
  }
  ~Trace() {
    if (!returned_) {
      CLogFile::WriteLogInfoRtnNoValueLv1(kClass, function_);
    } else if (const bool* flag = std::get_if<bool>(&*returned_)) {
      CLogFile::WriteLogInfoRtnBoolLv1(kClass, function_, *flag);
    } else if (const std::int32_t* number = std::get_if<std::int32_t>(&*returned_)) {
      CLogFile::WriteLogInfoRtnLongLv1(kClass, function_, *number);
    } else {
      CLogFile::WriteLogInfoRtnNSDictionaryLv1(kClass, function_, std::get<std::string>(*returned_));
    }
  }
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  template <typename T>
  T Returns(T value) {
    if constexpr (std::is_same_v<T, std::optional<std::string>>) {
      returned_ = value.value_or("(none)");
    } else {
      returned_ = value;
    }
    return value;
  }

 private:
  const char* function_;
  std::optional<std::variant<bool, std::int32_t, std::string>> returned_;
};

// The driving thread works on copies only: the sequencer may be reset, or gone, while it waits for the installer.
void DriveInstaller(PropertyList application, std::uint32_t executedStateFlag, bool alreadyExecute) {
  const std::int32_t status = NCInstallAct::emulateVise(application, executedStateFlag, alreadyExecute);
  CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "emulateVise:pData", status);
}

}  // namespace

struct NCInstallAct::State {
  // A tick may end its own timer; the timer is then let go from the loop, after the tick has returned. Until then it
  // can still fire, even after the sequencer is gone when the loop next runs in another's hands, so a tick first asks
  // whether its watch still lives.
  void StopMonitor() {
    monitorLife.reset();
    if (!monitor) return;
    std::shared_ptr<platform::Timer> ended = std::move(monitor);
    platform::RunLoop::Current()->Post([ended] {});
  }
  std::shared_ptr<platform::Timer> monitor;
  std::shared_ptr<char> monitorLife;
  std::optional<platform::Duration> launchTime;
  platform::Observation forceFinish;
};

void NCInstallAct::SetInfoPanelFunc(InfoPanelFunc panel) { g_infoPanel = panel; }

NCInstallAct::NCInstallAct() : state_(std::make_unique<State>()) {
  rebootReserve_ = false;
  initValue();
  state_->forceFinish = platform::Observation("NotifiForceFinishAllInstall", nullptr,
                                              [this](const platform::Notification&) { forceFinishInstall(); });
}

NCInstallAct::~NCInstallAct() = default;

void NCInstallAct::setActBasicInfo(const ActBasicInfo* info) {
  Trace trace("setActBasicInfo");
  basic_ = info;
}

void NCInstallAct::initValue() {
  Trace trace("initValue");
  items_.clear();
  allInstallSection_.clear();
  state_->StopMonitor();
  allCapacity_ = 0;
  allTime_ = 0;
  currentIndex_ = 0;
  emulated_ = false;
  actionType_ = kActIdle;
  finishResult_ = kFinishNormal;
  state_->launchTime.reset();
  onceMonitorFiles_.clear();
  installing_ = false;
  alreadyExecute_ = false;
  timeOutSeconds_ = 0;
  mainWindowShow_ = true;
  showInfo_ = false;
  notCurrentInstall_ = false;
  visibleReported_ = false;
  firstFrontProcess_ = false;
}

bool NCInstallAct::getInstalling() const { return installing_; }
const std::string& NCInstallAct::getAllInstallActSection() const { return allInstallSection_; }
void NCInstallAct::setAllInstallActSection(const std::string& section) {
  Trace trace("setAllInstallActSection", section);
  allInstallSection_ = section;
}

namespace {

bool WantsInfoPanels(const ActBasicInfo* basic) { return basic && CCommonUtil::IsShowInfo(basic->arguments); }

}  // namespace

// ---- starting ----

std::int32_t NCInstallAct::startAllInstallAct(const std::string& section) {
  Trace trace("startAllInstallAct", section);
  if (!installing_) {
    allInstallSection_ = section;
    actionType_ = kActAllInstall;
    showInfo_ = WantsInfoPanels(basic_);
    finishResult_ = kFinishNormal;
    getInstInfo(nullptr);
    currentIndex_ = 0;
    allCapacity_ = 0;
    for (const InstallInfo& item : items_) allCapacity_ += item.Capacity;
    allTime_ = 0;
    if (basic_ && basic_->infwalkList) {
      if (const std::optional<std::string> time =
              basic_->infwalkList->GetReserveString("%ALLAPP_TIME%", script::kReserveSystem)) {
        allTime_ = static_cast<std::uint64_t>(script::CInfWalkList::hatol(*time));
      }
    }
    if (!items_.empty()) {
      if (const std::optional<std::string> install = getInstallSection()) {
        PropertyList info;
        info.Set("NSStringInstallSection", PropertyList(*install));
        info.Set("NSNumberAppAllCapacity", PropertyList(allCapacity_));
        info.Set("NSNumberAppAllTime", PropertyList(static_cast<std::int64_t>(allTime_)));
        platform::NotificationCenter::Default().Post("NotifiStartAllInstall", this, info);
      }
      installing_ = true;
      proceedInstall();
    } else if (const std::optional<std::string> finish = getFinishSection(kFinishNormal)) {
      PropertyList info;
      info.Set("NSStringFinishSection", PropertyList(*finish));
      info.Set("BoolReserveSecEmpty", PropertyList(true));
      platform::NotificationCenter::Default().Post("NotifiFinishAllInstall", this, info);
    }
  }
  return trace.Returns(kStepAllInstall);
}

std::int32_t NCInstallAct::startInstallAct() {
  Trace trace("startInstallAct");
  if (!installing_) {
    actionType_ = kActInstall;
    processCommonAct(nullptr);
  }
  return trace.Returns(kStepInstall);
}

std::int32_t NCInstallAct::startExecAct(const std::string& section) {
  Trace trace("startExecAct", section);
  if (!installing_) {
    actionType_ = kActExec;
    processCommonAct(&section);
  }
  const std::int32_t step =
      !items_.empty() && (items_.front().ExecControlFlag & kNotWatched) ? kStepExecUnwatched : kStepInstall;
  return trace.Returns(step);
}

void NCInstallAct::processCommonAct(const std::string* section) {
  Trace trace("processCommonAct", section ? std::optional(*section) : std::nullopt);
  installing_ = true;
  showInfo_ = WantsInfoPanels(basic_);
  getInstInfo(section);
  currentIndex_ = 0;
  if (!items_.empty()) {
    proceedInstall();
  } else {
    finishInstall();
  }
}

void NCInstallAct::getInstInfo(const std::string* section) {
  Trace trace("getInstInfo", section ? std::optional(*section) : std::nullopt);
  items_.clear();
  if (actionType_ == kActAllInstall || actionType_ == kActInstall) {
    // The host's observer appends the items to installInfoForHost() before the post returns.
    PropertyList info;
    info.Set("NSNumberInstActionType", PropertyList(static_cast<std::int64_t>(actionType_)));
    platform::NotificationCenter::Default().Post("NotifiGetInstallInfo", this, info);
  } else if (actionType_ == kActExec && section) {
    getInstallInfoForExecAct(*section);
  }
  // Items that must come last keep their order among themselves.
  std::stable_partition(items_.begin(), items_.end(),
                        [](const InstallInfo& item) { return !(item.ExecControlFlag & kRunLast); });
  CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "items", static_cast<std::int32_t>(items_.size()));
}

void NCInstallAct::getInstallInfoForExecAct(const std::string& section) {
  Trace trace("getInstallInfoForExecAct", section);
  if (!basic_ || !basic_->infwalkList) return;
  script::CInfWalkList& list = *basic_->infwalkList;
  list.SaveRestorePosition(true, nullptr);
  std::vector<std::string> lines;
  list.GetEntryName(&section, lines, false);
  for (const std::string& line : lines) {
    if (!StartsCaseless(line, "Exec")) continue;
    std::string show;
    if (list.ParseField(line, 2, show, true, false) && !show.empty() && script::CInfWalkList::hatol(show) == 0) {
      mainWindowShow_ = false;
    }
    std::string keys;
    list.ParseField(line, 1, keys, true, false);
    const std::size_t count = std::max<std::size_t>(1, script::CInfWalk::GetFieldCount(script::Utf16(keys)));
    for (std::size_t n = 1; n <= count; ++n) {
      std::string key;
      if (!list.ParseField(keys, n, key, false, false) || key.empty()) continue;
      std::string itemLine;
      if (!list.GetInfFileKeyValue(section, key, static_cast<std::size_t>(-1), itemLine, false)) continue;
      InstallInfo item;
      NCInstallUtil::getInstallInfo(itemLine, item, nullptr, nullptr, *basic_, NCInstallUtil::kExecLine);
      if (item.OSFlag & basic_->systemInfo.dwSystemFlag) items_.push_back(std::move(item));
    }
  }
  list.SaveRestorePosition(false, nullptr);
}

// ---- one item ----

void NCInstallAct::proceedInstall() {
  Trace trace("proceedInstall", std::to_string(currentIndex_));
  if (currentIndex_ >= items_.size()) {
    finishInstall();
    return;
  }
  InstallInfo& item = items_[currentIndex_];
  CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "ExecFilePath", item.ExecFilePath);
  CProcessUtil::SetFrontCurrentProcess();
  emulated_ = false;
  state_->launchTime.reset();
  timeOutSeconds_ = 0;
  if (item.ExecutedStateFlag != kNotGiven) timeOutSeconds_ = (item.ExecutedStateFlag >> 24) / 60.0 * 10.0;
  if (timeOutSeconds_ == 0) timeOutSeconds_ = kShortestWait;
  firstFrontProcess_ = false;
  if (actionType_ == kActAllInstall) {
    visibleReported_ = false;
    if (item.ExecControlFlag & kRestartAfterNormalEnd) finishResult_ = kFinishNormalRestart;
    postProceedAllInstall(item);
  } else if (actionType_ == kActInstall && !(item.ExecControlFlag & kNotWatched)) {
    platform::NotificationCenter::Default().Post("NotifiStartInstall", this);
  } else if (actionType_ == kActExec && !(item.ExecControlFlag & kNotWatched)) {
    PropertyList info;
    info.Set("NSNumberMainWindowShow", PropertyList(mainWindowShow_));
    platform::NotificationCenter::Default().Post("NotifiStartExec", this, info);
  }
  LaunchApplication(item);
}

void NCInstallAct::postProceedAllInstall(const InstallInfo& info) {
  Trace trace("postProceedAllInstall", info.ItemName);
  std::string name = info.ItemName;
  if (currentIndex_ == 0 && !info.NameGiven) {
    const auto named = std::find_if(items_.begin() + 1, items_.end(), [](const InstallInfo& i) { return i.NameGiven; });
    name = named == items_.end() ? std::string() : named->ItemName;
  }
  PropertyList user;
  user.Set("NSStringAppName", PropertyList(name));
  user.Set("NSStringTempSection", PropertyList(info.TempPanelSection));
  user.Set("NSNumberAppAllCapacity", PropertyList(allCapacity_));
  user.Set("NSNumberAppAllTime", PropertyList(static_cast<std::int64_t>(allTime_)));
  user.Set("NSNumberCurAppCapcity", PropertyList(info.Capacity));
  user.Set("NSNumberCurAppTime", PropertyList(static_cast<std::int64_t>(info.Time)));
  user.Set("ULongSoftKindFlag", PropertyList(static_cast<std::int64_t>(info.ExecControlFlag)));
  platform::NotificationCenter::Default().Post("NotifiProceedAllInstall", this, user);
}

bool NCInstallAct::LaunchApplication(InstallInfo& info) {
  Trace trace("LaunchApplication", info.ExecFilePath);
  bool launched = false;
  if (!showInfo(info) || (info.ExecControlFlag & kSkipItem)) {
    notCurrentInstall_ = true;
  } else {
    notCurrentInstall_ = false;
    alreadyExecute_ = false;
    NCInstallUtil::createTempFile(info.TemporaryFile);
    if (showInfo_) showTempFile(info.TemporaryFile);
    CPreferencesUtil().PreferencesSetValue(info.PreferenceFile, false);
    if (showInfo_) showPrefFile(info.PreferenceFile);
    if (!CFileUtil::IsSimulateInstaller(info.ExecFilePath)) {
      setOnceMonitorFile(info);
      const bool needEmulateVise = IsNeedEmulateVise(info.ExecutedStateFlag);
      const bool executeFile = CFileUtil::IsRealExecuteFile(info.ExecFilePath);
      const bool sameCurrentExecPath = CProcessUtil::IsCurrentExecPath(info.RealExecFilePath);
      if (!sameCurrentExecPath) {
        if (CProcessUtil::IsExistProcess(info.RealExecFilePath, true)) alreadyExecute_ = true;
        if ((info.ExecControlFlag & kInstallerPackage) && callIsExistProcessIncNoApp(info.RealExecFilePath)) {
          alreadyExecute_ = true;
        }
      }
      const std::int32_t version = basic_ ? basic_->systemInfo.lRealSystemVersion : 0;
      std::optional<PrinterObject> printer;
      if (basic_ && basic_->infwalkList) printer = NCInstallUtil::getTargetPrinter(*basic_->infwalkList);
      launched = callLaunchApplicationByType(info, needEmulateVise, executeFile, alreadyExecute_, sameCurrentExecPath,
                                             printer ? &*printer : nullptr, version);
      if (!launched) onceMonitorFiles_.clear();
    }
  }
  state_->launchTime = platform::Now();
  const auto tick = info.ExecControlFlag & kFastMonitorBits ? kFastTick : kSlowTick;
  const std::size_t index = currentIndex_;
  state_->StopMonitor();
  state_->monitorLife = std::make_shared<char>();
  state_->monitor =
      std::make_shared<platform::Timer>(tick, tick, [this, index, life = std::weak_ptr<char>(state_->monitorLife)] {
        if (!life.expired()) monitorApplication(index);
      });
  return trace.Returns(launched);
}

bool NCInstallAct::showInfo(const InstallInfo& info) {
  Trace trace("showInfo", info.ItemName);
  if (!showInfo_) return trace.Returns(true);
  std::string monitors;
  for (const std::string& path : info.MonitorFilePath) monitors += path + "\r";
  const std::string text =
      "ItemName : " + info.ItemName + "\r\rCapacity : " + Printed("%f", info.Capacity) +
      " MB\r\rTime : " + std::to_string(info.Time) + " Min\r\rExecFilePath : " + info.ExecFilePath +
      "\r\rRealExecFilePath : " + info.RealExecFilePath + "\r\rMonitorFilePath : " + monitors +
      "\r\rExecControlFlag : " + Printed("0x%X", info.ExecControlFlag) +
      "\r\rTemporaryFile : " + TempFileText(info.TemporaryFile) + "\r\rCommandLine : " + info.CommandLine +
      "\r\rExecutedStateFlag : " + Printed("0x%X", GivenOrZero(info.ExecutedStateFlag)) +
      "\r\rMonitoraStateFlag : " + Printed("0x%X", GivenOrZero(info.MonitoraStateFlag)) +
      "\r\rTempPanelSection : " + info.TempPanelSection + "\r\rOSFlag : " + Printed("0x%X", info.OSFlag) +
      "\r\rPreferenceFile : " + PrefFileText(info.PreferenceFile);
  return trace.Returns(Panel(text, true));
}

void NCInstallAct::showTempFile(const std::vector<TempFileInfo>& files) {
  Trace trace("showTempFile");
  for (const TempFileInfo& file : files) {
    if (NCInstallUtil::isTempFileInfoForPrefFile(file)) {
      showPrefFile(file.PrefFiles);
    } else if (file.Kind == kDefaultEncodingFile) {
      // A text of the default encoding goes to the desktop's text editor, whatever its name says it is.
      platform::OpenWithDefaultApplication(file.Path, "text/plain");
    } else {
      platform::OpenWithDefaultApplication(file.Path);
    }
  }
  if (!files.empty()) Panel("Confirm the temporary file.", false);
}

void NCInstallAct::showPrefFile(const std::vector<PrefFileInfo>& files) {
  Trace trace("showPrefFile");
  const std::string* previous = nullptr;
  for (const PrefFileInfo& file : files) {
    if (!previous || *previous != file.Path) platform::OpenWithDefaultApplication(file.Path);
    previous = &file.Path;
  }
  if (!files.empty()) Panel("Confirm the preferences file.", false);
}

void NCInstallAct::setOnceMonitorFile(const InstallInfo& info) {
  Trace trace("setOnceMonitorFile", info.RealExecFilePath);
  onceMonitorFiles_.clear();
  if (info.ExecutedStateFlag != kNotGiven && (info.ExecutedStateFlag & kMustBeSeen) &&
      CFileUtil::IsRealExecuteFile(info.RealExecFilePath)) {
    onceMonitorFiles_.push_back(info.RealExecFilePath);
  }
  if (info.MonitoraStateFlag != kNotGiven && (info.MonitoraStateFlag & kMustBeSeen)) {
    onceMonitorFiles_.insert(onceMonitorFiles_.end(), info.MonitorFilePath.begin(), info.MonitorFilePath.end());
  }
  CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "onceMonitorFiles",
                            static_cast<std::int32_t>(onceMonitorFiles_.size()));
}

void NCInstallAct::removeOnceMonitorFile(const std::string& path) {
  Trace trace("removeOnceMonitorFile", path);
  const auto found = std::find_if(onceMonitorFiles_.begin(), onceMonitorFiles_.end(),
                                  [&](const std::string& entry) { return CProcessUtil::CompareAppPath(entry, path); });
  if (found != onceMonitorFiles_.end()) onceMonitorFiles_.erase(found);
}

// ---- watching ----

void NCInstallAct::monitorApplication(std::size_t index) {
  Trace trace("monitorApplication", std::to_string(index));
  if (index >= items_.size() || index != currentIndex_) {
    stopCurrentMonitor();
    return;
  }
  const InstallInfo& item = items_[index];
  if (notCurrentInstall_ || (item.ExecControlFlag & kNotWatched)) {
    stopCurrentMonitor();
    return;
  }
  if (state_->launchTime) {
    const double waited = std::chrono::duration<double>(platform::Now() - *state_->launchTime).count();
    if (timeOutSeconds_ - waited <= 0) onceMonitorFiles_.clear();
  }
  bool waiting = !onceMonitorFiles_.empty();
  const bool simulated = CFileUtil::IsSimulateInstaller(item.ExecFilePath);
  const pid_t self = ::getpid();
  for (const platform::WorkspaceApplication& running : platform::LaunchedApplications()) {
    if (running.path.empty() || running.processId == self) continue;
    const bool ours =
        CProcessUtil::CompareAppPath(running.path, item.RealExecFilePath) ||
        std::any_of(item.MonitorFilePath.begin(), item.MonitorFilePath.end(),
                    [&](const std::string& path) { return CProcessUtil::CompareAppPath(running.path, path); });
    if (ours) {
      removeOnceMonitorFile(running.path);
      waiting = true;
      if (simulated) break;
      const PropertyList application = platform::ApplicationDescription(running);
      setFrontProcessForMonitor(application, item.ExecutedStateFlag);
      if (!emulated_) {
        std::thread(DriveInstaller, application, item.ExecutedStateFlag, alreadyExecute_).detach();
        emulated_ = true;
      }
      postVisibleBrevant(item, application);
      break;
    }
    // Any other application running does not keep a simulated item waiting: it waits for its own programs only,
    // or a desktop that always runs some application would never see it end.
    if (simulated) removeOnceMonitorFile(running.path);
  }
  if (isExistPkgProcess(item)) {
    removeOnceMonitorFile(item.RealExecFilePath);
  } else if (!waiting) {
    stopCurrentMonitor();
  }
}

bool NCInstallAct::isExistPkgProcess(const InstallInfo& info) {
  Trace trace("isExistPkgProcess", info.RealExecFilePath);
  return trace.Returns((info.ExecControlFlag & kInstallerPackage) && callIsExistProcessIncNoApp(info.RealExecFilePath));
}

void NCInstallAct::setFrontProcessForMonitor(const PropertyList& application, std::uint32_t executedStateFlag) {
  Trace trace("setFrontProcessForMonitor");
  const std::int32_t version = basic_ ? basic_->systemInfo.lRealSystemVersion : 0;
  if (!firstFrontProcess_ && version >= 0x1080) {
    CProcessUtil::SetFrontProcess(application, true, false);
  } else if (executedStateFlag != kNotGiven && (executedStateFlag & kBringToFront)) {
    CProcessUtil::SetFrontProcess(application, false, false);
  }
  firstFrontProcess_ = true;
}

void NCInstallAct::postVisibleBrevant(const InstallInfo& info, const PropertyList& application) {
  Trace trace("postVisibleBrevant", info.RealExecFilePath);
  if (!(info.ExecControlFlag & kFastMonitorBits) || visibleReported_) return;
  if (!CProcessUtil::IsProcessVisible(application)) return;
  visibleReported_ = true;
  if (CFileUtil::IsRemovablePath(info.RealExecFilePath)) {
    if (info.RealExecFilePath == launchedVisiblePath_) {
      platform::SleepFor(kRemovableRepeatPause);
    } else {
      launchedVisiblePath_ = info.RealExecFilePath;
      platform::SleepFor(kRemovableFirstPause);
    }
  }
  platform::NotificationCenter::Default().Post("NotifiVisibleBrevant", this);
}

void NCInstallAct::stopCurrentMonitor() {
  Trace trace("stopCurrentMonitor", std::to_string(currentIndex_));
  if (!state_->monitor) return;
  state_->StopMonitor();
  std::int32_t exitCode = 0;
  if (currentIndex_ < items_.size()) {
    InstallInfo& item = items_[currentIndex_];
    // Alt and Control held say: whatever the program wrote, go on.
    const bool ignore = CCommonUtil::IsCurrentModifyKey(kOptionAndControl);
    if (item.ExecControlFlag & kExitCodeFromHiddenFile) {
      exitCode = ignore ? 0 : getExitCode();
    } else if (item.ExecControlFlag & kExitCodeFromPropertyList) {
      exitCode = ignore ? 0 : getPlistExitCode();
    }
    CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "exitCode", exitCode);
    NCInstallUtil::deleteTempFile(item.TemporaryFile);
    if (!(item.ExecControlFlag & kNotWatched) && !CProcessUtil::IsFrontCurrentProcess()) {
      CProcessUtil::SetFrontCurrentProcess();
    }
  }
  ++currentIndex_;
  if (exitCode == 0) {
    proceedInstall();
    return;
  }
  finishResult_ = exitCode == kExitCanceled                                 ? kFinishCanceled
                  : exitCode == kExitAborted || exitCode == kExitAbortedToo ? kFinishAborted
                                                                            : kFinishError;
  finishInstall();
}

// ---- ending ----

void NCInstallAct::finishInstall() {
  Trace trace("finishInstall", std::to_string(finishResult_));
  const std::int32_t type = actionType_;
  std::optional<std::string> finish;
  if (type == kActAllInstall) finish = getFinishSection(finishResult_);
  lastFinishResult_ = finishResult_;
  initValue();
  if (type == kActAllInstall && finish) {
    PropertyList info;
    info.Set("NSStringFinishSection", PropertyList(*finish));
    platform::NotificationCenter::Default().Post("NotifiFinishAllInstall", this, info);
  } else if (type == kActInstall) {
    platform::NotificationCenter::Default().Post("NotifiFinishInstall", this);
  } else if (type == kActExec) {
    platform::NotificationCenter::Default().Post("NotifiFinishExec", this);
  }
}

void NCInstallAct::forceFinishInstall() {
  Trace trace("forceFinishInstall");
  initValue();
}

std::optional<std::string> NCInstallAct::getInstallSection() {
  Trace trace("getInstallSection", allInstallSection_);
  if (!basic_ || !basic_->infwalkList) return trace.Returns(std::optional<std::string>());
  return trace.Returns(basic_->infwalkList->GetInfFileKeyValueRtn(allInstallSection_, "TransSection", 1, true));
}

std::optional<std::string> NCInstallAct::getFinishSection(std::int32_t finishResultType) {
  Trace trace("getFinishSection", std::to_string(finishResultType));
  return trace.Returns(FinishSectionOf(finishResultType));
}

std::optional<std::string> NCInstallAct::FinishSectionOf(std::int32_t finishResultType) {
  if (!basic_ || !basic_->infwalkList) return std::nullopt;
  script::CInfWalkList& list = *basic_->infwalkList;
  auto field = [&](std::size_t n) { return list.GetInfFileKeyValueRtn(allInstallSection_, "TransSection", n, true); };
  if (finishResultType == kFinishCanceled || finishResultType == kFinishAborted) {
    if (auto section = field(finishResultType == kFinishCanceled ? 7 : 8)) return section;
  }
  if (finishResultType >= kFinishError && finishResultType <= kFinishAborted) {
    if (auto section = field(6)) return section;
  }
  if (rebootReserve_ || finishResultType == kFinishNormalRestart) {
    if (auto section = field(3)) {
      rebootReserve_ = false;
      return section;
    }
    rebootReserve_ = true;
    return field(2);
  }
  if (finishResultType == kFinishNormal) return field(2);
  return std::nullopt;
}

bool NCInstallAct::getSectionToAddSection(const std::string& section, const std::string& suffix, std::string& result) {
  Trace trace("getSectionToAddSection", section + "." + suffix);
  if (!basic_ || !basic_->infwalkList) return trace.Returns(false);
  const script::CInfWalkInfo* setup = basic_->infwalkList->GetCurrentEif();
  if (!setup || !setup->Script()) return trace.Returns(false);
  auto exists = [&](const std::string& name) {
    const std::u16string header = u"[" + script::Utf16(name) + u"]";
    for (const char16_t* line = setup->Script()->data(); *line != script::kEndMark;
         line = script::CInfWalk::QueryNextInfLine(line)) {
      if (*line == u'[' && script::wcsicmp(line, header.c_str()) == 0) return true;
    }
    return false;
  };
  const std::string joined = section + "." + suffix;
  result = exists(joined) ? joined : exists(section) ? section : std::string();
  return trace.Returns(!result.empty());
}

}  // namespace install::actions
