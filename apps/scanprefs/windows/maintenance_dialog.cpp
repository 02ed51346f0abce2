#include "apps/scanprefs/windows/maintenance_dialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "apps/scanprefs/records.h"
#include "apps/scanprefs/windows/alerts.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr std::int16_t kDialogTexts = 10010;

QString Text(std::int16_t list, int item) { return QString::fromStdString(ProgramString(list, item)); }

QLineEdit* Field(QWidget* parent, int x, int y) {
  auto* field = new QLineEdit(parent);
  field->setGeometry(x, y, 120, 24);
  field->setReadOnly(true);
  field->setAlignment(Qt::AlignRight);
  return field;
}

}  // namespace

MaintenanceDlg::MaintenanceDlg(QWidget* parent, Actions actions) : QDialog(parent), actions_(std::move(actions)) {
  setWindowTitle(Text(kDialogTexts, 1));
  setFixedSize(403, 320);
  auto* counters = new QGroupBox(Text(kDialogTexts, 4), this);
  counters->setGeometry(12, 8, 379, 86);
  auto* flatbedLabel = new QLabel(Text(kDialogTexts, 5), counters);
  flatbedLabel->setGeometry(12, 22, 220, 24);
  flatbed_ = Field(counters, 240, 22);
  flatbed_->setAccessibleName(Text(kDialogTexts, 5));
  auto* totalLabel = new QLabel(Text(kDialogTexts, 6), counters);
  totalLabel->setGeometry(12, 52, 220, 24);
  total_ = Field(counters, 240, 52);
  total_->setAccessibleName(Text(kDialogTexts, 6));
  pickRollerGroup_ = new QGroupBox(Text(kDialogTexts, 7), this);
  pickRollerGroup_->setGeometry(12, 100, 379, 100);
  auto* pickLabel = new QLabel(Text(kDialogTexts, 8), pickRollerGroup_);
  pickLabel->setGeometry(12, 22, 220, 24);
  pickRoller_ = Field(pickRollerGroup_, 240, 22);
  pickRoller_->setAccessibleName(Text(kDialogTexts, 8));
  auto* lifeLabel = new QLabel(Text(kDialogTexts, 9), pickRollerGroup_);
  lifeLabel->setGeometry(12, 52, 150, 24);
  life_ = new QLabel(pickRollerGroup_);
  life_->setGeometry(160, 52, 200, 24);
  reset_ = new QPushButton(Text(kDialogTexts, 10), pickRollerGroup_);
  reset_->setGeometry(240, 52 + 20, 120, 24);
  pickRollerGroup_->setFixedHeight(104);
  runGroup_ = new QGroupBox(this);
  runGroup_->setGeometry(12, 208, 379, 52);
  runs_[0] = new QPushButton(Text(kDialogTexts, 11), runGroup_);
  runs_[0]->setGeometry(12, 14, 170, 28);
  runs_[1] = new QPushButton(Text(kDialogTexts, 12), runGroup_);
  runs_[1]->setGeometry(196, 14, 170, 28);
  close_ = new QPushButton(Text(kDialogTexts, 2), this);
  close_->setGeometry(307, 280, 84, 28);
  close_->setDefault(true);
  help_ = new QPushButton(Text(kDialogTexts, 3), this);
  help_->setGeometry(12, 280, 84, 28);
  flatbed_->setText("");
  total_->setText("");
  pickRoller_->setText("");

  QObject::connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  QObject::connect(help_, &QPushButton::clicked, [this] {
    if (actions_.help) actions_.help();
  });
  QObject::connect(reset_, &QPushButton::clicked, [this] {
    if (RunAlert(this, AlertIcon::kCaution, Text(kAlertTextsList, 14), 17, 18) != kAlertDefault) return;
    const QString before = pickRoller_->text();
    pickRoller_->setText("0");
    if (actions_.reset) actions_.reset();
  });
  for (std::uint32_t mode = 0; mode < 2; ++mode) {
    QObject::connect(runs_[mode], &QPushButton::clicked, [this, mode] {
      if (actions_.run) actions_.run(mode);
    });
  }
}

void MaintenanceDlg::ResizeForWindow(bool pickRoller, bool runs) {
  pickRollerGroup_->setVisible(pickRoller);
  const int shift = runs ? (pickRoller ? 0 : 100) : (pickRoller ? 75 : 175);
  runGroup_->setVisible(runs);
  runGroup_->move(runGroup_->x(), 208 - shift);
  close_->move(close_->x(), 280 - shift);
  help_->move(help_->x(), 280 - shift);
  setFixedSize(403, 320 - shift);
}

void MaintenanceDlg::SetFBTotalCounter(std::uint32_t value) {
  flatbed_->setText(QString::fromStdString(NumberToString(value)));
}
void MaintenanceDlg::SetTotalCounter(std::uint32_t value) {
  total_->setText(QString::fromStdString(NumberToString(value)));
}
void MaintenanceDlg::SetPickRollerCounter(std::uint32_t value) {
  pickRoller_->setText(QString::fromStdString(NumberToString(value)));
}
void MaintenanceDlg::SetPickRollerLifeCycle(std::uint32_t value) {
  life_->setText(QString::fromStdString(NumberToString(value)));
}

void MaintenanceDlg::EnableAllButton(bool enable) {
  for (QWidget* control : std::initializer_list<QWidget*>{close_, help_, reset_, runs_[0], runs_[1]}) {
    control->setEnabled(enable);
  }
}
