// The wizard's window against a scripted framework, offscreen: its buttons as the framework and the page overrides
// say, moving between pages with the values they accepted, the keyboard, closing and quitting with their exit codes,
// the mirrored layout, the localisation check and the step band's contrast.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QPainter>
#include <QProxyStyle>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/sheets.h"
#include "apps/netsetup/window/tests/notices.h"
#include "apps/netsetup/window/tests/scripted_core.h"
#include "apps/netsetup/window/tests/test_pages.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/events/api/notification_center.h"
#include "platform/ui/api/desktop.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

using netsetup::OVMainWindowController;
using platform::PropertyList;
using window_test::Heard;
using window_test::Info;
using window_test::Post;
using window_test::ScriptedCore;
using window_test::ScriptedPage;
using window_test::TestPage;
using Clock = std::chrono::steady_clock;

// Runs the event loop until `done` holds; false when the time ran out first.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  // The deadline is fixed once, on the steady clock, so a change of the wall clock does not move
  // it. The condition is tested before the deadline: one that already holds returns true without
  // an event being handled, and one that came true during the last slice still counts even if that
  // slice overran the bound.
  const auto end = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    // Qt does not deliver deferred deletions from processEvents when no event loop is running, as
    // is the case here. Without this call, sheets and other objects released with deleteLater
    // would stay among the window's children for as long as the case runs.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The pause gives the framework's own thread time to run and keeps the wait from spinning on
    // the processor.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A desktop that lays a dialog's buttons out as GNOME does: actions, then Cancel, then the one that goes ahead.
class GnomeButtons : public QProxyStyle {
 public:
  // One hint is answered here and the rest go to the base style, so that just the order of dialog
  // buttons changes while sizes, fonts and colours stay as they were.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* answer) const override {
    if (hint == SH_DialogButtonLayout) return QDialogButtonBox::GnomeLayout;
    return QProxyStyle::styleHint(hint, option, widget, answer);
  }
};

// The condition never holds, so the wait runs until its bound and returns false. That false is the
// normal end here and is dropped. Cases use it to give something unwanted the time to happen
// before they check that it did not.
void RunFor(std::chrono::milliseconds duration) {
  RunUntil([] { return false; }, duration);
}

// Stands in for the program around the controller and records what the controller asks of it, so
// that a quit ends nothing but the case's wait. A quit shows up in one of three ways: a reply, a
// call of Terminate, or an immediate exit with its status.
struct FakeApplication : netsetup::OVApplicationLink {
  OVMainWindowController* controller = nullptr;
  std::vector<bool> replies;
  int terminations = 0;
  std::optional<int> exited;
  std::optional<Clock::time_point> endedAt;

  // As the program's should-terminate does: ask, then hand the quit to the controller and wait for its reply.
  void RequestTermination() override {
    // When the controller refuses to close, nothing is recorded at all. A case about a refusal
    // therefore looks at the window and at the absence of a sheet, not at a negative reply.
    if (controller->ShouldClose()) controller->QuitRequestWithApplicationDelegate(true);
  }
  // A negative reply is kept in the list too, but it leaves endedAt empty, so Ended() becomes true
  // after a yes and not after a no.
  void ReplyToApplicationShouldTerminate(bool terminate) override {
    replies.push_back(terminate);
    if (terminate) endedAt = Clock::now();
  }
  void Terminate() override {
    ++terminations;
    endedAt = Clock::now();
  }
  // Kept apart from endedAt: an immediate exit does not make Ended() true. Cases about
  // unrecoverable errors must wait on `exited` instead, and would run out of time waiting on
  // Ended().
  void ExitImmediately(int status) override { exited = status; }
  bool Ended() const { return endedAt.has_value(); }
};

// With true, Cancel asks its question in a sheet before quitting; with false, the run counts as
// started by the installer and Cancel quits without asking. Start uses false unless told
// otherwise.
PropertyList Options(bool local) {
  PropertyList options;
  options.Set("LoadLocalStartOption", PropertyList(local));
  return options;
}

// Welcome (0), a settings page (7), the address page (10), done (19) and failed (20); page 21 has no page object.
std::map<int, ScriptedPage> Script() {
  std::map<int, ScriptedPage> pages;
  // The buttons stand in the order of the Event enum: Next, Back, Change, Cancel, Skip. {1, -1,
  // -1, 1, -1} thus gives page 0 an enabled Next and Cancel, and no Back, Change or Skip at all.
  pages[0] = {.category = 0, .buttons = {1, -1, -1, 1, -1}, .moves = {{window_test::kNext, 7}}};
  // The 0 in third place is a Change button that exists but is disabled, unlike the -1 of page 0,
  // which means that there is none. The window must show the former and hide the latter.
  pages[7] = {.category = 2, .buttons = {1, 1, 0, 1, -1}, .moves = {{window_test::kNext, 10}, {window_test::kBack, 0}}};
  pages[10] = {
      .category = 3, .buttons = {1, 1, -1, 1, 1}, .moves = {{window_test::kNext, 21}, {window_test::kBack, 7}}};
  pages[21] = {
      .category = 3, .buttons = {1, 1, -1, 1, -1}, .moves = {{window_test::kNext, 19}, {window_test::kBack, 10}}};
  // Without moves, a request to go anywhere from this page leaves the framework on it. `complete`
  // is set here and on none of the other scripted pages.
  pages[19] = {.category = 4, .buttons = {-1, -1, -1, -1, -1}, .complete = true};
  pages[20] = {.category = 4, .buttons = {-1, -1, -1, 1, -1}, .moves = {{window_test::kSetupAgain, 0}}};
  return pages;
}

// Holds one run of the wizard. SetUp makes the framework, the case adjusts it through `core`, and
// Start hands it to the controller and waits for the pages. Cases that need several runs call
// SetUp and TearDown themselves in a loop, so both must bear being called again.
class WizardWindow : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt chooses its platform plugin when the application object is made, so the variable has to
    // be set before the window system starts. The last argument replaces a value that the caller's
    // environment already has.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(platform::StartWindowSystem());
  }

  // The row as that desktop lays it out.
  void AsOnGnome(QPushButton* anyButton) {
    // The style is put on the buttons' parent and not on the application, so other widgets keep
    // theirs. QWidget does not take ownership of a style, which is why the fixture holds it as a
    // member.
    QWidget* box = anyButton->parentWidget();
    box->setStyle(&gnome);
    // Qt redoes a layout from a posted event. Activating it here makes the new positions readable
    // at once; otherwise a case would compare the positions from before the change.
    box->window()->layout()->activate();
  }

  // Puts back everything that a previous round may have left. The result must be emptied above
  // all: with an old 0 in it, the next Start would take its wait as over before the new pages
  // exist.
  void SetUp() override {
    setupResult.reset();
    application = FakeApplication();
    testPages.clear();
    auto made = std::make_unique<ScriptedCore>();
    core = made.get();
    // The script is filled in through the raw pointer, which stays usable after Start has moved
    // the owning pointer away. Cases rely on this to change pages and to read counters while the
    // window runs.
    core->pages = Script();
    scripted = std::move(made);
    setupObservation = platform::Observation(netsetup::OVSetupMainWindowControllerCompletedNotification, nullptr,
                                             [this](const platform::Notification& n) {
                                               const std::int64_t* result = n.userInfo.Find<std::int64_t>("Result");
                                               // A notification without a result is stored as -1,
                                               // so that Start's wait ends and its comparison with
                                               // 0 fails at once, rather than the case running into
                                               // the time limit.
                                               setupResult = result ? *result : -1;
                                             });
  }

  void TearDown() override {
    // Resetting an empty pointer does nothing, so the extra call that the test library makes after
    // a looping case has no effect. After the reset, `core` and the entries of testPages must not
    // be used until SetUp and Start have filled them again.
    controller.reset();
    // Lets events that were posted during the destruction, deferred deletions among them, run out
    // here and not in the middle of the next case.
    RunFor(std::chrono::milliseconds(20));
  }

  // Builds the table of page factories. A page is not made here but when the controller calls its
  // factory, so the number is captured by value. A number left out of `ids` has no factory, which
  // is how page 21 comes to be without a page object.
  netsetup::PageTable Pages(std::vector<int> ids) {
    netsetup::PageTable table;
    for (int id : ids)
      table.push_back({id, [this, id](netsetup::OVEasyNIFList* list) {
                         auto page = std::make_unique<TestPage>(list, "Page " + std::to_string(id));
                         // The raw pointer is noted before ownership passes to the caller. It
                         // serves the cases as a way to reach pages that are out of sight, and
                         // holds as long as the window keeps the page.
                         testPages.made[id] = page.get();
                         return page;
                       }});
    return table;
  }

  // Starts the framework, waits for the pages and shows the window. How long that takes is measured in bench/.
  void Start(PropertyList options = Options(false), std::vector<int> ids = {0, 7, 10, 19, 20},
             bool rightToLeft = false) {
    // The factory for the framework moves `scripted` out, so it can deliver once for each SetUp; a
    // second Start without a SetUp between them would hand over a null pointer. Settings that
    // matter at the start, such as uiFlags or connectionType, must be in place before this call.
    controller = std::make_unique<OVMainWindowController>(
        application,
        OVMainWindowController::Parts{.pages = Pages(ids),
                                      .helpers = helpers,
                                      .makeCore = [this]() -> std::unique_ptr<COVEFW> { return std::move(scripted); },
                                      .rightToLeft = rightToLeft});
    // RequestTermination goes through this pointer without testing it, so it has to be set before
    // the window can ask for a quit.
    application.controller = controller.get();
    EXPECT_TRUE(controller->SetupWithOptions(options));
    // A true result of SetupWithOptions is not yet a finished start. The scripted framework
    // answers its initialisation from a thread of its own, and the pages are ready when the
    // completion notification has been heard.
    EXPECT_TRUE(RunUntil([&] { return setupResult.has_value(); }));
    EXPECT_EQ(setupResult, 0);
    controller->ShowWindow();
    EXPECT_TRUE(RunUntil([&] { return controller->Window()->isVisible(); }));
  }

  netsetup::OVMainWindow& Window() { return *controller->Window(); }
  // Null when no page is current, as on page 21, and also when the current page is not a TestPage.
  // Cases that go on to use the result must test it first.
  TestPage* Current() { return dynamic_cast<TestPage*>(controller->CurrentViewController()); }

  // The sheet over the window, when one is open.
  QMessageBox* Sheet() {
    // The visibility test matters because a box that was answered can remain a child of the window
    // until its deferred deletion. Without it a finished sheet could be taken for an open one.
    for (QMessageBox* box : Window().findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  }

  // Saves a picture for a person to look at, when the environment names a folder for it. With
  // NETSETUP_SHOTS=out, Shot("window") writes out/window.png; without the variable it does nothing
  // and the cases run the same.
  void Shot(const char* name) {
    const char* folder = std::getenv("NETSETUP_SHOTS");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    // A sheet is a window of its own offscreen: it is drawn where it stands over the wizard.
    QImage shot = Window().grab().toImage();
    QPainter painter(&shot);
    // The sheet's place in the picture is its position less the window's. With the window at (100,
    // 50) and a sheet at (300, 200), it is painted at (200, 150).
    for (QDialog* sheet : Window().findChildren<QDialog*>())
      if (sheet->isVisible())
        painter.drawPixmap(sheet->geometry().topLeft() - Window().geometry().topLeft(), sheet->grab());
    // The painter has to let go of the image before the image is saved; it would otherwise stay
    // active until the end of the function.
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/" + name + ".png"))) << name;
  }

  GnomeButtons gnome;  // outlives the window that uses it
  // Cases fill in the callbacks they need before Start, which passes this into the controller's
  // parts.
  netsetup::OVWindowHelpers helpers;
  // Owns the framework between SetUp and Start. After Start it is empty, and `core` is the way to
  // reach the framework.
  std::unique_ptr<ScriptedCore> scripted;
  ScriptedCore* core = nullptr;
  FakeApplication application;
  std::unique_ptr<OVMainWindowController> controller;
  // The pages that the window made, by number. A page that it never made ends the case as failed, naming the page,
  // rather than handing on a null page; the case's own code asks for them, never Qt's events.
  struct MadePages {
    std::map<int, TestPage*> made;
    // Differs from the map's own operator, which would insert a null page under an unknown number
    // and return it. A test library reports the exception as a failure of the case and goes on
    // with the next one.
    TestPage* operator[](int id) const {
      const auto page = made.find(id);
      if (page == made.end()) throw std::runtime_error("the window never made page " + std::to_string(id));
      return page->second;
    }
    void clear() { made.clear(); }
  } testPages;
  std::optional<std::int64_t> setupResult;
  platform::Observation setupObservation;
};

