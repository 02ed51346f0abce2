// Starting one install item by the route its flags ask for, the hand-over of that to the installer helper, and the
// driving of installers made with the outside installer engine.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "install/actions/api/apple_event_util.h"
#include "install/actions/api/install_act.h"
#include "install/actions/api/log_file.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"
#include "platform/events/api/apple_event.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/programs.h"
#include "platform/events/api/workspace.h"

namespace install::actions {
namespace {

namespace fs = std::filesystem;

constexpr char kClass[] = "NCInstallAct";
constexpr std::uint32_t kCommandLineBits = kByCommandLine | kByCommandLineAsLoginUser;
constexpr std::uint32_t kLoginUserMask = 0xA0000;

// The outside installer engine's events.
constexpr OSType kEngineClass = 'MVis';
constexpr OSType kSelectType = 'MVec';
constexpr OSType kStartInstall = 'MVai';
constexpr OSType kCoreClass = 'aevt';
constexpr OSType kQuit = 'quit';
constexpr OSType kTextType = 'TEXT';
constexpr OSErr kEngineBusy = -908;
constexpr std::uint32_t kSelectEasy = 0x100, kSelectCustom = 0x200, kNoQuit = 0x400, kStartTwice = 0x4000;
constexpr std::uint32_t kDrivingBits = 0xF;
constexpr auto kStartTimeout = std::chrono::seconds(300);
constexpr auto kSecondStartPause = std::chrono::milliseconds(1700);

// The ink-tank utility's pass-through parameters.
constexpr OSType kCStringType = 'cstr';
constexpr OSType kMagnitudeType = 'magn';
constexpr std::uint32_t kUtilityMode = 15;
constexpr std::uint32_t kDefaultLaunchFlags = 1;

bool IsBundle(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::path(path) / "Contents/Info.plist", error);
}

// Opening as the desktop's opener does: an application bundle is launched, anything else goes to its default
// application. Whatever goes wrong is the error text.
std::string OpenInProcess(const std::string& path) {
  const OSErr error = IsBundle(path) ? platform::LaunchApplication(platform::FileRef(path))
                                     : platform::OpenWithDefaultApplication(path);
  return error == platform::kNoErr ? std::string() : "open: " + path + ": error " + std::to_string(error);
}

bool Flag(const PropertyList& info, const char* key) {
  return CCommonUtil::GetUnsignedLongValueFromNSDictionary(&info, key) != 0;
}

// The install item that a method-info dictionary carries, or nothing.
std::optional<InstallInfo> ItemOf(const PropertyList& methodInfo) {
  const PropertyList* item = methodInfo.Find("NotifiDicInstallInfo");
  if (!item) return std::nullopt;
  InstallInfo info;
  PropertyList keys;
  auto copy = [&](const char* from, const char* to) {
    if (const PropertyList* value = item->Find(from)) keys.Set(to, *value);
  };
  copy("NotifiStrExecPath", "ExecFilePath");
  copy("NotifiStrRealExecPath", "RealExecFilePath");
  copy("NotifiULongExecControlFlag", "ExecControlFlag");
  copy("NotifiStrArgument", "CommandLine");
  copy("NotifiULongInternalUseFlag", "InternalUseFlag");
  if (!NCInstallUtil::getInstallInfoforLaunchFromDictionary(keys, info)) return std::nullopt;
  return info;
}

PropertyList ItemDictionary(const InstallInfo& info) {
  PropertyList item;
  item.Set("NotifiStrExecPath", PropertyList(info.ExecFilePath));
  item.Set("NotifiStrRealExecPath", PropertyList(info.RealExecFilePath));
  item.Set("NotifiULongExecControlFlag", PropertyList(static_cast<std::int64_t>(info.ExecControlFlag)));
  item.Set("NotifiStrArgument", PropertyList(info.CommandLine));
  item.Set("NotifiULongInternalUseFlag", PropertyList(static_cast<std::int64_t>(info.InternalUseFlag)));
  return item;
}

std::optional<bool> ResultOf(const PropertyList& methodInfo) {
  const PropertyList* result = methodInfo.Find("NotifiIdInstallGuideHelperMethodResult");
  if (!result) return std::nullopt;
  if (const bool* value = result->As<bool>()) return *value;
  if (const std::int64_t* value = result->As<std::int64_t>()) return *value != 0;
  return std::nullopt;
}

}  // namespace

