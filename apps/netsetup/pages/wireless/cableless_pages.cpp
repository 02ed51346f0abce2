#include "apps/netsetup/pages/wireless/cableless_pages.h"

#include <QFormLayout>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>
#include <filesystem>

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/page_direction.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {
namespace {

using platform::PropertyList;
using namespace std::chrono_literals;

constexpr char kGuideFolder[] = "/Contents/Resources/Settings/guide";
constexpr int kDotsCycle = 3;

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string Replaced(std::string text, std::string_view what, const std::string& with) {
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
  return text;
}

std::string FileURL(const std::string& path) {
  return path.empty() ? std::string() : QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

int ConnectionType(const OVBaseViewController& page) {
  const COVEFW* core = page.GetOVEFW();
  return core ? static_cast<int>(core->GetConnectionType()) : 0;
}

// The guide while it shows a page.
QWidget* ShownGuide(QWidget* guide) { return guide->isHidden() ? nullptr : guide; }

// The guide is shown or hidden once the base has prepared the page: the keyboard goes to it after that.
void FocusFirstKeyOwner(const OVBaseViewController& page) {
  if (QWidget* owner = page.FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

}  // namespace

GuideFolders GuideFolders::OfProgram() {
  const platform::BundlePtr bundle = platform::MainBundle();
  return {bundle ? bundle->Path() : std::string(), OLLanguage::guideFolder(), OLLanguage::guideFolder_English()};
}

std::string GuideFolders::PagePath(const std::string& page) const {
  const std::string base = bundle + kGuideFolder + "/";
  const std::string own = base + language + "/" + page;
  return Exists(own) ? own : base + english + "/" + page;
}

std::string GuideFolders::HelpPath(const std::string& help) const {
  const std::string withBundle = Replaced(help, "$(BUNDLE)", bundle);
  const std::string own = Replaced(withBundle, "$(LANG)", language);
  return Exists(own) ? own : Replaced(withBundle, "$(LANG)", english);
}

bool IsSimpleAccessPoint(int connectionType, bool openingPage) {
  return connectionType == 6 || (openingPage && connectionType == 9);
}

// ---- opening

OVCablelessOpeningViewController::OVCablelessOpeningViewController(OVEasyNIFList* nifList, CurrentNetwork network,
                                                                   std::string plugIns, const std::string& layout)
    : OVMovieBaseViewController(nifList, std::move(plugIns)), m_network(std::move(network)) {
  QLabel* message = nullptr;
  QVBoxLayout* column = MessageColumn(*this, layout, "CablelessOpeningView", message);
  SetMessageField(message);
  column->addWidget(MovieView(), 1);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CABLELESS_SETTINGS")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CABLELESS_OPENING")));
}

std::string OVCablelessOpeningViewController::MoviePath() const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetResourceFilePath("CABLELESS_MOVIE")) : std::string();
}

void OVCablelessOpeningViewController::PrepareVisible() {
  if (IsSimpleAccessPoint(ConnectionType(*this), true)) {
    SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CS_SIMPLE_AP")));
    SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CS_SIMPLE_AP_OPENING")));
  }
  OVMovieBaseViewController::PrepareVisible();
  m_timer = std::make_unique<platform::Timer>(500ms, 0ms, [this] { PasswordCheckForTimer(); });
}

void OVCablelessOpeningViewController::PrepareInvisible() {
  m_timer.reset();
  OVMovieBaseViewController::PrepareInvisible();
}

std::optional<std::string> OVCablelessOpeningViewController::PasswordNotice() const {
  const std::string password = LocalizedString("LABEL_CABLELESS_OPENING_PASSWORD");
  switch (ConnectionType(*this)) {
    case 5:
    case 8:
    case 10:
      if (m_network.needsKeychain && m_network.needsKeychain()) {
        return password + "\n" + LocalizedString("LABEL_CABLELESS_OPENING_KEYCHAIN");
      }
      if (m_network.requiresAdmin && m_network.requiresAdmin()) return password;
      return std::nullopt;
    case 6:
    case 9: return password;
    default: return std::nullopt;
  }
}

