// SetupServiceKit.framework as the navigator loads it, offscreen: the registration chain in both layouts, the
// buttons it steers, and the page that Register opens.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "install/servicekit/api/setup_service_kit.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"
#include "platform/signature/api/signature.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/markup_probe.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/opener.h"
#include "tests/support/api/waiting.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;

// These tests load the built framework from the stage folder, bind its two C entry points and
// drive the controller as a navigator would: create it with a view and values, perhaps ask for its
// status, then start the chain with runInstall. From then on the cases act on real widgets found
// by object name and on notifications, and check what comes back. The version value picks the
// layout: "FY11" gives views with their own buttons, "FY12" leaves the buttons to the navigator.
// The fixture keeps the current controller and destroys it in TearDown, so a case that makes a
// second one must destroy the first itself.
PropertyList Text(const std::string& text) { return PropertyList(text); }

class Framework : public ::testing::Test {
 protected:
  // The window system comes first because Qt lets no QWidget exist without its application object.
  // A failed assertion here skips the test body but still runs TearDown, which is why TearDown
  // checks for a null controller.
  void SetUp() override {
    ASSERT_TRUE(platform::StartWindowSystem());
    bundle = platform::OpenBundle((test::StageFolder() / "Library/Frameworks/SetupServiceKit.framework").string());
    ASSERT_TRUE(bundle);
    ASSERT_TRUE(bundle->Bind("GdsFrameworkController_Create", create));
    ASSERT_TRUE(bundle->Bind("GdsFrameworkController_Destroy", destroy));
    window = std::make_unique<QWidget>();
    window->resize(720, 520);
    container = new QWidget(window.get());
    container->setGeometry(10, 10, 700, 440);
    // A browser that writes down what it is asked to open, afresh for each case.
    opener.emplace();
  }
  void TearDown() override {
    if (controller) destroy(controller);
  }

  // The result is also kept in the member, which is what TearDown destroys; calling this again
  // overwrites that pointer without destroying the old controller. It may be null, so callers
  // assert on it before use.
  GdsFrameworkController* Make(const char* version, const std::string& deviceID = "Olvex PX-740 Series") {
    GdsParameters parameters{.view = container};
    parameters.values.Set("deviceID", Text(deviceID));
    parameters.values.Set("printerConnect", Text("Offline"));
    parameters.values.Set("market", Text("europe"));
    parameters.values.Set("frameworkPath", Text((test::StageFolder() / "Library/Frameworks").string()));
    parameters.values.Set("version", Text(version));
    parameters.values.Set("language", PropertyList(PropertyList::Array{Text("en")}));
    controller = create(&parameters);
    return controller;
  }
  // Only the registration kind is asked for, so the chain is a single view long. This call hands
  // over the window, while creation handed over the container in which the views appear.
  bool Run() {
    GdsParameters parameters{.window = window.get()};
    parameters.values.Set("requestKind", PropertyList(PropertyList::Array{Text("o-Reg")}));
    return controller->runInstall(parameters);
  }
  // The search goes through all descendants of the container and accepts either layout's name, so
  // callers that care which one they got compare objectName. Null means that the chain has not
  // reached the registration view.
  QWidget* View() const {
    for (const char* name : {"ORegView", "ORegView_wide"}) {
      if (auto* view = container->findChild<QWidget*>(name)) return view;
    }
    return nullptr;
  }
  // Pictures are taken only when the environment names a folder; otherwise this does nothing, and
  // no check depends on it. Without a second argument the whole window is grabbed; a sheet is a
  // window of its own and has to be passed in.
  void Shoot(const char* name, QWidget* what = nullptr) {
    if (const char* folder = std::getenv("OLVEX_SCREENSHOTS")) {
      (what ? what : window.get())->grab().save(QString(folder) + "/" + name);
    }
  }

  // Declared first and therefore destroyed last: the window, with the views placed in its
  // container, goes while the bundle is still held.
  platform::BundlePtr bundle;
  GdsFrameworkControllerCreate* create = nullptr;
  GdsFrameworkControllerDestroy* destroy = nullptr;
  GdsFrameworkController* controller = nullptr;
  std::unique_ptr<QWidget> window;
  QWidget* container = nullptr;
  std::optional<test::FakeOpener> opener;
};

// The answer's status code; none when the answer lacks it, which the comparisons then report.
std::optional<std::int64_t> StatusOf(const PropertyList& answer) {
  const PropertyList* status = answer.Find("status");
  // An answer of {status: {code: 1000}} gives 1000. A missing step gives an empty optional, which
  // is unequal to any number, so the comparison fails instead of reading through null.
  const std::int64_t* code = status ? status->Find<std::int64_t>("code") : nullptr;
  return code ? std::optional(*code) : std::nullopt;
}