// ---- the class side ----

std::optional<bool> NCInstallAct::launchApplicationByTypeFromDic(const PropertyList& methodInfo) {
  std::optional<InstallInfo> info = ItemOf(methodInfo);
  if (!info) return std::nullopt;
  const auto osVersion = CCommonUtil::GetLongValueFromNSDictionary(&methodInfo, "NotifiOSVer");
  // The printer comes as its queue's name, which is all the ink-tank utility is told.
  std::optional<PrinterObject> printer;
  if (const std::string* queue = methodInfo.Find<std::string>("NotifiPrinterName"); queue && !queue->empty()) {
    printer.emplace(*queue);
  }
  return launchApplicationByType(
      *info, Flag(methodInfo, "NotifiBoolNeedEmulateVise"), Flag(methodInfo, "NotifiBoolExecuteFile"),
      Flag(methodInfo, "NotifiBoolAlreadyExecute"), Flag(methodInfo, "NotifiBoolSameCurrentExecPath"),
      printer ? &*printer : nullptr, osVersion);
}

std::optional<bool> NCInstallAct::isExistProcessIncNoAppFromDic(const PropertyList& methodInfo) {
  const std::optional<InstallInfo> info = ItemOf(methodInfo);
  if (!info) return std::nullopt;
  return CProcessUtil::IsExistProcessIncNoApp(info->RealExecFilePath);
}

bool NCInstallAct::launchApplicationByType(InstallInfo& info, bool needEmulateVise, bool executeFile,
                                           bool alreadyExecute, bool sameCurrentExecPath, const PrinterObject* printer,
                                           std::int32_t osVersion) {
  CLogFile::WriteLogInfoLv1(kClass, "launchApplicationByType", kGoingIn, std::nullopt);
  CLogFile::WriteLogNSStringLv1(std::nullopt, std::nullopt, "ExecFilePath", info.ExecFilePath);
  bool launched = false;
  if (info.InternalUseFlag & kInkTankUtilityItem) {
    launched = launchInkTankUtility(info.ExecFilePath, printer);
  } else if ((!needEmulateVise && executeFile && !alreadyExecute && !info.CommandLine.empty()) || sameCurrentExecPath ||
             ((info.ExecControlFlag & kCommandLineBits) && !alreadyExecute)) {
    launched = launchApplicationFromCommandLine(info);
  } else if (info.ExecControlFlag & kInstallerPackage) {
    launched = false;
  } else if (!executeFile) {
    // An opened document is not watched.
    OpenInProcess(info.ExecFilePath);
    launched = false;
  } else if (needEmulateVise) {
    launched = platform::LaunchApplication(platform::FileRef(info.ExecFilePath)) == platform::kNoErr;
  } else if (const std::optional<std::vector<std::string>> arguments =
                 getOpenCommandLaunchArg(info.ExecFilePath, osVersion)) {
    launched = OpenInProcess(arguments->back()).empty();
  }
  CLogFile::WriteLogInfoRtnBoolLv1(kClass, "launchApplicationByType", launched);
  return launched;
}

std::optional<std::vector<std::string>> NCInstallAct::getOpenCommandLaunchArg(const std::string& path,
                                                                              std::int32_t osVersion) {
  if (path.empty()) return std::nullopt;
  if (osVersion > 0x104F && CProcessUtil::IsRootUser()) {
    const std::string library = platform::FolderPath(platform::Folder::kLibrary);
    if (library.empty()) return std::nullopt;
    return std::vector<std::string>{"-a", library + "/CoreServices/Finder.app", path};
  }
  return std::vector<std::string>{path};
}

