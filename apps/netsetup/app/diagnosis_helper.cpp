#include "apps/netsetup/app/diagnosis_helper.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/system.h"
#include "platform/core/api/user_defaults.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

constexpr char kPrinterDescriptionFolder[] = "/Library/Printers/PPDs/Contents/Resources/";
// The search needs the system services of this level or later.
constexpr std::int32_t kLowestSearchingOSVersion = 100499;
// The redirect service is a setting of the program; this is where the maker's runs.
constexpr char kProgramIdentifier[] = "com.olvex.olvexnet.setup";
constexpr char kRedirectServiceSetting[] = "GoOlvexRedirectServiceAddress";
constexpr char kRedirectServiceDefault[] = "https://go.olvex.example";

enum : int { kResultDone = 0, kResultNotStarted = 1, kResultNoTarget = 18 };

std::unique_ptr<OVPrinterDiagnosisHelper>& SharedSlot() {
  static std::unique_ptr<OVPrinterDiagnosisHelper> shared;
  return shared;
}

std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
  return lower;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// What a URL may carry without escaping; anything else makes the text no URL.
bool IsUrlText(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(static_cast<char>(c)) != std::string_view::npos;
  });
}

// Whether any entry below the folder, by its path relative to the folder, names the model. Links are listed, never
// followed; nothing is found for an empty name. None when the folder cannot be walked.
std::optional<bool> FindsPrinterDescription(const std::string& folder, const std::string& model) {
  std::error_code error;
  fs::recursive_directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
  if (error) return std::nullopt;
  if (model.empty()) return false;
  const std::string wanted = AsciiLower(model);
  for (; entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    if (error) break;
    const std::string relative = entry->path().lexically_relative(folder).string();
    if (AsciiLower(relative).find(wanted) != std::string::npos) return true;
  }
  return false;
}

PropertyList Integer(std::int64_t value) { return PropertyList(value); }

}  // namespace

