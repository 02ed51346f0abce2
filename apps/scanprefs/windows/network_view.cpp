// The network view's address list: its rows, adding, deleting and renaming entries, and the search that refreshes the
// addresses of entries found by their MAC addresses.
#include "apps/scanprefs/windows/main_window.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <algorithm>
#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/windows/address_cells.h"
#include "apps/scanprefs/windows/address_dialog.h"
#include "apps/scanprefs/windows/alerts.h"
#include "platform/ui/api/desktop.h"

using namespace main_window;

namespace {

constexpr int kMinColumn = 45;
constexpr int kMaxColumn = 220;

}  // namespace

// Two columns under a header whose divider can be dragged; a click on the selected row lets an administrator rename
// its entry there.
void CControlPanel::SetUpAddressList() {
  QTableWidget* list = networkView_->List(3022);
  list->setColumnCount(2);
  list->setHorizontalHeaderLabels({Q(Text(21)), Q(Text(22))});
  QHeaderView* header = list->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setStretchLastSection(true);
  header->setMinimumSectionSize(kMinColumn);
  header->setMaximumSectionSize(kMaxColumn);
  list->setColumnWidth(0, 170);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(20);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
  list->setItemDelegate(new AddressCellDelegate(list));
  // A name is edited in a field of at most 32 characters.
  list->setItemDelegateForColumn(0, new AddressCellDelegate(list, 32));
  list->setAccessibleName(Q(Text(9)));
}

void CControlPanel::ListSelect(int row) {
  selectedRow_ = row;
  QTableWidget* list = networkView_->List(3022);
  if (networkView_->Widget()->isVisible() && row >= 0 && row < list->rowCount()) list->selectRow(row);
}

void CControlPanel::FillRow(int row, const SettingUtlNetInfo& entry) {
  QTableWidget* list = networkView_->List(3022);
  const QSignalBlocker quiet(list);
  auto* name = new QTableWidgetItem(Q(entry.settingName.View()));
  name->setFlags(g_bAdministrator ? name->flags() | Qt::ItemIsEditable : name->flags() & ~Qt::ItemIsEditable);
  list->setItem(row, 0, name);
  platform::PascalString<64> shown = entry.ipAddress;
  DeleteScopeID(shown.data(), sizeof shown.bytes);
  auto* address = new QTableWidgetItem(Q(shown.View()));
  address->setFlags(address->flags() & ~Qt::ItemIsEditable);
  list->setItem(row, 1, address);
  // New items are not selected: the row that was keeps its selection.
  if (row == selectedRow_) list->selectRow(row);
}

void CControlPanel::SetDialogItem() {
  store_.SetCurrentScanner(current_);
  SetTimeoutValue(static_cast<int>(store_.GetTimer()));
  QTableWidget* list = networkView_->List(3022);
  {
    const QSignalBlocker quiet(list);
    list->setRowCount(0);
    for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
      SettingUtlNetInfo entry{};
      if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) continue;
      list->insertRow(i);
      FillRow(i, entry);
    }
  }
  if (list->rowCount() > 0) ListSelect(0);
  EnableListButtons();
  networkView_->Caption(3013)->setText("");
}

void CControlPanel::EnableListButtons() {
  const int rows = networkView_->List(3022)->rowCount();
  networkView_->Button(3020)->setEnabled(rows > 0 || searching_);
  networkView_->Button(3004)->setEnabled(rows > 0 && !searching_ && !testRunning_);
  networkView_->Button(3005)->setEnabled(rows > 0 && g_bAdministrator && !searching_);
  networkView_->Button(3018)->setEnabled(g_bAdministrator && rows < kMaxNetEntries && !searching_);
  networkView_->Edit(3007)->setEnabled(g_bAdministrator && !searching_);
  networkView_->Arrow(3008, true)->setEnabled(g_bAdministrator && !searching_);
  networkView_->Arrow(3008, false)->setEnabled(g_bAdministrator && !searching_);
}

void CControlPanel::OnIPAddressListClick() {
  const QList<QTableWidgetSelectionRange> ranges = networkView_->List(3022)->selectedRanges();
  const int row = ranges.isEmpty() ? -1 : ranges.front().topRow();
  if (row >= 0 && g_bAdministrator && !searching_) networkView_->Button(3005)->setEnabled(true);
  selectedRow_ = row;
  store_.SetCurrentNetSetting(row);
}

void CControlPanel::OnAddClick() {
  CAddressDialog dialog(this, network_, &Current(), &store_, [this] { ShowHelpWindow(kAddressHelp); });
  if (!dialog.Initialize(TimeoutValue())) return;
  if (dialog.exec() != QDialog::Accepted) return;
  const SettingUtlNetInfo entry = dialog.Result();
  if (entry.settingName.empty()) return;
  QTableWidget* list = networkView_->List(3022);
  const std::int32_t same = store_.FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &entry, kNetInfoSize, 0);
  if (same >= 0) {
    store_.DelNetSetting(same);
    list->removeRow(same);
  }
  const std::int32_t index = store_.InsertNetSetting(0, &entry, kNetInfoSize);
  if (index >= 0) {
    list->insertRow(index);
    FillRow(index, entry);
    while (list->rowCount() > kMaxNetEntries) list->removeRow(kMaxNetEntries);
    ListSelect(index);
    store_.SetCurrentNetSetting(index);
  }
  store_.SaveNetRegistry();
  EnableListButtons();
}