TEST_F(WizardWindow, ShowsTheCurrentPageWithItsTitleStepsAndButtons) {
  const std::filesystem::path pictures = test::SourceFolder() / "netsetup/framework/resources/ui/Default";
  core->resources = {{"CASE_ACT_IMAGE", pictures / "case_act.svg"},
                     {"CASE_FIN_IMAGE", pictures / "case_fin.svg"},
                     {"BACKGROUND_IMAGE", pictures / "background.svg"}};
  core->strings = {{"STEP_BEFORE_SETUP", "Before you start"},
                   {"STEP_SELECT_PRINTER", "Choose the %PRODUCT%"},
                   {"STEP_PRINTER_SETTING", "Its network settings"},
                   {"STEP_COMPUTER_SETTING", "This computer"},
                   {"STEP_FINISH", "Done"},
                   {"BUTTON_NEXT", "&Next"},
                   {"BUTTON_CANCEL", "&Cancel"}};
  // The category is the index of the current step. With 1, step 0 counts as done, step 1 as
  // current and the steps from 2 on as still to come, which is what the picture checks below rely
  // on.
  core->pages[0].category = 1;
  Start();
  Shot("window");
  TestPage* page = Current();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->PageID(), 0);
  EXPECT_EQ(page->shown, 1);
  EXPECT_TRUE(page->IsEnabled());
  EXPECT_EQ(page->ContentView()->parentWidget(), Window().ContentView());
  EXPECT_EQ(Window().TitlePane()->text(), "Page 0");
  EXPECT_EQ(page->message->text(), "Press Next to go on.");
  EXPECT_TRUE(RunUntil([&] { return page->field->hasFocus(); }));
  // This key has no entry in the script, and ScriptedCore answers such a key with the key itself.
  // Expectations such as "APP_CAPTION" or "BUTTON_NEXT" therefore show which text the window asked
  // for, without depending on a translation.
  EXPECT_EQ(Window().windowTitle(), "APP_CAPTION");
  EXPECT_EQ(Window().StepTitle(1)->text(), "Choose the %PRODUCT%");
  EXPECT_FALSE(Window().StepImage(0)->pixmap().isNull());  // done
  EXPECT_FALSE(Window().StepImage(1)->pixmap().isNull());  // current
  EXPECT_TRUE(Window().StepImage(2)->pixmap().isNull());   // to come
  EXPECT_EQ(Window().NextButton()->text(), "&Next");
  // The ampersand marks the mnemonic for the eye and the keyboard. It must not reach the
  // accessible name, where a screen reader would meet it.
  EXPECT_EQ(Window().NextButton()->accessibleName(), "Next");
  EXPECT_TRUE(Window().NextButton()->isDefault());
  EXPECT_TRUE(Window().NextButton()->isVisible() && Window().NextButton()->isEnabled());
  // Back and Edit have -1 in page 0's script, so they are expected to be hidden and not merely
  // disabled.
  EXPECT_FALSE(Window().BackButton()->isVisible());
  EXPECT_FALSE(Window().EditButton()->isVisible());
  EXPECT_FALSE(Window().HelpButton()->isVisible());
  EXPECT_TRUE(Window().CancelButton()->isVisible() && Window().CancelButton()->isEnabled());

  // Pictures that cannot be read leave the steps' images as they were; the steps to come show none.
  core->resources.clear();
  // Moving the category from 1 to 0 makes step 0 current and step 1 a step to come. Step 0 would
  // get a new picture, cannot read one and keeps the old; step 1 loses its picture because none
  // belongs there.
  core->pages[0].category = 0;
  controller->UpdateAfterOperationPaneChanged(nullptr);
  EXPECT_FALSE(Window().StepImage(0)->pixmap().isNull());
  EXPECT_TRUE(Window().StepImage(1)->pixmap().isNull());
}

TEST_F(WizardWindow, ButtonsFollowTheFrameworkInOneRowOfBackNextCancel) {
  Start();
  Window().NextButton()->click();
  ASSERT_EQ(core->current, 7);
  // Page 7: Next and Back enabled, Edit shown but disabled, Skip hidden.
  EXPECT_TRUE(Window().BackButton()->isVisible() && Window().BackButton()->isEnabled());
  EXPECT_TRUE(Window().EditButton()->isVisible());
  EXPECT_FALSE(Window().EditButton()->isEnabled());
  EXPECT_FALSE(Window().SkipButton()->isVisible());
  // Back, then Next, then Cancel, on one row, as a wizard's buttons stand, whatever order the desktop gives the
  // buttons of its dialogs.
  AsOnGnome(Window().NextButton());
  // Positions are compared in the window's coordinates, so the result does not depend on which
  // container holds a button.
  const auto place = [](const QPushButton* button) { return button->mapTo(button->window(), QPoint(0, 0)); };
  EXPECT_LT(place(Window().BackButton()).x(), place(Window().NextButton()).x());
  EXPECT_LT(place(Window().NextButton()).x(), place(Window().CancelButton()).x());
  for (const QPushButton* button : {Window().BackButton(), Window().CancelButton()})
    EXPECT_EQ(place(button).y(), place(Window().NextButton()).y());
}

