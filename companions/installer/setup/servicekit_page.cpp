#include "companions/installer/setup/servicekit_page.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/core/api/folders.h"

namespace setup {

using servicekit::PropertyList;

// The size that the service views are drawn for, and the least width that they still fit in.
constexpr int kContainerWidth = 700;
constexpr int kContainerHeight = 440;
constexpr int kNarrowestContainer = 400;
// What the window takes beside the container: its margins and frame, and the bar that it scrolls down with.
constexpr int kRoomBesideContainer = 64;

ServiceKitPage::ServiceKitPage(ServiceKitOptions options, std::function<void()> finished)
    : options_(std::move(options)), finished_(std::move(finished)), container_(new QWidget(this)) {
  setAccessibleName("ServiceKitPage");
  // The views are laid out by hand for the width of their container, and wrap their sentences there: on a screen
  // narrower than that width, as at a large scale, the container is as wide as the window can show, so that no
  // sentence runs past the window's right edge. Its height stays; the window scrolls down to what lies below.
  int width = kContainerWidth;
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::clamp(screen->availableGeometry().width() - kRoomBesideContainer, kNarrowestContainer, width);
  container_->setFixedSize(width, kContainerHeight);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(container_);
  // Back, then Next or Finish in one place: the row of the window, before its Cancel (`Buttons`).
  buttonBar_ = new QWidget(this);
  auto* row = new QHBoxLayout(buttonBar_);
  row->setContentsMargins(0, 0, 0, 0);
  for (const char* type : {"Back", "Next", "Finish"}) {
    auto* button = new QPushButton(type, buttonBar_);
    button->setAccessibleName(type);
    button->setFixedSize(96, 30);
    // Hidden until a view of the wide layout asks for it. Back keeps its space, so that the row does not move.
    if (std::string_view(type) == "Back") {
      QSizePolicy policy = button->sizePolicy();
      policy.setRetainSizeWhenHidden(true);
      button->setSizePolicy(policy);
    }
    button->hide();
    row->addWidget(button);
    buttons_.push_back({type, button});
    connect(button, &QPushButton::clicked, this, [type] {
      PropertyList info;
      info.Set("ControlButtonType", PropertyList(std::string(type)));
      platform::NotificationCenter::Default().Post(servicekit::kButtonTypeNotification, nullptr, info);
    });
  }

  steer_ = platform::Observation(servicekit::kChangeButtonControlNotification, nullptr,
                                 [this](const platform::Notification& notice) {
                                   const auto* list = notice.userInfo.Find<PropertyList::Array>("ButtonControl");
                                   if (!list) return;
                                   for (const PropertyList& entry : *list) {
                                     const auto* type = entry.Find<std::string>("buttonType");
                                     const auto* hidden = entry.Find<std::string>("hiddenType");
                                     const auto* enable = entry.Find<std::string>("enableType");
                                     if (!type) continue;
                                     for (Button& button : buttons_) {
                                       if (*type != button.type) continue;
                                       if (hidden) button.button->setVisible(*hidden == "Display");
                                       if (enable) button.button->setEnabled(*enable == "Enable");
                                     }
                                   }
                                   // The last view's Finish takes Next's place: one button goes ahead.
                                   if (Find("Finish")->isVisibleTo(buttonBar_)) Find("Next")->hide();
                                 });
}

QPushButton* ServiceKitPage::Find(std::string_view type) const {
  for (const Button& button : buttons_)
    if (type == button.type) return button.button;
  return nullptr;
}

ServiceKitPage::~ServiceKitPage() {
  chainEnded_ = {};
  if (controller_ && destroy_) destroy_(controller_);
}

bool ServiceKitPage::Start(QWidget* window) {
  const std::string frameworks = platform::FolderPath(platform::Folder::kLibrary) + "/Frameworks";
  bundle_ = platform::OpenBundle(frameworks + "/SetupServiceKit.framework");
  GdsFrameworkControllerCreate* create = nullptr;
  if (!bundle_ || !bundle_->Bind("GdsFrameworkController_Create", create) ||
      !bundle_->Bind("GdsFrameworkController_Destroy", destroy_)) {
    std::fprintf(stderr, "SetupServiceKit.framework did not load\n");
    return false;
  }
  servicekit::GdsParameters parameters{.view = container_};
  parameters.values.Set("deviceID", PropertyList(options_.model));
  parameters.values.Set("printerConnect", PropertyList(options_.printerConnect));
  parameters.values.Set("market", PropertyList(options_.market));
  parameters.values.Set("frameworkPath", PropertyList(frameworks));
  parameters.values.Set("version", PropertyList(options_.version));
  controller_ = create(&parameters);
  if (const auto status = controller_->statusInfo({})) {
    if (const auto* error = status->Find("status")) {
      if (const auto* code = error->Find<std::int64_t>("code")) {
        std::printf("ServiceKitStatus=%lld\n", static_cast<long long>(*code));
        std::fflush(stdout);
      }
    }
  }
  chainEnded_ = platform::Observation(servicekit::kDidFinishButtonSelectionNotification, controller_,
                                      [this](const platform::Notification&) {
                                        std::printf("ServiceKitFinished\n");
                                        std::fflush(stdout);
                                        if (finished_) finished_();
                                      });
  servicekit::GdsParameters run{.window = window};
  PropertyList::Array requested;
  for (const std::string& kind : options_.kinds) requested.emplace_back(kind);
  run.values.Set("requestKind", PropertyList(std::move(requested)));
  if (!options_.installerPath.empty()) run.values.Set("fetchwiseInstallerPath", PropertyList(options_.installerPath));
  if (!controller_->runInstall(run)) {
    std::fprintf(stderr, "SetupServiceKit has nothing to show\n");
    return false;
  }
  return true;
}

}  // namespace setup
