#include "apps/netsetup/pages/wireless/wireless_ssid_page.h"

#include "apps/netsetup/pages/wireless/wireless_notifications.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPixmap>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <chrono>
#include <map>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/cell_check.h"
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

// Setup values of the wireless group, by the framework's names.
namespace path = ovefw::path;
constexpr const char* kESSIDCount = path::kUI_OVPC_00_0056_ESSIDCount;
constexpr const char* kIBSSIDCount = path::kUI_OVPC_00_0058_IBSSIDCount;
constexpr const char* kRefreshFlag = path::kUI_SSIDList_RefreshFlag;
constexpr const char* kListMode = path::kEFW_SEQMNG_SSIDListMode;
constexpr const char* kManualMode = path::kEFW_SEQMNG_SSIDManualMode;
constexpr const char* kSSID = path::kOVPC_00_0094_SSID;
constexpr const char* kSTAMode = path::kOVPC_00_0094_STAMode;
constexpr const char* kSecurityMode = path::kOVPC_00_0064_SecurityMode;
constexpr const char* kWPAPassword = path::kOVPC_00_0065_Password;
constexpr const char* kWEPKey = path::kUI_OVPC_WEPKeyInfo_WEPKey_0;
constexpr const char* kSecurityPassword = path::kOVPC_00_006C_SecurityPassword;

constexpr int kSecurityUnstated = 254;
constexpr int kSecurityUnusable = 255;

enum Column : int { kColumnName = 0, kColumnMode, kColumnSecurity, kColumnCount };

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::optional<std::int64_t> Number(const PropertyList& dictionary, const char* key) {
  if (const std::int64_t* value = dictionary.Find<std::int64_t>(key)) return *value;
  return std::nullopt;
}
std::optional<std::string> TextOf(const PropertyList& dictionary, const char* key) {
  if (const std::string* value = dictionary.Find<std::string>(key)) return *value;
  return std::nullopt;
}

// The setup key under which a key of the given security is kept; none for a security without one.
const char* PasswordKeyForSecurity(std::int64_t security) {
  if (security >= 3 && security <= 5) return kWPAPassword;
  if (security == 1 || security == 2) return kWEPKey;
  if (security == kSecurityUnstated) return kSecurityPassword;
  return nullptr;
}

bool SameSecurity(int listed, int wanted) {
  if (listed == 1 || listed == 2) return wanted == 1 || wanted == 2;
  return listed <= 5 && listed == wanted;
}

}  // namespace

OVWirelessSSIDViewController::OVWirelessSSIDViewController(OVEasyNIFList* nifList, CurrentNetwork network,
                                                           const std::string& layout)
    : OVBaseViewController(nifList), m_network(std::move(network)) {
  LayOut(layout.empty() ? LayoutName("WirelessSSIDView") : layout);
  SetPropertyValue(PROPKEY_PaneTitle, PropertyList(Text("TITLE_WIRELESS_SSID")));
  SetPropertyValue(PROPKEY_DisplayMessage, PropertyList(Text("LABEL_WIRELESS_SSID")));

  using platform::Notification;
  m_observations.emplace_back(OVGetWirelessLANInfoCompletedNotification, nullptr,
                              [this](const Notification& n) { GetWirelessLANInfoCompleted(n); });
  m_observations.emplace_back(OVCheckAutoSSIDSettingsRequestNotification, nullptr,
                              [this](const Notification& n) { DoCheckAutoSSIDSettingsRequest(n); });
  m_observations.emplace_back(OVSetAutoSSIDSettingsRequestNotification, nullptr,
                              [this](const Notification& n) { DoSetAutoSSIDSettingsRequest(n); });
}

OVWirelessSSIDViewController::~OVWirelessSSIDViewController() {
  m_observations.clear();
  m_refreshTimer.reset();
  m_progressTimer.reset();
}