bool NCInstallAct::launchApplicationFromCommandLine(const InstallInfo& info) {
  const std::optional<std::string> program = CFileUtil::GetRealExecFile(&info.RealExecFilePath);
  if (!program || program->empty()) return false;
  const bool asLoginUser =
      CProcessUtil::IsRootUser() && (info.ExecControlFlag & kLoginUserMask) == kByCommandLineAsLoginUser;
  // Older program formats needed a launcher that this system does not have.
  if (!CFileUtil::IsMachOExecFile(*program)) return false;
  const std::vector<std::string> arguments =
      CStringUtil::ComponentsSeparatedByString(info.CommandLine, " ", true, false).value_or(std::vector<std::string>());
  CProcessUtil::OpenWithTerminal(*program, arguments, nullptr, true, nullptr, asLoginUser);
  // Whether the program appears is the monitor's to see.
  return true;
}

bool NCInstallAct::launchInkTankUtility(const std::string& utilityPath, const PrinterObject* printer) {
  if (utilityPath.empty() || !printer) return false;
  const std::optional<std::string> queue = getQueueName(printer);
  if (!queue) return false;
  // The queue's name as a C string with its NUL, then the utility's mode, big-endian as the event's numbers are.
  const std::string name = *queue;
  const std::uint8_t mode[4] = {0, 0, 0, static_cast<std::uint8_t>(kUtilityMode)};
  CAEDescList parameters;
  if (parameters.Create() != platform::kNoErr ||
      parameters.AddParam(kCStringType, name.c_str(), name.size() + 1, 0) != platform::kNoErr ||
      parameters.AddParam(kMagnitudeType, mode, sizeof mode, 0) != platform::kNoErr) {
    return false;
  }
  return CLaunchService::LaunchApp(utilityPath, kDefaultLaunchFlags, &parameters.Get()) == platform::kNoErr;
}

std::optional<std::string> NCInstallAct::getQueueName(const PrinterObject* printer) {
  if (!printer || printer->Queue().empty()) return std::nullopt;
  return printer->Queue();
}

// ---- the hand-over to the helper ----

bool NCInstallUtil::isEnableInstallGuideHelper() {
  PropertyList answer;
  const HelperExchange exchange{&typeid(NCInstallUtil), &answer};
  platform::NotificationCenter::Default().Post("NotifiIsEnableInstallGuideHelper", &exchange, answer);
  return CCommonUtil::GetBoolValueFromNSDictionary(&answer, "NotifiBoolEnableInstallGuideHelper");
}

bool NCInstallAct::callLaunchApplicationByType(InstallInfo& info, bool needEmulateVise, bool executeFile,
                                               bool alreadyExecute, bool sameCurrentExecPath,
                                               const PrinterObject* printer, std::int32_t osVersion) {
  if (!NCInstallUtil::isEnableInstallGuideHelper()) {
    return launchApplicationByType(info, needEmulateVise, executeFile, alreadyExecute, sameCurrentExecPath, printer,
                                   osVersion);
  }
  PropertyList methodInfo;
  methodInfo.Set("NotifiDicInstallInfo", ItemDictionary(info));
  methodInfo.Set("NotifiBoolNeedEmulateVise", PropertyList(static_cast<std::int64_t>(needEmulateVise)));
  methodInfo.Set("NotifiBoolExecuteFile", PropertyList(static_cast<std::int64_t>(executeFile)));
  methodInfo.Set("NotifiBoolAlreadyExecute", PropertyList(static_cast<std::int64_t>(alreadyExecute)));
  methodInfo.Set("NotifiBoolSameCurrentExecPath", PropertyList(static_cast<std::int64_t>(sameCurrentExecPath)));
  methodInfo.Set("NotifiOSVer", PropertyList(static_cast<std::int64_t>(osVersion)));
  if (const std::optional<std::string> queue = getQueueName(printer)) {
    methodInfo.Set("NotifiPrinterName", PropertyList(*queue));
  }
  if (!callInstallGuideHelperMethod("launchApplicationByType:", methodInfo)) return false;
  return ResultOf(methodInfo).value_or(false);
}

