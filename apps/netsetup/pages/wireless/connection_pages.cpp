#include "apps/netsetup/pages/wireless/connection_pages.h"

#include <QGridLayout>
#include <QPixmap>
#include <QVBoxLayout>
#include <chrono>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/cell_check.h"
#include "apps/netsetup/pages/wireless/page_direction.h"
#include "apps/netsetup/pages/wireless/wireless_notifications.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace netsetup {
namespace {

using platform::PropertyList;
using namespace std::chrono_literals;

constexpr const char* kConnectStyle = ovefw::path::kEFW_SEQMNG_ConnectStyle;

// The stored connection style of each connection type tag, and back.
int ConnectStyleForTag(int tag) { return tag == 1 ? 1 : tag == 2 ? 3 : tag == 3 ? 2 : 0; }
int TagForConnectStyle(int style) { return style == 1 ? 1 : style == 3 ? 2 : style == 2 ? 3 : 0; }

// The framework's set-up method of each method tag, and back; no choice is method 0.
int MethodForTag(int tag) { return tag == 1 ? 3 : tag == 2 ? 1 : tag == 3 ? 2 : 0; }
int TagForMethod(int method) { return method == 1 ? 2 : method == 2 ? 3 : method == 3 ? 1 : 0; }

std::int64_t ResultIn(const PropertyList& info, const char* key) {
  const std::int64_t* value = info.Find<std::int64_t>(key);
  return value ? *value : -1;
}

// Lays the choices out, each cell with its explanation below it and an optional icon before both, and names them.
QButtonGroup* LayOutChoices(QWidget* view, std::array<ChoiceRow, 3>& rows,
                            const std::function<std::string(const char*)>& text, bool icons, QVBoxLayout* column) {
  auto* group = new QButtonGroup(view);
  auto* grid = new QGridLayout;
  int line = 0;
  for (ChoiceRow& row : rows) {
    row.cell = new QRadioButton(QString::fromStdString(text(row.cellKey)), view);
    row.explanation = new QLabel(QString::fromStdString(text(row.explanationKey)), view);
    row.explanation->setWordWrap(true);
    row.explanation->setIndent(24);
    // The room below a choice goes with it when the choice is hidden.
    row.explanation->setContentsMargins(0, 0, 0, 8);
    row.cell->setAccessibleName(row.cell->text());
    row.cell->setAccessibleDescription(row.explanation->text());
    group->addButton(row.cell, row.tag);
    const int column0 = icons ? 1 : 0;
    if (icons) {
      row.icon = new QLabel(view);
      row.icon->setFixedSize(48, 48);
      row.icon->setScaledContents(true);
      grid->addWidget(row.icon, line, 0, 2, 1, Qt::AlignTop);
    }
    grid->addWidget(row.cell, line, column0);
    grid->addWidget(row.explanation, line + 1, column0);
    line += 2;
  }
  grid->setColumnStretch(icons ? 1 : 0, 1);
  column->addLayout(grid);
  column->addStretch(1);
  return group;
}

void ShowRow(ChoiceRow& row, bool shown) {
  row.cell->setVisible(shown);
  row.explanation->setVisible(shown);
  if (row.icon) row.icon->setVisible(shown);
}

bool CheckChoices(const std::array<ChoiceRow, 3>& rows) {
  bool fits = true;
  for (const ChoiceRow& row : rows) {
    // A row that does not apply to this device is hidden and has nothing to measure.
    if (row.cell->isHidden()) continue;
    if (!RadioCellFits(row.cell)) {
      OVBaseViewController::LogLocalizeMisfit(row.cellKey);
      fits = false;
    }
    if (!OVBaseViewController::ControlFits(row.explanation, row.explanationKey)) fits = false;
  }
  return fits;
}

// The message line with room below it before the page's choices.
QVBoxLayout* PageColumn(OVBaseViewController& page, const std::string& layout, std::string_view name,
                        QLabel*& message) {
  QVBoxLayout* column = MessageColumn(page, layout, name, message);
  column->addSpacing(12);
  return column;
}

}  // namespace

// ---- connection type