void OVWirelessSSIDViewController::LayOut(const std::string& layout) {
  QWidget* view = ContentView();
  view->setLayoutDirection(IsRightToLeftLayout(layout) ? Qt::RightToLeft : Qt::LeftToRight);

  auto* message = new QLabel(view);
  message->setWordWrap(true);
  SetMessageField(message);

  m_ibViewModeLabelTF = new QLabel(Q(Text("LABEL_SSID_VIEW_MODE")), view);
  m_ibViewModePopupBtn = new QComboBox(view);
  m_ibViewModePopupBtn->setAccessibleName(m_ibViewModeLabelTF->text());
  m_ibViewModeLabelTF->setBuddy(m_ibViewModePopupBtn);

  m_ibSSIDTableView = new QTableWidget(0, kColumnCount, view);
  m_ibSSIDTableView->setHorizontalHeaderLabels({Q(Text("TEXT_SSID")), Q(Text("TEXT_STA")), Q(Text("TEXT_SECURITY"))});
  m_ibSSIDTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_ibSSIDTableView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_ibSSIDTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_ibSSIDTableView->setTabKeyNavigation(false);
  m_ibSSIDTableView->verticalHeader()->hide();
  m_ibSSIDTableView->horizontalHeader()->setSectionResizeMode(kColumnName, QHeaderView::Stretch);
  m_ibSSIDTableView->setAccessibleName(Q(Text("TEXT_SSID")));

  m_ibRefreshBtn = new QPushButton(Q(Text("BUTTON_SSID_REFRESH")), view);
  m_ibRefreshBtn->setAccessibleName(m_ibRefreshBtn->text());
  m_ibRefreshBtn->setAutoDefault(false);
  m_ibWaitProgressIndicator = new QProgressBar(view);
  m_ibWaitProgressIndicator->setRange(0, 0);
  m_ibWaitProgressIndicator->setTextVisible(false);
  m_ibWaitProgressIndicator->setMaximumWidth(120);
  m_ibWaitProgressIndicator->hide();
  m_ibSearchLabelTF = new QLabel(view);

  m_ibManualChkBtn = new QCheckBox(Q(Text("CHECK_SSID_MANUAL")), view);
  m_ibManualChkBtn->setAccessibleName(m_ibManualChkBtn->text());

  m_ibManualBox = new QGroupBox(view);
  m_ibSSIDLabelTF = new QLabel(Q(Text("LABEL_SSID")), m_ibManualBox);
  m_ibSSIDTF = new OVLimitTextField(m_ibManualBox);
  m_ibSSIDTF->SetMaxLength(32);
  m_ibSSIDTF->setAccessibleName(m_ibSSIDLabelTF->text());
  m_ibSSIDLabelTF->setBuddy(m_ibSSIDTF);
  m_ibSecurityPasswordLabelTF = new QLabel(Q(Text("LABEL_WIRELESS_PASSWD")), m_ibManualBox);
  auto* present = new QRadioButton(Q(Text("TEXT_EXIST")), m_ibManualBox);
  auto* none = new QRadioButton(Q(Text("TEXT_NONE")), m_ibManualBox);
  for (QRadioButton* cell : {present, none}) {
    cell->setAccessibleName(m_ibSecurityPasswordLabelTF->text() + QStringLiteral(": ") + cell->text());
  }
  m_ibSecurityPasswordRadioMtx = new QButtonGroup(m_ibManualBox);
  m_ibSecurityPasswordRadioMtx->addButton(present, kSecurityPresent);
  m_ibSecurityPasswordRadioMtx->addButton(none, kSecurityNone);
  none->setChecked(true);

  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(m_ibViewModeLabelTF);
  modeRow->addWidget(m_ibViewModePopupBtn);
  modeRow->addStretch(1);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(m_ibWaitProgressIndicator);
  searchRow->addWidget(m_ibSearchLabelTF, 1);
  searchRow->addWidget(m_ibRefreshBtn);
  auto* security = new QHBoxLayout;
  security->addWidget(present);
  security->addWidget(none);
  security->addStretch(1);
  auto* box = new QGridLayout(m_ibManualBox);
  box->addWidget(m_ibSSIDLabelTF, 0, 0);
  box->addWidget(m_ibSSIDTF, 0, 1);
  box->addWidget(m_ibSecurityPasswordLabelTF, 1, 0);
  box->addLayout(security, 1, 1);

  auto* column = new QVBoxLayout(view);
  column->addWidget(message);
  column->addLayout(modeRow);
  column->addWidget(m_ibSSIDTableView, 1);
  column->addLayout(searchRow);
  column->addWidget(m_ibManualChkBtn);
  column->addWidget(m_ibManualBox);

  QWidget::setTabOrder(m_ibViewModePopupBtn, m_ibSSIDTableView);
  QWidget::setTabOrder(m_ibSSIDTableView, m_ibRefreshBtn);
  QWidget::setTabOrder(m_ibRefreshBtn, m_ibManualChkBtn);
  QWidget::setTabOrder(m_ibManualChkBtn, m_ibSSIDTF);
  QWidget::setTabOrder(m_ibSSIDTF, present);
  QWidget::setTabOrder(present, none);

  if (const COVEFW* core = GetOVEFW()) {
    const QIcon lock(Q(StringFromCOVString(core->GetResourceFilePath("STATUS_LOCK_IMAGE"))));
    if (!lock.pixmap(16, 16).isNull()) {
      m_lockIcon = lock;
      const int side = m_ibSSIDTableView->style()->pixelMetric(QStyle::PM_SmallIconSize);
      QPixmap blank(side, side);
      blank.fill(Qt::transparent);
      m_noLockIcon = QIcon(blank);
    }
  }

  QObject::connect(m_ibRefreshBtn, &QPushButton::clicked, view, [this] { ActRefreshBtn(); });
  QObject::connect(m_ibViewModePopupBtn, &QComboBox::activated, view, [this] { ActViewModePopupBtn(); });
  QObject::connect(m_ibManualChkBtn, &QCheckBox::clicked, view, [this] { ActManualChkBtn(); });
  QObject::connect(m_ibSecurityPasswordRadioMtx, &QButtonGroup::idClicked, view,
                   [this] { ActSecurityPasswordRadioMtx(); });
  QObject::connect(m_ibSSIDTableView, &QTableWidget::itemClicked, view, [this] { TableViewAction(); });
  QObject::connect(m_ibSSIDTableView->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this] {
    if (m_bFilling) return;
    platform::NotificationCenter::Default().Post(OVSSIDSelectionChangedNotification, this);
    if (IsVisible()) SetModify(true);
  });
  QObject::connect(m_ibSSIDTF, &QLineEdit::textEdited, view, [this] { SetModify(true); });
}