void CControlPanel::OnDeleteClick() {
  deleteAlert_ = true;
  const int answer = RunAlert(this, AlertIcon::kCaution, Q(Alert(5)), 2, 3);
  deleteAlert_ = false;
  if (answer != kAlertDefault) return;
  SettingUtlNetInfo entry{};
  const std::int32_t current = store_.GetCurrentNetSetting();
  if (store_.GetNetSetting(current, &entry, kNetInfoSize)) {
    QTableWidget* list = networkView_->List(3022);
    const QSignalBlocker quiet(list);
    list->removeRow(current);
    store_.DelNetSetting(current);
    store_.SaveNetRegistry();
    if (list->rowCount() > 0) ListSelect(0);
  }
  EnableListButtons();
}

void CControlPanel::OnEditClick(QTableWidgetItem* item) {
  if (!item || item->column() != 0) return;
  const int row = item->row();
  SettingUtlNetInfo entry{};
  if (!store_.GetNetSetting(row, &entry, kNetInfoSize)) return;
  const std::string name = item->text().toStdString();
  const auto restore = [&] { FillRow(row, entry); };
  if (name.empty() || name.size() >= 33 || entry.settingName == name) return restore();
  SettingUtlNetInfo probe{};
  probe.settingName.Assign(name);
  if (store_.FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &probe, kNetInfoSize, 0) >= 0) {
    restore();
    RunAlert(this, AlertIcon::kStop, Q(ProgramString(kNotFoundList, 1)).arg(Q(name)), 2, 0);
    return;
  }
  entry.settingName.Assign(name);
  if (store_.SetNetSetting(row, &entry, kNetInfoSize) < 0) return restore();
  SaveSettings();
}

void CControlPanel::OnSearchClick() {
  if (searching_) return EndSearch();
  QTableWidget* list = networkView_->List(3022);
  int automatic = 0;
  for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
    SettingUtlNetInfo entry{};
    if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) return;
    if (!entry.autoIP) continue;
    ++automatic;
    if (QTableWidgetItem* cell = list->item(i, 1)) cell->setText("");
  }
  if (automatic == 0) return;
  answers_.Take();
  if (!network_->Initialize(static_cast<std::uint32_t>(TimeoutValue()), 0) ||
      !network_->ProbeSimple(&answers_, &Current())) {
    ShowNotFound();
    return;
  }
  searching_ = true;
  SetBusy(true);
  SetBusyCursor(networkView_->Button(3020));
  searchDeadline_ = platform::Deadline(std::chrono::seconds(network_->Engine()->Timeout()));
  searchTimer_.start();
}

void CControlPanel::SearchStep() {
  for (const tagWXOVPCRESULT& answer : answers_.Take()) UpdateIPAddressList(answer);
  bool allFound = true;
  QTableWidget* list = networkView_->List(3022);
  for (int row = 0; row < list->rowCount(); ++row) {
    if (list->item(row, 1) && list->item(row, 1)->text().isEmpty()) allFound = false;
  }
  if (allFound || searchDeadline_.Passed()) EndSearch();
}

void CControlPanel::UpdateIPAddressList(const tagWXOVPCRESULT& answer) {
  QTableWidget* list = networkView_->List(3022);
  for (std::int32_t i = 0; i < store_.GetNetSettingCount(); ++i) {
    SettingUtlNetInfo entry{};
    if (!store_.GetNetSetting(i, &entry, kNetInfoSize)) return;
    if (!entry.autoIP || entry.macAddress.View() != answer.macAddress) continue;
    const std::string mine = entry.ipAddress.empty() ? "127.0.0.1" : entry.ipAddress.String();
    if (!network_->CheckIPVersion(mine.c_str(), answer.ipAddress.c_str())) continue;
    if (list->item(i, 1) && !list->item(i, 1)->text().isEmpty()) return;
    entry.ipAddress.Assign(answer.ipAddress);
    if (store_.SetNetSetting(i, &entry, kNetInfoSize) < 0) return;
    FillRow(i, entry);
  }
}

void CControlPanel::ShowNotFound() {
  QTableWidget* list = networkView_->List(3022);
  const QSignalBlocker quiet(list);
  for (int row = 0; row < list->rowCount(); ++row) {
    if (QTableWidgetItem* cell = list->item(row, 1); cell && cell->text().isEmpty()) {
      cell->setText(Q(ProgramString(kNotFoundList, 3)));
    }
  }
}

void CControlPanel::EndSearch() {
  searchTimer_.stop();
  network_->Terminate();
  for (const tagWXOVPCRESULT& answer : answers_.Take()) UpdateIPAddressList(answer);
  ShowNotFound();
  searching_ = false;
  SetBusy(false);
  SetBusyCursor(nullptr);
}

void CControlPanel::SetBusy(bool busy) {
  for (int id : {1000, 1001}) window_->Button(id)->setEnabled(!busy);
  window_->Popup(1003)->setEnabled(!busy);
  selectView_->Radio(4002)->setEnabled(!busy && Current().netCapability == kNetworkToo);
  selectView_->Radio(4003)->setEnabled(!busy);
  networkView_->List(3022)->setEnabled(!busy);
  networkView_->Button(3020)->setText(Q(Text(busy ? 25 : 23)));
  EnableListButtons();
}