using ::testing::Pointee;

TEST_F(Framework, RunsTheRegistrationViewInTheNarrowLayout) {
  ASSERT_TRUE(Make("FY11"));
  PropertyList request;
  request.Set("mode", PropertyList(PropertyList::Array{Text("status"), Text("supportKind"), Text("operationKind")}));
  const auto answer = controller->statusInfo(request);
  ASSERT_TRUE(answer);
  EXPECT_EQ(StatusOf(*answer), 0) << "the information service and the network check are there";
  EXPECT_THAT(answer->Find("operationKind"), Pointee(PropertyList(PropertyList::Array{Text("o-Reg")})))
      << "of the offered views, this build makes the registration view";
  EXPECT_TRUE(container->findChild<QWidget*>("WaitView")) << "the wait view stands until the chain starts";
  int finished = 0;
  // Bound to this controller as sender and registered before the chain starts, so no ending can
  // slip by uncounted. The observation lasts as long as this local object.
  platform::Observation end(kDidFinishButtonSelectionNotification, controller,
                            [&](const platform::Notification&) { ++finished; });
  ASSERT_TRUE(Run());
  EXPECT_FALSE(container->findChild<QWidget*>("WaitView"));
  QWidget* view = View();
  ASSERT_TRUE(view);
  EXPECT_EQ(view->objectName(), "ORegView");
  // The container is 700 by 440, and the view must fill it from its own origin, whatever the
  // container's place in the window.
  EXPECT_EQ(view->geometry(), container->rect());
  auto* model = view->findChild<QLabel*>("modelName");
  auto* message = view->findChild<QLabel*>("finishMessage");
  ASSERT_TRUE(model) << "the registration view has no model line";
  ASSERT_TRUE(message) << "the registration view has no finishing message";
  EXPECT_EQ(model->text(), "                    Model: Olvex PX-740 Series");
  EXPECT_EQ(message->text(), "Your printer is set up and ready to use.");
  auto* back = view->findChild<QPushButton*>("backButton");
  ASSERT_TRUE(back);
  // The window is not shown yet, so isVisible would be false for every child. isHidden tells
  // whether the button itself was hidden.
  EXPECT_TRUE(back->isHidden());
  EXPECT_FALSE(back->isEnabled());
  window->show();
  Shoot("registration.png");
  auto* finish = view->findChild<QPushButton*>("finishButton");
  ASSERT_TRUE(finish) << "the narrow layout has no Finish button of its own";
  QTest::mouseClick(finish, Qt::LeftButton);
  // No event loop runs between the click and this check, so the notification has to be posted
  // within the click itself, and once only.
  EXPECT_EQ(finished, 1);
}

// The printer's name that the installer hands on is the printer's own: one that is markup is shown as it stands.
TEST_F(Framework, ShowsAPrintersNameThatIsMarkupAsItStands) {
  for (const char* version : {"FY11", "FY12"}) {
    SCOPED_TRACE(version);
    // On the second round the controller of the first layout is still held; it has to go before
    // Make overwrites the pointer.
    if (controller) destroy(controller);
    ASSERT_TRUE(Make(version, ::test::kHostileName));
    ASSERT_TRUE(Run());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    Shoot((std::string("registration_hostile_") + version + ".png").c_str());
    // The walk is given no widget, so the window must be on screen by now; hence the wait for
    // exposure above.
    const ::test::MarkupSighting sighting = ::test::WalkForMarkup();
    EXPECT_EQ(sighting.shown, 1) << "the model line shows the name";
    // The message is evaluated only when the expectation fails, that is when there is at least one
    // finding, so front() never meets an empty list.
    EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
    window->hide();
  }
}