// ---- setup values

std::string OVWirelessSSIDViewController::SetupValue(const char* key) const {
  const COVEFW* core = GetOVEFW();
  return core ? StringFromCOVString(core->GetSetupValue(key)) : std::string();
}

int OVWirelessSSIDViewController::SetupInteger(const char* key, int fallback) const {
  const COVEFW* core = GetOVEFW();
  return core ? core->GetSetupValue(key).ToInt32(fallback) : fallback;
}

bool OVWirelessSSIDViewController::SetupBoolean(const char* key) const {
  const COVEFW* core = GetOVEFW();
  return core != nullptr && core->GetSetupValue(key).ToBoolean(false);
}

bool OVWirelessSSIDViewController::IsSearching() const {
  return NIFList() != nullptr && NIFList()->IsGettingWirelessLANInfo();
}

void OVWirelessSSIDViewController::SetManualModeValue(bool manual) {
  COVEFW* core = GetOVEFW();
  if (core == nullptr) return;
  COVString message;
  core->SetSetupValue(kManualMode, manual ? "1" : "0", message);
}

// ---- the list

void OVWirelessSSIDViewController::FillKind(bool infrastructure) {
  const int count = SetupInteger(infrastructure ? kESSIDCount : kIBSSIDCount, 0);
  const char* nameKey = infrastructure ? "ESSIDName" : "IBSSIDName";
  int appended = 0;
  for (int index = 0; index < count; ++index) {
    const std::string prefix = WirelessLANPrefix(infrastructure, index);
    const std::string type = SetupValue((prefix + "SecurityType").c_str());
    const std::string name = SetupValue((prefix + nameKey).c_str());
    // The count is the device's word: the list ends where the device stops naming networks, however large the count.
    if (type.empty() && name.empty()) break;
    const std::optional<int> security = SecurityModeForDeviceType(COVString(type.c_str()).ToInt32(-1));
    if (!security) continue;
    m_objWirelessLANInfoList.push_back({.name = name,
                                        .communicationMode = infrastructure ? 1 : 0,
                                        .securityMode = *security,
                                        .hasSecurityIcon = *security >= 1 && *security <= 5 && !m_lockIcon.isNull()});
    ++appended;
  }
  (infrastructure ? m_nInfrastructureCount : m_nAdhocCount) = appended;
}

