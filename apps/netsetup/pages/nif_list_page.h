// The device list: the printers and scanners that the search found, from which the person picks the one to set up.
// It shows the shared device list model, sorts it by a column, searches again, offers the printer diagnosis (or, for
// a cable-less connection, the cable-less set-up), and lets the wizard go on only once the framework has read the
// chosen device.
#pragma once

#include <QAbstractTableModel>
#include <array>
#include <map>

#include "apps/netsetup/pages/page_support.h"
#include "apps/netsetup/window/base_view_controller.h"

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace netsetup {

// The table's columns, in their order on screen.
struct NIFListColumn {
  const char* identifier;  // the entry of a device's dictionary that the column shows
  const char* headerKey;   // framework text of the header; none for the state icon
};
inline constexpr std::array<NIFListColumn, 6> kNIFListColumns{{
    {"NIFStateIcon", nullptr},
    {"IP Address", "TEXT_IP"},
    {"Model Name", "TEXT_MODEL"},
    {"Status", "TEXT_STATUS"},
    {"ConnectType", "TEXT_ROUTE"},
    {"MAC Address", "TEXT_MAC"},
}};

// The rows of the device list model as a table; it reads the model under its contents lock.
class NIFListTableModel : public QAbstractTableModel {
 public:
  NIFListTableModel(OVEasyNIFList* list, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void SetHeaders(std::array<QString, kNIFListColumns.size()> headers) { headers_ = std::move(headers); }
  void Reload();

 private:
  QString Entry(int row, const char* key) const;
  OVEasyNIFList* list_;
  std::array<QString, kNIFListColumns.size()> headers_;
  mutable std::map<std::string, QIcon> icons_;
};

class OVNIFListViewController : public OVBaseViewController {
 public:
  OVNIFListViewController(OVEasyNIFList* nifList, bool rightToLeft);
  ~OVNIFListViewController() override;

  void PrepareVisible() override;
  void PrepareInvisible() override;
  void SetEnabled(bool enabled) override;
  QWidget* FirstKeyOwner() const override;
  void CheckBeforeChangingWithViewState(ViewState state) override;

  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_LIST"; }
  std::string MessageTFID() const override { return "LABEL_LIST"; }
  bool IsUseablePrepareVisibleCall() const override { return true; }

  void ActRefresh();
  void ActDiagnosis();

  // ---- the table
  void ClearList();
  void RefreshList();
  void UpdateControls();
  // A click on a column's header; the state icon's column sorts nothing.
  void DidClickTableColumn(int column);
  // The sort state of a column: -1 not sorted, 0 descending, 1 ascending.
  int SortTag(int column) const { return m_sortTags.at(static_cast<std::size_t>(column)); }

  bool IsShowWorkerProgress() const;
  void ShowWorkerProgress();
  void HideWorkerProgress();

  // What the tests look at.
  QTableView* TableView() const { return m_ibTableView; }
  QPushButton* RefreshButton() const { return m_ibRefreshBtn; }
  QPushButton* DiagnosisButton() const { return m_ibDiagnosisBtn; }
  QGroupBox* DiagnosisBox() const { return m_ibDiagnosisBox; }
  QLabel* ListMessage() const { return m_ibListMessageTF; }
  QLabel* SubMessage() const { return m_ibSubMessageTF; }

 private:
  COVEFW& Core() const { return *GetOVEFW(); }
  bool IsEasyMode() const;
  int ConnectionType() const;
  bool ListIsEmpty() const;
  void SelectRow(int row);
  void SelectionDidChange();

  void NIFListUpdated(const platform::Notification& notification);
  void GetDetailCompleted(const platform::Notification& notification);
  void PrinterDiagnosisCompleted(const platform::Notification& notification);

  QLabel* m_ibSubMessageTF;
  QTableView* m_ibTableView;
  NIFListTableModel* m_tableModel;
  QPushButton* m_ibRefreshBtn;
  QGroupBox* m_ibDiagnosisBox;
  QPushButton* m_ibDiagnosisBtn;
  QProgressBar* m_ibWaitProgressIndicator;
  QLabel* m_ibListMessageTF;
  OneShot m_objEnableRefreshButtonTimer;
  OneShot m_workerProgressTimer;
  std::array<int, kNIFListColumns.size()> m_sortTags;
  bool m_bSelecting = false;  // the page itself changes the table's selection
  std::vector<platform::Observation> m_observations;
};

// The handlers of the auto-SSID chain that the list page and the search page share; each does nothing unless its
// page is visible.
void CheckAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info);
void ConfirmAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info);
void SetAutoSSIDSettingsCompleted(const OVBaseViewController& page, const platform::PropertyList& info);
// Observes the three completions for the page.
void ObserveAutoSSIDCompletions(const OVBaseViewController& page, std::vector<platform::Observation>& into);

}  // namespace netsetup
