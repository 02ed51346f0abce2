#include "companions/installer/window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace installer {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

bool AskToInstall(const Texts& text, const Package& package) {
  QDialog dialog;
  dialog.setWindowTitle(Q(text("WindowTitle")));
  dialog.setAccessibleName(Q(text("WindowTitle")));
  auto* layout = new QVBoxLayout(&dialog);
  std::string question = text("Question");
  if (const auto at = question.find("%@"); at != std::string::npos) question.replace(at, 2, package.name);
  auto* label = new QLabel(Q(question));
  label->setWordWrap(true);
  layout->addWidget(label);
  auto* items = new QListWidget;
  items->setAccessibleName(Q(text("ContentsList")));
  for (const std::string& item : package.items) items->addItem(Q(item));
  layout->addWidget(items);
  auto* buttons = new QDialogButtonBox;
  QPushButton* install = buttons->addButton(Q(text("Install")), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(Q(text("Cancel")), QDialogButtonBox::RejectRole);
  install->setAccessibleName(Q(text("Install")));
  cancel->setAccessibleName(Q(text("Cancel")));
  install->setDefault(true);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  return dialog.exec() == QDialog::Accepted;
}

std::string ChoosePackage(const Texts& text) {
  QFileDialog dialog(nullptr, Q(text("ChooseTitle")), QDir::homePath(), Q(text("PackageFilter")));
  dialog.setAccessibleName(Q(text("ChooseTitle")));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  // The toolkit's own dialog, the same on every desktop; the window title says what it is for.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLabelText(QFileDialog::Accept, Q(text("Open")));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void ShowResult(const Texts& text, const std::string& message, Outcome outcome) {
  const QMessageBox::Icon icon = outcome == Outcome::kDone          ? QMessageBox::Information
                                 : outcome == Outcome::kNothingDone ? QMessageBox::Warning
                                                                    : QMessageBox::Critical;
  QMessageBox box(icon, Q(text("WindowTitle")), Q(message), QMessageBox::Ok);
  box.setAccessibleName(Q(text("WindowTitle")));
  box.exec();
}

}  // namespace installer