void OVCablelessOpeningViewController::PasswordCheckForTimer() {
  m_timer.reset();
  auto start = [this] { platform::NotificationCenter::Default().Post(OVCablelessSetupRequestNotification, this); };
  if (const std::optional<std::string> notice = PasswordNotice()) {
    ShowInformationalMessage(*notice, [start](int) { start(); });
  } else {
    start();
  }
}

// ---- what to do on the device

OVCablelessOperationViewController::OVCablelessOperationViewController(OVEasyNIFList* nifList, GuideFolders guide,
                                                                       GuideBrowser::Opener opener,
                                                                       const std::string& layout)
    : OVWebBaseViewController(nifList, std::move(opener)), m_guide(std::move(guide)) {
  QLabel* message = nullptr;
  QVBoxLayout* column = MessageColumn(*this, layout, "CablelessOperationView", message);
  SetMessageField(message);
  column->addWidget(WebView(), 1);
  m_ibProgressTF = new QLabel(ContentView());
  column->addWidget(m_ibProgressTF);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CABLELESS_SETTINGS")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CABLELESS_PRINTER_OPERATION")));
}

std::string OVCablelessOperationViewController::URL() const {
  const std::string help = PropertyText("CablelessHelpPath");
  if (help.empty()) return FileURL(m_guide.PagePath("mwac_menu.htm"));
  const COVEFW* core = GetOVEFW();
  const CEFWAppSequenceManager* sequence = core ? core->GetAppSequenceManager() : nullptr;
  if (ConnectionType(*this) == 10 && sequence != nullptr && sequence->IsSingleScanModel()) {
    return FileURL(m_guide.HelpPath(help));
  }
  return FileURL(help);
}

QWidget* OVCablelessOperationViewController::FirstKeyOwner() const { return ShownGuide(WebView()); }

void OVCablelessOperationViewController::PrepareVisible() {
  if (IsSimpleAccessPoint(ConnectionType(*this), false)) {
    SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CS_SIMPLE_AP")));
  }
  COVEFW* core = GetOVEFW();
  m_objProgressTimer.reset();
  if (core != nullptr && core->IsHideWACProgress()) {
    m_ibProgressTF->clear();
  } else {
    m_ibProgressTF->setText(QString::fromStdString(FrameworkString("LABEL_CABLELESS_OPERATION_PROGRESS")));
    m_iProgressCounter = 0;
    m_objProgressTimer = std::make_unique<platform::Timer>(3s, 3s, [this] { SetDetailRequestForTimer(); });
  }
  OVWebBaseViewController::PrepareVisible();
  FocusFirstKeyOwner(*this);
}

void OVCablelessOperationViewController::PrepareInvisible() {
  m_objProgressTimer.reset();
  OVWebBaseViewController::PrepareInvisible();
}

void OVCablelessOperationViewController::SetDetailRequestForTimer() {
  std::string line = FrameworkString("LABEL_CABLELESS_OPERATION_PROGRESS");
  for (int i = 0; i < m_iProgressCounter; ++i) line += " .";
  m_ibProgressTF->setText(QString::fromStdString(line));
  m_iProgressCounter = m_iProgressCounter < kDotsCycle ? m_iProgressCounter + 1 : 0;
}

// ---- sending

OVCablelessSendingViewController::OVCablelessSendingViewController(OVEasyNIFList* nifList, std::string plugIns,
                                                                   const std::string& layout)
    : OVMovieBaseViewController(nifList, std::move(plugIns)) {
  QLabel* message = nullptr;
  QVBoxLayout* column = MessageColumn(*this, layout, "CablelessSendingView", message);
  SetMessageField(message);
  column->addWidget(MovieView(), 1);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CABLELESS_SETTINGS")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CABLELESS_SENDING")));
}

std::string OVCablelessSendingViewController::MoviePath() const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetResourceFilePath("SENDING_MOVIE")) : std::string();
}

void OVCablelessSendingViewController::PrepareVisible() {
  if (IsSimpleAccessPoint(ConnectionType(*this), false)) {
    SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CS_SIMPLE_AP")));
    SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CS_SIMPLE_AP_SENDING")));
  }
  OVMovieBaseViewController::PrepareVisible();
}

