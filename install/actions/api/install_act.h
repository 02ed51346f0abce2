// The install-action sequencer: it gathers the items of an all-install, install or exec run, writes their files,
// launches each by its type, watches it until it ends, reads its exit code and tells the host through
// notifications. The hand-over to the installer helper and the driving of the outside installer engine live here
// too.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "install/actions/api/records.h"
#include "platform/core/api/property_list.h"

namespace install::actions {

using platform::PropertyList;

enum InstallingActionType : std::int32_t { kActIdle = 1, kActAllInstall = 2, kActInstall = 3, kActExec = 4 };
enum FinishResultType : std::int32_t {
  kFinishNormal = 1,
  kFinishNormalRestart = 2,
  kFinishError = 3,
  kFinishCanceled = 4,  // exit code -3
  kFinishAborted = 5,   // exit code -98 or -99
};

// Step codes that the start operations hand the host.
inline constexpr std::int32_t kStepInstall = 5;
inline constexpr std::int32_t kStepExecUnwatched = 6;
inline constexpr std::int32_t kStepAllInstall = 7;

// A print queue of the maker, as the print system names it.
class PrinterObject {
 public:
  explicit PrinterObject(std::string queue) : queue_(std::move(queue)) {}
  const std::string& Queue() const { return queue_; }

 private:
  std::string queue_;
};

// The sender of the hand-over notifications "NotifiIsEnableInstallGuideHelper" and
// "NotifiCallInstallGuideHelperMethod". Observers are handed a copy of the user information, so an observer writes
// its answer into the dictionary that this points to, before the post returns: "NotifiBoolEnableInstallGuideHelper"
// into the question's, "NotifiIdInstallGuideHelperMethodResult" into the method information.
struct HelperExchange {
  const void* poster = nullptr;        // the NCInstallUtil class's type, or the NCInstallAct instance
  PropertyList* dictionary = nullptr;  // the question's answer, or the method information
};

class NCInstallAct {
 public:
  NCInstallAct();
  ~NCInstallAct();
  NCInstallAct(const NCInstallAct&) = delete;
  NCInstallAct& operator=(const NCInstallAct&) = delete;

  void setActBasicInfo(const ActBasicInfo* info);
  std::int32_t startAllInstallAct(const std::string& section);
  std::int32_t startInstallAct();
  std::int32_t startExecAct(const std::string& section);
  bool getInstalling() const;
  const std::string& getAllInstallActSection() const;
  void setAllInstallActSection(const std::string& section);
  bool getSectionToAddSection(const std::string& section, const std::string& suffix, std::string& result);
  void forceFinishInstall();

  // How an item's information panel and the confirmations after it are shown: `text` as an informational alert with
  // "OK", and with "Cancel" too when `canCancel`; true for "OK". Without one, the text goes to standard error and the
  // answer is "OK", as an unattended run needs.
  using InfoPanelFunc = bool (*)(const std::string& text, bool canCancel);
  static void SetInfoPanelFunc(InfoPanelFunc panel);
  // The result type of the run that ended last, kFinishNormal before any: finishInstall keeps it here before its reset,
  // so that the host can end with it once the finish notification has come.
  std::int32_t getLastFinishResultType() const { return lastFinishResult_; }

  // "NotifiGetInstallInfo" has this sequencer as its sender, and the host appends its records here, since an
  // observer gets a copy of the user info. The hand-over notifications answer through HelperExchange.
  std::vector<InstallInfo>& installInfoForHost() { return items_; }

  // Launching by install type, and the hand-over to the helper application.
  static std::optional<bool> launchApplicationByTypeFromDic(const PropertyList& methodInfo);
  static std::optional<bool> isExistProcessIncNoAppFromDic(const PropertyList& methodInfo);
  static bool launchApplicationByType(InstallInfo& info, bool needEmulateVise, bool executeFile, bool alreadyExecute,
                                      bool sameCurrentExecPath, const PrinterObject* printer, std::int32_t osVersion);
  static bool launchApplicationFromCommandLine(const InstallInfo& info);
  static std::optional<std::vector<std::string>> getOpenCommandLaunchArg(const std::string& path,
                                                                         std::int32_t osVersion);
  static bool launchInkTankUtility(const std::string& utilityPath, const PrinterObject* printer);
  static std::optional<std::string> getQueueName(const PrinterObject* printer);
  bool callLaunchApplicationByType(InstallInfo& info, bool needEmulateVise, bool executeFile, bool alreadyExecute,
                                   bool sameCurrentExecPath, const PrinterObject* printer, std::int32_t osVersion);
  bool callIsExistProcessIncNoApp(const std::string& path);
  bool callInstallGuideHelperMethod(const std::string& method, PropertyList& methodInfo);

