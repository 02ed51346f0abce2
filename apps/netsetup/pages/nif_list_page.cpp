/*
 * Shows the devices found by the probe in a sortable table and keeps the chosen row and the list's
 * selection the same. The list owns the data and the selection; the table model reads entries
 * through it under a lock, and each reload resets the view, after which the row is selected again.
 * Leaving the page may first need the device's details: the page refuses the change, posts a
 * request and continues when the completion notification arrives. The auto-SSID chain at the end
 * works the same way, from check to confirmation to setting, and finishes by posting the move to
 * the next page.
 */
#include "apps/netsetup/pages/nif_list_page.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/window/page_notifications.h"
#include "netsetup/framework/devices/api/nif_info.h"

namespace netsetup {
namespace {

constexpr int kConnectionCableless = 10;
constexpr int kConnectionUSBWireless = 1;
// Must stay longer than the progress delay below. The indicator appears only while the refresh
// button is still locked, so with 3 and 1 seconds it can show from the first second on.
constexpr auto kRefreshLock = std::chrono::seconds(3);
constexpr auto kWorkerProgressDelay = std::chrono::seconds(1);
// These are positions in kNIFListColumns and must follow its order.
constexpr std::size_t kStateIconColumn = 0;
constexpr std::size_t kIPAddressColumn = 1;
constexpr std::size_t kMACAddressColumn = 5;

}  // namespace

// ---- the table

NIFListTableModel::NIFListTableModel(OVEasyNIFList* list, QObject* parent) : QAbstractTableModel(parent), list_(list) {}

// The table is flat, so a valid parent, meaning a cell, has no rows beneath it.
int NIFListTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || list_ == nullptr ? 0 : list_->Total();
}

int NIFListTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kNIFListColumns.size());
}

// Returns an empty string if the lock is refused, the row is out of range or the entry is missing
// or not a string. The text is built before the lock is released, because the contents belong to
// the list and may change afterwards. The row is checked against the contents themselves, as they
// may have shrunk since the view asked for the row count.
QString NIFListTableModel::Entry(int row, const char* key) const {
  if (list_ == nullptr || !list_->LockContents()) return {};
  QString text;
  const auto& contents = list_->Contents();
  if (row >= 0 && static_cast<std::size_t>(row) < contents.size()) {
    if (const auto* value = contents[static_cast<std::size_t>(row)].Find<std::string>(key)) text = QText(*value);
  }
  list_->UnlockContents();
  return text;
}

QVariant NIFListTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto column = static_cast<std::size_t>(index.column());
  if (column >= kNIFListColumns.size()) return {};
  if (column == kStateIconColumn) {
    switch (role) {
      case Qt::DecorationRole: {
        const QString path = Entry(index.row(), kNIFListColumns[column].identifier);
        if (path.isEmpty()) return {};
        // Each picture path is loaded once: try_emplace inserts an empty icon only for a new path,
        // and just then is the file read. Views ask for this role at every repaint.
        auto [found, added] = icons_.try_emplace(path.toStdString());
        if (added) found->second = QIcon(path);
        return found->second;
      }
      // The picture says what the Status column says in words.
      case Qt::ToolTipRole:
      case Qt::AccessibleTextRole: return Entry(index.row(), "Status");
      default: return {};
    }
  }
  // Accessible text passes here too but skips the direction marks below, so assistive programs get
  // the bare address.
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const char* key = kNIFListColumns[column].identifier;
  QString text = Entry(index.row(), key);
  // Addresses read left to right in any language; a mirrored table would otherwise turn a MAC address around.
  if (role == Qt::DisplayRole && !text.isEmpty() && (column == kIPAddressColumn || column == kMACAddressColumn))
    text = QText(std::string(OLDCString::stringLRE)) + text + QText(std::string(OLDCString::stringPDF));
  return text;
}

QVariant NIFListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= headers_.size()) return {};
  if (role == Qt::DisplayRole) return headers_[static_cast<std::size_t>(section)];
  // Gives the picture column a spoken name.
  if (role == Qt::AccessibleTextRole && section == static_cast<int>(kStateIconColumn)) return QStringLiteral("State");
  return {};
}

