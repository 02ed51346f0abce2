#include "apps/scanprefs/windows/maintenance_dialog.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "apps/scanprefs/records.h"
#include "apps/scanprefs/windows/alerts.h"
#include "apps/scanprefs/windows/separator_layout.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr std::int16_t kDialogTexts = 10010;
constexpr int kWidth = 403, kHeight = 320;
// Where the runs' group and the two buttons stand when every group is shown; ResizeForWindow moves them up.
constexpr int kRunsTop = 208, kButtonsTop = 280;
// The counters' rows, and the pick roller's group beneath them, which moves up by the rows that are not shown.
constexpr int kFirstRowTop = 24, kRowHeight = 30, kCountersHeight = 86, kPickRollerTop = 100;
// The gap between a group's title and its line.
constexpr short kLineGap = 4;

QString Text(std::int16_t list, int item) { return QString::fromStdString(ProgramString(list, item)); }

template <class Pane>
Pane* Named(Pane* pane, int id, QRect frame) {
  pane->setObjectName(QString::number(id));
  pane->setGeometry(frame);
  return pane;
}

QLineEdit* Field(QWidget* parent, int id, int y, const QString& name) {
  auto* field = Named(new QLineEdit(parent), id, QRect(240, y, 120, 24));
  field->setReadOnly(true);
  field->setAlignment(Qt::AlignRight);
  field->setAccessibleName(name);
  return field;
}

QLabel* Label(QWidget* parent, int id, QRect frame, const QString& text) {
  return Named(new QLabel(text, parent), id, frame);
}

QFrame* Line(QWidget* parent, int id) {
  auto* line = Named(new QFrame(parent), id, QRect(0, 8, 1, 1));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setForegroundRole(QPalette::Mid);
  return line;
}

}  // namespace

MaintenanceDlg::MaintenanceDlg(QWidget* parent, Actions actions) : QDialog(parent), actions_(std::move(actions)) {
  setWindowTitle(Text(kDialogTexts, 1));
  setFixedSize(kWidth, kHeight);

  // The counters: a title with its line, then the flatbed's and the feeder's totals.
  auto* counters = counters_ = Named(new QWidget(this), 9003, QRect(12, 8, 379, 86));
  Label(counters, 9004, QRect(0, 0, 200, 18), Text(kDialogTexts, 4));
  Line(counters, 9005);
  flatbedLabel_ = Label(counters, 9006, QRect(12, kFirstRowTop, 220, 24), Text(kDialogTexts, 5));
  flatbed_ = Field(counters, 9007, kFirstRowTop, Text(kDialogTexts, 5));
  totalLabel_ = Label(counters, 9008, QRect(12, kFirstRowTop + kRowHeight, 220, 24), Text(kDialogTexts, 6));
  total_ = Field(counters, 9009, kFirstRowTop + kRowHeight, Text(kDialogTexts, 6));

  // The pick roller: its count, the count that it is made for, and the reset.
  pickRollerGroup_ = Named(new QWidget(this), 9010, QRect(12, kPickRollerTop, 379, 104));
  Label(pickRollerGroup_, 9011, QRect(0, 0, 200, 18), Text(kDialogTexts, 7));
  Line(pickRollerGroup_, 9012);
  Label(pickRollerGroup_, 9013, QRect(12, 24, 220, 24), Text(kDialogTexts, 8));
  pickRoller_ = Field(pickRollerGroup_, 9014, 24, Text(kDialogTexts, 8));
  Label(pickRollerGroup_, 9015, QRect(12, 52, 150, 24), Text(kDialogTexts, 9));
  life_ = Label(pickRollerGroup_, 9016, QRect(160, 52, 200, 24), QString());
  reset_ = Named(new QPushButton(Text(kDialogTexts, 10), pickRollerGroup_), 9017, QRect(240, 76, 120, 24));

  runGroup_ = Named(new QWidget(this), 9018, QRect(12, kRunsTop, 379, 52));
  runs_[0] = Named(new QPushButton(Text(kDialogTexts, 11), runGroup_), 9019, QRect(12, 14, 170, 28));
  runs_[1] = Named(new QPushButton(Text(kDialogTexts, 12), runGroup_), 9020, QRect(196, 14, 170, 28));
  close_ = Named(new QPushButton(Text(kDialogTexts, 2), this), 9001, QRect(307, kButtonsTop, 84, 28));
  close_->setDefault(true);
  help_ = Named(new QPushButton(Text(kDialogTexts, 3), this), 9002, QRect(12, kButtonsTop, 84, 28));

  // Each group's line runs from the end of its title to the group's right edge.
  LocateSeparateLine(this, 9003, 0, 0, 9004, 9005, Text(kDialogTexts, 4), true, false, false, kLineGap);
  LocateSeparateLine(this, 9010, 0, 0, 9011, 9012, Text(kDialogTexts, 7), true, false, false, kLineGap);
  flatbed_->setFocus();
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
    if (actions_.reset && !actions_.reset()) pickRoller_->setText(before);
  });
  for (std::uint32_t mode = 0; mode < 2; ++mode) {
    QObject::connect(runs_[mode], &QPushButton::clicked, [this, mode] {
      if (actions_.run) actions_.run(mode);
    });
  }
}

void MaintenanceDlg::ResizeForWindow(bool pickRoller, bool runs) {
  pickRollerShown_ = pickRoller;
  runsShown_ = runs;
  Arrange();
}

void MaintenanceDlg::ShowCounters(bool flatbed, bool total) {
  flatbedLabel_->setVisible(flatbed);
  flatbed_->setVisible(flatbed);
  totalLabel_->setVisible(total);
  total_->setVisible(total);
  const int top = flatbed ? kFirstRowTop + kRowHeight : kFirstRowTop;
  totalLabel_->move(totalLabel_->x(), top);
  total_->move(total_->x(), top);
  countersShown_ = int{flatbed} + int{total};
  Arrange();
}

void MaintenanceDlg::Arrange() {
  const int rowsShift = (2 - countersShown_) * kRowHeight;
  counters_->setFixedHeight(kCountersHeight - rowsShift);
  pickRollerGroup_->setVisible(pickRollerShown_);
  pickRollerGroup_->move(pickRollerGroup_->x(), kPickRollerTop - rowsShift);
  const int shift = rowsShift + (runsShown_ ? (pickRollerShown_ ? 0 : 100) : (pickRollerShown_ ? 75 : 175));
  runGroup_->setVisible(runsShown_);
  runGroup_->move(runGroup_->x(), kRunsTop - shift);
  close_->move(close_->x(), kButtonsTop - shift);
  help_->move(help_->x(), kButtonsTop - shift);
  setFixedSize(kWidth, kHeight - shift);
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
  for (QWidget* control :
       std::initializer_list<QWidget*>{close_, help_, reset_, runs_[0], runs_[1], flatbed_, total_, pickRoller_}) {
    control->setEnabled(enable);
  }
  // A dialog not yet shown gets its first focus when it is.
  if (!enable || !isVisible() || focusWidget()) return;
  // A dialog that was shown while its controls took no input has given the keyboard to none of them: it goes where
  // a dialog shown ready puts it, to the first control that takes it, its text not selected as by Tab.
  for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
    if (next->isVisibleTo(this) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)) {
      next->setFocus(Qt::ActiveWindowFocusReason);
      return;
    }
  }
}