// The framework gives the same answers for each row, Next, Back and Cancel enabled, so a
// difference between rows comes from the page's number or from the row's adjustment. Page 2, for
// instance, has both Next and Back at 1 and must still show them disabled.
TEST_F(WizardWindow, PageOverridesOfTheButtons) {
  struct Case {
    int page;
    std::function<void(ScriptedCore&, ScriptedPage&)> adjust;
    bool nextVisible, nextEnabled, backEnabled;
    const char* nextTitle;
  };
  const std::vector<Case> cases = {
      {2, {}, true, false, false, "BUTTON_NEXT"},  // no device chosen
      {46, {}, true, true, true, "BUTTON_OK"},
      {50, {}, false, false, true, "BUTTON_NEXT"},
      {1, {}, true, false, false, "BUTTON_NEXT"},
      {13, {}, true, false, false, "BUTTON_NEXT"},
      {15, {}, true, false, false, "BUTTON_NEXT"},
      {53, {}, true, false, true, "BUTTON_NEXT"},
      {53, [](ScriptedCore& c, ScriptedPage&) { c.wirelessSetupMethod = 3; }, true, true, true, "BUTTON_NEXT"},
      {12, [](ScriptedCore&, ScriptedPage& p) { p.complete = true; }, true, true, true, "BUTTON_FINISH"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The page's script is written anew and the wireless method is put back to 0 before the row's
    // own change, so that the 3 set for the second row of page 53 does not carry over to the row
    // for page 12.
    core->pages[c.page] = {.category = 1, .buttons = {1, 1, -1, 1, -1}};
    core->wirelessSetupMethod = 0;
    // An empty std::function throws when it is called, and most rows leave theirs empty.
    if (c.adjust) c.adjust(*core, core->pages[c.page]);
    // The framework is put on the page directly, without a move. None of these pages has an object
    // in the table that Start used, so UpdateControls has to decide from the number and the
    // framework's answers.
    core->current = c.page;
    controller->UpdateControls();
    EXPECT_EQ(Window().NextButton()->isVisible(), c.nextVisible);
    // Whether a hidden Next is enabled is not laid down, so the row for page 50 does not check it.
    if (c.nextVisible) {
      EXPECT_EQ(Window().NextButton()->isEnabled(), c.nextEnabled);
    }
    EXPECT_EQ(Window().BackButton()->isEnabled(), c.backEnabled);
    EXPECT_EQ(Window().NextButton()->text(), c.nextTitle);
  }
}

// The manual cable-less page leads through steps of its own: its first keeps Back off, its last makes Next the
// Finish button, and reaching its end ends the program with 0.
TEST_F(WizardWindow, TheManualCablelessPageDecidesBackNextAndTheEndByItsOwnSteps) {
  core->pages[60] = {.category = 2, .buttons = {1, 1, -1, 1, 1}};
  Start(Options(false), {0, 7, 10, 19, 20, 60});
  core->current = 60;
  // Page 60 can be looked up here because Start was given its number and has waited for the pages
  // to be made.
  TestPage& manual = *testPages[60];
  struct Case {
    bool first, last;
    bool backEnabled;
    const char* nextTitle;
  };
  for (const Case& c : {Case{false, false, true, "BUTTON_NEXT"}, Case{true, false, false, "BUTTON_NEXT"},
                        Case{false, true, true, "BUTTON_FINISH"}}) {
    SCOPED_TRACE(testing::Message() << "first " << c.first << ", last " << c.last);
    manual.first = c.first;
    manual.last = c.last;
    controller->UpdateControls();
    EXPECT_TRUE(Window().BackButton()->isVisible());
    EXPECT_EQ(Window().BackButton()->isEnabled(), c.backEnabled);
    EXPECT_EQ(Window().NextButton()->text(), c.nextTitle);
    EXPECT_TRUE(Window().NextButton()->isEnabled());
  }
  // The same call is made twice, first while the page says that it has not reached its end. The 50
  // ms leave time for an unwanted quit to show, so that the later quit can be put down to `end`
  // alone.
  controller->UpdateAfterOperationPaneChanged(nullptr);
  RunFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(application.Ended());
  manual.end = true;
  controller->UpdateAfterOperationPaneChanged(nullptr);
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
  EXPECT_EQ(controller->ExitStatus(), 0);
  EXPECT_TRUE(application.replies.empty());  // no quit was pending
  EXPECT_EQ(core->terminations, 1);
}

TEST_F(WizardWindow, SkipOnTheCablelessPageStopsTheSetupAndIsTitledBackWhenTheOptionsSaySo) {
  // Set on the framework and not through the options. ScriptedCore replaces its flags at the start
  // just when it is given flags other than 0, so this value survives Start unless the options
  // bring some of their own.
  core->uiFlags = OVEFW_UIOPTION_WAC_CANCEL_AS_BACK;
  Start();
  core->pages[50] = {.category = 2, .buttons = {1, 1, -1, 1, 1}};
  // Page 7 gets an enabled Skip for comparison. Under the same option its title stays Cancel and a
  // click stops no set-up, which shows that both effects belong to page 50.
  core->pages[7].buttons[window_test::kEventSkip] = 1;
  core->current = 7;
  controller->UpdateControls();
  EXPECT_EQ(Window().SkipButton()->text(), "BUTTON_CANCEL");
  Window().SkipButton()->click();
  // The click leaves Skip disabled, so a second press cannot send the request again before the
  // controls are next updated.
  EXPECT_FALSE(Window().SkipButton()->isEnabled());
  EXPECT_EQ(core->cablelessStops, 0);
  core->current = 50;
  controller->UpdateControls();
  EXPECT_EQ(Window().SkipButton()->text(), "BUTTON_BACK");
  Window().SkipButton()->click();
  EXPECT_EQ(core->cablelessStops, 1);
}

TEST_F(WizardWindow, NextCarriesThePagesValuesAndBackTakesTheLeftPagesKeysAway) {
  Start();
  // Two keys for the way back: page 7 will hold "Shared" as well, while "Only0" stays with page 0.
  // Back is expected to drop from the accepted values the keys that the page being left holds,
  // whichever page supplied the value.
  testPages[0]->SetPropertyValue("Shared", PropertyList(std::string("from 0")));
  testPages[0]->SetPropertyValue("Only0", PropertyList(std::string("zero")));
  Window().NextButton()->click();
  ASSERT_EQ(controller->CurrentViewController()->PageID(), 7);
  // The order of leaving a page shows here: the page is asked to check itself, is told which
  // button was pressed, accepts its values and is then hidden, after which the next page is shown.
  EXPECT_EQ(testPages[0]->lastCheck, netsetup::ViewState::kNext);
  EXPECT_EQ(testPages[0]->PropertyText("TriggeredButtonAction"), "ActNextBtn");
  EXPECT_EQ(testPages[0]->accepts, 1);
  EXPECT_EQ(testPages[0]->hidden, 1);
  EXPECT_EQ(testPages[7]->shown, 1);
  EXPECT_EQ(Window().TitlePane()->text(), "Page 7");
  const PropertyList& accepted = controller->AcceptedViewProperty();
  ASSERT_NE(accepted.Find<std::string>("Only0"), nullptr);
  // The title kept is "Page 0", although page 7 is in sight by now: what was accepted is the state
  // of the page that was left.
  EXPECT_THAT(accepted.Find<std::string>("Pane Title"), testing::Pointee(std::string("Page 0")));

  testPages[7]->SetPropertyValue("Shared", PropertyList(std::string("from 7")));
  Window().BackButton()->click();
  EXPECT_EQ(controller->CurrentViewController()->PageID(), 0);
  EXPECT_EQ(testPages[7]->PropertyText("TriggeredButtonAction"), "ActBackBtn");
  // Page 7 shares "Shared" and "Pane Title" with page 0: both go, page 0's own key stays.
  EXPECT_EQ(controller->AcceptedViewProperty().Find("Shared"), nullptr);
  EXPECT_EQ(controller->AcceptedViewProperty().Find("Pane Title"), nullptr);
  EXPECT_NE(controller->AcceptedViewProperty().Find("Only0"), nullptr);
}

TEST_F(WizardWindow, APageThatRefusesToBeLeftKeepsThePersonOnIt) {
  Start();
  // The refusal comes at the first of two stages. The check fails, so the page is not asked to
  // accept its values, which is why the count below stays at 0.
  testPages[0]->answer = false;  // the check says no
  Window().NextButton()->click();
  EXPECT_EQ(core->current, 0);
  EXPECT_TRUE(Window().NextButton()->isEnabled());
  EXPECT_EQ(testPages[0]->accepts, 0);

  testPages[0]->answer = true;
  testPages[0]->accept = false;  // the check passes, the values do not
  // The page is disabled beforehand so that the expectation below means something: a refusal at
  // the second stage has to enable the page again, or the person would be left with fields that
  // take no input.
  testPages[0]->SetEnabled(false);
  Window().NextButton()->click();
  EXPECT_EQ(core->current, 0);
  EXPECT_EQ(testPages[0]->accepts, 1);
  EXPECT_TRUE(testPages[0]->IsEnabled());
  EXPECT_TRUE(Window().NextButton()->isEnabled());
  EXPECT_EQ(testPages[0]->hidden, 0);

  // A check answered later reaches the window then.
  testPages[0]->accept = true;
  // With no answer the check stays open. Next is held disabled meanwhile, so the person cannot
  // start a second move, and the framework stays on page 0 until the page posts its result.
  testPages[0]->answer.reset();
  Window().NextButton()->click();
  EXPECT_FALSE(Window().NextButton()->isEnabled());
  EXPECT_EQ(core->current, 0);
  // The move is expected to be complete when the post returns; no events are handled before the
  // next line looks at the page.
  testPages[0]->PostCheckedResultForCheckableDelegate(true);
  EXPECT_EQ(core->current, 7);
}

TEST_F(WizardWindow, APageMovesTheWizardOnAfterItsOwnHandlerHasReturned) {
  Start();
  platform::NotificationCenter::Default().Post(netsetup::OVNextViewAutoChangeNotification);
  EXPECT_EQ(core->current, 0);  // not from inside the post
  // The clock is read after the post, so the time measured is a little shorter than the real
  // delay, and the bound of 40 ms has to allow for that.
  const auto began = Clock::now();
  ASSERT_TRUE(RunUntil([&] { return core->current == 7; }));
  EXPECT_GE(Clock::now() - began, std::chrono::milliseconds(40));
  EXPECT_EQ(testPages[0]->accepts, 1);  // values accepted, no new check
  platform::NotificationCenter::Default().Post(netsetup::OVBackViewAutoChangeNotification);
  ASSERT_TRUE(RunUntil([&] { return core->current == 0; }));
}

TEST_F(WizardWindow, APageIdWithoutAPageLeavesTheContentEmptyWhileTheButtonsAndCancelWork) {
  Start();
  Window().NextButton()->click();
  Window().NextButton()->click();
  ASSERT_EQ(core->current, 10);
  Window().NextButton()->click();  // to 21, which has no page
  ASSERT_EQ(core->current, 21);
  EXPECT_EQ(controller->CurrentViewController(), nullptr);
  // Looks at direct children alone, since a page's content hangs right under the content view. The
  // content of page 10 must be gone, or it would stand beneath the buttons of page 21.
  EXPECT_TRUE(Window().ContentView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
  EXPECT_EQ(Window().TitlePane()->text(), "");
  EXPECT_TRUE(Window().NextButton()->isEnabled());
  EXPECT_TRUE(Window().BackButton()->isEnabled());
  Shot("no-page");
  Window().CancelButton()->click();
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
  EXPECT_EQ(controller->ExitStatus(), -1);
}

TEST_F(WizardWindow, ReturnIsNextEscapeIsCancelAndEveryControlHasAName) {
  Start();
  // The key goes to the text field and not to the button, because that is where a person types.
  // The test holds if the field lets Return through to the window's default button.
  QTest::keyClick(testPages[0]->field, Qt::Key_Return);
  ASSERT_EQ(core->current, 7);
  EXPECT_TRUE(RunUntil([&] { return testPages[7]->field->hasFocus(); }));

  // Every control that Tab reaches has a name a screen reader can say.
  QWidget* start = QApplication::focusWidget();
  ASSERT_NE(start, nullptr);
  QWidget* at = start;
  std::set<QWidget*> reached;
  // Walks the tab order until it meets a control for the second time; the bound of 20 ends the
  // walk if the focus never comes round. The starting field is not entered in the set beforehand,
  // so its name is checked as well when the round returns to it.
  for (int i = 0; i < 20; ++i) {
    QTest::keyClick(at, Qt::Key_Tab);
    at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    if (!reached.insert(at).second) break;
    EXPECT_FALSE(at->accessibleName().isEmpty()) << at->metaObject()->className();
  }
  EXPECT_TRUE(reached.count(Window().NextButton()));
  EXPECT_TRUE(reached.count(Window().BackButton()));
  EXPECT_TRUE(reached.count(Window().CancelButton()));

  // Escape with Cancel disabled does nothing; with it enabled, it quits.
  core->pages[7].buttons[window_test::kEventCancel] = 0;
  controller->UpdateControls();
  QTest::keyClick(testPages[7]->field, Qt::Key_Escape);
  // Longer than the half second that a quit takes after the question, so that a wrongly started
  // quit would have ended by now.
  RunFor(std::chrono::milliseconds(700));
  EXPECT_FALSE(application.Ended());
  core->pages[7].buttons[window_test::kEventCancel] = 1;
  controller->UpdateControls();
  QTest::keyClick(testPages[7]->field, Qt::Key_Escape);
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
}

TEST_F(WizardWindow, CancelWithTheProgramsOwnOptionsAsksAndQuitsHalfASecondAfterTheFirstButton) {
  Start(Options(true));
  Window().CancelButton()->click();
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  Shot("quit-sheet");
  EXPECT_EQ(Sheet()->text(), "MSG_QUESTION_QUIT");
  EXPECT_FALSE(controller->ShouldClose());  // not while the question is open
  ASSERT_EQ(Sheet()->buttons().size(), 2);
  // The second button keeps the program running.
  QPushButton* keep = nullptr;
  // The button is found by its text, because a message box orders its buttons as the desktop likes
  // and not as they were added.
  for (QAbstractButton* b : Sheet()->buttons())
    if (b->text() == "BUTTON_CANCEL") keep = qobject_cast<QPushButton*>(b);
  ASSERT_NE(keep, nullptr);
  keep->click();
  // Waits past the half second after which the first button would have ended the program.
  RunFor(std::chrono::milliseconds(800));
  EXPECT_FALSE(application.Ended());
  EXPECT_EQ(core->terminations, 0);
  EXPECT_TRUE(Window().isVisible());
  // Closing the sheet has to give the keyboard back to the field that had it. On failure the
  // message names the widget with the focus and the active window.
  EXPECT_TRUE(RunUntil([&] { return testPages[0]->field->hasFocus(); }, std::chrono::milliseconds(500)))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none") << " "
      << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");

  Window().CancelButton()->click();
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  const auto pressed = Clock::now();
  QTest::keyClick(Sheet(), Qt::Key_Return);  // the first button
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
  const auto after = *application.endedAt - pressed;
  // The quit is due half a second after the press. The lower bound of 450 ms leaves room for a
  // timer that fires slightly early, and the upper one of two seconds for a loaded machine.
  EXPECT_GE(after, std::chrono::milliseconds(450));
  EXPECT_LT(after, std::chrono::milliseconds(2000));
  EXPECT_EQ(core->terminations, 1);
  EXPECT_EQ(controller->ExitStatus(), -1);
  // A quit that began with Cancel ends through Terminate, since no request of the system is
  // waiting for a reply.
  EXPECT_EQ(application.terminations, 1);
  EXPECT_FALSE(Window().isVisible());
  EXPECT_EQ(testPages[0]->hidden, 1);
}

TEST_F(WizardWindow, ExitStatusOfAQuitByPageAndOrigin) {
  struct Case {
    int page;
    int failedCode;
    bool fromMenu;
    int exitStatus;
  };
  // On the failure page 20 the framework's code decides: -3 is passed on, while -5 ends as -1. On
  // the completion page 19 a quit gives 0, and on page 7 it gives -1 whether it came from Cancel
  // or from the menu.
  for (const Case& c : {Case{7, -1, false, -1}, Case{20, -3, false, -3}, Case{20, -5, false, -1}, Case{19, -1, true, 0},
                        Case{7, -1, true, -1}}) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << (c.fromMenu ? " by Quit" : " by Cancel"));
    // The first round repeats the SetUp that the test library has already made, which replaces an
    // unused framework and costs nothing. The later rounds need it, because Start used up the
    // previous one.
    SetUp();
    core->failedReturnCode = c.failedCode;
    core->pages[7].buttons[window_test::kEventCancel] = 1;
    core->pages[19].buttons[window_test::kEventCancel] = -1;
    Start(Options(false));
    core->current = c.page;
    // The page number was set behind the window's back. This call makes the window take up the
    // page, as it would after a move.
    controller->UpdateAfterOperationPaneChanged(nullptr);
    if (c.fromMenu)
      Window().QuitAction()->trigger();
    else
      controller->ActCancelBtn();
    EXPECT_EQ(Sheet(), nullptr);  // started by the installer: no question
    ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
    EXPECT_EQ(controller->ExitStatus(), c.exitStatus);
    if (c.fromMenu) {
      // A quit from the menu goes through the application's request and is waiting for an answer,
      // so exactly one yes must come back.
      EXPECT_EQ(application.replies, std::vector<bool>{true});
    }
    TearDown();
  }
}

