/*
 * Builds a message box with captions from the program's texts, runs it until it is answered and
 * reduces the answer to one of two codes. The memory alert is the same box with a single button.
 */
#include "apps/scanprefs/windows/alerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include "apps/scanprefs/records.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr int kMemoryText = 10;
constexpr int kOkCaption = 2;

QString Caption(int item) { return QString::fromStdString(ProgramString(kTextsList, item)); }

}  // namespace

int RunAlert(QWidget* parent, AlertIcon icon, const QString& text, int defaultItem, int cancelItem) {
  // Indexed by AlertIcon's value, so the order must follow that enum.
  const QMessageBox::Icon icons[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
  QMessageBox alert(icons[static_cast<int>(icon)], Caption(1), QString(text).replace('\r', '\n'), QMessageBox::NoButton,
                    parent);
  QPushButton* first = alert.addButton(Caption(defaultItem), QMessageBox::AcceptRole);
  QPushButton* second = cancelItem ? alert.addButton(Caption(cancelItem), QMessageBox::RejectRole) : nullptr;
  alert.setDefaultButton(first);
  // Escape needs a button to press: with one button it presses that one, and the answer is
  // kAlertDefault.
  alert.setEscapeButton(second ? second : first);
  platform::Beep();
  alert.exec();
  return second && alert.clickedButton() == second ? kAlertCancel : kAlertDefault;
}

void DoMemoryMessageDlg() {
  RunAlert(QApplication::activeWindow(), AlertIcon::kStop,
           QString::fromStdString(ProgramString(kAlertTextsList, kMemoryText)), kOkCaption, 0);
}