bool NCInstallAct::callIsExistProcessIncNoApp(const std::string& path) {
  if (path.empty()) return false;
  if (!NCInstallUtil::isEnableInstallGuideHelper()) return CProcessUtil::IsExistProcessIncNoApp(path);
  PropertyList item;
  item.Set("NotifiStrRealExecPath", PropertyList(path));
  PropertyList methodInfo;
  methodInfo.Set("NotifiDicInstallInfo", item);
  if (!callInstallGuideHelperMethod("isExistProcessIncNoApp:", methodInfo)) return false;
  return ResultOf(methodInfo).value_or(false);
}

bool NCInstallAct::callInstallGuideHelperMethod(const std::string& method, PropertyList& methodInfo) {
  if (method.empty()) return false;
  // The observer runs before the post returns and leaves its answer in the method information it was handed.
  const HelperExchange exchange{this, &methodInfo};
  PropertyList userInfo;
  userInfo.Set("NotifiStrInstallGuideHelperMethodName", PropertyList(method));
  userInfo.Set("NotifiMDicInstallGuideHelperMethodInfo", methodInfo);
  platform::NotificationCenter::Default().Post("NotifiCallInstallGuideHelperMethod", &exchange, userInfo);
  return true;
}

// ---- the installer engine ----

std::int32_t NCInstallAct::emulateVise(const PropertyList& application, std::uint32_t executedStateFlag,
                                       bool alreadyExecute) {
  CLogFile::WriteLogInfoLv1(kClass, "emulateVise", kGoingIn, std::nullopt);
  std::int32_t status = 0;
  const std::int32_t pid = CCommonUtil::GetLongValueFromNSDictionary(&application, "NSApplicationProcessIdentifier");
  ProcessSerialNumber psn;
  if (IsNeedEmulateVise(executedStateFlag, alreadyExecute) &&
      CProcessUtil::GetNSDictionaryToProcessSerialNumber(application, psn) && pid > 0 &&
      CProcessUtil::SetFrontProcess(application, true, true)) {
    // The system's version is past the one where events went by serial number: they go to the process id.
    auto send = [&](OSType eventClass, OSType eventId, bool wait, platform::Duration timeout,
                    std::optional<std::string> text = std::nullopt) {
      platform::AppleEvent event{.eventClass = eventClass, .eventId = eventId};
      if (text) {
        event.parameters[platform::kDirectObject] = platform::AEDesc::Of(
            kTextType, std::span(reinterpret_cast<const std::uint8_t*>(text->data()), text->size()));
      }
      platform::AppleEvent reply;
      const OSErr sent =
          platform::SendAppleEventToProcess(static_cast<pid_t>(pid), event, wait ? &reply : nullptr, timeout);
      return static_cast<std::int32_t>(sent != platform::kNoErr ? sent : wait ? reply.ErrorNumber() : 0);
    };
    if (executedStateFlag & (kSelectEasy | kSelectCustom)) {
      status = send(kEngineClass, kSelectType, true, platform::kDefaultReplyTimeout,
                    executedStateFlag & kSelectEasy ? "EASY" : "CUSTOM");
    }
    if ((executedStateFlag & kDrivingBits) == 0) {
      status = send(kEngineClass, kStartInstall, true, kStartTimeout);
      if (status != kEngineBusy) {
        if (executedStateFlag & kStartTwice) {
          platform::SleepFor(kSecondStartPause);
          status = send(kEngineClass, kStartInstall, true, kStartTimeout);
        }
        if (status == 0 && !(executedStateFlag & kNoQuit)) {
          status = send(kCoreClass, kQuit, false, platform::kDefaultReplyTimeout);
        }
      }
    }
  }
  CLogFile::WriteLogLongLv1(std::nullopt, std::nullopt, "emulateVise", status);
  return status;
}

}  // namespace install::actions