  // Driving the outside installer engine and reading exit codes.
  // A program that was running before its item launched it is never driven.
  static bool IsNeedEmulateVise(std::uint32_t executedStateFlag, bool alreadyExecute = false);
  static std::int32_t emulateVise(const PropertyList& application, std::uint32_t executedStateFlag,
                                  bool alreadyExecute = false);
  bool isOptionExitCode(std::int32_t& exitCode) const;
  std::int32_t getExitCode() const;
  std::int32_t getPlistExitCode() const;

 private:
  const ActBasicInfo* basic_ = nullptr;
  std::vector<InstallInfo> items_;
  std::string allInstallSection_;
  double allCapacity_ = 0;
  std::uint64_t allTime_ = 0;
  std::uint32_t currentIndex_ = 0;
  std::int32_t actionType_ = kActIdle;
  bool emulated_ = false;
  std::int32_t finishResult_ = kFinishNormal;
  std::int32_t lastFinishResult_ = kFinishNormal;
  std::vector<std::string> onceMonitorFiles_;
  bool installing_ = false;
  bool rebootReserve_ = false;
  bool alreadyExecute_ = false;
  double timeOutSeconds_ = 0;
  bool mainWindowShow_ = false;
  bool showInfo_ = false;
  bool notCurrentInstall_ = false;
  bool visibleReported_ = false;
  std::string launchedVisiblePath_;
  bool firstFrontProcess_ = false;
  // The monitor timer, the launch time, the observation of the forced finish and the item that is watched.
  struct State;
  std::unique_ptr<State> state_;

  void initValue();
  void getInstInfo(const std::string* section);
  void getInstallInfoForExecAct(const std::string& section);
  void processCommonAct(const std::string* section);
  void proceedInstall();
  void postProceedAllInstall(const InstallInfo& info);
  bool LaunchApplication(InstallInfo& info);
  bool showInfo(const InstallInfo& info);
  void showTempFile(const std::vector<TempFileInfo>& files);
  void showPrefFile(const std::vector<PrefFileInfo>& files);
  void setOnceMonitorFile(const InstallInfo& info);
  void removeOnceMonitorFile(const std::string& path);
  void monitorApplication(std::size_t index);
  bool isExistPkgProcess(const InstallInfo& info);
  void setFrontProcessForMonitor(const PropertyList& application, std::uint32_t executedStateFlag);
  void postVisibleBrevant(const InstallInfo& info, const PropertyList& application);
  void stopCurrentMonitor();
  void finishInstall();
  std::optional<std::string> getInstallSection();
  std::optional<std::string> getFinishSection(std::int32_t finishResultType);
  std::optional<std::string> FinishSectionOf(std::int32_t finishResultType);
};

class NCInstallUtil {
 public:
  static bool isEnableInstallGuideHelper();

  // Install-item records and their setup-script lines.
  enum InstallInfoT : std::int32_t { kListItem = 0, kExecLine = 1 };
  static bool getInstallInfo(const std::string& line, InstallInfo& info, const BoxAreaItemInfo* item,
                             const std::string* parent, const ActBasicInfo& basic, InstallInfoT type);
  static bool getInstallInfoforLaunchFromDictionary(const PropertyList& item, InstallInfo& info);
  static void reconfigureInstallInfo(InstallInfo& info, const script::SystemInfo& system);
  static bool getTempFileInfo(const std::string& line, std::vector<TempFileInfo>& files, const ActBasicInfo& basic,
                              std::int32_t decrementField);
  static bool getPrefFileInfo(const std::string& list, std::vector<PrefFileInfo>& files, const ActBasicInfo& basic);
  static void createTempFile(std::vector<TempFileInfo>& files);
  static void deleteTempFile(const std::vector<TempFileInfo>& files);
  static bool isTempFileInfoForPrefFile(const TempFileInfo& file) { return file.Path.empty(); }
  // The first queue of the print system whose model is the file set's "MDL" entry.
  static std::optional<PrinterObject> getTargetPrinter(script::CInfWalkList& list);
  static std::optional<std::string> getDeviceID(const PrinterObject* printer);
  static bool getInkTankUtilityPath(std::string& path, script::CInfWalkList& list);
  static void setInternalUseValue(InstallInfo& info);
};

}  // namespace install::actions