OVConnectionTypeViewController::OVConnectionTypeViewController(OVEasyNIFList* nifList, const std::string& layout)
    : OVBaseViewController(nifList),
      m_rows{{{kWired, "RADIO_CONNECTSTYLE_WIRED", "LABEL_CONNECTSTYLE_WIRED"},
              {kWirelessAuto, "RADIO_CONNECTSTYLE_WIRELESS_AUTO", "LABEL_CONNECTSTYLE_WIRELESS_AUTO"},
              {kWirelessThisComputer, "RADIO_CONNECTSTYLE_WIRELESS_MANUAL", "LABEL_CONNECTSTYLE_WIRELESS_MANUAL"}}} {
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_SELECT_CONNECTION_TYPE")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_CONNECTSTYPE")));
  QLabel* message = nullptr;
  QVBoxLayout* column = PageColumn(*this, layout, "ConnectionTypeView", message);
  SetMessageField(message);
  m_ibConnectionTypeRadioMtx = LayOutChoices(
      ContentView(), m_rows, [this](const char* key) { return FrameworkString(key); }, false, column);
  QObject::connect(m_ibConnectionTypeRadioMtx, &QButtonGroup::idClicked, ContentView(),
                   [this] { ActConnectionTypeRadioMtx(); });

  using platform::Notification;
  m_observations.emplace_back(OVCheckAutoSSIDSettingsCompletedNotification, nullptr,
                              [this](const Notification& n) { CheckAutoSSIDSettingsCompleted(n); });
  m_observations.emplace_back(OVConfirmAutoSSIDSettingsCompletedNotification, nullptr,
                              [this](const Notification& n) { ConfirmAutoSSIDSettingsCompleted(n); });
  m_observations.emplace_back(OVSetAutoSSIDSettingsCompletedNotification, nullptr,
                              [this](const Notification& n) { SetAutoSSIDSettingsCompleted(n); });
}

OVConnectionTypeViewController::~OVConnectionTypeViewController() { m_observations.clear(); }

void OVConnectionTypeViewController::ResetControlls() {
  for (ChoiceRow& row : m_rows) ShowRow(row, true);
}

void OVConnectionTypeViewController::HideWiredControlls() { ShowRow(m_rows[0], false); }

void OVConnectionTypeViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  ResetControlls();
  const COVEFW* core = GetOVEFW();
  if (const COVEFWNIFInfo* target = core ? core->GetTargetNIFInfo() : nullptr; target && !target->IsWiredLANSupport()) {
    HideWiredControlls();
  }
  if (core != nullptr) {
    const int tag = TagForConnectStyle(core->GetSetupValue(kConnectStyle).ToInt32(0));
    if (QAbstractButton* cell = m_ibConnectionTypeRadioMtx->button(tag)) cell->setChecked(true);
  }
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

QWidget* OVConnectionTypeViewController::FirstKeyOwner() const {
  if (QAbstractButton* checked = m_ibConnectionTypeRadioMtx->checkedButton(); checked && checked->isVisible()) {
    return checked;
  }
  for (const ChoiceRow& row : m_rows) {
    if (!row.cell->isHidden()) return row.cell;
  }
  return nullptr;
}

void OVConnectionTypeViewController::CheckBeforeChangingWithViewState(ViewState state) {
  if (m_ibConnectionTypeRadioMtx->checkedId() == kWirelessThisComputer && state == ViewState::kNext) {
    // The wizard stays until the automatic settings have run; their end moves it on.
    PostCheckedResultForCheckableDelegate(false);
    platform::NotificationCenter::Default().Post(OVCheckAutoSSIDSettingsRequestNotification);
    return;
  }
  PostCheckedResultForCheckableDelegate(true);
}

void OVConnectionTypeViewController::CheckAutoSSIDSettingsCompleted(const platform::Notification& notification) {
  if (!IsVisible()) return;
  platform::NotificationCenter::Default().Post(OVConfirmAutoSSIDSettingsRequestNotification, nullptr,
                                               notification.userInfo);
}