void OVWirelessSSIDViewController::UpdateWirelessLANInfoWithFilter(int mode) {
  m_objWirelessLANInfoList.clear();
  if (mode == kViewAll || mode == kViewInfrastructure) FillKind(true);
  if (mode == kViewAll || mode == kViewAdhoc) FillKind(false);
}

void OVWirelessSSIDViewController::UpdateWirelessLANInfo() {
  m_nInfrastructureCount = 0;
  m_nAdhocCount = 0;
  UpdateWirelessLANInfoWithFilter(kViewAll);
}

void OVWirelessSSIDViewController::ClearList() {
  m_objWirelessLANInfoList.clear();
  m_nInfrastructureCount = 0;
  m_nAdhocCount = 0;
}

std::size_t OVWirelessSSIDViewController::FindIndexWithSSIDName(const std::string& name, int communicationMode,
                                                                int securityMode) const {
  if (name.empty()) return NSNotFound;
  for (std::size_t i = 0; i < m_objWirelessLANInfoList.size(); ++i) {
    const WirelessLANEntry& entry = m_objWirelessLANInfoList[i];
    if (entry.communicationMode == communicationMode && entry.name == name &&
        SameSecurity(entry.securityMode, securityMode)) {
      return i;
    }
  }
  return NSNotFound;
}

void OVWirelessSSIDViewController::RefreshList() {
  m_bFilling = true;
  m_ibSSIDTableView->clearSelection();
  m_ibSSIDTableView->setRowCount(static_cast<int>(m_objWirelessLANInfoList.size()));
  for (int row = 0; row < static_cast<int>(m_objWirelessLANInfoList.size()); ++row) {
    const WirelessLANEntry& entry = m_objWirelessLANInfoList[static_cast<std::size_t>(row)];
    auto* name = new QTableWidgetItem(Q(entry.name));
    // A row without the lock keeps its room, so that the names stand in one column.
    if (!m_lockIcon.isNull()) name->setIcon(entry.hasSecurityIcon ? m_lockIcon : m_noLockIcon);
    m_ibSSIDTableView->setItem(row, kColumnName, name);
    m_ibSSIDTableView->setItem(
        row, kColumnMode,
        new QTableWidgetItem(Q(Text(entry.communicationMode == 1 ? "TEXT_INFRASTRUCTURE" : "TEXT_ADHOC"))));
    const char* security = "";
    switch (entry.securityMode) {
      case 0: security = "TEXT_NONE"; break;
      case 1:
      case 2: security = "TEXT_WEP"; break;
      case 3: security = "TEXT_WPA_TKIP"; break;
      case 4: security = "TEXT_WPA_AES"; break;
      case 5: security = "TEXT_WPA2_PSK"; break;
      default: break;
    }
    m_ibSSIDTableView->setItem(row, kColumnSecurity, new QTableWidgetItem(*security ? Q(Text(security)) : QString()));
  }
  m_bFilling = false;
}

