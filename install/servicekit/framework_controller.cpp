#include "install/servicekit/framework_controller.h"

#include <strings.h>
#include <algorithm>
#include <filesystem>

#include "update/engine/api/gds_utility.h"

namespace servicekit {
namespace {

using Array = PropertyList::Array;
using Dictionary = PropertyList::Dictionary;

constexpr std::string_view kRequiredKeys[] = {"deviceID", "printerConnect", "view", "market", "frameworkPath"};
constexpr std::string_view kStatusItems[] = {"status", "supportKind", "operationKind", "networkConnect"};
// The modifiers of the preview chord: Control and Option, with nothing of Shift and above.
constexpr std::uint32_t kPreviewChord = kControlKeyMask | kOptionKeyMask;
constexpr std::uint32_t kDeviceFlagsLimit = 256;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string ConvertDeviceID(const std::string& name) {
  std::string id = name;
  for (std::string_view word : {"OLVEX ", "OLVEX_", "Olvex ", "Olvex_"}) {
    id = update::CutStringFromString(id, word).value_or(id);
  }
  return id;
}

PropertyList StatusObject(long code) {
  return PropertyList(Dictionary{{"domain", PropertyList(std::string(kStatusDomain))},
                                 {"code", PropertyList(static_cast<std::int64_t>(code))}});
}

PropertyList Strings(const std::vector<std::string>& list) {
  Array array;
  for (const std::string& text : list) array.emplace_back(text);
  return PropertyList(std::move(array));
}

std::vector<std::string> StringsOf(const PropertyList* list) {
  std::vector<std::string> strings;
  if (const auto* array = list ? list->As<Array>() : nullptr) {
    for (const PropertyList& item : *array) {
      if (const auto* text = item.As<std::string>()) strings.push_back(*text);
    }
  }
  return strings;
}

bool Contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

void Merge(PropertyList& into, const PropertyList& from, std::string_view except = {}) {
  if (const auto* entries = from.As<Dictionary>()) {
    for (const auto& [key, value] : *entries) {
      if (key != except) into.Set(key, value);
    }
  }
}

bool IsEmptyDictionary(const PropertyList& list) {
  const auto* entries = list.As<Dictionary>();
  return !entries || entries->empty();
}

}  // namespace

FrameworkController::FrameworkController(const GdsParameters* parameters, std::uint32_t modifierFlags,
                                         std::shared_ptr<ServiceFactory> factory)
    : factory_(std::move(factory)) {
  long result = SetUp(parameters);
  flagsChanged(modifierFlags);
  if (result == kStatusNoError) {
    if (GdsWaitController* wait = WaitView()) wait->ShowInvitationView();
    network_Manager = factory_->MakeNetworkManager();
    if (network_Manager) goOlvex_Manager = factory_->MakeGoOlvexManager(mutableDictionary_ParamInfo);
    const bool managers = network_Manager && goOlvex_Manager;
    result = int_ActionMode == 1 || managers ? kStatusNoError : kStatusManagerError;
  }
  SetStatusErrorCode(result);
}

FrameworkController::~FrameworkController() {
  buttonObservation_ = {};
  mutableArray_InstallOrder.clear();
  id_CurrentController = nullptr;
  views_.clear();
}

long FrameworkController::SetUp(const GdsParameters* parameters) {
  if (!parameters || (IsEmptyDictionary(parameters->values) && !parameters->view)) return kStatusParameterError;
  const PropertyList& values = parameters->values;
  for (std::string_view key : kRequiredKeys) {
    if (key == "view") {
      if (!parameters->view) return kStatusParameterError;
      continue;
    }
    const std::string* text = values.Find<std::string>(key);
    if (!text || text->empty()) return kStatusParameterError;
  }
  const std::string name = *values.Find<std::string>("deviceID");
  mutableDictionary_ParamInfo.Set("modelName", PropertyList(name));
  mutableDictionary_ParamInfo.Set("deviceID", PropertyList(ConvertDeviceID(name)));
  const bool online = *values.Find<std::string>("printerConnect") == kOnline;
  mutableDictionary_ParamInfo.Set("printerConnect", PropertyList(std::string(online ? kOnline : kOffline)));
  view_ = parameters->view;
  mutableDictionary_ParamInfo.Set("market", PropertyList(*values.Find<std::string>("market")));
  mutableDictionary_ParamInfo.Set("frameworkPath", PropertyList(*values.Find<std::string>("frameworkPath")));
  const std::string* version = values.Find<std::string>("version");
  const bool wide = version && EqualsIgnoringCase(*version, "FY12");
  mutableDictionary_ParamInfo.Set("version", PropertyList(std::string(wide ? "FY12" : "FY11")));
  const std::vector<std::string> languages = StringsOf(values.Find("language"));
  if (!languages.empty() && !languages.front().empty()) {
    mutableDictionary_ParamInfo.Set("language", PropertyList(languages.front()));
  }
  if (const std::string* country = values.Find<std::string>("country"); country && !country->empty()) {
    mutableDictionary_ParamInfo.Set("country", PropertyList(*country));
  }
  return kStatusNoError;
}

std::optional<std::string> FrameworkController::Text(std::string_view key) const {
  const std::string* text = mutableDictionary_ParamInfo.Find<std::string>(key);
  if (!text) return std::nullopt;
  return *text;
}

long FrameworkController::StatusCode() const {
  const PropertyList* status = mutableDictionary_ParamInfo.Find("status");
  const std::int64_t* code = status ? status->Find<std::int64_t>("code") : nullptr;
  return code ? static_cast<long>(*code) : kStatusNoError;
}

void FrameworkController::SetStatusErrorCode(long code) {
  if (mutableDictionary_ParamInfo.Find("status") && StatusCode() == code) return;
  mutableDictionary_ParamInfo.Set("status", StatusObject(code));
}

void FrameworkController::flagsChanged(std::uint32_t modifierFlags) {
  if (int_ActionMode != 0) return;
  if (modifierFlags > kDeviceFlagsLimit) unsigned_Modifier |= modifierFlags;
  // Unsigned: a collection without both keys wraps far above the limit.
  if (unsigned_Modifier - kPreviewChord < kCapsLockKeyMask) {
    int_ActionMode = 1;
    SetStatusErrorCode(kStatusPreviewMode);
  }
}

void FrameworkController::keyDown() { unsigned_Modifier = 0; }

std::optional<std::string> FrameworkController::NetworkStatus() {
  if (!network_Manager) return std::nullopt;
  return network_Manager->NetworkConnectionStatusWithMode(int_ActionMode);
}

std::optional<std::vector<std::string>> FrameworkController::SupportKind() {
  if (supportKind_) return supportKind_;
  const long code = StatusCode();
  if (code != kStatusNoError && code != kStatusPreviewMode) return std::nullopt;
  std::vector<std::string> kinds{std::string(kKindApplet), std::string(kKindMXP), std::string(kKindOReg)};
  if (VersionInfo() == "FY12") kinds.emplace_back(kKindFetchwise);
  supportKind_ = kinds;
  return supportKind_;
}

std::optional<std::vector<std::string>> FrameworkController::OperationKind() {
  const long code = StatusCode();
  if (code != kStatusNoError && code != kStatusPreviewMode) return std::nullopt;
  if (operationKind_) return operationKind_;
  const auto support = SupportKind();
  if (!support) return std::nullopt;
  installController_.clear();
  const std::pair<std::string_view, ViewKind> offered[] = {
      {kKindApplet, ViewKind::kApplet}, {kKindMXP, ViewKind::kMXP}, {kKindOReg, ViewKind::kOReg}};
  std::vector<std::string> kinds;
  for (const auto& [kind, view] : offered) {
    if (!Contains(*support, kind)) continue;
    if (GdsInstallBaseController* controller = ViewFor(view)) {
      installController_.emplace_back(kind, controller);
      kinds.emplace_back(kind);
    }
  }
  if (!kinds.empty()) operationKind_ = kinds;
  return kinds;
}

std::optional<PropertyList> FrameworkController::statusInfo(const PropertyList& request) {
  std::vector<std::string> items;
  if (IsEmptyDictionary(request)) {
    items.assign(std::begin(kStatusItems), std::end(kStatusItems));
  } else {
    items = StringsOf(request.Find("mode"));
    if (items.empty()) return std::nullopt;
  }
  PropertyList answer;
  bool missing = false;
  for (const std::string& item : items) {
    std::optional<PropertyList> value;
    if (item == "supportKind") {
      if (auto kinds = SupportKind(); kinds && !kinds->empty()) value = Strings(*kinds);
    } else if (item == "operationKind") {
      if (auto kinds = OperationKind(); kinds && !kinds->empty()) value = Strings(*kinds);
    } else if (item == "networkConnect") {
      if (auto status = NetworkStatus(); status && !status->empty()) value = PropertyList(*status);
    } else {
      continue;
    }
    if (value) {
      answer.Set(item, *value);
    } else {
      missing = true;
    }
  }
  if (missing && StatusCode() != kStatusPreviewMode) SetStatusErrorCode(kStatusManagerError);
  Merge(mutableDictionary_ParamInfo, answer);
  if (Contains(items, "status")) answer.Set("status", *mutableDictionary_ParamInfo.Find("status"));
  return answer;
}

void FrameworkController::EnsurePrinterStatusManager() {
  if (printerStatusTried_) return;
  printerStatusTried_ = true;
  printerStatus_Manager = factory_->MakePrinterStatusManager(mutableDictionary_ParamInfo);
}

GdsInstallBaseController* FrameworkController::MakeCheckedView(ViewKind kind, int conditionBit) {
  if (int_InstallCondition & conditionBit) return nullptr;
  std::unique_ptr<GdsInstallBaseController> view = factory_->MakeView(kind, *this);
  if (!view || view->InstallCheck() != kStatusNoError) return nullptr;
  return (views_[kind] = std::move(view)).get();
}

// Each view is made once, when it is first wanted.
GdsInstallBaseController* FrameworkController::ViewFor(ViewKind kind) {
  if (auto found = views_.find(kind); found != views_.end()) return found->second.get();
  if (viewTried_[kind]) return nullptr;
  switch (kind) {
    case ViewKind::kApplet:
      if (int_InstallCondition & kConditionNoApplet) return nullptr;
      viewTried_[kind] = true;
      EnsurePrinterStatusManager();
      return MakeCheckedView(kind, kConditionNoApplet);
    case ViewKind::kMXP:
      if (int_InstallCondition & kConditionNoMXP) return nullptr;
      viewTried_[kind] = true;
      return MakeCheckedView(kind, kConditionNoMXP);
    case ViewKind::kOReg:
      if (views_.find(ViewKind::kApplet) == views_.end()) EnsurePrinterStatusManager();
      break;
    case ViewKind::kRemainder: break;
    case ViewKind::kFetchwise: {
      const auto path = FetchwiseInstallerPath();
      std::error_code error;
      if (!path || !std::filesystem::is_regular_file(*path, error)) {
        update::MyGdsLog("GdsFrameworkController", "the updater's installer is missing: " + path.value_or(""));
        return nullptr;
      }
      break;
    }
  }
  viewTried_[kind] = true;
  std::unique_ptr<GdsInstallBaseController> view = factory_->MakeView(kind, *this);
  if (!view) return nullptr;
  return (views_[kind] = std::move(view)).get();
}

GdsWaitController* FrameworkController::WaitView() {
  if (!waitController) waitController = factory_->MakeWaitView(*this);
  return waitController.get();
}

bool FrameworkController::runInstall(const GdsParameters& parameters) {
  if (!parameters.window) {
    SetStatusErrorCode(kStatusParameterError);
    return false;
  }
  window_ = parameters.window;
  Merge(mutableDictionary_ParamInfo, parameters.values, "requestKind");

  const std::vector<std::string> given = StringsOf(parameters.values.Find("requestKind"));
  const std::vector<std::string> support = SupportKind().value_or(std::vector<std::string>{});
  std::vector<std::string> requested = given;
  const bool anySupported =
      std::any_of(given.begin(), given.end(), [&](const std::string& kind) { return Contains(support, kind); });
  if (!anySupported && !support.empty()) {
    requested.clear();
    for (std::string_view kind : {kKindApplet, kKindMXP, kKindFetchwise}) {
      if (kind == kKindFetchwise && VersionInfo() != "FY12") continue;
      if (Contains(support, kind)) requested.emplace_back(kind);
    }
  }

  mutableArray_InstallOrder.clear();
  id_CurrentController = nullptr;
  auto add = [this](GdsInstallBaseController* view) {
    if (view && std::find(mutableArray_InstallOrder.begin(), mutableArray_InstallOrder.end(), view) ==
                    mutableArray_InstallOrder.end()) {
      mutableArray_InstallOrder.push_back(view);
    }
  };
  const bool applet = Contains(requested, kKindApplet);
  const bool mxp = Contains(requested, kKindMXP);
  if (VersionInfo() == "FY12" && Contains(requested, kKindFetchwise)) add(ViewFor(ViewKind::kFetchwise));
  for (const std::string& kind : requested) {
    if (kind == kKindApplet) add(ViewFor(ViewKind::kApplet));
    if (kind == kKindMXP) add(ViewFor(ViewKind::kMXP));
  }
  if (applet || mxp) add(ViewFor(ViewKind::kRemainder));
  add(ViewFor(ViewKind::kOReg));

  if (!applet) SetInstallCondition(kConditionNoApplet);
  if (!mxp) SetInstallCondition(kConditionNoMXP);

  if (VersionInfo() && VersionInfo() != "FY11") {
    buttonObservation_ = platform::Observation(kButtonTypeNotification, nullptr,
                                               [this](const platform::Notification& notice) { ButtonPressed(notice); });
  }
  if (mutableArray_InstallOrder.empty()) {
    SetStatusErrorCode(kStatusParameterError);
    return false;
  }
  if (waitController) waitController->StopWaitView();
  id_CurrentController = mutableArray_InstallOrder.front();
  id_CurrentController->ShowInvitationView();
  SetStatusErrorCode(kStatusNoError);
  return true;
}

void FrameworkController::ButtonPressed(const platform::Notification& notice) {
  const std::string* type = notice.userInfo.Find<std::string>("ControlButtonType");
  if (!type || !id_CurrentController) return;
  if (EqualsIgnoringCase(*type, "Next") || EqualsIgnoringCase(*type, "Finish")) {
    id_CurrentController->ShowNextView();
  } else if (EqualsIgnoringCase(*type, "Back")) {
    id_CurrentController->ShowBackView();
  }
}

void FrameworkController::NextViewWithController(GdsInstallBaseController* view) {
  const auto found = std::find(mutableArray_InstallOrder.begin(), mutableArray_InstallOrder.end(), view);
  if (found == mutableArray_InstallOrder.end()) return;
  if (std::next(found) == mutableArray_InstallOrder.end()) {
    buttonObservation_ = {};
    platform::NotificationCenter::Default().Post(kDidFinishButtonSelectionNotification, publicObject_);
    return;
  }
  id_CurrentController = *std::next(found);
  id_CurrentController->ShowInvitationView();
}

}  // namespace servicekit
