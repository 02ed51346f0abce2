#include "apps/scanprefs/windows/address_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/records.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr std::int16_t kDialogTexts = 10007;
constexpr std::int16_t kSearchTexts = 10008;
constexpr std::int16_t kFoundTexts = 10009;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString Text(std::int16_t list, int item) { return Q(ProgramString(list, item)); }

std::string WithoutScope(const std::string& address) { return address.substr(0, address.find('%')); }

}  // namespace

CAddressDialog::CAddressDialog(QWidget* parent, CNetworkUtl* network, SettingUtlParam* record, int timeout,
                               const CUtlParam* store)
    : QDialog(parent), network_(network), record_(record), store_(store), timeout_(timeout) {
  setWindowTitle(Text(kDialogTexts, 1));
  setFixedSize(440, 330);
  searchMode_ = new QRadioButton(Text(kDialogTexts, 2), this);
  searchMode_->setGeometry(16, 12, 300, 22);
  found_ = new QListWidget(this);
  found_->setGeometry(36, 38, 280, 110);
  found_->setAccessibleName(Text(kDialogTexts, 2));
  searchButton_ = new QPushButton(Text(kTextsList, 23), this);
  searchButton_->setGeometry(326, 38, 98, 28);
  message_ = new QLabel(this);
  message_->setGeometry(36, 150, 388, 20);
  typedMode_ = new QRadioButton(Text(kDialogTexts, 3), this);
  typedMode_->setGeometry(16, 178, 300, 22);
  address_ = new QLineEdit(this);
  address_->setGeometry(36, 204, 280, 24);
  address_->setAccessibleName(Text(kDialogTexts, 3));
  auto* nameLabel = new QLabel(Text(kDialogTexts, 4), this);
  nameLabel->setGeometry(16, 244, 120, 24);
  name_ = new QLineEdit(this);
  name_->setGeometry(140, 244, 176, 24);
  name_->setMaxLength(32);
  name_->setAccessibleName(Text(kDialogTexts, 4));
  nameLabel->setBuddy(name_);
  auto* cancel = new QPushButton(Text(kTextsList, 3), this);
  cancel->setGeometry(248, 288, 84, 28);
  ok_ = new QPushButton(Text(kTextsList, 2), this);
  ok_->setGeometry(340, 288, 84, 28);
  ok_->setDefault(true);

  // The first free default name.
  const std::string prefix = ProgramString(kTextsList, kDefaultSettingNameItem);
  for (int n = 1; n <= kMaxNetEntries; ++n) {
    SettingUtlNetInfo probe{};
    probe.settingName.Assign((prefix + std::to_string(n)).substr(0, 32));
    if (store_->FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &probe, kNetInfoSize, 0) < 0) {
      name_->setText(Q(probe.settingName.String()));
      break;
    }
  }

  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(ok_, &QPushButton::clicked, [this] { OnOk(); });
  QObject::connect(searchButton_, &QPushButton::clicked, [this] { searching_ ? EndSearch(3) : StartSearch(); });
  QObject::connect(searchMode_, &QRadioButton::clicked, [this] {
    found_->setEnabled(true);
    searchButton_->setEnabled(true);
    address_->setEnabled(false);
    UpdateResult();
  });
  QObject::connect(typedMode_, &QRadioButton::clicked, [this] {
    if (searching_) EndSearch(3);
    found_->clearSelection();
    found_->setEnabled(false);
    searchButton_->setEnabled(false);
    address_->setEnabled(true);
    address_->setFocus();
    address_->selectAll();
    UpdateResult();
  });
  QObject::connect(found_, &QListWidget::itemSelectionChanged, [this] { UpdateResult(); });
  QObject::connect(found_, &QListWidget::itemDoubleClicked, [this] { OnOk(); });
  QObject::connect(address_, &QLineEdit::textChanged, [this] { UpdateResult(); });
  QObject::connect(name_, &QLineEdit::textChanged, [this] { UpdateResult(); });
  timer_.setInterval(100);
  QObject::connect(&timer_, &QTimer::timeout, [this] { Step(); });

  searchMode_->setChecked(true);
  address_->setEnabled(false);
  UpdateResult();
  QTimer::singleShot(0, this, [this] { StartSearch(); });
}

CAddressDialog::~CAddressDialog() {
  timer_.stop();
  network_->Terminate();
}

void CAddressDialog::ListenToMessage(OSType message, const tagWXOVPCRESULT& result) {
  if (message != kOvpcMessage) return;
  const std::lock_guard lock(mutex_);
  queue_.push_back(result);
}

void CAddressDialog::StartSearch() {
  found_->clear();
  results_.clear();
  {
    const std::lock_guard lock(mutex_);
    queue_.clear();
  }
  message_->setText(Text(kSearchTexts, 1));
  if (!network_->Initialize(static_cast<std::uint32_t>(timeout_), 0) || !network_->ProbeSimple(this, record_)) {
    message_->setText(Text(kSearchTexts, 2));
    return;
  }
  searching_ = true;
  end_ = std::chrono::steady_clock::now() + std::chrono::seconds(network_->Engine()->Timeout());
  searchButton_->setText(Text(kTextsList, 25));
  timer_.start();
}

void CAddressDialog::EndSearch(int messageItem) {
  timer_.stop();
  network_->StopProbe();
  searching_ = false;
  Step();
  searchButton_->setText(Text(kTextsList, 23));
  message_->setText(Text(kSearchTexts, messageItem));
}

void CAddressDialog::Step() {
  std::vector<tagWXOVPCRESULT> taken;
  {
    const std::lock_guard lock(mutex_);
    taken = std::exchange(queue_, {});
  }
  for (const tagWXOVPCRESULT& result : taken) {
    results_.push_back(result);
    found_->addItem(Q(WithoutScope(result.ipAddress)));
  }
  if (searching_ && std::chrono::steady_clock::now() >= end_) EndSearch(2);
}

void CAddressDialog::UpdateResult() {
  result_ = {};
  result_.settingName.Assign(name_->text().toStdString());
  bool complete = !name_->text().isEmpty();
  if (searchMode_->isChecked()) {
    const int row = found_->currentRow();
    complete =
        complete && row >= 0 && static_cast<std::size_t>(row) < results_.size() && !found_->selectedItems().isEmpty();
    if (complete) {
      const tagWXOVPCRESULT& chosen = results_[static_cast<std::size_t>(row)];
      result_.ipAddress.Assign(chosen.ipAddress);
      result_.macAddress.Assign(chosen.macAddress.substr(0, 12));
      result_.autoIP = 1;
    }
  } else {
    complete = complete && !address_->text().isEmpty() && address_->text().size() <= 63;
    result_.ipAddress.Assign(address_->text().toStdString());
  }
  ok_->setEnabled(complete);
}

void CAddressDialog::OnOk() {
  UpdateResult();
  if (!ok_->isEnabled()) return;
  if (store_->FindNetSetting(CSetUtlNetSettingBase::SETTING_FLAG_NAME, &result_, kNetInfoSize, 0) >= 0) {
    QMessageBox ask(QMessageBox::Warning, windowTitle(),
                    QString::fromStdString(ProgramString(kFoundTexts, 2)).arg(name_->text()), QMessageBox::NoButton,
                    this);
    QPushButton* replace = ask.addButton(Text(kTextsList, 2), QMessageBox::AcceptRole);
    ask.addButton(Text(kTextsList, 3), QMessageBox::RejectRole);
    platform::Beep();
    ask.exec();
    if (ask.clickedButton() != replace) {
      name_->setFocus();
      name_->selectAll();
      return;
    }
  }
  if (searching_) EndSearch(3);
  accept();
}
