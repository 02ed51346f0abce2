// A navigator's part for window tests: a window with the container and, in the wide layout, Back, Next and Finish
// as the framework steers them. It loads SetupServiceKit.framework from the installation, runs the chain of the kinds
// on its command line, installs nothing when handed a package (it says so and answers at once), and prints
// "finished" when the chain has ended.
//
//   servicekit_host FY11|FY12 KIND... [--package PATH]
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstdio>
#include <string>
#include <vector>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/notification_center.h"

using namespace servicekit;

// The program plays the navigator with real windows, so a test outside the process can drive it
// and follow it through its output and exit code. Button clicks become notifications to the
// framework, and the framework's notifications come back to set the buttons, answer a package or
// end the event loop. The observations must be in place before runInstall, which may already post
// to them. Exit code 2 means that the framework did not load, 3 that there was nothing to show.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  std::string version = argc > 1 ? argv[1] : "FY12";
  std::vector<std::string> kinds;
  std::string package;
  // "FY11 o-Reg --package a.pkg" gives the kinds {o-Reg} and the package a.pkg. A "--package" with
  // nothing after it is taken as a kind.
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--package" && i + 1 < argc) {
      package = argv[++i];
    } else {
      kinds.push_back(argument);
    }
  }
  const std::string frameworks = platform::FolderPath(platform::Folder::kLibrary) + "/Frameworks";
  platform::BundlePtr bundle = platform::OpenBundle(frameworks + "/SetupServiceKit.framework");
  GdsFrameworkControllerCreate* create = nullptr;
  GdsFrameworkControllerDestroy* destroy = nullptr;
  if (!bundle || !bundle->Bind("GdsFrameworkController_Create", create) ||
      !bundle->Bind("GdsFrameworkController_Destroy", destroy)) {
    std::fprintf(stderr, "SetupServiceKit.framework did not load\n");
    return 2;
  }

  // Declared after the application and the bundle, so it is destroyed before both. It owns the
  // container and the buttons through Qt's parent links, so nothing here deletes them.
  QWidget window;
  window.setWindowTitle("Service Host");
  window.setFixedSize(720, 500);
  auto* container = new QWidget(&window);
  container->setGeometry(10, 10, 700, 440);
  struct Button {
    const char* type;
    QPushButton* button;
  };
  std::vector<Button> buttons;
  // The buttons start at 400, 504 and 608, each 96 wide with a gap of 8; the last ends at 704,
  // inside the 720 of the window.
  int x = 400;
  for (const char* type : {"Back", "Next", "Finish"}) {
    auto* button = new QPushButton(type, &window);
    button->setGeometry(x, 458, 96, 30);
    // Stays hidden until a ButtonControl list names it with "Display".
    button->hide();
    x += 104;
    buttons.push_back({type, button});
    // The pointer is captured by value and points to a string literal, so it outlives the loop.
    QObject::connect(button, &QPushButton::clicked, [type] {
      PropertyList info;
      info.Set("ControlButtonType", PropertyList(std::string(type)));
      platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr, info);
    });
  }
  platform::Observation steer(kChangeButtonControlNotification, nullptr, [&](const platform::Notification& notice) {
    const auto* list = notice.userInfo.Find<PropertyList::Array>("ButtonControl");
    if (!list) return;
    for (const PropertyList& entry : *list) {
      for (Button& button : buttons) {
        // A std::string is on the left, so this compares the text and not the pointers. Entries
        // for a type without a button here change nothing.
        if (*entry.Find<std::string>("buttonType") != button.type) continue;
        button.button->setVisible(*entry.Find<std::string>("hiddenType") == "Display");
        button.button->setEnabled(*entry.Find<std::string>("enableType") == "Enable");
      }
    }
  });
  platform::Observation install(kLaunchStartNotification, nullptr, [](const platform::Notification& notice) {
    const auto* arguments = notice.userInfo.Find<PropertyList::Array>("arg");
    // The path is the second entry of "arg"; with fewer than two entries an empty one is printed.
    std::printf("install %s\n", arguments && arguments->size() > 1 ? arguments->at(1).As<std::string>()->c_str() : "");
    // Output to a pipe is held back in blocks, so each line is flushed for a reader that waits for
    // it.
    std::fflush(stdout);
    platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
  });
  window.show();

  GdsParameters parameters{.view = container};
  parameters.values.Set("deviceID", PropertyList(std::string("Olvex PX-740 Series")));
  parameters.values.Set("printerConnect", PropertyList(std::string("Offline")));
  parameters.values.Set("market", PropertyList(std::string("europe")));
  parameters.values.Set("frameworkPath", PropertyList(frameworks));
  parameters.values.Set("version", PropertyList(version));
  GdsFrameworkController* controller = create(&parameters);
  const auto status = controller->statusInfo({});
  std::printf("status %lld\n", static_cast<long long>(*status->Find("status")->Find<std::int64_t>("code")));
  std::fflush(stdout);

  // Can only be set up once the controller exists, since it listens to that sender alone.
  platform::Observation finished(kDidFinishButtonSelectionNotification, controller, [&](const platform::Notification&) {
    std::printf("finished\n");
    std::fflush(stdout);
    QApplication::quit();
  });
  GdsParameters run{.window = &window};
  PropertyList::Array requested;
  for (const std::string& kind : kinds) requested.emplace_back(kind);
  run.values.Set("requestKind", PropertyList(std::move(requested)));
  if (!package.empty()) run.values.Set("fetchwiseInstallerPath", PropertyList(package));
  if (!controller->runInstall(run)) {
    std::fprintf(stderr, "nothing to show\n");
    return 3;
  }
  const int result = QApplication::exec();
  // Destroyed by hand while the window, its container and the bundle still exist; those go when
  // main returns.
  destroy(controller);
  return result;
}
