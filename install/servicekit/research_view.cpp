#include "install/servicekit/research_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "install/servicekit/view_support.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/distributed_notice.h"
#include "plugins/care/research/api/research_page.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/preferences.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;

// The research serial, kept for the process; a new invitation forgets it.
std::string& ResearchSerial() {
  static std::string serial;
  return serial;
}

// The region of the status query: the locale's country, upper case.
std::string Region() {
  std::string locale;
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = std::getenv(variable); value && *value) {
      locale = value;
      break;
    }
  }
  locale = locale.substr(0, locale.find_first_of(".@"));
  const std::size_t separator = locale.find('_');
  if (separator == std::string::npos) return "US";
  std::string region = locale.substr(separator + 1);
  region = region.substr(0, region.find_first_of("_-"));
  for (char& c : region) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return region;
}

}  // namespace

bool CreateInstallMarker(const std::string& path) {
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file >= 0) {
    close(file);
    return true;
  }
  // The one that stands there is touched only as it is opened, a regular file of this user's: a pipe or a device
  // that another put in the shared folder is never opened.
  struct stat info {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW, platform::ItemKind::kFile, info);
  if (!opened) return false;
  const int own = *opened;
  const bool touched = info.st_uid == geteuid() && fchmod(own, 0600) == 0 && futimens(own, nullptr) == 0;
  close(own);
  return touched;
}

void RemoveInstallMarker(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) unlink(path.c_str());
}

GdsAppletController::GdsAppletController(FrameworkController& controller, std::unique_ptr<ResearchFace> face)
    : GdsInstallBaseController(controller), face_(std::move(face)) {
  ResearchSerial().clear();
  Decide();
}

void GdsAppletController::Decide() {
  if (framework_Controller.ActionMode() == 1) return;
  if (GdsPrinterStatusManager* printer = framework_Controller.PrinterStatusManger()) {
    if (auto serial = printer->PrinterD4Serial(); serial && !serial->empty()) {
      ResearchSerial() = *serial;
      if (GdsGoOlvexManager* redirects = framework_Controller.GoOlvexManager()) redirects->SetSerialID(*serial);
    } else {
      ResearchSerial() = printer->PrinterD4USBID().value_or("");
    }
    address_ = printer->PrinterAddress();
  }
  serial_ = ResearchSerial();
  const std::string deviceID = framework_Controller.DeviceID().value_or("");
  GdsGoOlvexManager* redirects = framework_Controller.GoOlvexManager();
  std::optional<std::string> base;
  if (framework_Controller.NetworkStatus() == kOnline && !deviceID.empty() && !serial_.empty() && address_ &&
      !address_->empty() && redirects) {
    if (auto debug = DebugFileString("AppletServerURL")) {
      const bool web = debug->starts_with("http://") || debug->starts_with("https://");
      base = web ? *debug : "file://" + fs::absolute(*debug).string();
    } else {
      base = redirects->AppletServerURL(deviceID);
    }
    if (base) {
      appletServerAccess_Controller = std::make_unique<GdsAppletServerAccessController>(deviceID, *base, Region());
      serverRespond_DataModel = appletServerAccess_Controller->CheckPrinterStatus();
      if (serverRespond_DataModel) status_ = JudgeResearchReply(*serverRespond_DataModel);
    }
  }
  if (const auto preferences = update::AppletPreferenceController::Init()) {
    registered_ = preferences->CheckRegistForAppletPreference(framework_Controller.ModelName().value_or(""), serial_);
  }
  const bool invite = base && (!serverRespond_DataModel || status_.isRecruitment) && !registered_;
  if (!invite) framework_Controller.SetInstallCondition(kConditionNoApplet);
}

long GdsAppletController::InstallCheck() {
  if (framework_Controller.ActionMode() == 1) return kStatusNoError;
  return registered_ || !status_.isRecruitment ? -1 : kStatusNoError;
}

std::optional<std::string> GdsAppletController::BannerURL() const {
  if (!serverRespond_DataModel) return std::nullopt;
  if (serverRespond_DataModel->IsBannerURL()) return serverRespond_DataModel->BannerURL();
  const auto page = care::APLIHtmlUtility::CreateHTML(serverRespond_DataModel->BannerText());
  if (!page) return std::nullopt;
  return "file://" + *page;
}

void GdsAppletController::ShowInvitationView() {
  left_ = false;
  agreement_ = -1;
  const bool preview = framework_Controller.ActionMode() == 1;
  const bool online = framework_Controller.NetworkStatus() == kOnline;
  if (!preview && !(online && status_.isRecruitment && status_.isAppletRecruitment)) return GoOn();
  const bool narrow = !framework_Controller.IsWideLayout();
  ResearchFace::Texts texts{.title = LocalizedStringForKey("Localize_Key_Applet_Guidance_Title"),
                            .agree = LocalizedStringForKey("Localize_Key_Applet_Guidance_Radio_Agree"),
                            .disagree = LocalizedStringForKey("Localize_Key_Applet_Guidance_Radio_Disagree")};
  if (narrow) {
    texts.backButton = LocalizedStringForKey("Localize_Key_View_Back_Button");
    texts.nextButton = LocalizedStringForKey("Localize_Key_View_Next_Button");
  }
  page_ = Page::kGuidance;
  if (face_) face_->ShowGuidance(texts, narrow, preview ? std::nullopt : BannerURL());
  if (!narrow && page_ == Page::kGuidance && !left_) {
    PostButtonControl(this, {{"Next", true, false}, {"Back", false, false}});
  }
}