int OVWirelessSSIDViewController::SelectedRow() const {
  const QModelIndexList rows = m_ibSSIDTableView->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void OVWirelessSSIDViewController::SelectRow(std::size_t row) {
  if (row >= m_objWirelessLANInfoList.size()) return;
  const int r = static_cast<int>(row);
  m_ibSSIDTableView->setCurrentCell(r, kColumnName, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  m_ibSSIDTableView->scrollToItem(m_ibSSIDTableView->item(r, kColumnName));
}

void OVWirelessSSIDViewController::SetManual(bool on) {
  m_ibManualChkBtn->setChecked(on);
  m_ibManualBox->setVisible(on);
}

void OVWirelessSSIDViewController::AutoSelectSSID() {
  COVEFW* core = GetOVEFW();
  std::string name;
  int mode = 1;
  int security = kSecurityUnusable;
  if (core != nullptr && !core->IsSetupValueModify(kSSID) && m_network.description) {
    if (const std::optional<PropertyList> current = m_network.description(false)) {
      name = TextOf(*current, "SSIDName").value_or("");
      mode = static_cast<int>(Number(*current, "CommunicationMode").value_or(1));
      security = static_cast<int>(Number(*current, "SecurityMode").value_or(kSecurityUnusable));
    }
  }
  if (!m_objWirelessLANInfoList.empty()) {
    std::size_t row = FindIndexWithSSIDName(name, mode, security);
    if (row == NSNotFound) {
      row = FindIndexWithSSIDName(SetupValue(kSSID), SetupInteger(kSTAMode, 0), SetupInteger(kSecurityMode, 0));
    }
    if (row == NSNotFound) row = 0;
    SelectRow(row);
    SetManual(false);
    if (!IsVisible()) SetManualModeValue(false);
  } else {
    SetManual(true);
    if (!IsVisible()) SetManualModeValue(true);
  }
  SetModify(true);
}

void OVWirelessSSIDViewController::UpdateViewModePopUpBtn() {
  m_ibViewModePopupBtn->clear();
  m_ibViewModePopupBtn->addItem(Q(Text("TEXT_ALL")), kViewAll);
  if (m_nInfrastructureCount > 0) m_ibViewModePopupBtn->addItem(Q(Text("TEXT_INFRASTRUCTURE")), kViewInfrastructure);
  if (m_nAdhocCount > 0) m_ibViewModePopupBtn->addItem(Q(Text("TEXT_ADHOC")), kViewAdhoc);
}

void OVWirelessSSIDViewController::SelectViewModeTag(int tag) {
  const int index = m_ibViewModePopupBtn->findData(tag);
  if (index >= 0) m_ibViewModePopupBtn->setCurrentIndex(index);
}

int OVWirelessSSIDViewController::SelectedViewModeTag() const {
  const QVariant tag = m_ibViewModePopupBtn->currentData();
  return tag.isValid() ? tag.toInt() : 0;
}

void OVWirelessSSIDViewController::UpdateControls() {
  const bool searching = IsSearching();
  const bool active = m_ibManualChkBtn->isChecked() && !searching;
  m_ibSSIDLabelTF->setEnabled(active);
  m_ibSSIDTF->setEnabled(active);
  m_ibSecurityPasswordLabelTF->setEnabled(active);
  for (QAbstractButton* cell : m_ibSecurityPasswordRadioMtx->buttons()) cell->setEnabled(active);
  if (active) {
    m_ibViewModePopupBtn->setEnabled(false);
    m_ibSSIDTF->selectAll();
    m_ibSSIDTF->setFocus(Qt::OtherFocusReason);
  } else {
    m_ibViewModePopupBtn->setEnabled(!searching);
    m_ibSSIDTableView->setFocus(Qt::OtherFocusReason);
  }
  m_ibManualChkBtn->setEnabled(!m_objWirelessLANInfoList.empty());
}

// ---- showing

void OVWirelessSSIDViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  const bool refresh = SetupBoolean(kRefreshFlag);
  if (refresh) UpdateViewModePopUpBtn();
  AutoSelectSSID();
  if (m_ibViewModePopupBtn->count() > 0) {
    const int listMode = SetupInteger(kListMode, 0);
    SelectViewModeTag(listMode == 0 ? kViewAll : listMode == 1 ? kViewInfrastructure : kViewAdhoc);
    ActViewModePopupBtn();
  }
  const bool manual = SetupBoolean(kManualMode);
  // Without a network to choose, the name can only be typed: the check box cannot be changed then, so the entry
  // stays on, as AutoSelectSSID left it, unless a search is about to fill the list.
  SetManual((manual || m_objWirelessLANInfoList.empty()) && !refresh);
  COVEFW* core = GetOVEFW();
  const bool typed = core != nullptr && core->IsSetupValueModify(kSSID) && manual;
  m_ibSSIDTF->setText(typed ? Q(SetupValue(kSSID)) : QString());
  const int security = SetupInteger(kSecurityMode, 0);
  m_ibSecurityPasswordRadioMtx
      ->button(security == 0 || security == kSecurityUnusable ? kSecurityNone : kSecurityPresent)
      ->setChecked(true);
  UpdateControls();
  if (refresh) m_refreshTimer = std::make_unique<platform::Timer>(50ms, 0ms, [this] { ActRefreshBtn(); });
}

void OVWirelessSSIDViewController::PrepareInvisible() {
  OVBaseViewController::PrepareInvisible();
  if (IsShowWorkerProgress()) HideWorkerProgress();
}

void OVWirelessSSIDViewController::SetEnabled(bool enabled) {
  OVBaseViewController::SetEnabled(enabled);
  // A row may only be chosen while the page takes input; the page itself still selects.
  m_ibSSIDTableView->setSelectionMode(enabled ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  if (enabled && !IsShowWorkerProgress()) m_ibRefreshBtn->setEnabled(true);
}

QWidget* OVWirelessSSIDViewController::FirstKeyOwner() const {
  if (m_ibManualChkBtn->isChecked()) return m_ibSSIDTF;
  return m_ibSSIDTableView;
}

// ---- searching

void OVWirelessSSIDViewController::ShowWorkerProgress() { m_ibWaitProgressIndicator->show(); }
void OVWirelessSSIDViewController::HideWorkerProgress() { m_ibWaitProgressIndicator->hide(); }
bool OVWirelessSSIDViewController::IsShowWorkerProgress() const { return !m_ibWaitProgressIndicator->isHidden(); }

void OVWirelessSSIDViewController::ActRefreshBtn() {
  m_refreshTimer.reset();
  m_ibRefreshBtn->setEnabled(false);
  ClearList();
  RefreshList();
  m_ibSearchLabelTF->setText(Q(Text("LABEL_SSID_SCAN")));
  m_progressTimer = std::make_unique<platform::Timer>(1s, 0ms, [this] {
    if (m_objWirelessLANInfoList.empty() && IsVisible() && !m_ibRefreshBtn->isEnabled()) ShowWorkerProgress();
  });
  platform::NotificationCenter::Default().Post(OVGetWirelessLANInfoRequestNotification, this);
  UpdateControls();
}

void OVWirelessSSIDViewController::GetWirelessLANInfoCompleted(const platform::Notification& notification) {
  // The centre hands an empty dictionary when the search ended without telling how.
  const auto* info = notification.userInfo.As<PropertyList::Dictionary>();
  const bool told = info != nullptr && !info->empty();
  const std::int64_t* result = notification.userInfo.Find<std::int64_t>(PROPKEY_Result);
  if (result != nullptr && *result == 0) {
    int tag = IsVisible() ? SelectedViewModeTag() : 0;
    UpdateWirelessLANInfo();
    UpdateViewModePopUpBtn();
    if (IsVisible()) {
      if ((tag == kViewInfrastructure && m_nInfrastructureCount == 0) || (tag == kViewAdhoc && m_nAdhocCount == 0)) {
        tag = kViewAll;
      }
      SelectViewModeTag(tag);
      UpdateWirelessLANInfoWithFilter(SelectedViewModeTag());
    }
  } else if (told && IsVisible()) {
    // An answer that came but could not be read whole is no device to be switched on and connected.
    const bool unreadable = result != nullptr && *result == OVEFW_RESULT_XML_ERROR;
    ShowErrorMessage(Text(unreadable ? "MSG_ERROR_SSIDLIST_UNREADABLE" : "MSG_ERROR_GETDETAIL"));
  }
  RefreshList();
  AutoSelectSSID();
  UpdateControls();
  m_ibSearchLabelTF->clear();
  HideWorkerProgress();
  m_progressTimer.reset();
  m_ibRefreshBtn->setEnabled(true);
}

// ---- the user's choices

void OVWirelessSSIDViewController::ActViewModePopupBtn() {
  const int selected = SelectedRow();
  std::optional<WirelessLANEntry> kept;
  if (selected >= 0) kept = m_objWirelessLANInfoList[static_cast<std::size_t>(selected)];
  UpdateWirelessLANInfoWithFilter(SelectedViewModeTag());
  RefreshList();
  if (kept) {
    const std::size_t row = FindIndexWithSSIDName(kept->name, kept->communicationMode, kept->securityMode);
    SelectRow(row == NSNotFound ? 0 : row);
  }
  UpdateControls();
}

void OVWirelessSSIDViewController::ActManualChkBtn() {
  if (m_objWirelessLANInfoList.empty()) {
    SetManual(true);
    return;
  }
  m_ibManualBox->setVisible(m_ibManualChkBtn->isChecked());
  UpdateControls();
  platform::NotificationCenter::Default().Post(OVSSIDSelectionChangedNotification, this);
  SetModify(true);
}

void OVWirelessSSIDViewController::TableViewAction() {
  SetManual(SelectedRow() < 0);
  UpdateControls();
}

// ---- leaving

void OVWirelessSSIDViewController::CheckBeforeChangingWithViewState(ViewState state) {
  bool result = true;
  COVEFW* core = GetOVEFW();
  if (state != ViewState::kBack && IsModify() && core != nullptr) {
    const int row = SelectedRow();
    const bool fromField = m_ibManualChkBtn->isChecked() || row < 0;
    const std::string name =
        fromField ? m_ibSSIDTF->text().toStdString() : m_objWirelessLANInfoList[static_cast<std::size_t>(row)].name;
    COVString message;
    if (core->CheckSetupValue(kSSID, name.c_str(), message) != OVEFW_RESULT_SUCCESS) {
      ShowErrorMessageForCheckedValue(StringFromCOVString(message));
      if (fromField) m_ibSSIDTF->selectAll();
      result = false;
    }
  }
  PostCheckedResultForCheckableDelegate(result);
}

bool OVWirelessSSIDViewController::AcceptSettingValues() {
  if (!OVBaseViewController::AcceptSettingValues()) return false;
  COVEFW* core = GetOVEFW();
  if (core == nullptr) return false;
  if (IsModify()) {
    const bool manual = m_ibManualChkBtn->isChecked();
    const int row = SelectedRow();
    const bool typed = manual || row < 0;
    const WirelessLANEntry* entry = typed ? nullptr : &m_objWirelessLANInfoList[static_cast<std::size_t>(row)];
    const int security = entry
                             ? entry->securityMode
                             : (m_ibSecurityPasswordRadioMtx->checkedId() == kSecurityPresent ? kSecurityUnstated : 0);
    const std::pair<const char*, std::string> values[] = {
        {kSTAMode, std::to_string(entry ? entry->communicationMode : 1)},
        {kSSID, entry ? entry->name : m_ibSSIDTF->text().toStdString()},
        {kSecurityMode, std::to_string(security)},
    };
    for (const auto& [key, value] : values) {
      COVString message;
      if (core->SetSetupValue(key, value.c_str(), message) != OVEFW_RESULT_SUCCESS) {
        ShowErrorMessageForCheckedValue(StringFromCOVString(message));
        return false;
      }
    }
    SetManualModeValue(manual);
    const int tag = SelectedViewModeTag();
    COVString ignored;
    core->SetSetupValue(kListMode, tag == kViewAll ? "0" : tag == kViewInfrastructure ? "1" : "2", ignored);
  }
  SetPropertyValue("SSIDName", PropertyList(SetupValue(kSSID)));
  SetPropertyValue("CommunicationMode", PropertyList(SetupValue(kSTAMode)));
  SetPropertyValue("SecurityMode", PropertyList(SetupValue(kSecurityMode)));
  return true;
}

// ---- the automatic SSID settings

bool OVWirelessSSIDViewController::CheckSSIDDictionary(const PropertyList& network) const {
  const COVEFW* core = GetOVEFW();
  if (core == nullptr) return false;
  std::map<COVString, COVString> values;
  if (const auto* raw = network.Find<platform::Bytes>("SSIDNameRaw")) {
    values[COVString(kSSID)] = COVString(std::string(raw->begin(), raw->end()).c_str());
  }
  if (const std::optional<std::int64_t> mode = Number(network, "CommunicationMode")) {
    values[COVString(kSTAMode)] = COVString(std::to_string(static_cast<std::uint32_t>(*mode)).c_str());
  }
  const std::optional<std::int64_t> security = Number(network, "SecurityMode");
  if (security) values[COVString(kSecurityMode)] = COVString(std::to_string(*security).c_str());
  if (const std::optional<std::string> password = TextOf(network, "SSIDPassword")) {
    if (const char* key = PasswordKeyForSecurity(security.value_or(kSecurityUnusable))) {
      values[COVString(key)] = COVString(password->c_str());
    }
  }
  COVString item;
  COVString message;
  return core->CheckSetupValues(OVEFW_SETUP_ITEM_GROUP_WIRELESS, values, item, message) == OVEFW_RESULT_SUCCESS;
}

void OVWirelessSSIDViewController::DoCheckAutoSSIDSettingsRequest(const platform::Notification&) {
  const COVEFW* core = GetOVEFW();
  const COVEFWNIFInfo* target = core ? core->GetTargetNIFInfo() : nullptr;
  const std::optional<PropertyList> network = m_network.description ? m_network.description(false) : std::nullopt;
  const PropertyList described = network.value_or(PropertyList());
  const std::optional<std::int64_t> mode = Number(described, "CommunicationMode");
  const bool adhoc = mode && *mode == 0;
  const std::optional<std::string> name = TextOf(described, "SSIDName");
  const bool direct = name && name->starts_with("DIRECT-");
  const bool refused =
      target == nullptr || !target->IsWirelessLANSupport() || direct || !CheckSSIDDictionary(described) || adhoc;
  PropertyList info = described;
  info.Set(PROPKEY_Result, PropertyList(std::int64_t{refused ? 1 : 0}));
  platform::NotificationCenter::Default().Post(OVCheckAutoSSIDSettingsCompletedNotification, this, info);
}

void OVWirelessSSIDViewController::DoSetAutoSSIDSettingsRequest(const platform::Notification& notification) {
  auto& center = platform::NotificationCenter::Default();
  const PropertyList& network = notification.userInfo;
  const auto* dictionary = network.As<PropertyList::Dictionary>();
  if (dictionary == nullptr || dictionary->empty()) {
    center.Post(OVSetAutoSSIDSettingsCompletedNotification, nullptr);
    return;
  }
  const std::optional<std::int64_t> security = Number(network, "SecurityMode");
  const std::optional<std::string> name = TextOf(network, "SSIDName");
  const std::optional<std::int64_t> mode = Number(network, "CommunicationMode");
  std::optional<std::string> password = TextOf(network, "SSIDPassword");
  if (security && *security == 0) password = std::string();
  if (!password && m_network.needsKeychain && m_network.needsKeychain() && m_network.description) {
    if (const std::optional<PropertyList> looked = m_network.description(true))
      password = TextOf(*looked, "SSIDPassword");
  }

  std::int64_t result = 1;
  COVEFW* core = GetOVEFW();
  if (core != nullptr && security && name) {
    core->DeleteSetupValues(OVEFW_SETUP_ITEM_GROUP_WIRELESS);
    const std::pair<const char*, std::string> values[] = {
        {kSTAMode, std::to_string(mode.value_or(1))}, {kSSID, *name}, {kSecurityMode, std::to_string(*security)}};
    result = 0;
    for (const auto& [key, value] : values) {
      COVString message;
      result = core->SetSetupValue(key, value.c_str(), message);
      if (result != 0) break;
    }
    if (result == 0 && password) {
      if (const char* key = PasswordKeyForSecurity(*security)) {
        COVString message;
        result = core->SetSetupValue(key, password->c_str(), message);
      }
    }
  }
  SetModify(false);
  PropertyList info;
  info.Set(PROPKEY_Result, PropertyList(result));
  center.Post(OVSetAutoSSIDSettingsCompletedNotification, this, info);
}

// ---- the translators' check

bool OVWirelessSSIDViewController::LocalizeCheck() {
  // The message is measured with its text in it, laid out: a longer text wraps onto more lines.
  OVBaseViewController::PrepareVisible();
  if (QLayout* layout = ContentView()->layout()) layout->activate();
  bool fits = OVBaseViewController::LocalizeCheck();
  m_ibSearchLabelTF->setText(Q(LocalizedString("LABEL_SSID_SCAN")));
  if (!ControlsFit({{m_ibViewModeLabelTF, "LABEL_SSID_VIEW_MODE"},
                    {m_ibRefreshBtn, "BUTTON_SSID_REFRESH"},
                    {m_ibManualChkBtn, "CHECK_SSID_MANUAL"},
                    {m_ibSSIDLabelTF, "LABEL_SSID"},
                    {m_ibSecurityPasswordLabelTF, "LABEL_WIRELESS_PASSWD"},
                    {m_ibSearchLabelTF, "LABEL_SSID_SCAN"}}))
    fits = false;
  const std::pair<int, const char*> cells[] = {{kSecurityPresent, "TEXT_EXIST"}, {kSecurityNone, "TEXT_NONE"}};
  for (const auto& [tag, key] : cells) {
    if (!RadioCellFits(m_ibSecurityPasswordRadioMtx->button(tag))) {
      LogLocalizeMisfit(key);
      fits = false;
    }
  }
  return fits;
}

}  // namespace netsetup