void OVConnectionTypeViewController::ConfirmAutoSSIDSettingsCompleted(const platform::Notification& notification) {
  if (!IsVisible()) return;
  if (ResultIn(notification.userInfo, "Result") == 0 && ResultIn(notification.userInfo, "ConfirmReturnCode") == 1) {
    platform::NotificationCenter::Default().Post(OVSetAutoSSIDSettingsRequestNotification, nullptr,
                                                 notification.userInfo);
    return;
  }
  if (COVEFW* core = GetOVEFW()) core->SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(0));
  platform::NotificationCenter::Default().Post(OVNextViewAutoChangeNotification);
}

void OVConnectionTypeViewController::SetAutoSSIDSettingsCompleted(const platform::Notification& notification) {
  if (!IsVisible()) return;
  const bool set = ResultIn(notification.userInfo, "Result") == 0;
  if (COVEFW* core = GetOVEFW()) core->SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(set ? 1 : 0));
  platform::NotificationCenter::Default().Post(OVNextViewAutoChangeNotification);
}

bool OVConnectionTypeViewController::AcceptSettingValues() {
  if (!OVBaseViewController::AcceptSettingValues()) return false;
  COVEFW* core = GetOVEFW();
  if (core == nullptr) return false;
  const int tag = m_ibConnectionTypeRadioMtx->checkedId();
  if (IsModify()) {
    COVString message;
    if (core->SetSetupValue(kConnectStyle, std::to_string(ConnectStyleForTag(tag)).c_str(), message) !=
        OVEFW_RESULT_SUCCESS) {
      ShowErrorMessageForCheckedValue(StringFromCOVString(message));
      return false;
    }
  }
  const char* type = tag == kWired                                            ? "TEXT_WIRED"
                     : (tag == kWirelessAuto || tag == kWirelessThisComputer) ? "TEXT_WIRELESS"
                                                                              : nullptr;
  SetPropertyValue("ConnectType", PropertyList(type ? FrameworkString(type) : std::string()));
  if (tag == kWirelessThisComputer && core->GetSSIDAutoSetupMode() == 1) {
    SetPropertyValue("SSIDName", PropertyList(StringFromCOVString(core->GetSetupValue("OVPC.00_0094.SSID"))));
  }
  return true;
}

bool OVConnectionTypeViewController::LocalizeCheck() {
  const bool base = OVBaseViewController::LocalizeCheck();
  return CheckChoices(m_rows) && base;
}

// ---- wireless set-up method

OVWirelessSetupMethodViewController::OVWirelessSetupMethodViewController(OVEasyNIFList* nifList, CurrentNetwork network,
                                                                         const std::string& layout)
    : OVBaseViewController(nifList),
      m_network(std::move(network)),
      m_rows{{{kCableless, "RADIO_WIRELESS_SETUP_AUTO", "LABEL_WIRELESS_SETUP_AUTO"},
              {kUSB, "RADIO_WIRELESS_SETUP_USB", "LABEL_WIRELESS_SETUP_USB"},
              {kPanel, "RADIO_WIRELESS_SETUP_MANUAL", "LABEL_WIRELESS_SETUP_MANUAL"}}} {
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(FrameworkString("TITLE_WIRELESS_SETUP_METHOD")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(FrameworkString("LABEL_WIRELESS_SETUP_METHOD")));
  QLabel* message = nullptr;
  QVBoxLayout* column = PageColumn(*this, layout, "WirelessSetupMethodView", message);
  SetMessageField(message);
  m_ibWirelessSetupMethodRadioMtx = LayOutChoices(
      ContentView(), m_rows, [this](const char* key) { return FrameworkString(key); }, true, column);
  // No choice at first (SelectTag lets every cell be off); once chosen, the arrows move the choice as in any group.
  QObject::connect(m_ibWirelessSetupMethodRadioMtx, &QButtonGroup::idClicked, ContentView(),
                   [this] { ActWirelessSetupMethodRadioMtx(); });
}

int OVWirelessSetupMethodViewController::SelectedTag() const {
  for (const ChoiceRow& row : m_rows) {
    if (row.cell->isChecked()) return row.tag;
  }
  return 0;
}

