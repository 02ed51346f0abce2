// Olvex Setup: the installer front end. "Olvex Setup --exec SECTION" or "--all SECTION" runs that section of the
// setup scripts in the current folder and ends with the run's result type: 1 normal, 2 normal with a restart to come,
// 3 ended by an error, 4 cancelled, 5 broken off. With "--fetchkit-model" it shows the FetchKit page instead, with
// "--servicekit-version" the installer services of SetupServiceKit.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "companions/installer/setup/fetchkit_page.h"
#include "companions/installer/setup/servicekit_page.h"
#include "companions/installer/setup/setup_front.h"
#include "companions/installer/setup/setup_window.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/desktop.h"

namespace {

constexpr platform::OSType kSignature = 'OlSu';

platform::BundlePtr& Bundle() {
  static platform::BundlePtr bundle = platform::ThisBundle();
  return bundle;
}

std::string Text(const char* key) { return Bundle() ? Bundle()->LocalizedString(key) : std::string(key); }

// A package whose scripts cannot be opened cannot be installed: the alert, then the end as an error.
void ScriptsMissing(const std::string& title) {
  std::fprintf(stderr, "%s\n", title.c_str());
  if (!platform::IsUnattended()) {
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title), QString(), QMessageBox::Ok);
    box.setAccessibleName(QString::fromStdString(Text("WindowTitle")));
    box.exec();
  }
  std::exit(install::actions::kFinishError);
}

// An item's information panel, shown when the person asks for them: the text as the alert's own, OK and, where the
// item can be skipped, Cancel. Unattended it says OK.
bool InfoPanel(const std::string& text, bool canCancel) {
  if (platform::IsUnattended()) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return true;
  }
  QString shown = QString::fromStdString(text);
  shown.replace('\r', '\n');
  QMessageBox box(QMessageBox::Information, QString::fromStdString(Text("WindowTitle")), shown,
                  canCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
  box.setAccessibleName(QString::fromStdString(Text("InfoPanel")));
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

// "Olvex Setup --fetchkit-model MODEL --fetchkit-application NAME...": the page that installs the printer's software
// from the update server, until the window is closed.
int RunFetchKitPage(setup::FetchKitOptions options) {
  if (!platform::RequireDisplay() || !platform::StartWindowSystem()) return install::actions::kFinishError;
  setup::SetupWindow window(Text, [] { QApplication::exit(install::actions::kFinishNormal); });
  auto* page = new setup::FetchKitPage(std::move(options), Text);
  window.AddPage(page);
  window.ShowPage(page);
  window.show();
  platform::AnswerActivation(kSignature);
  QTimer::singleShot(0, page, [page] { page->Start(); });
  return QApplication::exec();
}

// "Olvex Setup --servicekit-version FY11|FY12 --servicekit-kind KIND...": the service views of SetupServiceKit in
// the window, until their chain ends (result type normal) or Cancel is pressed (cancelled).
int RunServiceKitPage(setup::ServiceKitOptions options) {
  if (!platform::RequireDisplay() || !platform::StartWindowSystem()) return install::actions::kFinishError;
  setup::SetupWindow window(Text, [] { QApplication::exit(install::actions::kFinishCanceled); });
  auto* page =
      new setup::ServiceKitPage(std::move(options), [] { QApplication::exit(install::actions::kFinishNormal); });
  window.AddPage(page);
  window.AddButtons(page->Buttons());
  window.ShowPage(page);
  // The service views are laid out for their container's full size; the window never shrinks it.
  window.setMinimumSize(window.sizeHint());
  window.show();
  platform::AnswerActivation(kSignature);
  bool started = true;
  QTimer::singleShot(0, page, [&] {
    if (!page->Start(&window)) {
      started = false;
      QApplication::exit(install::actions::kFinishError);
    }
  });
  const int result = QApplication::exec();
  return started ? result : install::actions::kFinishError;
}

int main(int argc, char** argv) {
  if (auto servicekit = setup::ParseServiceKitArguments(std::vector<std::string>(argv, argv + argc))) {
    return RunServiceKitPage(std::move(*servicekit));
  }
  if (auto fetchkit = setup::ParseFetchKitArguments(std::vector<std::string>(argv, argv + argc))) {
    return RunFetchKitPage(std::move(*fetchkit));
  }
  const auto options = setup::ParseSetupArguments(std::vector<std::string>(argv, argv + argc));
  if (!options) {
    std::fprintf(stderr, "%s\n", Text("Usage").c_str());
    return install::actions::kFinishError;
  }
  if (!platform::RequireDisplay() || !platform::StartWindowSystem()) return install::actions::kFinishError;
  install::script::CInfWalkList::SetStartFailureFunc(ScriptsMissing);
  install::actions::NCInstallAct::SetInfoPanelFunc(InfoPanel);

  setup::SetupFront* front = nullptr;
  setup::SetupWindow window(Text, [&] {
    if (front) front->Cancel();
  });
  setup::SetupFront running(*options, window);
  front = &running;
  window.show();
  platform::AnswerActivation(kSignature);
  QTimer::singleShot(0, &window, [&] { running.Start(); });
  const int result = QApplication::exec();
  if (!running.FinishSection().empty()) std::printf("FinishSection=%s\n", running.FinishSection().c_str());
  std::printf("ResultType=%d\n", result);
  return result;
}