TEST_F(WizardWindow, ARefusedCloseLeavesTheWindowOpen) {
  Start(Options(true));
  // A disabled Cancel forbids closing altogether. The close button, the Close action and the Quit
  // action are tried in turn, since each reaches the controller by a way of its own.
  core->pages[0].buttons[window_test::kEventCancel] = 0;
  controller->UpdateControls();
  EXPECT_FALSE(controller->ShouldClose());
  Window().close();
  Window().CloseAction()->trigger();
  Window().QuitAction()->trigger();
  RunFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(Window().isVisible());
  EXPECT_EQ(Sheet(), nullptr);
  // Allowed again, the close button asks the question.
  core->pages[0].buttons[window_test::kEventCancel] = 1;
  controller->UpdateControls();
  Window().close();
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  EXPECT_TRUE(Window().isVisible());
}

TEST_F(WizardWindow, TheCompletionAndFailurePagesEndTheProgramWhenTheOptionsSaySo) {
  core->uiFlags = OVEFW_UIOPTION_SKIP_FIREWALL | OVEFW_UIOPTION_SKIP_COMPLETE_DIALOG;
  Start();
  EXPECT_EQ(core->current, 7);  // the welcome page passed over
  // Page 10 normally leads to 21. Sending it straight to 19 brings the wizard to the completion
  // page in one move, where the option has to end the program without a further press.
  core->pages[10].moves[window_test::kNext] = 19;
  // The window still stands on page 7, whose object is asked for its check and its values. The
  // move itself starts from the framework's current page, so it goes from 10 to 19.
  core->current = 10;
  Window().NextButton()->click();
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
  EXPECT_EQ(controller->ExitStatus(), 0);
  EXPECT_TRUE(application.replies.empty());
}