// A full reset makes the view read every row again and drops its selection, so callers have to
// select the row again.
void NIFListTableModel::Reload() {
  beginResetModel();
  endResetModel();
}

// ---- the page

OVNIFListViewController::OVNIFListViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVBaseViewController(nifList) {
  // Per column: -1 not sorted, 1 ascending, 0 descending.
  m_sortTags.fill(-1);
  QWidget* root = ContentView();
  // No device line: the table's selection is the device, and a line above it would lag behind the arrows.
  const PageFrame frame = BuildPageFrame(root, LayoutName("NIFListView", rightToLeft), /*withDeviceLine=*/false);
  SetMessageField(frame.message);

  m_ibSubMessageTF = new QLabel(root);
  m_ibSubMessageTF->setWordWrap(true);
  m_ibSubMessageTF->setTextFormat(Qt::PlainText);
  frame.body->addWidget(m_ibSubMessageTF);

  m_ibTableView = new QTableView(root);
  m_tableModel = new NIFListTableModel(nifList, m_ibTableView);
  m_ibTableView->setModel(m_tableModel);
  m_ibTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_ibTableView->setSelectionMode(QAbstractItemView::SingleSelection);
  m_ibTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table for the next control instead of walking from cell to cell.
  m_ibTableView->setTabKeyNavigation(false);
  m_ibTableView->setWordWrap(false);
  m_ibTableView->verticalHeader()->hide();
  m_ibTableView->horizontalHeader()->setSectionsClickable(true);
  m_ibTableView->horizontalHeader()->setHighlightSections(false);
  m_ibTableView->horizontalHeader()->setStretchLastSection(true);
  m_ibTableView->horizontalHeader()->setSectionResizeMode(static_cast<int>(kStateIconColumn), QHeaderView::Fixed);
  m_ibTableView->setColumnWidth(static_cast<int>(kStateIconColumn), 28);
  frame.body->addWidget(m_ibTableView, 1);
  // The table is the connection's context object, so the connection ends when the table is
  // destroyed.
  QObject::connect(m_ibTableView->horizontalHeader(), &QHeaderView::sectionClicked, m_ibTableView,
                   [this](int column) { DidClickTableColumn(column); });
  QObject::connect(m_ibTableView->selectionModel(), &QItemSelectionModel::selectionChanged, m_ibTableView,
                   [this] { SelectionDidChange(); });

  auto* below = new QHBoxLayout;
  m_ibListMessageTF = new QLabel(root);
  m_ibListMessageTF->setWordWrap(true);
  m_ibListMessageTF->setTextFormat(Qt::PlainText);
  m_ibWaitProgressIndicator = new QProgressBar(root);
  // Equal minimum and maximum make Qt draw a busy indicator without a percentage.
  m_ibWaitProgressIndicator->setRange(0, 0);
  m_ibWaitProgressIndicator->setTextVisible(false);
  m_ibWaitProgressIndicator->setMaximumWidth(120);
  m_ibWaitProgressIndicator->hide();
  m_ibRefreshBtn = new QPushButton(root);
  // In a dialog, Return would otherwise press this button when it has the focus of the
  // auto-default.
  m_ibRefreshBtn->setAutoDefault(false);
  below->addWidget(m_ibListMessageTF, 1);
  below->addWidget(m_ibWaitProgressIndicator);
  below->addWidget(m_ibRefreshBtn);
  frame.body->addLayout(below);
  QObject::connect(m_ibRefreshBtn, &QPushButton::clicked, m_ibRefreshBtn, [this] { ActRefresh(); });

  m_ibDiagnosisBox = new QGroupBox(root);
  auto* boxLayout = new QHBoxLayout(m_ibDiagnosisBox);
  m_ibDiagnosisBtn = new QPushButton(m_ibDiagnosisBox);
  m_ibDiagnosisBtn->setAutoDefault(false);
  boxLayout->addWidget(m_ibDiagnosisBtn);
  boxLayout->addStretch(1);
  frame.body->addWidget(m_ibDiagnosisBox);
  QObject::connect(m_ibDiagnosisBtn, &QPushButton::clicked, m_ibDiagnosisBtn, [this] { ActDiagnosis(); });

  QWidget::setTabOrder(m_ibTableView, m_ibRefreshBtn);
  QWidget::setTabOrder(m_ibRefreshBtn, m_ibDiagnosisBtn);

  // The texts, which depend on how the framework was started.
  const bool cableless = ConnectionType() == kConnectionCableless;
  const bool easy = IsEasyMode();
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString("TITLE_LIST")));
  SetPropertyValue("DisplayMessage", platform::PropertyList(FrameworkString(cableless ? "LABEL_LIST2" : "LABEL_LIST")));
  // Outside easy mode the diagnosis text is used, cable-less or not. Easy mode with another
  // connection has no second message, and the label is hidden so that it takes no room.
  m_ibSubMessageTF->setText(QText(!easy       ? FrameworkString("LABEL_LIST_DIAGNOSIS")
                                  : cableless ? FrameworkString("LABEL_LIST_WIFI_SETUP")
                                              : std::string()));
  m_ibSubMessageTF->setVisible(!m_ibSubMessageTF->text().isEmpty());
  std::array<QString, kNIFListColumns.size()> headers;
  for (std::size_t i = 0; i < kNIFListColumns.size(); ++i)
    if (kNIFListColumns[i].headerKey != nullptr) headers[i] = QText(FrameworkString(kNIFListColumns[i].headerKey));
  m_tableModel->SetHeaders(std::move(headers));
  // Named in the program's language: the table by the page's title, the indicator by the search.
  m_ibTableView->setAccessibleName(QText(FrameworkString("TITLE_LIST")));
  m_ibWaitProgressIndicator->setAccessibleName(QText(FrameworkString("TITLE_PROBE")));
  m_ibRefreshBtn->setText(QText(FrameworkString("BUTTON_REPROBE")));
  // The ampersand marks the keyboard shortcut in a button's text and has no place in a spoken
  // name.
  m_ibRefreshBtn->setAccessibleName(m_ibRefreshBtn->text().remove(QLatin1Char('&')));
  m_ibDiagnosisBox->setTitle(cableless ? QString() : QText(FrameworkString("GROUP_PRINTER_DIAGNOSIS")));
  m_ibDiagnosisBtn->setText(QText(FrameworkString(cableless ? "BUTTON_LIST_WIFI_SETUP" : "BUTTON_DIAGNOSIS")));
  m_ibDiagnosisBtn->setAccessibleName(m_ibDiagnosisBtn->text().remove(QLatin1Char('&')));
  // Two uses share one box: printer diagnosis outside easy mode for product type 0, and the
  // wireless set-up button in easy mode with a cable-less connection. Easy mode with connection
  // type 1, for example, shows no box.
  const bool offerBox = (!easy && GetOVEFW() && Core().GetProductType() == 0) || (easy && cableless);
  m_ibDiagnosisBox->setVisible(offerBox);

  // Bound to this page's list as sender. The completions that follow name no sender, so their
  // handlers check that the page is visible.
  m_observations.emplace_back(OVNIFListUpdatedNotification, nifList,
                              [this](const platform::Notification& n) { NIFListUpdated(n); });
  m_observations.emplace_back(OVGetDetailCompletedNotification, nullptr,
                              [this](const platform::Notification& n) { GetDetailCompleted(n); });
  m_observations.emplace_back(kPrinterDiagnosisCompletedNotification, nullptr,
                              [this](const platform::Notification& n) { PrinterDiagnosisCompleted(n); });
  ObserveAutoSSIDCompletions(*this, m_observations);
}