// ---- the guide of several pages

OVCablelessManualSettingOperationViewController::OVCablelessManualSettingOperationViewController(
    OVEasyNIFList* nifList, GuideFolders guide, GuideBrowser::Opener opener, const std::string& layout)
    : OVWebBaseViewController(nifList, std::move(opener)), m_guide(std::move(guide)) {
  QLabel* message = nullptr;
  QVBoxLayout* column = MessageColumn(*this, layout, "CablelessManualOperationView", message);
  SetMessageField(message);
  column->addWidget(WebView(), 1);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_CABLELESS_SETTINGS")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CABLELESS_PRINTER_OPERATION")));
}

std::optional<std::size_t> OVCablelessManualSettingOperationViewController::PageNumber() const {
  const std::int64_t* page = Property().Find<std::int64_t>("LocalPageNumber");
  if (page == nullptr) return std::nullopt;
  return static_cast<std::size_t>(static_cast<std::uint32_t>(*page));
}

std::optional<std::size_t> OVCablelessManualSettingOperationViewController::PathCount() const {
  const auto* paths = Property().Find<PropertyList::Array>("CablelessManualSettingHelpPaths");
  if (paths == nullptr) return std::nullopt;
  return paths->size();
}

QWidget* OVCablelessManualSettingOperationViewController::FirstKeyOwner() const { return ShownGuide(WebView()); }

void OVCablelessManualSettingOperationViewController::PrepareVisible() {
  const std::string action = PropertyText(PROPKEY_TriggeredButtonAction);
  const std::optional<std::size_t> page = PageNumber();
  if (Property().Find(PROPKEY_TriggeredButtonAction) == nullptr) {
    SetPropertyValue("LocalPageNumber", PropertyList(std::int64_t{0}));
  } else if (page && (action == "ActNextBtn" || action == "ActBackBtn")) {
    // The page number counts as an unsigned 32-bit number, as it always has.
    const std::uint32_t moved = static_cast<std::uint32_t>(*page) + (action == "ActNextBtn" ? 1u : -1u);
    SetPropertyValue("LocalPageNumber", PropertyList(std::int64_t{moved}));
  }
  OVWebBaseViewController::PrepareVisible();
  FocusFirstKeyOwner(*this);
}

std::string OVCablelessManualSettingOperationViewController::URL() const {
  const auto* paths = Property().Find<PropertyList::Array>("CablelessManualSettingHelpPaths");
  if (paths == nullptr) return {};
  const std::size_t page = PageNumber().value_or(0);
  if (page >= paths->size()) return {};
  // A path that is not text counts as missing.
  const std::string* path = (*paths)[page].As<std::string>();
  if (path == nullptr) return {};
  return FileURL(m_guide.HelpPath(*path));
}

bool OVCablelessManualSettingOperationViewController::isFirstPage() const {
  const std::optional<std::size_t> page = PageNumber();
  if (!page || !PathCount()) return true;
  return *page == 0;
}

bool OVCablelessManualSettingOperationViewController::isLastPage() const {
  const std::optional<std::size_t> page = PageNumber(), count = PathCount();
  return page && count && *page + 1 >= *count;
}

bool OVCablelessManualSettingOperationViewController::isEndPage() const {
  const std::optional<std::size_t> page = PageNumber(), count = PathCount();
  return page && count && *page + 1 > *count;
}

// ---- the computer's network, for typing on the device