TEST_F(WizardWindow, AnUnrecoverableErrorShowsOneAlertAndExitsWithZero) {
  // With an operator set the program counts as attended, and the error is shown. The case after
  // this one relies on the opposite state, so the operator is taken away again below.
  platform::SetOperator([] {});  // someone at the screen
  Start();
  core->RaiseInternalError();
  // The scripted framework joins the first error's thread before it starts the second, so two
  // separate errors arrive one after the other. They have to share a single alert.
  core->RaiseInternalError();
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  RunFor(std::chrono::milliseconds(100));
  int alerts = 0;
  for (QMessageBox* box : Window().findChildren<QMessageBox*>()) alerts += box->isVisible();
  ASSERT_EQ(alerts, 1) << "one alert stands over the window";
  EXPECT_EQ(Sheet()->text(), "Unrecoverable error was occurred.\nQuit application.");
  QTest::keyClick(Sheet(), Qt::Key_Return);
  platform::SetOperator({});
  ASSERT_TRUE(RunUntil([&] { return application.exited.has_value(); }));
  EXPECT_EQ(application.exited, 0);
  // The program leaves by the immediate exit and does not ask the framework to terminate first.
  EXPECT_EQ(core->terminations, 0);
}

// Nobody could dismiss the alert: its text goes to standard error and the program ends at once, as the alert would.
TEST_F(WizardWindow, AnUnrecoverableErrorWithNobodyAtTheScreenEndsTheProgramAtOnce) {
  ASSERT_TRUE(platform::IsUnattended());
  Start();
  // Capturing begins after Start, so what is caught belongs to the error and not to the start of
  // the window.
  testing::internal::CaptureStderr();
  core->RaiseInternalError();
  ASSERT_TRUE(RunUntil([&] { return application.exited.has_value(); }));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Unrecoverable error was occurred.\nQuit application."), std::string::npos) << said;
  EXPECT_EQ(application.exited, 0);
  EXPECT_EQ(Sheet(), nullptr);
  EXPECT_EQ(core->terminations, 0);
}

// The menu's texts come from the program's MainMenu tables, as shipped, by the language of the person.
TEST_F(WizardWindow, TheFileMenuSpeaksThePersonsLanguage) {
  // Builds a small bundle on disk: an Info.plist and the three languages' tables, copied from the
  // source folder. The German one, for example, goes from apps/netsetup/window/resources/de.lproj
  // to Contents/Resources/de.lproj.
  const std::filesystem::path bundle = test::FreshFolder("Menu.app");
  test::WriteFile(bundle / "Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                  "<string>com.olvex.test.menu</string></dict></plist>");
  for (const char* language : {"en", "de", "ar"}) {
    const std::filesystem::path table = std::filesystem::path("apps/netsetup/window/resources") /
                                        (std::string(language) + ".lproj") / "MainMenu.strings";
    test::WriteFile(bundle / "Contents/Resources" / table.parent_path().filename() / "MainMenu.strings",
                    test::ReadFile(test::SourceFolder() / table));
  }
  const platform::BundlePtr menus = platform::OpenBundle(platform::FileRef(bundle.string()));
  ASSERT_TRUE(menus);
  const char* const before = std::getenv("LANGUAGE");
  // The value is copied because the pointer from getenv may no longer hold once setenv has changed
  // the variable. Afterwards the pointer serves merely to tell whether there was a value.
  const std::string kept = before ? before : "";
  struct Case {
    const char* language;
    const char* table;
    QString file, close, quit;
  };
  // The last row asks in German for a table that does not exist: the menu must then keep its
  // English texts rather than show keys or nothing.
  for (const Case& c :
       {Case{"de", "MainMenu", "&Datei", "&Schließen", "&Beenden"}, Case{"ar", "MainMenu", "&ملف", "إ&غلاق", "إ&نهاء"},
        Case{"en", "MainMenu", "&File", "&Close", "&Quit"}, Case{"de", "NoSuchTable", "&File", "&Close", "&Quit"}}) {
    SCOPED_TRACE(std::string(c.language) + " " + c.table);
    // The previous window goes first, so that SetUp starts from a fixture without a controller, as
    // it does for the first round.
    controller.reset();
    SetUp();
    Start();
    setenv("LANGUAGE", c.language, 1);
    netsetup::LocalizeMenu(menus.Get(), Window().menuBar(), c.table);
    QMenu* file = Window().menuBar()->actions().value(0)->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), c.file);
    EXPECT_EQ(Window().CloseAction()->text(), c.close);
    EXPECT_EQ(Window().QuitAction()->text(), c.quit);
    // Translating an action's text must leave its shortcut alone, whatever mnemonic the language
    // uses.
    EXPECT_EQ(Window().QuitAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  }
  // The environment belongs to the whole process, so later cases would otherwise run in the last
  // row's language. A variable that was absent is removed and not left empty.
  if (before)
    setenv("LANGUAGE", kept.c_str(), 1);
  else
    unsetenv("LANGUAGE");
  // Without a bundle nothing changes.
  netsetup::LocalizeMenu(nullptr, Window().menuBar(), "MainMenu");
  EXPECT_EQ(Window().QuitAction()->text(), "&Quit");
}