OVNIFListViewController::~OVNIFListViewController() = default;

bool OVNIFListViewController::IsEasyMode() const { return GetOVEFW() && Core().GetApplicationMode() == 0; }

int OVNIFListViewController::ConnectionType() const {
  return GetOVEFW() ? static_cast<int>(Core().GetConnectionType()) : 0;
}

bool OVNIFListViewController::ListIsEmpty() const { return NIFList() == nullptr || NIFList()->IsEmpty(); }

QWidget* OVNIFListViewController::FirstKeyOwner() const { return m_ibTableView; }

// Makes the table follow the list, not the other way round. Clearing the selection would reach
// SelectionDidChange as "no row" and wipe the list's own selection, hence the flag around the
// whole change. A row outside the table, such as -1, just leaves nothing selected.
void OVNIFListViewController::SelectRow(int row) {
  m_bSelecting = true;
  m_ibTableView->clearSelection();
  if (row >= 0 && row < m_tableModel->rowCount()) {
    m_ibTableView->selectRow(row);
    m_ibTableView->setCurrentIndex(m_tableModel->index(row, 1));
    m_ibTableView->scrollTo(m_tableModel->index(row, 0));
  }
  m_bSelecting = false;
}

static int SelectedRow(const QTableView* table) {
  const QModelIndexList rows = table->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.front().row();
}