void OVWirelessSetupMethodViewController::SelectTag(int tag) {
  if (QAbstractButton* cell = m_ibWirelessSetupMethodRadioMtx->button(tag)) {
    cell->setChecked(true);
    return;
  }
  // An exclusive group keeps its checked cell: it lets go only while it is not exclusive.
  m_ibWirelessSetupMethodRadioMtx->setExclusive(false);
  for (ChoiceRow& row : m_rows) row.cell->setChecked(false);
  m_ibWirelessSetupMethodRadioMtx->setExclusive(true);
}

void OVWirelessSetupMethodViewController::ResetControlls() {
  for (ChoiceRow& row : m_rows) ShowRow(row, true);
}

void OVWirelessSetupMethodViewController::HideWirlessSetupAuto() { ShowRow(m_rows[0], false); }

void OVWirelessSetupMethodViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  ResetControlls();
  COVEFW* core = GetOVEFW();
  static constexpr const char* kIcons[] = {"MENU_ICON_WAC_IMAGE", "MENU_ICON_USB_IMAGE", "MENU_ICON_PANEL_IMAGE"};
  for (std::size_t i = 0; i < m_rows.size() && core != nullptr; ++i) {
    // An icon that cannot be read keeps the picture it had.
    const QPixmap picture(QString::fromStdString(StringFromCOVString(core->GetResourceFilePath(kIcons[i]))));
    if (!picture.isNull()) m_rows[i].icon->setPixmap(picture);
  }
  const int progress = core ? static_cast<int>(core->GetCablelessSetupProgressResult()) : -1;
  const bool cableless = core != nullptr && core->IsCablelessSetupAvailable() &&
                         (progress == 0 || progress == 1 || progress == 6 || progress == 8);
  if (!cableless) HideWirlessSetupAuto();
  SelectTag(core ? TagForMethod(static_cast<int>(core->GetWirelessSetupMethod())) : 0);
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

QWidget* OVWirelessSetupMethodViewController::FirstKeyOwner() const {
  const int tag = SelectedTag();
  for (const ChoiceRow& row : m_rows) {
    if (!row.cell->isHidden() && (tag == 0 || row.tag == tag)) return row.cell;
  }
  return nullptr;
}

void OVWirelessSetupMethodViewController::ActWirelessSetupMethodRadioMtx() {
  SetModify(true);
  if (COVEFW* core = GetOVEFW())
    core->SetWirelessSetupMethod(static_cast<_OVEFW_WIRELESS_SETUP_METHOD>(MethodForTag(SelectedTag())));
  platform::NotificationCenter::Default().Post(OVWirelessSetupMethodChangedNotification, this);
}

void OVWirelessSetupMethodViewController::CheckBeforeChangingWithViewState(ViewState state) {
  if (SelectedTag() == kPanel && state == ViewState::kNext && m_network.description && m_network.needsKeychain) {
    const std::optional<PropertyList> network = m_network.description(false);
    if (network && network->Find("SSIDPassword") == nullptr && m_network.needsKeychain()) {
      // The password must come from the store of network keys first: say so, then go on.
      PostCheckedResultForCheckableDelegate(false);
      m_passwordTimer = std::make_unique<platform::Timer>(500ms, 0ms, [this] { PasswordCheckForTimer(); });
      return;
    }
  }
  PostCheckedResultForCheckableDelegate(true);
}

void OVWirelessSetupMethodViewController::PasswordCheckForTimer() {
  m_passwordTimer.reset();
  if (!m_network.needsKeychain || !m_network.needsKeychain()) {
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  const std::string notice =
      LocalizedString("LABEL_CABLELESS_OPENING_PASSWORD") + "\n" + LocalizedString("LABEL_CABLELESS_OPENING_KEYCHAIN");
  ShowInformationalMessage(notice, [this](int) {
    if (m_network.description) m_network.description(true);
    PostCheckedResultForCheckableDelegate(true);
  });
}

bool OVWirelessSetupMethodViewController::LocalizeCheck() {
  const bool base = OVBaseViewController::LocalizeCheck();
  return CheckChoices(m_rows) && base;
}

}  // namespace netsetup
