// Sim Installer: an installer as the outside installer engine makes them, with its install type, Easy or Custom,
// and its Install button, driven by the engine's events or by hand. engine.h says what it can be told to do.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

#include "companions/installer/sim/engine.h"
#include "platform/events/api/apple_event.h"
#include "platform/ui/api/desktop.h"

namespace {

using namespace siminstaller;
// Takes the bytes as they are, with no conversion; a missing value gives an empty string.
std::string TextOf(const platform::AEDesc* value) {
  return value ? std::string(value->data.begin(), value->data.end()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  if (!platform::RequireDisplay() || !platform::StartWindowSystem()) return 1;
  Engine engine(ReadEngineSettings());

  QWidget window;
  window.setWindowTitle("Sim Installer");
  window.setAccessibleName("Sim Installer");
  auto* layout = new QVBoxLayout(&window);
  auto* easy = new QRadioButton("Easy Install");
  auto* custom = new QRadioButton("Custom Install");
  easy->setAccessibleName("Easy Install");
  custom->setAccessibleName("Custom Install");
  easy->setChecked(true);
  auto* status = new QLabel("Choose the kind of installation, then Install.");
  status->setAccessibleName("Status");
  auto* install = new QPushButton("Install");
  install->setAccessibleName("Install");
  install->setDefault(true);
  layout->addWidget(easy);
  layout->addWidget(custom);
  layout->addWidget(status);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(install);
  layout->addLayout(buttons);

  // Brings the window in line with the engine after an event or a click. Checking a button fires
  // its toggled handler, which finds the engine already at that type and stops there.
  const auto show = [&] {
    (engine.Type() == "CUSTOM" ? custom : easy)->setChecked(true);
    if (engine.Installed()) {
      status->setText("The software was installed.");
      install->setEnabled(false);
    }
  };
  // Acts only on the button that was switched on, and only when the engine holds the other type.
  // After a "CUSTOM" event the engine is at CUSTOM before show() checks the button, so the type is
  // not selected a second time.
  QObject::connect(easy, &QRadioButton::toggled, [&](bool on) {
    if (on && engine.Type() != "EASY") engine.SelectType("EASY", false);
  });
  QObject::connect(custom, &QRadioButton::toggled, [&](bool on) {
    if (on && engine.Type() != "CUSTOM") engine.SelectType("CUSTOM", false);
  });
  QObject::connect(install, &QPushButton::clicked, [&] {
    // The answer is not shown: when Install returns an error, Installed() stays false, the status
    // keeps its text and the button can be pressed again.
    engine.Install(false);
    show();
  });

  platform::InstallAppleEventHandler(
      kEngineClass, kSelectTypeEvent, [&](const platform::AppleEvent& event, platform::AppleEvent&) {
        const platform::AEDesc* value = event.Find(platform::kDirectObject);
        // An event without a direct object goes on as type 0 with empty text, so it is still
        // written down and then answered with kBadParameter.
        const platform::OSErr result = engine.SelectType(value ? value->type : platform::OSType{0}, TextOf(value));
        show();
        return result;
      });
  platform::InstallAppleEventHandler(kEngineClass, kStartEvent,
                                     [&](const platform::AppleEvent&, platform::AppleEvent&) {
                                       // Runs on the window's own thread, so a stall holds back
                                       // both the answer and the window's drawing until it is
                                       // over.
                                       const platform::OSErr result = engine.Install();
                                       show();
                                       return result;
                                     });
  platform::InstallAppleEventHandler('aevt', 'quit', [&](const platform::AppleEvent&, platform::AppleEvent&) {
    engine.Quit();
    // Only asks the event loop to end, so the handler still returns its answer before exec() does.
    QApplication::quit();
    return platform::kNoErr;
  });
  window.show();
  platform::AnswerActivation(kSignature);
  return QApplication::exec();
}
