/*
 * Runs the helper that starts programs for the installer's front end. initValue takes a connection
 * name and the front end's process id from the arguments, registers the connection and starts
 * watching that process. Calls then pass through Serve, which picks one of three methods by name;
 * each returns a property list, or nothing when its input is unusable. The process id decides both
 * who may call and when the helper is to end. That end is just a flag, which the owner has to read
 * through ShouldTerminate.
 */
#include "apps/installguide/application_delegate.h"

#include <charconv>

#include "install/actions/api/install_act.h"
#include "install/actions/api/log_file.h"
#include "install/actions/api/process_util.h"
#include "install/actions/api/util.h"
#include "platform/ui/api/desktop.h"

namespace installguide {
namespace {

using install::actions::CCommonUtil;
using install::actions::CLogFile;
using install::actions::CProcessUtil;
using install::actions::NCInstallAct;

constexpr char kClass[] = "NLApplicationDelegate";

// A file URL's path: "file://" and an empty or "localhost" host, then the path with its %-escapes undone.
std::string PathOfFileUrl(const std::string& url) {
  std::string_view rest = url;
  constexpr std::string_view kScheme = "file://";
  // Text without the scheme is taken as it is when it is an absolute path, percent signs included.
  // Other text, like a URL that names another host, gives an empty path.
  if (!rest.starts_with(kScheme)) return url.starts_with('/') ? url : std::string();
  rest.remove_prefix(kScheme.size());
  if (rest.starts_with("localhost")) rest.remove_prefix(9);
  if (!rest.starts_with('/')) return {};
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    unsigned value = 0;
    // An escape counts when two characters follow the percent sign and both are hex digits:
    // "/My%20App" gives "/My App", while "%4g" and a "%2" at the end stay as written.
    if (rest[i] == '%' && i + 2 < rest.size() + 0 &&
        std::from_chars(rest.data() + i + 1, rest.data() + i + 3, value, 16).ptr == rest.data() + i + 3) {
      path += static_cast<char>(value);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  return path;
}

// Folds a missing value and one of another type into null, so callers need a single check.
const PropertyList* Dictionary(const PropertyList* value) {
  return value != nullptr && value->As<PropertyList::Dictionary>() != nullptr ? value : nullptr;
}

}  // namespace

std::int32_t ParentProcessIdFrom(const std::string& text) {
  std::int32_t id = 0;
  // The whole text must be a positive number that fits 32 bits: "12x", "0" and "99999999999" give
  // -1.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id, 10);
  return error == std::errc() && end == text.data() + text.size() && id > 0 ? id : -1;
}

NLApplicationDelegate::NLApplicationDelegate(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

NLApplicationDelegate::~NLApplicationDelegate() { deleteValue(); }

void NLApplicationDelegate::applicationWillFinishLaunching() { initValue(); }

void NLApplicationDelegate::initValue() {
  // Tested first, so that the log covers the rest of the start-up.
  if (platform::IsKeyDown(platform::KeyMapKey::kShift) && platform::IsKeyDown(platform::KeyMapKey::kControl)) {
    CLogFile::SetLogging(true);
  }
  std::string name, parent;
  if (!CCommonUtil::IsCommandLineOption(arguments_, "LRN:", install::actions::kOptionPrefix, &name, false)) {
    terminate_ = true;
    return;
  }
  // At this point the parent's id is still 0. The caller check reads the member at each call, not
  // a copy, so it goes by the real id once that is stored below. If "LPP:" is missing, the
  // connection stays registered until the destructor.
  registConnection(name);
  if (!CCommonUtil::IsCommandLineOption(arguments_, "LPP:", install::actions::kOptionPrefix, &parent, false)) {
    terminate_ = true;
    return;
  }
  i_iParentIdIdentifier = ParentProcessIdFrom(parent);
  // The handler is in place before the watch begins, so an end reported from then on finds it.
  terminated_ = platform::Observation(platform::kWorkspaceDidTerminateApplicationNotification, nullptr,
                                      [this](const platform::Notification& n) { appTerminated(n); });
  // The front end may be no application of the workspace's list, so its process is watched by its id as well.
  workspace_ = std::make_unique<platform::WorkspaceNotices>();
  workspace_->Watch(i_iParentIdIdentifier);
}

// Only the front end that started the helper is answered: any other caller is hung up on unanswered. Whether the
// name was free is not looked at; a helper that could not have it serves nobody and still ends with its front end.
void NLApplicationDelegate::registConnection(const std::string& name) {
  auto server = platform::ConnectionServer::Register(
      name,
      [this](std::string_view method, const PropertyList& argument, const platform::ConnectionPeer&) {
        return Serve(method, argument);
      },
      [this](const platform::ConnectionPeer& caller) { return caller.processId == i_iParentIdIdentifier; });
  if (server) i_pConnection = std::move(server.value);
}

void NLApplicationDelegate::appTerminated(const platform::Notification& notification) {
  // A notice without an id, or with that of another program, is ignored.
  const auto* id = notification.userInfo.Find<std::int64_t>("NSApplicationProcessIdentifier");
  if (id != nullptr && *id == i_iParentIdIdentifier) terminate_ = true;
}

void NLApplicationDelegate::deleteValue() {
  // The handlers reach this object through a captured pointer, so the connection is dropped while
  // the members they use still exist.
  i_pConnection.reset();
  workspace_.reset();
}

std::optional<PropertyList> NLApplicationDelegate::Serve(std::string_view method, const PropertyList& argument) {
  // An argument that is no dictionary is handed on as null, which the methods answer with nothing.
  // An unknown method name gives the same, so the caller cannot tell the two apart.
  const PropertyList* dictionary = Dictionary(&argument);
  if (method == "launchApplicationByType:") return launchApplicationByType(dictionary);
  if (method == "isExistProcessIncNoApp:") return isExistProcessIncNoApp(dictionary);
  if (method == "launchApplicationForInvitation:") return launchApplicationForInvitation(dictionary);
  return std::nullopt;
}

std::optional<PropertyList> NLApplicationDelegate::launchApplicationByType(const PropertyList* methodInfo) {
  CLogFile::WriteLogInfoLv1(kClass, "launchApplicationByType:", install::actions::kGoingIn, std::nullopt);
  CLogFile::WriteLogDescriptionLv1(std::nullopt, std::nullopt, "pdMethodInfo",
                                   methodInfo ? std::optional(methodInfo->ToXml()) : std::nullopt);
  const std::optional<bool> launched =
      methodInfo ? NCInstallAct::launchApplicationByTypeFromDic(*methodInfo) : std::nullopt;
  if (launched) CLogFile::WriteLogInfoRtnBoolLv1(kClass, "launchApplicationByType:", *launched);
  // False is an answer too: it goes back as a value, while nothing at all means that the request
  // gave no result.
  return launched ? std::optional(PropertyList(*launched)) : std::nullopt;
}

std::optional<PropertyList> NLApplicationDelegate::isExistProcessIncNoApp(const PropertyList* methodInfo) {
  const std::optional<bool> running =
      methodInfo ? NCInstallAct::isExistProcessIncNoAppFromDic(*methodInfo) : std::nullopt;
  return running ? std::optional(PropertyList(*running)) : std::nullopt;
}

std::optional<PropertyList> NLApplicationDelegate::launchApplicationForInvitation(const PropertyList* invitation) {
  constexpr char kFunction[] = "launchApplicationWithMonitor:";
  CLogFile::WriteLogInfoLv1(kClass, kFunction, install::actions::kGoingIn, std::nullopt);
  CLogFile::WriteLogDescriptionLv1(std::nullopt, std::nullopt, "pdMethodInfo",
                                   invitation ? std::optional(invitation->ToXml()) : std::nullopt);
  // The details sit one level down, in a dictionary of their own. Without it the call ends
  // unanswered and no result is logged.
  const PropertyList* info = invitation ? Dictionary(invitation->Find("NOtifiDicInvitationInfo")) : nullptr;
  if (info == nullptr) return std::nullopt;

  std::int32_t status = 0;
  if (const auto* url = info->Find<std::string>("path")) {
    CProcessUtil::Arguments arguments;
    if (const auto* list = info->Find<PropertyList::Array>("arg")) {
      for (const PropertyList& entry : *list) {
        // Entries that are no text are skipped, and the later ones move up a place.
        if (const auto* text = entry.As<std::string>()) arguments.push_back(*text);
      }
    }
    // Waits for the program's end; 0 when it could not be started.
    status = CProcessUtil::OpenWithTerminal(PathOfFileUrl(*url), arguments, nullptr, false, nullptr, false);
  }
  CLogFile::WriteLogInfoRtnLongLv1(kClass, kFunction, status);
  // An invitation without a "path" also answers 0, the same as a program that could not be
  // started.
  return PropertyList(std::int64_t{status});
}

}  // namespace installguide