// The list's selection wins over the table's. If the list has none, its first device is chosen,
// and an empty list gives -1. With list selection 2 and table row 0, the table is reloaded and row
// 2 selected; if both agree, the table is left alone.
void OVNIFListViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  int selection = -1;
  if (OVEasyNIFList* list = NIFList()) {
    if (list->HasSelection()) {
      selection = list->SelectionIndex();
    } else if (!list->IsEmpty()) {
      list->SetSelectionAtIndex(0);
      selection = 0;
    }
  }
  if (SelectedRow(m_ibTableView) != selection) {
    RefreshList();
    if (selection != -1) SelectRow(selection);
  }
  m_ibRefreshBtn->setEnabled(true);
  // A refresh lock from an earlier showing ends here, so its timer must not call UpdateControls
  // later.
  m_objEnableRefreshButtonTimer.Invalidate();
  if (IsEasyMode() && ConnectionType() == kConnectionCableless)
    m_ibDiagnosisBox->setVisible(Core().GetWirelessSetupMethod() == 0);
  UpdateControls();
}

void OVNIFListViewController::PrepareInvisible() {
  OVBaseViewController::PrepareInvisible();
  HideWorkerProgress();
  m_objEnableRefreshButtonTimer.Invalidate();
}

void OVNIFListViewController::SetEnabled(bool enabled) {
  OVBaseViewController::SetEnabled(enabled);
  // A disabled page lets no row be chosen.
  m_ibTableView->setSelectionMode(enabled ? QAbstractItemView::SingleSelection : QAbstractItemView::NoSelection);
  // isHidden asks whether the indicator itself was hidden, whereas isVisible would also be false
  // while the page around it is not shown. A running search therefore keeps both buttons off even
  // when the page is enabled again.
  const bool idle = enabled && m_ibWaitProgressIndicator->isHidden();
  m_ibRefreshBtn->setEnabled(idle);
  m_ibDiagnosisBtn->setEnabled(idle && (!ListIsEmpty() || ConnectionType() == kConnectionCableless));
}

// Called whenever a lock or a sheet ends. In easy mode the diagnosis button is touched only for a
// cable-less connection, where it opens the wireless set-up and needs no device in the list;
// otherwise it needs a device and a finished search.
void OVNIFListViewController::UpdateControls() {
  if (IsEnabled()) m_ibRefreshBtn->setEnabled(true);
  if (!IsEasyMode()) m_ibDiagnosisBtn->setEnabled(!ListIsEmpty() && m_ibWaitProgressIndicator->isHidden());
  if (ConnectionType() == kConnectionCableless) m_ibDiagnosisBtn->setEnabled(true);
}