TEST_F(WizardWindow, TheMirroredLayoutPutsTheStepsOnTheRight) {
  const std::filesystem::path pictures = test::SourceFolder() / "netsetup/framework/resources/ui/Default";
  core->resources = {{"CASE_ACT_IMAGE", pictures / "case_act.svg"}, {"CASE_FIN_IMAGE", pictures / "case_fin.svg"}};
  core->pages[0].category = 1;
  Start(Options(false), {0, 7, 10, 19, 20}, true);
  Shot("window-ar");
  EXPECT_EQ(Window().layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(testPages[0]->ContentView()->layoutDirection(), Qt::RightToLeft);
  // Both positions are taken in the window's coordinates. In a mirrored layout the band with the
  // steps must have the greater x.
  const int band = Window().StepPane()->mapTo(&Window(), QPoint(0, 0)).x();
  const int content = Window().ContentView()->mapTo(&Window(), QPoint(0, 0)).x();
  EXPECT_GT(band, content);
  // The current step's arrow points at its title, now on its left; the finished step's mark stays as drawn.
  const QPixmap drawn(QString::fromStdString((pictures / "case_act.svg").string()));
  // A horizontal scale of -1 flips the arrow left to right, and the two images are compared pixel
  // by pixel. The finished mark below is compared with the unflipped drawing, since it points
  // nowhere.
  EXPECT_EQ(Window().StepImage(1)->pixmap().toImage(), drawn.transformed(QTransform().scale(-1, 1)).toImage());
  EXPECT_EQ(Window().StepImage(0)->pixmap().toImage(),
            QPixmap(QString::fromStdString((pictures / "case_fin.svg").string())).toImage());
  AsOnGnome(Window().NextButton());
  Window().NextButton()->click();
  // Read from right to left, Back still comes before Next, so it has the greater x.
  EXPECT_GT(Window().BackButton()->x(), Window().NextButton()->x());
}

// Relative luminance and contrast as the accessibility guidelines define them.
double Luminance(QColor colour) {
  // Turns one channel from 0 to 1 into linear light: small values are divided by a constant,
  // larger ones go through a power curve.
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  // The three weights add up to 1, so white gives 1.0 and black 0.0.
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

TEST_F(WizardWindow, TheStepTitlesAreWhiteOnABandDarkEnoughToReadThem) {
  core->resources = {
      {"BACKGROUND_IMAGE", test::SourceFolder() / "netsetup/framework/resources/ui/Default/background.svg"}};
  Start();
  // Without this check a picture that could not be read would go unnoticed, and the contrast would
  // be measured on whatever the pane shows in its place.
  ASSERT_FALSE(Window().StepPane()->Image().isNull());
  const QImage band = Window().StepPane()->grab().toImage();
  for (int k = 0; k < netsetup::OVMainWindow::kSteps; ++k) {
    QLabel* title = Window().StepTitle(k);
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(Qt::white));
    // The band around the title, where no glyph is drawn: above, below and beside it.
    const QRect around = title->geometry().adjusted(-3, -3, 3, 3);
    for (const QPoint at : {around.topLeft(), around.topRight(), around.bottomLeft(), around.bottomRight(),
                            QPoint(around.right(), around.center().y())}) {
      const double background = Luminance(band.pixelColor(at));
      // White has a luminance of 1, so the numerator is 1.05. For a ratio of 4.5 the background
      // may reach at most 1.05 / 4.5 - 0.05, about 0.183.
      EXPECT_GE((1.0 + 0.05) / (background + 0.05), 4.5) << "step " << k << " at " << at.x() << "," << at.y();
    }
  }
}

TEST_F(WizardWindow, TheLocalisationCheckWalksEveryPageAndNamesTextsThatDoNotFit) {
  // Page 57 is added as the end of the walk: the wait below takes the check as nearly done once
  // that page is in sight.
  Start(Options(false), {0, 7, 10, 19, 20, 57});
  testPages[10]->message->setWordWrap(false);
  // Far wider than the window, and too long for the page even once it wraps and its word breaks.
  testPages[10]->SetPropertyValue("DisplayMessage", PropertyList(std::string(4000, 'W')));
  // A text set as a property reaches the label when the page prepares to be shown. Doing that here
  // puts the long text in place before the check begins.
  testPages[10]->PrepareVisible();
  testing::internal::CaptureStderr();
  controller->LocalizeCheck();
  ASSERT_TRUE(RunUntil([&] { return testPages[57]->IsVisible(); }));
  RunFor(std::chrono::milliseconds(200));
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("### Start Localize Check (LanguageCode_CountryCode) ###\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\nTEST_MESSAGE\n"), std::string::npos) << log;
  // The log must name texts that do not fit and no others. The title and the button texts fit, so
  // their ids have to be absent, while the long message's id stands on a line of its own.
  EXPECT_EQ(log.find("TEST_TITLE"), std::string::npos) << log;
  EXPECT_NE(log.find("### End Localize Check (LanguageCode_CountryCode) ###\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("BUTTON_NEXT"), std::string::npos) << log;
  EXPECT_EQ(Window().NextButton()->text(), "BUTTON_FINISH");
}

// A text set just now is judged as it will be shown: one that the window wraps and breaks to fit the screen fits if
// its lines have room, however soon after it was set it is measured.
TEST_F(WizardWindow, TheSizeCheckJudgesATextJustSetAsTheWindowWillShowIt) {
  Start();
  QLabel* message = Current()->message;
  struct Case {
    std::size_t letters;
    bool fits;
  };
  // Both texts are a single word without a place to break, and wrapping is off on the label. With
  // 400 letters the text fits after the window has wrapped and broken it; with 4000 it has too
  // many lines.
  for (const Case& c : {Case{400, true}, Case{4000, false}}) {
    message->setWordWrap(false);
    // No events are handled between setting the text and measuring it, so the check cannot count
    // on a layout that is up to date.
    message->setText(QString(qsizetype(c.letters), QChar('W')));
    EXPECT_EQ(netsetup::OVBaseViewController::ControlSizeCheck(message), c.fits) << c.letters;
  }
}

// The licence page says what the user chose; the framework, which enables Next on it, is told each choice.
TEST_F(WizardWindow, TheLicenceChoiceReachesTheFramework) {
  Start();
  for (const bool agreed : {true, false}) {
    PropertyList info;
    info.Set("ChangeLisenseAgreement", PropertyList(agreed));
    Post(netsetup::OVLicenseAgreementChangeNotification, info);
  }
  // The comparison covers order and number as well: one call for each choice, including the one
  // that takes the agreement back.
  EXPECT_EQ(core->agreements, (std::vector<bool>{true, false}));
}

TEST_F(WizardWindow, TheFourthStepIsGreyedWhenADeviceOnlyMovesToAnotherNetworkUnlessItIsCurrent) {
  core->connectionType = 10;
  Start();
  const QColor grey = Window().palette().color(QPalette::Disabled, QPalette::WindowText);
  // If the palette's disabled colour were white, the checks below could not tell a greyed title
  // from an ordinary one.
  ASSERT_NE(grey, QColor(Qt::white));
  EXPECT_EQ(Window().StepTitle(3)->palette().color(QPalette::WindowText), grey);
  EXPECT_EQ(Window().StepTitle(2)->palette().color(QPalette::WindowText), QColor(Qt::white));
  Window().NextButton()->click();
  Window().NextButton()->click();  // page 10 is the fourth step
  ASSERT_EQ(core->current, 10);
  EXPECT_EQ(Window().StepTitle(3)->palette().color(QPalette::WindowText), QColor(Qt::white));
}

TEST_F(WizardWindow, WhatEveryPageShares) {
  // The first marker takes the model name and the second the MAC address, both from the page's own
  // properties.
  core->strings["NIFINFO_PANE"] = "Device: %s (%s)";
  Start();
  TestPage& page = *testPages[0];
  page.SetPropertyValue("Model Name", PropertyList(std::string("Sim Scanner")));
  page.SetPropertyValue("MAC Address", PropertyList(std::string("02004F4C5801")));
  page.PrepareVisible();
  EXPECT_EQ(page.nifInfo->text(), "Device: Sim Scanner (02004F4C5801)");
  page.SetProperty(Info({{"MAC Address", PropertyList(std::string("02004F4C5801"))}}));
  page.PrepareVisible();
  EXPECT_EQ(page.nifInfo->text(), "Device:  (02004F4C5801)");  // no model: an empty text in its place
  EXPECT_EQ(page.Property().Find("Pane Title"), nullptr);      // the new contents replace the old
  EXPECT_EQ(page.message->text(), "");
  page.SetProperty(PropertyList());
  page.PrepareVisible();
  EXPECT_EQ(page.nifInfo->text(), "");  // no device chosen yet: nothing to name
  // A label with nothing to say is hidden and not just emptied, so it takes no room in the page's
  // layout.
  EXPECT_TRUE(page.nifInfo->isHidden());
  EXPECT_TRUE(page.message->isHidden());

  // A sheet for a page out of sight is dropped, and its end is never heard.
  int ends = 0;
  TestPage& hidden = *testPages[7];
  ASSERT_FALSE(hidden.IsVisible());
  hidden.ShowErrorMessage("Out of sight", [&](int) { ++ends; });
  RunFor(std::chrono::milliseconds(50));
  EXPECT_EQ(Sheet(), nullptr);
  page.ShowInformationalMessage("In sight", [&](int code) { ends += code; });
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  EXPECT_EQ(Sheet()->icon(), QMessageBox::Information);
  QTest::keyClick(Sheet(), Qt::Key_Escape);  // the only button
  // Waiting for exactly 1000 also checks the dropped sheet once more: had the hidden page's
  // handler run, the sum would be 1001 and the wait would fail.
  ASSERT_TRUE(RunUntil([&] { return ends == netsetup::kAlertFirstButtonReturn; }));

  // A later check takes over the end of an earlier one that was not answered yet.
  page.answer.reset();
  std::vector<std::string> heard;
  page.CheckBeforeBackChanging([&](netsetup::OVBaseViewController&, bool) { heard.push_back("first"); });
  // The second check replaces the first one's handler, so the single result posted below is heard
  // once, as "no", and "first" does not appear.
  page.CheckBeforeEditChanging([&](netsetup::OVBaseViewController&, bool ok) { heard.push_back(ok ? "yes" : "no"); });
  EXPECT_EQ(page.lastCheck, netsetup::ViewState::kEdit);
  page.PostCheckedResultForCheckableDelegate(false);
  EXPECT_EQ(heard, std::vector<std::string>{"no"});
}

TEST_F(WizardWindow, ASheetAnswersWithTheNumberOfItsButton) {
  Start();
  // The three buttons are pressed by their title, and Escape must act as the last one. Press 1
  // thus gives 1001, while press 2 and Escape both give 1002.
  for (int press : {0, 1, 2, -1}) {  // -1: Escape
    SCOPED_TRACE(press);
    std::optional<int> answer;
    netsetup::CallerStartAlertSheet(netsetup::AlertStyle::kWarning, "Replace the file?", "It exists.", "&Replace",
                                    "&Keep", "&Other", &Window(), [&](int code) { answer = code; });
    ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
    EXPECT_EQ(Sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(Sheet()->informativeText(), "It exists.");
    EXPECT_TRUE(netsetup::HasAttachedSheet(&Window()));
    const QList<QAbstractButton*> buttons = Sheet()->buttons();
    ASSERT_EQ(buttons.size(), 3);
    const std::vector<QString> titles = {"&Replace", "&Keep", "&Other"};
    if (press < 0) {
      QTest::keyClick(Sheet(), Qt::Key_Escape);
    } else {
      for (QAbstractButton* button : buttons)
        if (button->text() == titles[press]) button->click();
    }
    ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, press < 0 ? netsetup::kAlertThirdButtonReturn : netsetup::kAlertFirstButtonReturn + press);
    EXPECT_EQ(netsetup::ConvertReturnCodeStartAlertSheet(*answer), press == 0 ? 1 : 0);
    // The answer is heard while the sheet may still be attached. Waiting for it to go keeps the
    // next round from finding the old sheet in place of its own.
    EXPECT_TRUE(RunUntil([&] { return !netsetup::HasAttachedSheet(&Window()); }));
  }
  // Without a window there is no sheet, and no answer.
  bool answered = false;
  netsetup::CallerStartAlertSheet(netsetup::AlertStyle::kCritical, "Nowhere", {}, {}, {}, {}, nullptr,
                                  [&](int) { answered = true; });
  RunFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(answered);
  EXPECT_EQ(netsetup::CallerRunSavePanelSheet(nullptr, "app", {}, "x"), -1);
}

TEST_F(WizardWindow, RequestsForTheHelpersAndPanelsGoToThem) {
  std::vector<std::string> calls;
  // The helpers are called with a handle when the window is set up and with null when the
  // controller goes, which tells them to let go of it. The last lines of this case provoke the
  // second call.
  helpers.setup = [&](netsetup::OVEFWHandle* handle) { calls.push_back(handle ? "setup" : "released"); };
  helpers.openMemoryCard = [&] { calls.push_back("memory card"); };
  helpers.runPrinterDiagnosis = [&] { calls.push_back("diagnosis"); };
  helpers.showAutoSSIDPanel = [&](QWidget* window, netsetup::OVEFWHandle&, const PropertyList& info) {
    EXPECT_EQ(window, controller->Window());
    EXPECT_NE(info.Find("OVPC.00_0094.SSID"), nullptr);
    calls.push_back("automatic network");
  };
  helpers.showConfirmConnectedMethodPanel = [&](QWidget*, netsetup::OVEFWHandle&) { calls.push_back("method"); };
  Start();
  EXPECT_EQ(calls, std::vector<std::string>{"setup"});
  calls.clear();
  Post(netsetup::OVOpenMemoryCardRequestNotification);
  Post(netsetup::OVPrinterDiagnosisRequestNotification);
  EXPECT_TRUE(controller->IsShowWorkerProgress());
  EXPECT_FALSE(testPages[0]->IsEnabled());
  // A result of 0 together with a network name leads to the panel. The failed request further down
  // has neither, so the panel stays away and the page gets its own information back.
  const PropertyList found =
      Info({{"Result", PropertyList(std::int64_t{0})}, {"OVPC.00_0094.SSID", PropertyList(std::string("OlvexNet"))}});
  Post(netsetup::OVConfirmAutoSSIDSettingsRequestNotification, found);
  Post(netsetup::OVConfirmConnectedMethodRequestNotification);
  EXPECT_EQ(calls, (std::vector<std::string>{"memory card", "diagnosis", "automatic network", "method"}));

  // Without a network to offer, the page hears so at once, with what it sent.
  Heard answer(netsetup::OVConfirmAutoSSIDSettingsCompletedNotification);
  const PropertyList failed = Info({{"Result", PropertyList(std::int64_t{12})}});
  Post(netsetup::OVConfirmAutoSSIDSettingsRequestNotification, failed);
  EXPECT_EQ(answer.count, 1);
  EXPECT_EQ(answer.last, failed);
  // Still the four calls from before: the failed request reached none of the helpers.
  EXPECT_EQ(calls.size(), 4u);
  controller.reset();
  EXPECT_EQ(calls.back(), "released");
}

TEST_F(WizardWindow, DeviceCommandsDisableThePageAndShowTheWorkingIndicator) {
  Start();
  // The first search leaves the page usable, whereas the request for details below blocks it and
  // shows the indicator.
  Post(netsetup::OVFirstProbeRequestNotification);
  EXPECT_EQ(core->probes, 1);
  EXPECT_TRUE(testPages[0]->IsEnabled());
  Post(netsetup::OVGetDetailRequestNotification, Info({{"IsRetryMode", PropertyList(true)}}));
  EXPECT_FALSE(testPages[0]->IsEnabled());
  EXPECT_TRUE(controller->IsShowWorkerProgress());
  // On the failure page the indicator keeps Back and Next off; the next page change hides it again.
  core->pages[20].buttons = {1, 1, -1, 1, -1};
  // The script enables Next and Back on page 20, so it is the indicator, still shown from the
  // request above, that turns them off.
  core->current = 20;
  controller->UpdateControls();
  EXPECT_FALSE(Window().NextButton()->isEnabled());
  EXPECT_FALSE(Window().BackButton()->isEnabled());
  core->current = 0;
  controller->UpdateControls();
  Window().NextButton()->click();
  EXPECT_FALSE(controller->IsShowWorkerProgress());
  EXPECT_TRUE(testPages[7]->IsEnabled());
}

TEST_F(WizardWindow, APasswordRequestShowsThePanelAfterTheErrorOfAWrongPassword) {
  int panels = 0;
  helpers.showPasswordPanel = [&](QWidget* window) {
    EXPECT_EQ(window, controller->Window());
    ++panels;
  };
  Start();
  Post(netsetup::OVInputPasswordRequestNotification, Info({{"IsShowPasswordError", PropertyList(false)}}));
  // The panel opens later from the event loop, so the page's own handler has returned before a
  // dialog comes up.
  EXPECT_EQ(panels, 0);  // not from inside the request
  ASSERT_TRUE(RunUntil([&] { return panels == 1; }));
  EXPECT_EQ(Sheet(), nullptr);

  Post(netsetup::OVInputPasswordRequestNotification, Info({{"IsShowPasswordError", PropertyList(true)}}));
  ASSERT_TRUE(RunUntil([&] { return Sheet() != nullptr; }));
  EXPECT_EQ(Sheet()->text(), "MSG_ERROR_NOMATCH_PASSWD");
  // Time enough for the panel to appear if it did not wait for the error sheet to be dismissed.
  RunFor(std::chrono::milliseconds(150));
  EXPECT_EQ(panels, 1);  // the panel waits for the error to go
  Shot("password-error");
  QTest::keyClick(Sheet(), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return panels == 2; }));
}

