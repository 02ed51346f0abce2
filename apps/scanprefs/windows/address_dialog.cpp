/*
 * Builds an entry either from a row of a network search or from a typed address, and rebuilds it
 * at each edit, selection change and timer tick. Answers travel in two steps: the listener call
 * only queues them under the mutex, and the timer's Step moves them into the list, so widgets are
 * not touched from the listener. Initialize must succeed before the dialog is shown, since it sets
 * the time-out and starts both the timer and the first search. The result is meaningful once OnOk
 * has accepted the dialog.
 */
#include "apps/scanprefs/windows/address_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "apps/scanprefs/records.h"
#include "apps/scanprefs/windows/alerts.h"

namespace {

constexpr std::int16_t kDialogTexts = 10007;
constexpr std::int16_t kSearchTexts = 10008;
constexpr std::int16_t kFoundTexts = 10009;
constexpr std::size_t kMaxNameLength = 32;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Text(std::int16_t list, int item) { return Q(ProgramString(list, item)); }

// Only the listed text is shortened: "fe80::1%en0" shows as "fe80::1", while the result keeps the
// whole address. Without a '%', find returns npos and substr gives back the full text.
std::string WithoutScope(const std::string& address) { return address.substr(0, address.find('%')); }

}  // namespace

// clang-format off
// The panes in the order of kSetPanes: OK, Cancel, Help, the search mode, the found list, Search, Stop, the list's
// frame, the search message, the typed mode, the address label and field.
const CAddressDialog::EnablingSet CAddressDialog::bCONST_DISP_SET_SEARCH = {false, true, true, true, true,  true,  false, true,  true,  true, false, false};
// Equal to SEARCH, because a search that was stopped leaves the same panes usable as one whose
// time ran out; only the message differs.
const CAddressDialog::EnablingSet CAddressDialog::bCONST_DISP_SET_STOP   = {false, true, true, true, true,  true,  false, true,  true,  true, false, false};
const CAddressDialog::EnablingSet CAddressDialog::bCONST_DISP_SET_RETRY  = {false, true, true, true, true,  false, true,  true,  true,  true, false, false};
const CAddressDialog::EnablingSet CAddressDialog::bCONST_DISP_SET_INPUT  = {false, true, true, true, false, false, false, false, false, true, true,  true};
// clang-format on

CAddressDialog::CAddressDialog(QWidget* parent, CNetworkUtl* network, SettingUtlParam* record, const CUtlParam* store,
                               std::function<void()> help)
    : QDialog(parent), network_(network), record_(record), store_(store), help_(std::move(help)) {
  setWindowTitle(Text(kDialogTexts, 1));
  setFixedSize(440, 342);
  // Registers a pane under its number, which Apply later looks up. It returns a plain QWidget, so
  // callers cast back to the type they have just created.
  const auto add = [this](int id, QWidget* pane, QRect frame) {
    pane->setGeometry(frame);
    pane->setObjectName(QString::number(id));
    panes_[id] = pane;
    return pane;
  };
  searchMode_ = static_cast<QRadioButton*>(add(8010, new QRadioButton(Text(kDialogTexts, 2), this), {16, 12, 400, 22}));
  // The frame belongs to the found list, and is enabled with it.
  auto* frame = add(8014, new QFrame(this), {34, 38, 290, 112});
  found_ = new QListWidget(frame);
  found_->setSelectionMode(QAbstractItemView::SingleSelection);
  found_->setAccessibleName(Text(kDialogTexts, 2));
  auto* inFrame = new QVBoxLayout(frame);
  inFrame->setContentsMargins(0, 0, 0, 0);
  inFrame->addWidget(found_);
  // The list does not go through `add`, since its layout sets its geometry; it is registered by
  // hand because kSetPanes names it.
  found_->setObjectName("8011");
  panes_[8011] = found_;
  auto* start = new QPushButton(Text(kDialogTexts, 3), this);
  add(8012, start, {334, 38, 90, 28});
  auto* stop = new QPushButton(Text(kDialogTexts, 4), this);
  add(8013, stop, {334, 72, 90, 28});
  message_ = static_cast<QLabel*>(add(8015, new QLabel(this), {36, 154, 388, 20}));
  typedMode_ = static_cast<QRadioButton*>(add(8020, new QRadioButton(Text(kDialogTexts, 5), this), {16, 182, 400, 22}));
  auto* addressLabel = static_cast<QLabel*>(add(8021, new QLabel(Text(kDialogTexts, 6), this), {36, 210, 80, 24}));
  address_ = static_cast<QLineEdit*>(add(8022, new QLineEdit(this), {120, 210, 204, 24}));
  address_->setAccessibleName(Text(kDialogTexts, 6));
  addressLabel->setBuddy(address_);
  auto* nameLabel = static_cast<QLabel*>(add(8030, new QLabel(Text(kDialogTexts, 8), this), {16, 250, 100, 24}));
  name_ = static_cast<QLineEdit*>(add(8031, new QLineEdit(this), {120, 250, 204, 24}));
  name_->setMaxLength(static_cast<int>(kMaxNameLength));
  name_->setAccessibleName(Text(kDialogTexts, 8));
  nameLabel->setBuddy(name_);
  auto* helpButton = new QPushButton(Text(kTextsList, 4), this);
  add(8023, helpButton, {16, 300, 84, 28});
  auto* cancel = new QPushButton(Text(kTextsList, 3), this);
  add(8001, cancel, {248, 300, 84, 28});
  ok_ = static_cast<QPushButton*>(add(8000, new QPushButton(Text(kTextsList, 2), this), {340, 300, 84, 28}));
  ok_->setDefault(true);

  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(ok_, &QPushButton::clicked, [this] { OnOk(); });
  QObject::connect(start, &QPushButton::clicked, [this] { StartSearch(); });
  QObject::connect(stop, &QPushButton::clicked, [this] { StopSearch(3, bCONST_DISP_SET_STOP); });
  QObject::connect(helpButton, &QPushButton::clicked, [this] {
    if (help_) help_();
  });
  QObject::connect(searchMode_, &QRadioButton::clicked, [this] { OnSearchMode(); });
  QObject::connect(typedMode_, &QRadioButton::clicked, [this] { OnTypedMode(); });
  QObject::connect(found_, &QListWidget::itemSelectionChanged, [this] { UpdateResult(); });
  QObject::connect(found_, &QListWidget::itemDoubleClicked, [this] {
    if (!found_->selectedItems().isEmpty() && UpdateResult()) OnOk();
  });
  QObject::connect(address_, &QLineEdit::textChanged, [this] { UpdateResult(); });
  QObject::connect(name_, &QLineEdit::textChanged, [this] { UpdateResult(); });
  timer_.setInterval(100);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });
  // setChecked does not emit clicked, so OnSearchMode does not run here; mode_ already starts as
  // 8010 to match.
  searchMode_->setChecked(true);
}