TEST_F(Framework, SteersTheNavigatorsButtonsInTheWideLayout) {
  ASSERT_TRUE(Make("FY12"));
  std::vector<PropertyList> controls;
  // The buttons are steered during runInstall, so this must listen before Run; the count is
  // checked right after it.
  platform::Observation buttons(kChangeButtonControlNotification, nullptr, [&](const platform::Notification& notice) {
    const PropertyList* control = notice.userInfo.Find("ButtonControl");
    EXPECT_TRUE(control) << "a change of the buttons without its ButtonControl";
    if (control) controls.push_back(*control);
  });
  int finished = 0;
  platform::Observation end(kDidFinishButtonSelectionNotification, controller,
                            [&](const platform::Notification&) { ++finished; });
  ASSERT_TRUE(Run());
  ASSERT_TRUE(View());
  EXPECT_EQ(View()->objectName(), "ORegView_wide");
  EXPECT_FALSE(View()->findChild<QPushButton*>("finishButton")) << "the navigator owns the buttons";
  // One view shown means one message, and it describes all three buttons at once. The size is
  // checked before the entries are indexed.
  ASSERT_EQ(controls.size(), 1u);
  const auto* buttonList = controls[0].As<PropertyList::Array>();
  ASSERT_TRUE(buttonList) << "the ButtonControl is no list of buttons";
  const auto& list = *buttonList;
  ASSERT_EQ(list.size(), 3u);
  EXPECT_THAT(list[0].Find<std::string>("buttonType"), Pointee(std::string("Finish")));
  EXPECT_THAT(list[0].Find<std::string>("hiddenType"), Pointee(std::string("Display")));
  EXPECT_THAT(list[2].Find<std::string>("buttonType"), Pointee(std::string("Back")));
  EXPECT_THAT(list[2].Find<std::string>("hiddenType"), Pointee(std::string("Hidden")));
  EXPECT_THAT(list[2].Find<std::string>("enableType"), Pointee(std::string("Disable")));
  window->show();
  Shoot("registration_wide.png");
  PropertyList info;
  // Lower case here, although the framework's own list spells the type "Finish"; the chain is
  // expected to end all the same.
  info.Set("ControlButtonType", Text("finish"));
  platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr, info);
  EXPECT_EQ(finished, 1);
}

TEST_F(Framework, OpensTheMakersHomePageInPreviewMode) {
  ASSERT_TRUE(Make("FY12"));
  // Control and Option together switch to preview mode. It has to happen before the status request
  // and the chain: the status is then 1000, where the ordinary case expects 0.
  controller->flagsChanged(kControlKeyMask | kOptionKeyMask);
  PropertyList request;
  request.Set("mode", PropertyList(PropertyList::Array{Text("status")}));
  const auto status = controller->statusInfo(request);
  ASSERT_TRUE(status) << "no answer to a status request";
  EXPECT_EQ(StatusOf(*status), 1000);
  ASSERT_TRUE(Run());
  ASSERT_TRUE(View()) << "the chain showed no registration view";
  auto* regist = View()->findChild<QPushButton*>("registButton");
  ASSERT_TRUE(regist) << "the registration view has no Register button";
  QTest::mouseClick(regist, Qt::LeftButton);
  // The browser runs on its own, as the program it is, however slow the machine; the page opens once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return opener->Settled(1); },
                              static_cast<int>(std::chrono::milliseconds(test::kPatience).count())));
  // The extra wait leaves time for an unwanted second opening. Once the browser has stopped, the
  // comparison with a list of exactly one address would show it.
  QTest::qWait(100);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !opener->Running(); }));
  EXPECT_EQ(opener->Opened(), std::vector<std::string>{"https://www.olvex.example/"});
}