TEST_F(WizardWindow, TheScanSettingsUtilityRunsUnlessTheOptionsDisableIt) {
  struct Case {
    std::optional<std::string> setting;
    bool runs;
  };
  // A missing setting counts as enabled, and "Disable" is recognised in any mixture of capitals
  // shown here. In each row exactly one of the two helpers must be called, once.
  for (const Case& c : {Case{std::nullopt, true}, Case{"Enable", true}, Case{"Disable", false}, Case{"DISABLE", false},
                        Case{"disable", false}}) {
    SCOPED_TRACE(c.setting.value_or("(none)"));
    SetUp();
    int runs = 0, skips = 0;
    helpers.runScanPrefsTool = [&] { ++runs; };
    helpers.skipScanPrefsTool = [&] { ++skips; };
    PropertyList options = Options(false);
    if (c.setting) options.Set("ScanSetting", PropertyList(*c.setting));
    Start(options);
    Post(netsetup::OVDriverSettingRequestNotification);
    EXPECT_EQ(runs, c.runs ? 1 : 0);
    EXPECT_EQ(skips, c.runs ? 0 : 1);
    TearDown();
  }
}

TEST_F(WizardWindow, TheOutcomeOfACablelessSetupDecidesWhetherTheProgramEnds) {
  struct Case {
    const char* what;
    PropertyList info;
    int connectionType;
    bool ends;
    int exitStatus;
    bool movesOn;
  };
  // A result of 0 and missing user information change nothing. For a failure the exit code
  // decides: -98 and -99 end the program with that code, -3 moves on unless the connection is
  // cable-less (type 8 here), and the other failures end it with -3.
  const std::vector<Case> cases = {
      {"no user info", PropertyList(), 3, false, -1, false},
      {"success", Info({{"Result", PropertyList(std::int64_t{0})}, {"ExitCode", PropertyList(std::int64_t{-3})}}), 8,
       false, -1, false},
      {"retry, another connection",
       Info({{"Result", PropertyList(std::int64_t{5})}, {"ExitCode", PropertyList(std::int64_t{-3})}}), 3, false, -1,
       true},
      {"retry, cable-less connection",
       Info({{"Result", PropertyList(std::int64_t{5})}, {"ExitCode", PropertyList(std::int64_t{-3})}}), 8, true, -3,
       false},
      {"-98 passed on",
       Info({{"Result", PropertyList(std::int64_t{5})}, {"ExitCode", PropertyList(std::int64_t{-98})}}), 3, true, -98,
       false},
      {"-99 passed on",
       Info({{"Result", PropertyList(std::int64_t{5})}, {"ExitCode", PropertyList(std::int64_t{-99})}}), 3, true, -99,
       false},
      {"another failure",
       Info({{"Result", PropertyList(std::int64_t{5})}, {"ExitCode", PropertyList(std::int64_t{-1})}}), 3, true, -3,
       false},
      {"nothing said", Info({{"Other", PropertyList(true)}}), 3, true, -3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    core->connectionType = c.connectionType;
    Start();
    Heard next(netsetup::OVNextViewAutoChangeNotification);
    // The indicator is shown beforehand so that its absence afterwards proves that the outcome
    // took it away.
    controller->ShowWorkerProgress();
    Post(netsetup::OVCablelessSetupCompletedNotification, c.info);
    EXPECT_FALSE(controller->IsShowWorkerProgress());
    EXPECT_EQ(next.count, c.movesOn ? 1 : 0);
    // A row that ends the program gets two seconds to do so; a row that does not is watched for
    // 100 ms, and there the wait has to run out.
    EXPECT_EQ(RunUntil([&] { return application.Ended(); }, std::chrono::milliseconds(c.ends ? 2000 : 100)), c.ends);
    EXPECT_EQ(controller->ExitStatus(), c.exitStatus);
    TearDown();
  }
}

TEST_F(WizardWindow, ACablelessSetupThatCannotStartEndsACablelessConnectionOrMovesOn) {
  // ScriptedCore reports the cable-less set-up as unavailable unless told otherwise, so neither
  // run can start it. Both tell the framework 1; then type 9 ends the program with -3, and type 3
  // goes on to the next page.
  for (int connectionType : {3, 9}) {
    SCOPED_TRACE(connectionType);
    SetUp();
    core->connectionType = connectionType;
    Start();
    Heard next(netsetup::OVNextViewAutoChangeNotification);
    Post(netsetup::OVCablelessSetupRequestNotification);
    EXPECT_TRUE(core->progressResults.empty());  // later, from a timer
    ASSERT_TRUE(RunUntil([&] { return !core->progressResults.empty(); }));
    EXPECT_EQ(core->progressResults, std::vector<int>{1});
    if (connectionType == 9) {
      ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
      EXPECT_EQ(controller->ExitStatus(), -3);
    } else {
      EXPECT_EQ(next.count, 1);
    }
    TearDown();
  }
}

// The options give seconds; the framework takes milliseconds, and a count that would not fit stops at the most it can.
TEST_F(WizardWindow, TheCablelessTimeOutsComeFromTheOptionsInMilliseconds) {
  struct Case {
    std::optional<std::string> opening, operation;
    std::pair<int, int> passed;
  };
  // "30" becomes 30000, while a missing, empty or unreadable value becomes 0. An int holds at most
  // 2147483647, so 2147483 whole seconds are the limit: both 99999999 and 2147484 end up as
  // 2147483000.
  for (const Case& c : {Case{"30", "120", {30000, 120000}}, Case{std::nullopt, std::nullopt, {0, 0}},
                        Case{"ten", "", {0, 0}}, Case{"99999999", "2147484", {2147483000, 2147483000}}}) {
    SCOPED_TRACE(c.opening.value_or("(none)"));
    SetUp();
    core->cablelessAvailable = true;
    PropertyList options = Options(false);
    if (c.opening) options.Set("CablelessTimeout1", PropertyList(*c.opening));
    if (c.operation) options.Set("CablelessTimeout2", PropertyList(*c.operation));
    Start(options);
    Post(netsetup::OVCablelessSetupRequestNotification);
    ASSERT_TRUE(RunUntil([&] { return !core->cablelessTimeouts.empty(); }));
    const std::vector<std::pair<int, int>> passed = {c.passed};
    EXPECT_EQ(core->cablelessTimeouts, passed);
    EXPECT_TRUE(core->progressResults.empty());  // started: its end comes later
    TearDown();
  }
}

TEST_F(WizardWindow, ASearchWithoutDevicesGuidesAPersonAndEndsTheInstallersRun) {
  Start(Options(true));
  Heard next(netsetup::OVNextViewAutoChangeNotification);
  // In a run that a person started, the wizard goes to its next page and the framework is told
  // nothing.
  Post(netsetup::OVProbeCompleteNotFoundNotification);
  EXPECT_EQ(next.count, 1);
  EXPECT_TRUE(core->progressResults.empty());
  TearDown();

  SetUp();
  Start(Options(false));
  Post(netsetup::OVProbeCompleteNotFoundNotification);
  // In the installer's run the framework is told 8 and the program then ends by itself, without a
  // sheet that nobody would answer.
  EXPECT_EQ(core->progressResults, std::vector<int>{8});
  EXPECT_EQ(Sheet(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return application.Ended(); }));
  EXPECT_EQ(controller->ExitStatus(), -1);
}