void OVNIFListViewController::ClearList() {
  if (OVEasyNIFList* list = NIFList()) {
    // The probe is stopped before the list is emptied, so it is not left adding devices to a list
    // that has just been cleared.
    if (list->IsProbingNow()) list->StopProbe();
    list->ClearList();
  }
  // Fresh results arrive unsorted, so the remembered directions and the header's arrow go too.
  m_sortTags.fill(-1);
  m_ibTableView->horizontalHeader()->setSortIndicatorShown(false);
  RefreshList();
}

void OVNIFListViewController::RefreshList() {
  // A selection change during the reset must not be written back to the list.
  m_bSelecting = true;
  m_tableModel->Reload();
  m_bSelecting = false;
}

void OVNIFListViewController::ActRefresh() {
  m_ibRefreshBtn->setEnabled(false);
  m_ibDiagnosisBtn->setEnabled(false);
  m_ibListMessageTF->clear();
  ClearList();
  HideWorkerProgress();
  // Unlocks the button after 3 seconds even if no device answers. A device found sooner unlocks it
  // earlier, through NIFListUpdated.
  m_objEnableRefreshButtonTimer.Start(kRefreshLock, [this] { UpdateControls(); });
  m_workerProgressTimer.Start(kWorkerProgressDelay, [this] {
    // Checked when the second has passed, not when the timer starts: a device may have arrived,
    // the page may have been left, or the button may be back in use, and then no indicator is
    // wanted.
    if (ListIsEmpty() && IsVisible() && !m_ibRefreshBtn->isEnabled()) ShowWorkerProgress();
  });
  // Posted last, when the list is already empty and both timers run, so a quick answer finds the
  // page ready.
  PostNotification(OVReprobeRequestNotification, this);
}

void OVNIFListViewController::ActDiagnosis() {
  m_ibDiagnosisBtn->setEnabled(false);
  // The same button has two jobs: only easy mode with a cable-less connection goes to the wireless
  // set-up.
  if (!IsEasyMode() || ConnectionType() != kConnectionCableless)
    PostNotification(OVPrinterDiagnosisRequestNotification, this);
  else
    PostNotification(OVCablelessSetupViewAutoChangeRequestNotification);
}

void OVNIFListViewController::SelectionDidChange() {
  // Set while the code itself changes the table; only the user's own choice goes on to the list.
  if (m_bSelecting) return;
  if (OVEasyNIFList* list = NIFList()) list->SetSelectionAtIndex(SelectedRow(m_ibTableView));
  if (IsVisible()) SetModify(true);
}

// A first click sorts ascending, a second descending, a third ascending again. Column 1 goes from
// -1 to 1, then to 0, then back to 1. Clicking another column sets the rest to -1, so that column
// starts ascending. The picture column is ignored.
void OVNIFListViewController::DidClickTableColumn(int column) {
  if (column <= static_cast<int>(kStateIconColumn) || column >= static_cast<int>(kNIFListColumns.size())) return;
  const auto index = static_cast<std::size_t>(column);
  const bool ascend = m_sortTags[index] != 1;
  for (std::size_t i = 0; i < m_sortTags.size(); ++i)
    if (i != index) m_sortTags[i] = -1;
  m_sortTags[index] = ascend ? 1 : 0;
  QHeaderView* header = m_ibTableView->horizontalHeader();
  header->setSortIndicatorShown(true);
  header->setSortIndicator(column, ascend ? Qt::AscendingOrder : Qt::DescendingOrder);
  OVEasyNIFList* list = NIFList();
  // With fewer than two devices there is nothing to sort, but the arrow and the remembered
  // direction still change.
  if (list != nullptr && list->Total() > 1) {
    list->SortNIFListWithIdentifier(kNIFListColumns[index].identifier, ascend);
    RefreshList();
  }
  // The reload has dropped the table's selection, and sorting may have moved the device to another
  // row, so the row is taken from the list again.
  if (list != nullptr && list->SelectionIndex() != SelectedRow(m_ibTableView)) SelectRow(list->SelectionIndex());
}

bool OVNIFListViewController::IsShowWorkerProgress() const { return !m_ibWaitProgressIndicator->isHidden(); }

void OVNIFListViewController::ShowWorkerProgress() { m_ibWaitProgressIndicator->show(); }

