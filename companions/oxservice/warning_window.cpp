/*
 * Builds the warning from the bundle's localized texts and the last part of the item's path, then
 * shows it in a modal box or prints it to standard error.
 */
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <cstdio>
#include <filesystem>

#include "companions/oxservice/warning.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/desktop.h"

namespace oxd {

void ShowWarning(const std::string& item, const std::string& reason) {
  const platform::BundlePtr bundle = platform::ThisBundle();
  // Without a bundle the key itself serves as the text.
  const auto text = [&](const char* key) { return bundle ? bundle->LocalizedString(key) : std::string(key); };
  const std::string name = std::filesystem::path(item).filename().string();
  std::string message = text("WarningMessage");
  // Only the first placeholder is filled; a message without one stays as it is.
  if (const auto at = message.find("%@"); at != std::string::npos) message.replace(at, 2, name);
  // The window system is started only when someone is there, and failing to start it also leads to
  // the printed text.
  if (platform::IsUnattended() || !platform::StartWindowSystem()) {
    std::fprintf(stderr, "%s %s\n", message.c_str(), reason.c_str());
    return;
  }
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(text("WarningTitle")), QString::fromStdString(message),
                  QMessageBox::NoButton);
  box.setInformativeText(QString::fromStdString(reason));
  QPushButton* close = box.addButton(QString::fromStdString(text("DoNotInstall")), QMessageBox::AcceptRole);
  close->setAccessibleName(QString::fromStdString(text("DoNotInstall")));
  box.setDefaultButton(close);
  box.setAccessibleName(QString::fromStdString(text("WarningTitle")));
  box.exec();
}

}  // namespace oxd