std::string international_GetISOCode(std::string_view text) {
  text = text.substr(0, text.find('_'));
  text = text.substr(0, text.find('-'));
  std::string code(text);
  std::ranges::transform(code, code.begin(), [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return code;
}

std::string international_GetLanguage() {
  const std::vector<std::string> languages = platform::PreferredLanguages();
  const std::string code = languages.empty() ? std::string() : international_GetISOCode(languages.front());
  return code.size() == 2 ? code : "EN";
}

std::optional<std::vector<std::string>> international_GetLocaleGetIdentifier() {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (locale = Environment(variable); !locale.empty()) break;
  }
  // language_TERRITORY.codeset@modifier: the codeset is no part of the identifier.
  locale = locale.substr(0, locale.find('@'));
  locale = locale.substr(0, locale.find('.'));
  if (locale.empty() || locale == "C" || locale == "POSIX") return std::nullopt;
  std::vector<std::string> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = locale.find('_', start);
    parts.push_back(locale.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

std::string international_GetCountry() {
  const auto parts = international_GetLocaleGetIdentifier();
  if (!parts || parts->size() < 2) return "US";
  std::string rest;
  for (std::size_t i = 1; i < parts->size(); ++i) rest += (i > 1 ? "_" : "") + (*parts)[i];
  return international_GetISOCode(rest);
}

int COVPrinterDiagnosisTask::DoRun(PropertyList request) {
  if (IsStarted()) return kResultNotStarted;
  Start(new PropertyList(std::move(request)));
  return 0;
}

void COVPrinterDiagnosisTask::OnThread(void* argument) {
  const std::unique_ptr<PropertyList> request(static_cast<PropertyList*>(argument));
  PropertyList result(PropertyList::Dictionary{{"Result", Integer(kResultDone)}});
  const std::string* model = request->Find<std::string>("Model Name");
  if (model != nullptr && platform::OSVersion() > kLowestSearchingOSVersion) {
    if (const auto found = FindsPrinterDescription(m_pOwner->PrinterDescriptions(), *model)) {
      result.Set("DiagnosisPrinterDriver", Integer(*found ? 1 : 0));
    }
  }
  m_pOwner->OnPrinterDiagnosisTaskCompleted(result);
}

std::string OVPrinterDiagnosisHelper::PrinterDescriptionFolder() {
  return platform::SystemPath(kPrinterDescriptionFolder);
}

OVPrinterDiagnosisHelper* OVPrinterDiagnosisHelper::SharedPrinterDiagnosisHelper() {
  std::unique_ptr<OVPrinterDiagnosisHelper>& shared = SharedSlot();
  if (!shared) {
    shared = Create(PrinterDescriptionFolder());
    shared->m_terminating =
        platform::Observation(kApplicationWillTerminateNotification, nullptr, [](const platform::Notification&) {
          if (SharedSlot()) SharedSlot()->ApplicationWillTerminate();
        });
  }
  return shared.get();
}

std::unique_ptr<OVPrinterDiagnosisHelper> OVPrinterDiagnosisHelper::Create(std::string printerDescriptions) {
  return std::unique_ptr<OVPrinterDiagnosisHelper>(new OVPrinterDiagnosisHelper(std::move(printerDescriptions)));
}

OVPrinterDiagnosisHelper::OVPrinterDiagnosisHelper(std::string printerDescriptions)
    : m_printerDescriptions(std::move(printerDescriptions)),
      m_poPrinterDiagnosisTask(std::make_unique<COVPrinterDiagnosisTask>(this)) {}

OVPrinterDiagnosisHelper::~OVPrinterDiagnosisHelper() { m_poPrinterDiagnosisTask.reset(); }

void OVPrinterDiagnosisHelper::ApplicationWillTerminate() {
  std::unique_ptr<OVPrinterDiagnosisHelper>& shared = SharedSlot();
  if (shared.get() == this) shared.reset();
}

void OVPrinterDiagnosisHelper::SetupWithOVEFWHandle(OVEFWHandle* handle) {
  if (handle != m_objOVEFWHandle.load()) m_poPrinterDiagnosisTask->End();
  m_objOVEFWHandle = handle;
}

COVEFW* OVPrinterDiagnosisHelper::Core() const {
  OVEFWHandle* handle = m_objOVEFWHandle;
  return handle != nullptr ? handle->GetOVEFW() : nullptr;
}

std::optional<std::string> OVPrinterDiagnosisHelper::MakeGoOlvexRedirectURL() const {
  const platform::UserDefaults settings(kProgramIdentifier);
  const std::string* configured = settings.Find<std::string>(kRedirectServiceSetting);
  std::string language = international_GetLanguage();
  std::string country = international_GetCountry();
  const platform::BundlePtr program = platform::MainBundle();
  if (language.empty() && program) language = program->LocalizedString("LanguageCode");
  if (country.empty() && program) country = program->LocalizedString("CountryCode");
  const std::string url = (configured != nullptr ? *configured : std::string(kRedirectServiceDefault)) +
                          "/redirect.aspx?LGMN=" + language + "&CNMN=" + country + "&CTC=WIFIFAQ&OSC=MI";
  if (!IsUrlText(url) || url.find("://") == std::string::npos) return std::nullopt;
  return url;
}

void OVPrinterDiagnosisHelper::RunPrinterDiagnosis() {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  if (target == nullptr) {
    platform::NotificationCenter::Default().Post(kPrinterDiagnosisCompletedNotification, this,
                                                 PropertyList(PropertyList::Dictionary{{"Result", Integer(1)}}));
    return;
  }
  PropertyList request(
      PropertyList::Dictionary{{"Model Name", PropertyList(StringFromCOVString(target->GetModelname()))}});
  if (const int busy = m_poPrinterDiagnosisTask->DoRun(std::move(request)); busy != 0) {
    platform::NotificationCenter::Default().Post(kPrinterDiagnosisCompletedNotification, this,
                                                 PropertyList(PropertyList::Dictionary{{"Result", Integer(busy)}}));
  }
}

void OVPrinterDiagnosisHelper::OnPrinterDiagnosisTaskCompleted(const PropertyList& taskResult) {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  PropertyList info(PropertyList::Dictionary{
      {"Result", Integer(target != nullptr ? kResultDone : kResultNoTarget)},
      {"DiagnosisUnicast", PropertyList(target != nullptr && target->IsUDPUnicast())},
      {"DiagnosisOther", PropertyList(std::string())},
  });
  const std::int64_t* searched = taskResult.Find<std::int64_t>("Result");
  const std::int64_t* driver = taskResult.Find<std::int64_t>("DiagnosisPrinterDriver");
  if (searched != nullptr && *searched == kResultDone && driver != nullptr) {
    info.Set("DiagnosisPrinterDriver", PropertyList(*driver != 0));
  }
  PostPrinterDiagnosisCompletedNotification(std::move(info));
}

void OVPrinterDiagnosisHelper::PostPrinterDiagnosisCompletedNotification(PropertyList userInfo) {
  platform::NotificationCenter::Default().PostOnMainLoop(kPrinterDiagnosisCompletedNotification, this,
                                                         std::move(userInfo), false);
}

}  // namespace netsetup