CAddressDialog::~CAddressDialog() {
  timer_.stop();
  // The network object is not owned and was handed this dialog as its listener, so it is
  // terminated before the queue is cleared and the members go.
  network_->Terminate();
  const std::lock_guard lock(mutex_);
  queue_.clear();
}

bool CAddressDialog::Initialize(int timeout) {
  if (timeout <= 0 || !network_->Initialize(static_cast<std::uint32_t>(timeout), 0)) return false;
  timeout_ = timeout;
  // The first default name that no entry has; none when all are taken.
  const std::string prefix = ProgramString(kTextsList, kDefaultSettingNameItem);
  for (int n = 1; n <= kMaxNetEntries; ++n) {
    const std::string name = prefix + std::to_string(n);
    if (name.size() > kMaxNameLength) return false;
    SettingUtlNetInfo probe{};
    probe.settingName.Assign(name);
    // A negative result means that no entry has the name. With numbers 1 and 2 taken, the loop
    // stops at 3; with all of them taken, the field stays empty and OK stays disabled until the
    // user types a name.
    if (store_->FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &probe, kNetInfoSize, 0) < 0) {
      name_->setText(Q(name));
      break;
    }
  }
  Apply(bCONST_DISP_SET_RETRY);
  UpdateResult();
  // The dialog opens searching, as if its search button had been pressed.
  QTimer::singleShot(0, this, [this] {
    // The user may have pressed Search before this call runs; started_ keeps it from starting a
    // second search over that one.
    if (!started_) StartSearch();
  });
  timer_.start();
  return true;
}

void CAddressDialog::Apply(const EnablingSet& set) {
  // `at` throws for an unregistered number, so the constructor must have added each pane in
  // kSetPanes. The name's label and field are not among them and stay enabled in both modes. OK is
  // first disabled by each set, then enabled again by UpdateResult if the entry is complete.
  for (std::size_t i = 0; i < set.size(); ++i) panes_.at(kSetPanes[i])->setEnabled(set[i]);
  UpdateResult();
}

void CAddressDialog::ListenToMessage(OSType message, const tagWXOVPCRESULT& result) {
  if (message != kOvpcMessage) return;
  const std::lock_guard lock(mutex_);
  queue_.push_back(result);
}

void CAddressDialog::StartSearch() {
  started_ = true;
  Apply(bCONST_DISP_SET_RETRY);
  message_->setText(Text(kSearchTexts, 1));
  found_->clear();
  results_.clear();
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  // Must follow Apply, whose UpdateResult can remember the old list's selected row. Left in place,
  // that number would select an unrelated scanner as soon as the new list grew long enough.
  rememberedRow_ = -1;
  if (!network_->Initialize(static_cast<std::uint32_t>(timeout_), 0) || !network_->ProbeSimple(this, record_)) {
    done(kSearchFailed);
    return;
  }
  deadline_ = platform::Deadline(std::chrono::seconds(timeout_));
  searching_ = true;
}