OVWiFiSetupViewController::OVWiFiSetupViewController(OVEasyNIFList* nifList, CurrentNetwork network, GuideFolders guide,
                                                     GuideBrowser::Opener opener, const std::string& layout)
    : OVWebBaseViewController(nifList, std::move(opener)), m_network(std::move(network)), m_guide(std::move(guide)) {
  QLabel* message = nullptr;
  QVBoxLayout* column = MessageColumn(*this, layout, "WiFiSetupView", message);
  message->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  SetMessageField(message);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_MANUAL_WIRELESS_SETUP")));
  column->addWidget(WebView(), 1);

  m_ibSSIDTitleTF = new QLabel(QString::fromStdString(FrameworkString("LABEL_SSID")), ContentView());
  m_ibSSIDNameTF = new QLabel(ContentView());
  m_ibPasswordTitleTF = new QLabel(QString::fromStdString(FrameworkString("LABEL_WIRELESS_PASSWD")), ContentView());
  m_ibPasswordTF = new QLabel(ContentView());
  for (QLabel* value : {m_ibSSIDNameTF, m_ibPasswordTF}) {
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::StrongFocus);
  }
  m_ibSSIDNameTF->setAccessibleName(m_ibSSIDTitleTF->text());
  m_ibPasswordTF->setAccessibleName(m_ibPasswordTitleTF->text());
  m_ibPasswordButton =
      new QPushButton(QString::fromStdString(FrameworkString("BUTTON_GET_WIRELESS_PASSWORD")), ContentView());
  m_ibPasswordButton->setAccessibleName(m_ibPasswordButton->text().remove('&'));
  m_ibPasswordButton->setAutoDefault(false);

  auto* form = new QFormLayout;
  // Each value stands beside its title, in either direction, and the button keeps the width of its title.
  form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
  form->addRow(m_ibSSIDTitleTF, m_ibSSIDNameTF);
  form->addRow(m_ibPasswordTitleTF, m_ibPasswordTF);
  form->addRow(QString(), m_ibPasswordButton);
  column->addLayout(form);
  QObject::connect(m_ibPasswordButton, &QPushButton::clicked, ContentView(), [this] { ActShowPasswordBtn(); });
}

std::string OVWiFiSetupViewController::URL() const { return FileURL(m_guide.PagePath("wizard.htm")); }

QWidget* OVWiFiSetupViewController::FirstKeyOwner() const {
  return m_ibPasswordButton->isVisible() ? m_ibPasswordButton : ShownGuide(WebView());
}

void OVWiFiSetupViewController::PrepareVisible() {
  for (QWidget* control : std::initializer_list<QWidget*>{m_ibSSIDTitleTF, m_ibSSIDNameTF, m_ibPasswordTitleTF,
                                                          m_ibPasswordTF, m_ibPasswordButton}) {
    control->show();
  }
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_MANUAL_WIRELESS_SETUP")));
  OVWebBaseViewController::PrepareVisible();
  const std::optional<PropertyList> network = m_network.description ? m_network.description(false) : std::nullopt;
  if (!network) {
    for (QWidget* control : std::initializer_list<QWidget*>{m_ibSSIDNameTF, m_ibSSIDTitleTF, m_ibPasswordTF,
                                                            m_ibPasswordTitleTF, m_ibPasswordButton}) {
      control->hide();
    }
    return;
  }
  if (MessageField()) MessageField()->clear();
  if (const std::string* name = network->Find<std::string>("SSIDName")) {
    m_ibSSIDNameTF->setText(QString::fromStdString(*name));
  } else {
    m_ibSSIDNameTF->clear();
    m_ibSSIDNameTF->hide();
  }
  const std::string* password = network->Find<std::string>("SSIDPassword");
  if (password && !password->empty()) {
    if (!m_bPasswordDisplayed) {
      m_ibPasswordTF->clear();
    } else {
      m_ibPasswordButton->hide();
    }
  } else {
    m_ibPasswordTitleTF->hide();
    m_ibPasswordTF->hide();
    m_ibPasswordButton->hide();
  }
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

void OVWiFiSetupViewController::ActShowPasswordBtn() {
  const std::optional<PropertyList> network = m_network.description ? m_network.description(false) : std::nullopt;
  const std::string* password = network ? network->Find<std::string>("SSIDPassword") : nullptr;
  // The user asked to see it, to type it on the device.
  if (password && !password->empty()) m_ibPasswordTF->setText(QString::fromStdString(*password));
  m_bPasswordDisplayed = true;
  m_ibPasswordButton->hide();
  m_ibPasswordTF->setFocus(Qt::OtherFocusReason);
}

}  // namespace netsetup
