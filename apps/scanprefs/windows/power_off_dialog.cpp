#include "apps/scanprefs/windows/power_off_dialog.h"

#include <QEvent>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#include "apps/scanprefs/records.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr std::int16_t kDialogTexts = 10011;
// The longest number a field takes as typed, before it is taken back into its range.
constexpr int kMaxTyped = 999999;

QString Text(std::int16_t list, int item) { return QString::fromStdString(ProgramString(list, item)); }

}  // namespace

PowerOffDlg::PowerOffDlg(QWidget* parent, bool powerOff, bool sleep, std::function<void()> help)
    : QDialog(parent), offered_{powerOff, sleep} {
  setWindowTitle(Text(kDialogTexts, 1));
  setFixedSize(380, 150);
  powerOff_ = MakeRow(Text(kDialogTexts, 5), 16);
  powerOff_.lowest = 0;
  powerOff_.highest = kMaxPowerOff;
  sleep_ = MakeRow(Text(kDialogTexts, 6), 52);
  if (!sleep) {
    // The power-off row takes the sleep row's place.
    for (QWidget* pane : std::initializer_list<QWidget*>{sleep_.label, sleep_.field, sleep_.up, sleep_.down}) {
      pane->hide();
    }
    for (QWidget* pane :
         std::initializer_list<QWidget*>{powerOff_.label, powerOff_.field, powerOff_.up, powerOff_.down}) {
      pane->move(pane->x(), pane->y() + 36);
    }
  }
  if (!powerOff) {
    for (QWidget* pane :
         std::initializer_list<QWidget*>{powerOff_.label, powerOff_.field, powerOff_.up, powerOff_.down}) {
      pane->hide();
    }
  }
  auto* cancel = new QPushButton(Text(kDialogTexts, 3), this);
  cancel->setGeometry(192, 108, 84, 28);
  auto* apply = new QPushButton(Text(kDialogTexts, 2), this);
  apply->setGeometry(284, 108, 84, 28);
  apply->setDefault(true);
  auto* helpButton = new QPushButton(Text(kDialogTexts, 4), this);
  helpButton->setGeometry(12, 108, 84, 28);
  QObject::connect(helpButton, &QPushButton::clicked, [help = std::move(help)] {
    if (help) help();
  });
  // Return and Enter apply, whichever button has the focus, and Escape cancels; Space presses the focused button.
  for (QPushButton* button : {helpButton, cancel, apply}) {
    button->setAutoDefault(false);
    button->installEventFilter(this);
  }
  QObject::connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QObject::connect(apply, &QPushButton::clicked, [this] { Apply(); });
  // While both timers take input, Tab and Shift+Tab go from the one field to the other (focusNextPrevChild); a single
  // field, a button, and Tab with Ctrl held go the whole way round: the fields, then the buttons from the left. The
  // arrows are no stops of their own: the Up and Down keys step the field that has the focus.
  QWidget::setTabOrder(powerOff_.field, sleep_.field);
  QWidget::setTabOrder(sleep_.field, helpButton);
  QWidget::setTabOrder(helpButton, cancel);
  QWidget::setTabOrder(cancel, apply);
  FocusFirstField();
}

void PowerOffDlg::FocusFirstField() {
  // The sleep field when there is one, else the power-off field.
  QLineEdit* first = offered_[1] ? sleep_.field : powerOff_.field;
  if (!first->isEnabled() || first->isHidden()) first = sleep_.field;
  first->setFocus();
}

PowerOffDlg::Row PowerOffDlg::MakeRow(const QString& text, int top) {
  Row row{new QLabel(text, this), new QLineEdit(this), new QToolButton(this), new QToolButton(this), 0, 0, 0};
  // Digits only: anything else that is typed is refused as it is typed.
  row.field->setValidator(new QIntValidator(0, kMaxTyped, row.field));
  row.label->setGeometry(16, top, 220, 24);
  row.field->setGeometry(240, top, 70, 24);
  row.field->setAccessibleName(text);
  row.field->setAlignment(Qt::AlignRight);
  row.up->setGeometry(314, top - 1, 18, 13);
  row.up->setArrowType(Qt::UpArrow);
  row.down->setGeometry(314, top + 12, 18, 13);
  row.down->setArrowType(Qt::DownArrow);
  row.up->setFocusPolicy(Qt::NoFocus);
  row.down->setFocusPolicy(Qt::NoFocus);
  QObject::connect(row.up, &QToolButton::clicked,
                   [this, up = row.up] { Step(up == powerOff_.up ? powerOff_ : sleep_, 1); });
  QObject::connect(row.down, &QToolButton::clicked,
                   [this, down = row.down] { Step(down == powerOff_.down ? powerOff_ : sleep_, -1); });
  // A typed value beyond the arrows' range is taken back to it, with a beep, when the field is left.
  QObject::connect(row.field, &QLineEdit::editingFinished,
                   [this, field = row.field] { CheckMinMaxValue(field == powerOff_.field ? powerOff_ : sleep_); });
  // A field left empty is no acceptable input, for which the field itself tells no end of editing.
  row.field->installEventFilter(this);
  return row;
}