void CAddressDialog::StopSearch(int messageItem, const EnablingSet& set) {
  EndSearch();
  Apply(set);
  message_->setText(Text(kSearchTexts, messageItem));
}

// The probe is stopped before the last drain, so that answers already queued still reach the list.
void CAddressDialog::EndSearch() {
  searching_ = false;
  network_->StopProbe();
  DrainQueue();
}

// A found scanner's row is its index among the search's results.
void CAddressDialog::DrainQueue() {
  std::vector<tagWXOVPCRESULT> taken;
  {
    const std::lock_guard lock(mutex_);
    // The lock covers only this swap, so the listener need not wait while list items are made.
    taken = std::exchange(queue_, {});
  }
  for (const tagWXOVPCRESULT& result : taken) {
    // The result goes in before its row, and nothing sorts the list, so a row number is a valid
    // index into results_.
    results_.push_back(result);
    found_->addItem(Q(WithoutScope(result.ipAddress)));
  }
}

void CAddressDialog::Step() {
  if (searching_) {
    if (deadline_.Passed()) {
      // Needs no DrainQueue of its own, since StopSearch drains through EndSearch.
      StopSearch(2, bCONST_DISP_SET_SEARCH);
    } else {
      DrainQueue();
    }
  }
  UpdateResult();
}

// The entry as the dialog stands; OK is enabled only while it is complete.
bool CAddressDialog::UpdateResult() {
  // Starting from an empty entry keeps one mode's values out of the other: a typed address has no
  // macAddress and autoIP 0, even after a scanner was selected.
  result_ = {};
  bool complete = !name_->text().isEmpty();
  result_.settingName.Assign(name_->text().toStdString());
  if (mode_ == 8010) {
    const QList<QListWidgetItem*> selected = found_->selectedItems();
    const int row = selected.isEmpty() ? -1 : found_->row(selected.front());
    if (row >= 0 && static_cast<std::size_t>(row) < results_.size()) {
      rememberedRow_ = row;
      const tagWXOVPCRESULT& chosen = results_[static_cast<std::size_t>(row)];
      result_.ipAddress.Assign(chosen.ipAddress);
      result_.macAddress.Assign(chosen.macAddress.substr(0, 12));
      result_.autoIP = 1;
    } else {
      complete = false;
      if (rememberedRow_ >= 0 && rememberedRow_ < found_->count()) {
        // Without the blocker, setCurrentRow would signal the selection change and enter this
        // method again. The entry stays incomplete for this call, and the next one, at the latest
        // the next tick, reads the restored row.
        const QSignalBlocker quiet(found_);
        found_->setCurrentRow(rememberedRow_);
      }
    }
  } else {
    // A typed address counts as complete at 1 to 63 characters, whatever its form.
    complete = complete && !address_->text().isEmpty() && address_->text().size() <= 63;
    result_.ipAddress.Assign(address_->text().toStdString());
  }
  ok_->setEnabled(complete);
  return complete;
}

void CAddressDialog::OnSearchMode() {
  // A click on the button that is already checked also arrives here, and must change nothing.
  if (mode_ != 8020) return;
  mode_ = 8010;
  Apply(bCONST_DISP_SET_SEARCH);
  if (rememberedRow_ >= 0 && rememberedRow_ < found_->count()) found_->setCurrentRow(rememberedRow_);
  UpdateResult();
}

void CAddressDialog::OnTypedMode() {
  if (mode_ != 8010) return;
  // Set before EndSearch and Apply, so that the UpdateResult they lead to reads the address field
  // and not the list.
  mode_ = 8020;
  if (searching_) {
    message_->setText(Text(kSearchTexts, 3));
    EndSearch();
  }
  {
    const QSignalBlocker quiet(found_);
    // rememberedRow_ survives this, and OnSearchMode selects that row again.
    found_->clearSelection();
  }
  Apply(bCONST_DISP_SET_INPUT);
  address_->setFocus();
  address_->selectAll();
}

// A name that an entry has already is replaced only when the user says so.
void CAddressDialog::OnOk() {
  // A double click leads here as well as OK, so the entry is rebuilt and checked once more.
  if (!UpdateResult()) return;
  if (store_->FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &result_, kNetInfoSize, 0) >= 0) {
    const QString text = Text(kFoundTexts, 2).arg(name_->text());
    if (RunAlert(this, AlertIcon::kCaution, text, 2, 3) != kAlertDefault) {
      name_->setFocus();
      name_->selectAll();
      return;
    }
  }
  // The alert runs its own event loop, in which the timer goes on, so the deadline may have ended
  // the search meanwhile; the flag is therefore read only now.
  if (searching_) EndSearch();
  accept();
}