// A device that the search reports.
class FoundDevice : public COVEFWNIFInfo {
 public:
  // The MAC address is stored in the base class, and SearchingCore::Report reads it back from
  // there to pass it beside the device.
  FoundDevice(const char* mac, const char* model) : model_(model) { SetMACAddress(mac); }
  COVString GetDisplayIPAddress() const override { return COVString("192.0.2.3"); }
  COVString GetModelname() const override { return COVString(model_.c_str()); }
  bool IsUDPUnicast() const override { return true; }

 private:
  std::string model_;
};

// A framework whose search reports the devices that the test hands it, and that takes any device as the target.
class SearchingCore : public ScriptedCore {
 public:
  // Keeps a list of its own because the base class holds its receivers privately. The call is
  // passed on as well, so that internal errors still reach them.
  _OVEFW_RESULT AddCallbackIF(IOVEFWCallbackIF* callback) override {
    receivers.push_back(callback);
    return ScriptedCore::AddCallbackIF(callback);
  }
  void RemoveCallbackIF(IOVEFWCallbackIF* callback) override {
    std::erase(receivers, callback);
    ScriptedCore::RemoveCallbackIF(callback);
  }
  _OVEFW_RESULT SetTargetNIFInfo(const char* mac) override {
    target = mac;
    return OVEFW_RESULT_SUCCESS;
  }
  // Calls the receivers directly on the caller's thread, unlike the errors, which come from a
  // worker. The loop walks the live list, so a receiver must not add or remove one while it
  // handles the report.
  void Report(FoundDevice& device) {
    for (IOVEFWCallbackIF* receiver : receivers)
      receiver->OnProbe(&device, device.GetMACAddress(), static_cast<_OVEFW_CONNECT_TYPE>(1), true, false);
  }

  std::vector<IOVEFWCallbackIF*> receivers;  // main thread: the test adds none while a report runs
  std::string target;
};

// Choosing a device hands it to every page and forgets what pages left with Next accepted; on the device list Next
// waits for that choice.
TEST_F(WizardWindow, ChoosingADeviceTellsEveryPageAndForgetsTheAcceptedValues) {
  // Replaces the framework that SetUp made, before Start hands it over. `core` and `searching`
  // name the same object, so script and search can be set separately.
  auto made = std::make_unique<SearchingCore>();
  SearchingCore& searching = *made;
  core = made.get();
  core->pages = Script();
  core->pages[0].moves[window_test::kNext] = 2;
  core->pages[2] = {.category = 1, .buttons = {1, 1, -1, 1, 1}, .moves = {{window_test::kBack, 0}}};
  scripted = std::move(made);
  Start(Options(false), {0, 2, 7, 10, 19, 20});
  testPages[0]->SetPropertyValue("OVPC.00_0010.IPAddress", PropertyList(std::string("192.0.2.50")));
  Window().NextButton()->click();
  ASSERT_EQ(core->current, 2);
  ASSERT_NE(controller->AcceptedViewProperty().Find("OVPC.00_0010.IPAddress"), nullptr);
  // The script has Next enabled on page 2; the window holds it back because the list has no
  // selection.
  EXPECT_FALSE(Window().NextButton()->isEnabled());  // nothing chosen yet

  Post(netsetup::OVReprobeRequestNotification);
  FoundDevice scanner("02004F4C5801", "Sim Scanner");
  searching.Report(scanner);
  netsetup::OVEasyNIFList& list = *controller->NIFList();
  ASSERT_EQ(list.Total(), 1);
  // Marks a page out of sight as changed, so that the loop below can show that choosing a device
  // clears the mark there too.
  testPages[7]->SetModify(true);
  list.SetSelectionAtIndex(0);
  // The pages hear of the choice later, from the event loop. Once page 7, which is not the current
  // one, has the address, the other pages are looked at in turn.
  ASSERT_TRUE(RunUntil([&] { return testPages[7]->PropertyText("MAC Address") == "02004F4C5801"; }));
  EXPECT_EQ(searching.target, "02004F4C5801");
  for (const int id : {0, 2, 7, 10, 19, 20}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(testPages[id]->PropertyText("Model Name"), "Sim Scanner");
    EXPECT_EQ(testPages[id]->PropertyText("MAC Address"), "02004F4C5801");
    EXPECT_FALSE(testPages[id]->IsModify());
  }
  EXPECT_EQ(controller->AcceptedViewProperty().Find("OVPC.00_0010.IPAddress"), nullptr);
  EXPECT_TRUE(Window().NextButton()->isEnabled());
  EXPECT_FALSE(Window().BackButton()->isEnabled());  // the device list never goes back

  // Choosing none empties the device's texts on every page, and Next waits again.
  list.SetSelectionAtIndex(-1);
  ASSERT_TRUE(RunUntil([&] { return testPages[7]->PropertyText("MAC Address").empty(); }));
  EXPECT_EQ(testPages[19]->PropertyText("Model Name"), "");
  EXPECT_FALSE(Window().NextButton()->isEnabled());
}

TEST_F(WizardWindow, AcceptedValuesAreHandedToPagesThatAskAndForgottenOnceWritten) {
  Start();
  testPages[0]->SetPropertyValue("OVPC.00_0010.IPAddress", PropertyList(std::string("192.0.2.50")));
  Window().NextButton()->click();
  testPages[7]->SetModify(true);
  Heard answer(netsetup::OVGetAcceptedViewPropertyCompletedNotification);
  Post(netsetup::OVGetAcceptedViewPropertyRequestNotification);
  ASSERT_EQ(answer.count, 1);
  // An answer without a result counts as -1, so the comparison with 0 also fails when the entry is
  // missing.
  EXPECT_EQ(answer.last.Find<std::int64_t>("Result") ? *answer.last.Find<std::int64_t>("Result") : -1, 0);
  ASSERT_NE(answer.last.Find<std::string>("OVPC.00_0010.IPAddress"), nullptr);
  EXPECT_THAT(answer.last.Find<std::string>("OVPC.00_0010.IPAddress"), ::testing::Pointee(std::string("192.0.2.50")));

  // When writing fails, the values have not reached the device. The mark must stay, so that they
  // are not taken for stored; the success that follows clears both the mark and the accepted
  // values.
  Post(netsetup::OVSetDetailCompletedNotification, Info({{"Result", PropertyList(std::int64_t{7})}}));
  EXPECT_TRUE(testPages[7]->IsModify());  // a failure keeps them
  Post(netsetup::OVSetDetailCompletedNotification, Info({{"Result", PropertyList(std::int64_t{0})}}));
  EXPECT_FALSE(testPages[7]->IsModify());
  EXPECT_EQ(controller->AcceptedViewProperty().Find("OVPC.00_0010.IPAddress"), nullptr);
}

TEST_F(WizardWindow, ACancelledSavePanelReportsAtOnceSoThatThePageCanGoOn) {
  std::optional<std::string> saved;
  helpers.saveMCMountApp = [&](const std::string& folder) { saved = folder; };
  core->strings["TEXT_MEMORYCARD"] = "Memory card of %s";
  Start();
  Heard done(netsetup::OVSaveMCMountAppCompletedNotification);
  Post(netsetup::OVSaveMCMountAppRequestNotification);
  QFileDialog* panel = nullptr;
  // The search runs again after each slice of events, because the panel opens some time after the
  // request. A visible panel is needed, as it is for the alert sheets.
  ASSERT_TRUE(RunUntil([&] {
    for (QFileDialog* d : Window().findChildren<QFileDialog*>())
      if (d->isVisible()) panel = d;
    return panel != nullptr;
  }));
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  // An open panel blocks closing just as an open question does; once it has been cancelled,
  // closing is allowed again.
  EXPECT_FALSE(controller->ShouldClose());
  panel->reject();
  ASSERT_TRUE(RunUntil([&] { return done.count == 1; }));
  // Cancelling must not reach the helper that saves, yet the completion has to be posted, since
  // the page waits for it before it goes on.
  EXPECT_FALSE(saved.has_value());
  EXPECT_TRUE(controller->ShouldClose());
}

}  // namespace