void GdsAppletController::SelectAgreementMatrix(int tag) {
  agreement_ = tag;
  EnableNextButton(this, framework_Controller.IsWideLayout(), face_.get());
}

void GdsAppletController::WebViewDidFailLoadError() {
  if (page_ == Page::kGuidance && !procedure_) GoOn();
}

void GdsAppletController::ShowNextView() {
  if (page_ == Page::kGuidance) return PushGuidanceNext();
  if (page_ == Page::kQuestionnaire) return PushQuestionnaireNext();
}

void GdsAppletController::ShowBackView() {
  if (page_ == Page::kQuestionnaire) PushQuestionnaireBack();
}

void GdsAppletController::PushGuidanceNext() {
  if (left_ || page_ != Page::kGuidance || agreement_ < 0 || (procedure_ && procedure_->IsRunning())) return;
  const int before = framework_Controller.InstallCondition();
  framework_Controller.SetInstallCondition(kConditionNoApplet);
  if (agreement_ != 0) return GoOn();
  if (framework_Controller.ActionMode() == 1 || (before & kConditionNoApplet)) return ShowQuestionnaire();
  const std::string marker = update::MachinePath(kInstallMarker);
  procedure_ = std::make_unique<InstallProcedure>(
      framework_Controller, string_InstallDownloadFolderPath, [this] { return face_ ? face_->MakeSheet() : nullptr; },
      [this, marker](int code) {
        if (code == 1) {
          ShowQuestionnaire();
          return;
        }
        // An install that was refused or failed is no install under way any more.
        RemoveInstallMarker(marker);
        GoOn();
      });
  procedure_->SetBeforeUnpack([marker] { CreateInstallMarker(marker); });
  // Installed means the research application is there now.
  procedure_->SetSuccessCode([] {
    std::error_code error;
    return fs::exists(InstalledItemPath(kResearchApplication), error) ? 1 : 0;
  });
  procedure_->SetAfterInstall([marker] { RemoveInstallMarker(marker); });
  const auto download = serverRespond_DataModel ? serverRespond_DataModel->DownloadURL() : std::nullopt;
  if (!procedure_->Start(download)) GoOn();
}

void GdsAppletController::ShowQuestionnaire() {
  if (left_) return;
  page_ = Page::kQuestionnaire;
  questionnaire_.Reset();
  const bool narrow = !framework_Controller.IsWideLayout();
  if (face_) face_->ShowQuestionnaire(narrow);
  if (!narrow) PostButtonControl(this, {{"Next", true, false}, {"Back", true, true}});
}

std::optional<GdsAppletQuestionnaire::Fill> GdsAppletController::PopUpWillOpen(Question opened) {
  auto fill = questionnaire_.PopUpWillOpen(opened);
  if (questionnaire_.AllFilled()) {
    EnableNextButton(this, framework_Controller.IsWideLayout(), face_.get(), {"Back", true, true});
  }
  return fill;
}

void GdsAppletController::SelectAnswer(Question question, int index) { questionnaire_.SetSelection(question, index); }

void GdsAppletController::PushQuestionnaireBack() {
  if (page_ != Page::kQuestionnaire) return;
  questionnaire_.Reset();
  ShowInvitationView();
  page_ = Page::kGuidance;
}

void GdsAppletController::PushQuestionnaireNext() {
  if (page_ != Page::kQuestionnaire || !questionnaire_.AllFilled()) return;
  if (framework_Controller.ActionMode() == 0) SendRegistration();
  GoOn();
}

// The answers and the printer's data go to the research application of this user's session alone.
void GdsAppletController::SendRegistration() {
  GdsGoOlvexManager* redirects = framework_Controller.GoOlvexManager();
  GdsPrinterStatusManager* printer = framework_Controller.PrinterStatusManger();
  if (!redirects || !printer || !appletServerAccess_Controller) return;
  const std::string deviceID = framework_Controller.DeviceID().value_or("");
  const std::string country = redirects->Country().value_or("");
  const auto answers = questionnaire_.QuestionnaireAnserXML();
  const auto reply = printer->AppletD4Data();
  const std::string model = framework_Controller.ModelName().value_or("");
  const std::string& base = appletServerAccess_Controller->AppletBaseURL();
  if (deviceID.empty() || serial_.empty() || country.empty() || !answers || !reply || reply->empty() || !address_ ||
      address_->empty() || model.empty() || base.empty()) {
    return;
  }
  PropertyList info;
  info.Set("PrinterServerURLKey", PropertyList(base));
  info.Set("PrinterQuestionnaireAnserKey", PropertyList(*answers));
  info.Set("PrinterAppletDataNotificationKey", PropertyList(*reply));
  info.Set("PrinterModelNameNotificationKey", PropertyList(model));
  info.Set("PrinterSerialNotificationKey", PropertyList(serial_));
  info.Set("PrinterAddressNotificationKey", PropertyList(*address_));
  platform::PostDistributedNotice(kRegistrationNotification, info);
}

void GdsAppletController::GoOn() {
  if (left_) return;
  left_ = true;
  page_ = Page::kNone;
  if (face_) face_->Remove();
  framework_Controller.NextViewWithController(this);
}

}  // namespace servicekit