// Every view and the sheet, in preview mode so that no server is needed, for the pictures.
TEST_F(Framework, ShowsEachViewInTurn) {
  const fs::path payload = test::Home() / "updater-payload";
  fs::create_directories(payload);
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // folder is packed and signed.
  std::ofstream(payload / "readme.txt") << "updater";
  const fs::path package = test::Home() / "Fetchwise.pkg";
  // The macro is a path to the key file, of which only the first line is read. One package, signed
  // once, serves both layouts.
  std::ifstream secretFile(OLVEX_DEVELOPMENT_SECRET_KEY);
  std::string secret;
  std::getline(secretFile, secret);
  const auto key = platform::signature::DecodeSecretKey(secret);
  ASSERT_TRUE(key);
  ASSERT_EQ(platform::signature::SignArchive(package.string(), payload.string(), *key), platform::kNoErr);
  for (const char* version : {"FY12", "FY11"}) {
    const std::string layout = version;
    if (controller) destroy(controller);
    ASSERT_TRUE(Make(version));
    controller->flagsChanged(kControlKeyMask | kOptionKeyMask);
    window->show();
    Shoot(("wait_" + layout + ".png").c_str());
    std::vector<PropertyList> handed;
    // Declared inside the loop, so each layout counts its own packages from zero and the
    // observation ends with its round.
    platform::Observation navigator(kLaunchStartNotification, nullptr,
                                    [&](const platform::Notification& notice) { handed.push_back(notice.userInfo); });
    GdsParameters parameters{.window = window.get()};
    // The registration kind is not in this list, yet the chain is expected to end on that view
    // after the requested ones.
    parameters.values.Set("requestKind",
                          PropertyList(PropertyList::Array{Text("Fetchwise"), Text("Applet"), Text("MXP_MEC")}));
    parameters.values.Set("fetchwiseInstallerPath", Text(package.string()));
    ASSERT_TRUE(controller->runInstall(parameters));
    // Stands for the navigator's Next button. The short wait lets work that the framework has
    // queued run before the next view is looked for.
    auto next = [&] {
      PropertyList info;
      info.Set("ControlButtonType", Text("Next"));
      platform::NotificationCenter::Default().Post(kButtonTypeNotification, nullptr, info);
      QTest::qWait(50);
    };
    // A failed assertion in here leaves only the lambda; the test goes on with its next line.
    auto click = [&](const char* name) {
      auto* button = container->findChild<QAbstractButton*>(name);
      ASSERT_TRUE(button) << name;
      ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name;
      QTest::qWait(20);
      // Eight pixels from the left edge hits a radio button's indicator. The default, the centre,
      // could fall beyond the label, where a wide radio button ignores clicks.
      QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    };
    // In the wide layout the navigator's notification moves the chain on; in the narrow one the
    // view's own Next button does.
    auto press = [&] {
      if (layout == "FY12") return next();
      click("nextButton");
      QTest::qWait(50);
    };
    // Only the wide layout shows the guidance view; in the narrow one the first view expected is
    // the research view, although the request is the same.
    if (layout == "FY12") {
      ASSERT_TRUE(container->findChild<QWidget*>("GuidanceView"));
      Shoot("updater_wide.png");
      click("installRadio");
      auto* install = container->findChild<QRadioButton*>("installRadio");
      ASSERT_TRUE(install) << "the guidance view has no install choice";
      EXPECT_TRUE(install->isChecked());
      next();
      // The sheet hangs under the window, not the container, so a search of the container would
      // miss it.
      QDialog* sheet = window->findChild<QDialog*>("ProgressBar");
      ASSERT_TRUE(sheet) << handed.size();
      EXPECT_TRUE(sheet->isVisible());
      EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
      auto* cancel = sheet->findChild<QPushButton*>("cancelButton");
      ASSERT_TRUE(cancel) << "the progress sheet has no Cancel button";
      EXPECT_FALSE(cancel->isEnabled()) << "a package has no download";
      Shoot("progress_sheet.png", sheet);
      ASSERT_EQ(handed.size(), 1u) << "the package goes to the navigator";
      // The chain stands at the sheet until the navigator reports that the installation is over;
      // only then does the next view come.
      platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
      QTest::qWait(50);
    }
    ASSERT_TRUE(container->findChild<QWidget*>(layout == "FY12" ? "AppletView_wide" : "AppletView")) << layout;
    Shoot(("research_" + layout + ".png").c_str());
    click("agreeRadio");
    press();
    ASSERT_TRUE(container->findChild<QWidget*>(layout == "FY12" ? "QuestionnaireView_wide" : "QuestionnaireView"));
    // Opening is what fills a pop-up, so all are opened and closed first and counted in a second
    // pass.
    for (QComboBox* popup : container->findChildren<QComboBox*>()) {
      popup->showPopup();
      popup->hidePopup();
    }
    for (QComboBox* popup : container->findChildren<QComboBox*>()) {
      EXPECT_GT(popup->count(), 1) << "each pop-up was filled on opening";
    }
    Shoot(("questionnaire_" + layout + ".png").c_str());
    press();
    ASSERT_TRUE(container->findChild<QWidget*>(layout == "FY12" ? "MXPView_wide" : "MXPView")) << layout;
    Shoot(("portal_" + layout + ".png").c_str());
    click("notInstallRadio");
    press();
    ASSERT_TRUE(container->findChild<QWidget*>(layout == "FY12" ? "RemainderView_wide" : "RemainderView")) << layout;
    Shoot(("reminder_" + layout + ".png").c_str());
    // The portal and reminder views both have a button of this name, so the click reaches the
    // right one only because the earlier view has gone.
    click("notInstallRadio");
    press();
    ASSERT_TRUE(View()) << layout;
  }
}

TEST_F(Framework, RefusesParametersWithoutTheContainer) {
  GdsParameters parameters;
  parameters.values.Set("deviceID", Text("PX"));
  // Creation succeeds even without a view; the refusal shows only in the status, here -50. Keeping
  // the pointer in the member lets TearDown destroy it.
  controller = create(&parameters);
  ASSERT_TRUE(controller);
  PropertyList request;
  request.Set("mode", PropertyList(PropertyList::Array{Text("status")}));
  const auto status = controller->statusInfo(request);
  ASSERT_TRUE(status) << "no answer to a status request";
  EXPECT_EQ(StatusOf(*status), -50);
  // A request that names no mode still gets an answer, merely without the supportKind entry.
  const auto empty = controller->statusInfo(PropertyList());
  ASSERT_TRUE(empty) << "no answer to an empty request";
  EXPECT_FALSE(empty->Find("supportKind"));
}

}  // namespace
}  // namespace servicekit
