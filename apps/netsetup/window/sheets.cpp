#include "apps/netsetup/window/sheets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace netsetup {
namespace {

constexpr char kSheetProperty[] = "olvexSheet";

QMessageBox::Icon IconOf(AlertStyle style) {
  switch (style) {
    case AlertStyle::kCritical: return QMessageBox::Critical;
    case AlertStyle::kWarning: return QMessageBox::Warning;
    case AlertStyle::kInformational: break;
  }
  return QMessageBox::Information;
}

// Marks the dialog as the window's sheet.
void Attach(QDialog* sheet) {
  sheet->setProperty(kSheetProperty, true);
  sheet->setWindowModality(Qt::WindowModal);
}

// The sheet has ended and its end handler has run: it goes, and the window hears of it next.
void Detach(QDialog* sheet, QWidget* window) {
  sheet->setProperty(kSheetProperty, false);
  sheet->deleteLater();
  QApplication::postEvent(window, new QEvent(SheetEndedEventType()));
}

}  // namespace

QEvent::Type SheetEndedEventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

void CallerStartAlertSheet(AlertStyle style, const std::string& message, const std::string& informativeText,
                           const std::string& firstButton, const std::string& secondButton,
                           const std::string& thirdButton, QWidget* window, AlertEnd end) {
  if (window == nullptr) return;
  auto* box = new QMessageBox(IconOf(style), QString(), QString::fromStdString(message), QMessageBox::NoButton,
                              window->window());
  box->setInformativeText(QString::fromStdString(informativeText));
  box->setTextFormat(Qt::PlainText);
  // The first button is the one that goes ahead; the desktop orders the rest by role.
  std::vector<QPushButton*> buttons;
  buttons.push_back(
      box->addButton(QString::fromStdString(firstButton.empty() ? "OK" : firstButton), QMessageBox::AcceptRole));
  if (!secondButton.empty())
    buttons.push_back(box->addButton(QString::fromStdString(secondButton), QMessageBox::RejectRole));
  if (!thirdButton.empty())
    buttons.push_back(box->addButton(QString::fromStdString(thirdButton), QMessageBox::DestructiveRole));
  box->setDefaultButton(buttons.front());
  box->setEscapeButton(buttons.back());
  for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setAccessibleName(buttons[i]->text().remove('&'));
  box->setAccessibleName(QString::fromStdString(message));
  Attach(box);
  QObject::connect(box, &QMessageBox::finished, window, [box, buttons, owner = window->window(), end = std::move(end)] {
    int code = kAlertFirstButtonReturn + static_cast<int>(buttons.size()) - 1;  // closed without a press: Escape
    for (std::size_t i = 0; i < buttons.size(); ++i)
      if (box->clickedButton() == buttons[i]) code = kAlertFirstButtonReturn + static_cast<int>(i);
    box->setProperty(kSheetProperty, false);
    if (end) end(code);
    Detach(box, owner);
  });
  box->open();
}

int ConvertReturnCodeStartAlertSheet(int returnCode) { return returnCode == kAlertFirstButtonReturn ? 1 : 0; }

int CallerRunSavePanelSheet(QWidget* window, const std::string& fileType, SavePanelEnd end,
                            const std::string& fileName) {
  if (window == nullptr) return -1;
  auto* panel = new QFileDialog(window->window());
  panel->setAcceptMode(QFileDialog::AcceptSave);
  panel->setFileMode(QFileDialog::AnyFile);
  panel->setOption(QFileDialog::DontUseNativeDialog, true);
  panel->setDirectory(QDir::home());
  const QString suffix = QString::fromStdString(fileType);
  panel->setDefaultSuffix(suffix);
  panel->setNameFilter(QStringLiteral("*.%1").arg(suffix));
  panel->selectFile(QString::fromStdString(fileName));
  Attach(panel);
  QObject::connect(panel, &QFileDialog::finished, window,
                   [panel, owner = window->window(), end = std::move(end)](int result) {
                     const QStringList chosen = panel->selectedFiles();
                     panel->setProperty(kSheetProperty, false);
                     if (end) {
                       if (result == QDialog::Accepted && !chosen.isEmpty())
                         end(kSavePanelOK, chosen.front().toStdString());
                       else
                         end(kSavePanelCancel, {});
                     }
                     Detach(panel, owner);
                   });
  panel->open();
  return 0;
}

void CallerStartSheet(QDialog* sheet, QWidget* window, std::function<void(int result)> end) {
  if (sheet == nullptr) return;
  if (window == nullptr) {
    delete sheet;
    return;
  }
  sheet->setParent(window->window(), sheet->windowFlags() | Qt::Dialog);
  Attach(sheet);
  QObject::connect(sheet, &QDialog::finished, window,
                   [sheet, owner = window->window(), end = std::move(end)](int result) {
                     sheet->setProperty(kSheetProperty, false);
                     if (end) end(result);
                     Detach(sheet, owner);
                   });
  sheet->open();
}

bool HasAttachedSheet(const QWidget* window) {
  if (window == nullptr) return false;
  for (const QDialog* sheet : window->window()->findChildren<QDialog*>(Qt::FindDirectChildrenOnly))
    if (sheet->property(kSheetProperty).toBool()) return true;
  return false;
}

}  // namespace netsetup