void OVNIFListViewController::HideWorkerProgress() { m_ibWaitProgressIndicator->hide(); }

void OVNIFListViewController::NIFListUpdated(const platform::Notification&) {
  OVEasyNIFList* list = NIFList();
  RefreshList();
  if (!IsVisible() && !list->HasSelection() && !list->IsEmpty()) {
    list->SetSelectionAtIndex(0);
    SelectRow(0);
  } else if (list->HasSelection()) {
    SelectRow(list->SelectionIndex());
  }
  // Must come before UpdateControls, which keeps the diagnosis button off while the indicator is
  // showing.
  HideWorkerProgress();
  if (!list->IsEmpty()) {
    m_ibListMessageTF->clear();
    UpdateControls();
    return;
  }
  // An empty list is no failure while the probe runs, so no message appears yet.
  if (list->IsProbingNow()) {
    m_ibListMessageTF->clear();
    return;
  }
  // The sheet is shown only on the visible page, but the line beneath the table is set either way
  // and is there when the user comes back.
  if (IsVisible()) ShowErrorMessage(FrameworkString("MSG_ERROR_NO_PRINTER"), [this](int) { UpdateControls(); });
  m_ibListMessageTF->setText(QText(FrameworkString("LABEL_ERROR_NO_PRINTER")));
}

// Answers whether the wizard may leave this page. With the details read, the change is allowed,
// except that going on in easy mode with a USB device first runs the auto-SSID chain. Without
// details, going back is allowed, and any other change is refused while the details are requested;
// GetDetailCompleted then takes over.
void OVNIFListViewController::CheckBeforeChangingWithViewState(ViewState state) {
  COVEFW& core = Core();
  COVEFWNIFInfo* target = core.GetTargetNIFInfo();
  if (core.IsGetDetailComplete()) {
    if (state == ViewState::kNext && IsEasyMode() && target != nullptr && target->IsUSBConnected()) {
      // The refusal stops only this attempt: the last step of the chain posts the move itself.
      PostCheckedResultForCheckableDelegate(false);
      PostNotification(OVCheckAutoSSIDSettingsRequestNotification);
      return;
    }
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  if (state == ViewState::kBack) {
    PostCheckedResultForCheckableDelegate(true);
    return;
  }
  // A missing target takes this path too, so the version is asked only of an existing device.
  if (target == nullptr || target->IsVersionSupported()) {
    PostCheckedResultForCheckableDelegate(false);
    PostNotification(OVGetDetailRequestNotification);
    return;
  }
  // No answer: the page stays, and its controls come back when the sheet is dismissed.
  ShowErrorMessage(LocalizedString("MSG_ERROR_UNSUPPORTED_VERSION"), [this](int) { UpdateControls(); });
}

// Three outcomes: no user info goes straight to the auto-SSID check; a result other than zero
// shows the reason and reports the failed change; zero resets the TCP/IP settings first and then
// starts the check.
void OVNIFListViewController::GetDetailCompleted(const platform::Notification& notification) {
  // Other pages can ask for details as well, so a hidden page leaves the answer alone.
  if (!IsVisible()) return;
  const platform::PropertyList& info = notification.userInfo;
  if (!HasUserInfo(info)) {
    PostNotification(OVCheckAutoSSIDSettingsRequestNotification);
    return;
  }
  if (!IsResultZero(info)) {
    ShowErrorMessage(FrameworkString(ReadFailureKey(info)));
    PostNotification(OVCurrentViewAutoChangeFailedNotification);
    return;
  }
  PostNotification(OVTCPIPSettingsResetNotification);
  PostNotification(OVCheckAutoSSIDSettingsRequestNotification);
}

void OVNIFListViewController::PrinterDiagnosisCompleted(const platform::Notification& notification) {
  if (!IsVisible()) return;
  const auto result = IntegerEntry(notification.userInfo, "Result");
  // Only a result that is present and not zero counts as failure; a missing entry goes on like a
  // success.
  if (result && *result != 0) {
    PostNotification(OVCurrentViewAutoChangeFailedNotification);
    return;
  }
  // The data is sent before the change of page is requested, so the diagnosis page can have it
  // when it opens.
  PostNotification(OVPrinterDiagnosisChangedNotification, nullptr, notification.userInfo);
  PostNotification(OVDiagnosisViewAutoChangeRequestNotification);
}

bool OVNIFListViewController::LocalizeCheck() {
  // The base version shows the texts without choosing a device in the list, as this page's own
  // PrepareVisible would.
  OVBaseViewController::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  if (!ControlsFit({{m_ibSubMessageTF, "LABEL_LIST_EASY"},
                    {m_ibRefreshBtn, "BUTTON_REPROBE"},
                    {m_ibDiagnosisBox, "GROUP_PRINTER_DIAGNOSIS"},
                    {m_ibDiagnosisBtn, "BUTTON_DIAGNOSIS"}}))
    fits = false;
  return fits;
}

// ---- the auto-SSID chain

void ObserveAutoSSIDCompletions(const OVBaseViewController& page, std::vector<platform::Observation>& into) {
  const OVBaseViewController* self = &page;
  into.emplace_back(OVCheckAutoSSIDSettingsCompletedNotification, nullptr,
                    [self](const platform::Notification& n) { CheckAutoSSIDSettingsCompleted(*self, n.userInfo); });
  into.emplace_back(OVConfirmAutoSSIDSettingsCompletedNotification, nullptr,
                    [self](const platform::Notification& n) { ConfirmAutoSSIDSettingsCompleted(*self, n.userInfo); });
  into.emplace_back(OVSetAutoSSIDSettingsCompletedNotification, nullptr,
                    [self](const platform::Notification& n) { SetAutoSSIDSettingsCompleted(*self, n.userInfo); });
}

// The common way out when the set-up is not offered, declined or not confirmed: mode 0 is written
// before the move, so a value from an earlier pass does not survive.
static void GoOnWithoutAutoSSID(COVEFW& core) {
  core.SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(0));
  PostNotification(OVNextViewAutoChangeNotification);
}

void CheckAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info) {
  COVEFW* core = page.GetOVEFW();
  if (!page.IsVisible() || core == nullptr) return;
  const int connection = static_cast<int>(core->GetConnectionType());
  COVEFWNIFInfo* target = core->GetTargetNIFInfo();
  // All conditions must hold: easy mode, connection type 1 or 10, a USB-connected target and no 5
  // GHz band in use. Type 10 with a USB device on 5 GHz, for example, skips the question and goes
  // on with mode 0.
  const bool offer = core->GetApplicationMode() == 0 &&
                     (connection == kConnectionUSBWireless || connection == kConnectionCableless) &&
                     target != nullptr && target->IsUSBConnected() && !core->IsWLanUse5GHzFrequencyBand();
  if (offer)
    PostNotification(OVConfirmAutoSSIDSettingsRequestNotification, nullptr, info);
  else
    GoOnWithoutAutoSSID(*core);
}

void ConfirmAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info) {
  COVEFW* core = page.GetOVEFW();
  if (!page.IsVisible() || core == nullptr) return;
  // Both the result 0 and the return code 1 are needed. A missing code does not equal 1 and so
  // counts as a refusal.
  if (IsResultZero(info) && IntegerEntry(info, "ConfirmReturnCode") == 1)
    PostNotification(OVSetAutoSSIDSettingsRequestNotification, nullptr, info);
  else
    GoOnWithoutAutoSSID(*core);
}

void SetAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info) {
  COVEFW* core = page.GetOVEFW();
  if (!page.IsVisible() || core == nullptr) return;
  // A failed setting does not hold the wizard up: it moves on either way, and only the mode, 1 or
  // 0, records the outcome.
  core->SetSSIDAutoSetupMode(static_cast<_OVEFW_SSIDAUTOSETUP>(IsResultZero(info) ? 1 : 0));
  PostNotification(OVNextViewAutoChangeNotification);
}

}  // namespace netsetup