bool PowerOffDlg::focusNextPrevChild(bool next) {
  QWidget* focus = focusWidget();
  const bool inField = focus == powerOff_.field || focus == sleep_.field;
  if (inField && offered_[0] && offered_[1]) {
    // Leaving the field takes its value back into its range, as any other way of leaving it does.
    QLineEdit* other = focus == powerOff_.field ? sleep_.field : powerOff_.field;
    other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QDialog::focusNextPrevChild(next);
}

bool PowerOffDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    // Ctrl+Tab goes the whole way round from a field or a button, so that the buttons stay within reach of the
    // keyboard while Tab keeps to the two fields.
    const auto* press = static_cast<QKeyEvent*>(event);
    const bool tab = press->key() == Qt::Key_Tab || press->key() == Qt::Key_Backtab;
    if (tab && press->modifiers().testFlag(Qt::ControlModifier)) {
      QDialog::focusNextPrevChild(press->key() == Qt::Key_Tab && !press->modifiers().testFlag(Qt::ShiftModifier));
      return true;
    }
  }
  if (event->type() == QEvent::KeyPress && (watched == powerOff_.field || watched == sleep_.field)) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
      Step(watched == powerOff_.field ? powerOff_ : sleep_, key == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  if (event->type() == QEvent::FocusOut) {
    if (watched == powerOff_.field) CheckMinMaxValue(powerOff_);
    if (watched == sleep_.field) CheckMinMaxValue(sleep_);
  }
  return QDialog::eventFilter(watched, event);
}

void PowerOffDlg::CheckMinMaxValue(Row& row) {
  // An empty field gets its last valid value back; a number beyond the range is taken back to it, with a beep.
  bool number = false;
  const long long typed = row.field->text().toLongLong(&number);
  const std::uint32_t clamped = Clamped(row);
  if (number && typed != clamped) platform::Beep();
  Show(row, clamped);
}

std::uint32_t PowerOffDlg::Clamped(const Row& row) {
  bool number = false;
  const long long value = row.field->text().toLongLong(&number);
  if (!number) return row.lastValid;
  return static_cast<std::uint32_t>(std::clamp<long long>(value, row.lowest, row.highest));
}

void PowerOffDlg::Show(Row& row, std::uint32_t value) {
  row.lastValid = value;
  if (row.field->text() != QString::number(value)) row.field->setText(QString::number(value));
}

void PowerOffDlg::Step(Row& row, int step) {
  const long long value = static_cast<long long>(Clamped(row)) + step;
  if (value < row.lowest || value > row.highest) {
    platform::Beep();
    return;
  }
  Show(row, static_cast<std::uint32_t>(value));
}

void PowerOffDlg::DisablePowerOff() {
  offered_[0] = false;
  for (QWidget* pane :
       std::initializer_list<QWidget*>{powerOff_.label, powerOff_.field, powerOff_.up, powerOff_.down}) {
    pane->setEnabled(false);
  }
  FocusFirstField();
}

void PowerOffDlg::SetPowerOffTimeToUI(std::uint32_t value) {
  powerOffValue_ = std::min(value, kMaxPowerOff);
  Show(powerOff_, powerOffValue_);
}

void PowerOffDlg::SetSleepTimeToUI(std::uint32_t current, std::uint32_t lowest, std::uint32_t highest) {
  sleepValue_ = std::min(std::max(current, lowest), highest);
  sleep_.lowest = lowest;
  sleep_.highest = highest;
  Show(sleep_, sleepValue_);
}

void PowerOffDlg::Apply() {
  powerOffValue_ = Clamped(powerOff_);
  Show(powerOff_, powerOffValue_);
  if (offered_[1]) {
    sleepValue_ = Clamped(sleep_);
    // A power-off time of 0 sets no limit to the sleep time.
    if (powerOffValue_ != 0 && powerOffValue_ < sleepValue_) sleepValue_ = powerOffValue_;
    Show(sleep_, sleepValue_);
  }
  accept();
}
