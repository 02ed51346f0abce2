#include "companions/installer/setup/fetchkit_front.h"

#include "platform/core/api/folders.h"

namespace setup {
namespace {

std::optional<long> IntegerOf(const platform::PropertyList& dictionary, std::string_view key) {
  const platform::PropertyList* value = dictionary.Find(key);
  const auto* number = value ? value->As<std::int64_t>() : nullptr;
  return number ? std::optional<long>(*number) : std::nullopt;
}

}  // namespace

std::optional<FetchKitOptions> ParseFetchKitArguments(const std::vector<std::string>& arguments) {
  FetchKitOptions options;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--fetchkit-model" && hasValue) {
      options.model = arguments[++i];
    } else if (argument == "--fetchkit-application" && hasValue) {
      options.applications.push_back(arguments[++i]);
    } else if (argument == "--fetchkit-debug") {
      options.debug = true;
    }
  }
  if (options.model.empty() || options.applications.empty()) return std::nullopt;
  return options;
}

FetchKitFront::FetchKitFront(FetchKitOptions options, FetchKitView& view, std::string frameworkPath)
    : options_(std::move(options)),
      view_(view),
      frameworkPath_(frameworkPath.empty() ? platform::SystemPath("/Library/Frameworks/FetchKit.framework")
                                           : std::move(frameworkPath)) {}

FetchKitFront::~FetchKitFront() {
  observations_.clear();
  if (controller_ && destroy_) destroy_(controller_);
}

bool FetchKitFront::Start() {
  framework_ = platform::OpenBundle(frameworkPath_);
  FkfSetuviaFrameworkControllerCreate* create = nullptr;
  if (!framework_ || !framework_->Load() || !framework_->Bind("FkfSetuviaFrameworkController_Create", create) ||
      !framework_->Bind("FkfSetuviaFrameworkController_Destroy", destroy_)) {
    view_.ShowCheckFailed(0);
    return false;
  }
  platform::PropertyList::Array list;
  for (const std::string& name : options_.applications) {
    platform::PropertyList entry{platform::PropertyList::Dictionary{}};
    entry.Set("applicationName", platform::PropertyList(name));
    list.push_back(std::move(entry));
  }
  platform::PropertyList information{platform::PropertyList::Dictionary{}};
  information.Set("model_ModelName", platform::PropertyList(options_.model));
  information.Set("applicationList", platform::PropertyList(std::move(list)));
  if (options_.debug) information.Set("DebugMode", platform::PropertyList(true));
  controller_ = create(&information);
  if (!controller_) {
    view_.ShowCheckFailed(0);
    return false;
  }
  observations_.emplace_back(fetchkit::kFetchwiseSetupWillStartNotification, nullptr,
                             [this](const platform::Notification&) { view_.ShowChecking(); });
  observations_.emplace_back(
      fetchkit::kFetchwiseSetupDidEndNotification, nullptr, [this](const platform::Notification& notification) {
        const auto* names = notification.userInfo.Find<platform::PropertyList::Array>("applicationNameList");
        if (!names) {
          view_.ShowCheckFailed(IntegerOf(notification.userInfo, "errorCode").value_or(0));
          return;
        }
        std::vector<std::string> offered;
        for (const platform::PropertyList& name : *names) {
          if (const auto* text = name.As<std::string>()) offered.push_back(*text);
        }
        view_.ShowApplications(offered);
      });
  observations_.emplace_back(
      fetchkit::kFetchwiseActionProgressNotification, nullptr, [this](const platform::Notification& notification) {
        view_.ShowProgress(static_cast<int>(IntegerOf(notification.userInfo, "operationKind").value_or(0)),
                           static_cast<int>(IntegerOf(notification.userInfo, "operationProgress").value_or(0)));
      });
  observations_.emplace_back(
      fetchkit::kFetchwiseActionDidEndNotification, nullptr, [this](const platform::Notification& notification) {
        busy_ = false;
        const auto* name = notification.userInfo.Find<std::string>("applicationName");
        view_.ShowActionEnded(name ? *name : std::string(), IntegerOf(notification.userInfo, "errorCode"));
      });
  const long result = controller_->setupInformation();
  if (result != fetchkit::kFkfAccepted) {
    view_.ShowCheckFailed(result);
    return false;
  }
  return true;
}

bool FetchKitFront::Install(const std::string& application, bool open) {
  if (!controller_ || busy_) return false;
  platform::PropertyList action{platform::PropertyList::Dictionary{}};
  action.Set("applicationName", platform::PropertyList(application));
  action.Set("needStartApplication", platform::PropertyList(open));
  busy_ = true;
  const long result = controller_->startAction(action);
  if (result != fetchkit::kFkfAccepted) {
    busy_ = false;
    view_.ShowActionEnded(application, result);
    return false;
  }
  return true;
}

}  // namespace setup
