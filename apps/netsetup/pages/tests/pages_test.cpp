// The step pages in the wizard's window against a scripted framework, offscreen, driven by keys: the search and the
// device list with its sorting and its failures, the TCP/IP page's checks and what it writes, the confirmation rows,
// the progress pages' refusals, the failure page, the diagnosis rows, the two choices, and every page's keyboard
// order, names and mirrored layout.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/controls/ip_text_field_view.h"
#include "apps/netsetup/controls/limit_text_field.h"
#include "apps/netsetup/pages/choice_pages.h"
#include "apps/netsetup/pages/end_pages.h"
#include "apps/netsetup/pages/nif_list_page.h"
#include "apps/netsetup/pages/progress_pages.h"
#include "apps/netsetup/pages/step_pages.h"
#include "apps/netsetup/pages/table_pages.h"
#include "apps/netsetup/pages/tcpip_page.h"
#include "apps/netsetup/pages/tests/pages_core.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/tests/event_wait.h"
#include "apps/netsetup/window/tests/notices.h"
#include "platform/core/api/clock.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/markup_probe.h"
#include "tests/support/api/folders.h"

namespace {

using netsetup::OVMainWindowController;
using pages_test::PagesCore;
using pages_test::TestDevice;
using platform::PropertyList;
using window_test::Heard;
using window_test::Info;
using window_test::Post;
using window_test::RunFor;
using window_test::RunUntil;
using window_test::ScriptedPage;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kFast = 20.0;  // the platform clock's speed: the first search's 5 s wait takes a quarter second

// Stands in for the application that the window asks to quit. Terminate and ExitImmediately do
// nothing but set ended, so a case that checks ended afterwards shows that a key press did not
// cancel the wizard. The two methods that only request or answer a termination leave no trace
// here.
struct FakeApplication : netsetup::OVApplicationLink {
  void RequestTermination() override {}
  void ReplyToApplicationShouldTerminate(bool) override {}
  void Terminate() override { ended = true; }
  void ExitImmediately(int) override { ended = true; }
  bool ended = false;
};

// Works in `folder` until it goes.
struct WorkingFolder {
  // The member before has its initialiser run ahead of this body, so it holds the old folder by
  // the time the folder changes. The working folder belongs to the whole process, so later cases
  // depend on the destructor putting it back. Copying is deleted because a copy would restore the
  // folder a second time.
  explicit WorkingFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~WorkingFolder() { std::filesystem::current_path(before); }
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::filesystem::path before = std::filesystem::current_path();
};

// Results are looked up by their stored type, as Start does with Find<std::int64_t>, so a plain
// int literal is widened here before it goes into the list.
PropertyList Number(std::int64_t n) { return PropertyList(n); }
PropertyList Str(const char* text) { return PropertyList(std::string(text)); }

// The default set-up: firewall, search, list, TCP/IP, confirmation, sending, polling, completion; failure beside.
std::map<int, ScriptedPage> Script() {
  using window_test::kBack;
  using window_test::kNext;
  std::map<int, ScriptedPage> pages;
  // Builds a page of the usual kind. A negative next or back leaves that move out of the map, so
  // step(0, 1, -1) gives a page with Next to page 1 and no Back. Cases that need another route
  // change core->pages before they call Start.
  const auto step = [](int category, int next, int back) {
    ScriptedPage page{.category = category, .buttons = {1, 1, -1, 1, -1}};
    if (next >= 0) page.moves[kNext] = next;
    if (back >= 0) page.moves[kBack] = back;
    return page;
  };
  pages[0] = step(0, 1, -1);
  pages[1] = step(1, 2, 0);
  pages[2] = step(1, 10, 0);
  pages[10] = step(2, 12, 2);
  pages[12] = step(3, 13, 10);
  // Sending and polling have a Next but no Back: once the settings are on their way the script
  // offers no return. The failure page 20 is the reverse, with a Back to the list at 2 and no
  // Next.
  pages[13] = step(3, 15, -1);
  pages[15] = step(3, 19, -1);
  pages[19] = {.category = 4, .buttons = {1, -1, -1, -1, -1}, .complete = true};
  pages[20] = step(4, -1, 2);
  // These pages are reached by starting a case on them. They have a Back to page 0 and no Next, so
  // a case that has to leave one forwards adds the move itself, as the driver-setting case does
  // with pages[18].
  for (int id : {3, 4, 11, 14, 16, 18, 22, 26, 46, 47, 48, 55}) pages[id] = step(2, -1, 0);
  return pages;
}

// The base of the cases. SetUp writes the script into a new PagesCore, Start hands that core to a
// new window and waits until it is ready, and the helpers then press keys and wait for pages and
// sheets. A core serves one Start only, so a case that runs several rows calls TearDown and SetUp
// between them.
class StepPages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt reads the platform name when its application object is made, so this has to come before
    // the window system starts. The last argument replaces a value that the environment may
    // already hold.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(platform::StartWindowSystem());
  }

  void SetUp() override {
    platform::SetClockSpeed(kFast);
    auto made = std::make_unique<PagesCore>();
    // A plain pointer to the core is kept because its ownership moves on twice: into scripted at
    // the end of SetUp, then into the window when it calls makeCore. Cases go on changing the
    // script through this pointer after Start.
    core = made.get();
    core->pages = Script();
    // The device starts out with an automatic address, so the TCP/IP page hides its manual fields.
    // Cases that want a manual device set this entry to "2" before Start.
    core->currentValues = {{"OVPC.00_0010.NICAutoIP", "4"},
                           {"OVPC.00_0010.IPAddress", "192.0.2.20"},
                           {"OVPC.00_0010.SubnetMask", "255.255.255.0"},
                           {"OVPC.00_0010.Gateway", "192.0.2.1"}};
    core->LoadEnglish(ENGLISH_STRINGS);
    core->LoadPictures(RESOURCE_MAP, WIZARD_PICTURES);
    scripted = std::move(made);
  }

  void TearDown() override {
    // The window goes first, and the event loop then runs briefly so that work it left queued is
    // done before the next case. After this, core must not be used until SetUp has made a new one.
    // With no window yet, the reset does nothing.
    controller.reset();
    RunFor(20ms);
    // The clock's speed is shared by the whole process, so it goes back to normal here. A case may
    // have raised it well beyond kFast.
    platform::SetClockSpeed(1.0);
  }

  void Start(int page = 0, bool rightToLeft = false) {
    // The window opens at the framework's current page, so the number has to be in place before
    // the window is set up.
    core->current = page;
    controller = std::make_unique<OVMainWindowController>(
        application, OVMainWindowController::Parts{
                         .pages = netsetup::StepPages(
                             rightToLeft, {.redirectURL = [] { return std::string("https://help.example/net"); }}),
                         .makeCore = [this]() -> std::unique_ptr<COVEFW> { return std::move(scripted); },
                         .rightToLeft = rightToLeft});
    // Empty until the notification comes. An answer that lacks "Result" is stored as -1, so the
    // wait ends and the comparison with 0 fails at once instead of the wait running out. It is
    // declared before the observation that writes to it, and so outlives it.
    std::optional<std::int64_t> result;
    platform::Observation started(netsetup::OVSetupMainWindowControllerCompletedNotification, nullptr,
                                  [&](const platform::Notification& n) {
                                    const auto* r = n.userInfo.Find<std::int64_t>("Result");
                                    result = r ? *r : -1;
                                  });
    // A failed ASSERT leaves only this function, not the case that called it. This is why cases
    // follow Start or a key press with a check of their own, such as On.
    ASSERT_TRUE(controller->SetupWithOptions(PropertyList()));
    ASSERT_TRUE(RunUntil([&] { return result.has_value(); }));
    ASSERT_EQ(result, 0);
    controller->ShowWindow();
    ASSERT_TRUE(RunUntil([&] { return Window()->isVisible(); }));
  }

  QWidget* Window() const { return controller->Window(); }
  // The page of that number, of the kind the case expects. A window without it ends the case as failed, naming the
  // page, rather than handing on a null page; it is asked for only in the case's own code, never from Qt's events.
  template <class Page>
  Page& PageAt(int id) const {
    // The cast of a null pointer is null as well, so a missing page and a page of another kind
    // both end in the same exception.
    auto* page = dynamic_cast<Page*>(controller->ViewController(id));
    if (!page) throw std::runtime_error("the window has no page " + std::to_string(id) + " of the kind asked for");
    return *page;
  }
  bool On(int id) {
    // The framework's page number alone does not show that the window has caught up, so the wait
    // also asks for a current page that is visible. Cases can then press keys at once.
    return RunUntil([&] {
      return core->current == id && controller->CurrentViewController() &&
             controller->CurrentViewController()->IsVisible();
    });
  }

  QMessageBox* Sheet() {
    // Message boxes can remain as hidden children of the window, so only a visible one counts.
    // Callers ask again each time instead of keeping the pointer, since an answered sheet may be
    // gone.
    for (QMessageBox* box : Window()->findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  }
  static std::string NameOfFocus() {
    const QWidget* focus = QApplication::focusWidget();
    return focus ? focus->accessibleName().toStdString() : "nothing has the keyboard";
  }
  QString T(const char* key) const { return QString::fromStdString(core->T(key)); }
  // A string literal picks this overload and is looked up as a key of the text table. A text to be
  // compared as it stands has to be passed as a QString, as the USB reminder's case does.
  bool SheetSays(const char* key) { return SheetSays(T(key)); }
  bool SheetSays(const QString& text) {
    return RunUntil([&] { return Sheet() != nullptr && Sheet()->text() == text; });
  }
  void Dismiss() {
    ASSERT_NE(Sheet(), nullptr);
    // Return presses the sheet's default button. For the TCP/IP question that is the agreement, as
    // StartEditing confirms by checking for edit mode afterwards. The outcome of the wait that
    // follows is not checked, so another sheet opening in the meantime does not fail the case
    // here.
    QTest::keyClick(Sheet(), Qt::Key_Return);
    RunUntil([&] { return Sheet() == nullptr; });
    Activate();
  }
  // Answers the sheets that stand, one after the other; a sheet that Return does not end fails the case rather than
  // holding it for ever.
  void DismissAll() {
    constexpr int kMostSheets = 8;
    for (int answered = 0; Sheet() != nullptr; ++answered) {
      // The count is of answers already given: eight sheets are dismissed, and a ninth, met when
      // answered is 8, is reported with its text.
      if (answered == kMostSheets) {
        ADD_FAILURE() << "a sheet still stands after " << kMostSheets << " answers: " << Sheet()->text().toStdString();
        return;
      }
      Dismiss();
    }
  }
  // Offscreen, the window that a sheet covered is not made active again by itself.
  void Activate() {
    Window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window()));
  }
  // The key goes to the window itself and not to the control that has the focus, so this tests
  // Return as the wizard's Next. Cases about Return on a focused control send the key to that
  // control instead.
  void Next() { QTest::keyClick(Window(), Qt::Key_Return); }

  void Shot(const std::string& name) {
    const char* folder = std::getenv("NETSETUP_SHOTS");
    // Pictures are taken only when the variable names a folder. Otherwise the function returns
    // before the extra 30 ms, so a case must not rely on Shot to let events run.
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    RunFor(30ms);
    QImage shot = Window()->grab().toImage();
    QPainter painter(&shot);
    // A dialog is a window of its own and is not part of the main window's grab, so each visible
    // one is painted on top at its offset. With the window at 100,50 and a sheet at 180,120, the
    // sheet is drawn at 80,70.
    for (QDialog* sheet : Window()->findChildren<QDialog*>())
      if (sheet->isVisible())
        painter.drawPixmap(sheet->geometry().topLeft() - Window()->geometry().topLeft(), sheet->grab());
    // The painter has to let go of the image before it is saved.
    painter.end();
    EXPECT_TRUE(shot.save(QString::fromStdString(std::string(folder) + "/pages-" + name + ".png"))) << name;
  }

  void AddDevices(int count) {
    for (int i = 0; i < count; ++i) {
      char mac[32];
      // The index fills the last two bytes, so addresses are distinct up to 65536 devices and rise
      // with the index as text too: device 199 ends in 00:C7. A second call starts from index 0
      // again, so the old devices are cleared first where a case wants no duplicates.
      std::snprintf(mac, sizeof mac, "00:26:AB:00:%02X:%02X", i / 256, i % 256);
      // The factor 37 shares no divisor with 250, so the first 250 devices get different
      // addresses, and they are not in order: the first eight end in 2, 39, 76, 113, 150, 187, 224
      // and 11. Sorting by address therefore has something to do.
      const std::string address = "192.0.2." + std::to_string((i * 37) % 250 + 2);
      // Only seven model names exist, so a sort by model meets many equal values. Each third
      // device, at index 2, 5, 8 and so on, is not reached by unicast.
      core->devices.push_back(std::make_unique<TestDevice>(mac, address, "Model " + std::to_string(i % 7), i % 3 != 2));
    }
  }

  // Searches from the search page and waits for the list.
  void SearchAndList() {
    // Nothing is pressed here: the search page goes on to the list by itself once the search has
    // ended.
    Start(1);
    ASSERT_TRUE(On(2)) << core->current;
  }

  FakeApplication application;
  std::unique_ptr<PagesCore> scripted;
  PagesCore* core = nullptr;
  // Declared last and so destroyed first, ahead of the application object that it was given.
  std::unique_ptr<OVMainWindowController> controller;
};

// ---- search and list

TEST_F(StepPages, TheSearchListsWhatItFoundAndTheStatusSaysWhatTheIconShows) {
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:01", "192.0.2.30", "Sim Printer", false));
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner"));
  Start(1);
  auto& probe = PageAt<netsetup::OVProbeViewController>(1);
  EXPECT_TRUE(probe.IsBusy());
  Shot("probe");
  // Nothing leaves the search while it runs, and Return there is Next, which waits, never Cancel.
  ASSERT_TRUE(RunUntil([&] { return QApplication::focusWidget() != nullptr; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  controller->ActNextBtn();
  // 30 ms is well inside the quarter second that the search's wait takes, so the page number is
  // checked while the search is still running.
  RunFor(30ms);
  EXPECT_EQ(core->current, 1);
  ASSERT_TRUE(On(2));
  EXPECT_FALSE(application.ended);

  auto& list = PageAt<netsetup::OVNIFListViewController>(2);
  QTableView* table = list.TableView();
  ASSERT_EQ(table->model()->rowCount(), 2);
  // Reads a cell through the model. The accessible role gives the plain text where the display
  // role carries direction marks, and it gives the status icon in column 0 a text, which has to
  // match the status in column 3.
  const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
    return table->model()->index(row, column).data(role).toString();
  };
  EXPECT_EQ(cell(0, 2), "Sim Printer");
  EXPECT_EQ(cell(1, 1, Qt::AccessibleTextRole), "192.0.2.20");
  // Shown as an embedding that runs left to right, so that a mirrored table keeps the address in its order.
  EXPECT_EQ(cell(1, 5), QString::fromUtf8("\u202A00:26:AB:00:00:02\u202C"));
  for (int row = 0; row < 2; ++row) {
    EXPECT_FALSE(cell(row, 3).isEmpty());
    EXPECT_EQ(cell(row, 0, Qt::AccessibleTextRole), cell(row, 3));
  }
  EXPECT_NE(cell(0, 3), cell(1, 3));  // not unicast against unicast
  EXPECT_EQ(table->model()->headerData(1, Qt::Horizontal).toString(), T("TEXT_IP"));
  EXPECT_EQ(QApplication::focusWidget(), table);
  const QModelIndexList selection = table->selectionModel()->selectedRows();
  ASSERT_EQ(selection.size(), 1) << "one row is chosen once the list shows";
  EXPECT_EQ(selection.front().row(), 0);
  Shot("list");

  // The arrow picks the scanner, and the model follows.
  QTest::keyClick(table, Qt::Key_Down);
  // The same choice is checked in two places, the window's device list and the framework's target.
  // The framework reads whatever target it was given last, so the two must not drift apart.
  EXPECT_EQ(controller->NIFList()->SelectionIndex(), 1);
  EXPECT_EQ(std::string(core->GetTargetNIFInfoMACAddress().View()), "00:26:AB:00:00:02");
}

TEST_F(StepPages, HeaderClicksSortAscendingDescendingAscendingAndKeepTheChosenDevice) {
  AddDevices(5);
  SearchAndList();
  auto& list = PageAt<netsetup::OVNIFListViewController>(2);
  QTableView* table = list.TableView();
  // The fourth device is neither first nor last, so after each sort its row has to be found again
  // by its address. Row 3 becomes row 1 when five rows are turned round.
  table->selectRow(3);
  const std::string chosen = std::string(core->GetTargetNIFInfoMACAddress().View());
  QHeaderView* header = table->horizontalHeader();

  // The state icon's column sorts nothing.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(0) + 4, 4));
  EXPECT_EQ(list.SortTag(0), -1);
  EXPECT_FALSE(header->isSortIndicatorShown());

  // Column 5 holds the hardware addresses. They are hex digits of fixed width, so comparing them
  // as text gives their numeric order.
  const auto addresses = [&] {
    std::vector<std::string> column;
    for (int row = 0; row < table->model()->rowCount(); ++row)
      column.push_back(table->model()->index(row, 5).data(Qt::AccessibleTextRole).toString().toStdString());
    return column;
  };
  // The sort tag is 1 for ascending, 0 for descending and -1 for a column that is not sorted by.
  // The five addresses differ, so a list cannot be in order both ways, and each pair of checks
  // tells the two directions apart.
  for (const int expected : {1, 0, 1}) {
    // The header is a scrolling view, so the click goes to its viewport. The point lies 4 pixels
    // inside the section's own position, which holds even if the columns change width.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(5) + 4, 4));
    EXPECT_EQ(list.SortTag(5), expected);
    const auto column = addresses();
    EXPECT_EQ(std::is_sorted(column.begin(), column.end()), expected == 1);
    EXPECT_EQ(std::is_sorted(column.rbegin(), column.rend()), expected == 0);
    const QModelIndexList selection = table->selectionModel()->selectedRows();
    ASSERT_EQ(selection.size(), 1) << "the sort keeps the chosen row";
    const int selected = selection.front().row();
    EXPECT_EQ(table->model()->index(selected, 5).data(Qt::AccessibleTextRole).toString().toStdString(), chosen);
  }
  // Another column takes the indicator over.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(2) + 4, 4));
  EXPECT_EQ(list.SortTag(5), -1);
  EXPECT_EQ(list.SortTag(2), 1);
  EXPECT_EQ(header->sortIndicatorSection(), 2);
}

// How fast the rows sort is the wizard benchmark's to measure; here, that a full table sorts by each column.
TEST_F(StepPages, TwoHundredDevicesSortByEachColumn) {
  AddDevices(200);
  SearchAndList();
  auto& list = PageAt<netsetup::OVNIFListViewController>(2);
  ASSERT_EQ(list.TableView()->model()->rowCount(), 200);
  for (const int column : {1, 2, 5}) {
    // Calls the page's handler directly instead of clicking. The row count is checked again after
    // the sort because many models are equal here, and equal values must not merge or lose rows.
    list.DidClickTableColumn(column);
    QApplication::processEvents();
    EXPECT_EQ(list.SortTag(column), 1) << column;
    EXPECT_EQ(list.TableView()->model()->rowCount(), 200) << column;
  }
}

TEST_F(StepPages, NoDeviceShowsTheSheetAndTheTextUnderTheTableAndSearchAgainWaitsThreeSeconds) {
  AddDevices(2);
  SearchAndList();
  auto& list = PageAt<netsetup::OVNIFListViewController>(2);
  core->devices.clear();

  // Search again: the rows go, and the button stays locked for three seconds of the platform clock.
  QTest::keyClick(list.RefreshButton(), Qt::Key_Space);
  EXPECT_EQ(list.TableView()->model()->rowCount(), 0);
  EXPECT_FALSE(list.RefreshButton()->isEnabled());
  // At kFast the three-second lock lasts 150 ms of real time and the search's 20-second limit one
  // second. The sheet therefore comes well after the lock has run out.
  const auto lockedAt = platform::Now();
  ASSERT_TRUE(SheetSays("MSG_ERROR_NO_PRINTER"));  // the search's own time-out, 20 s of the clock
  EXPECT_EQ(list.ListMessage()->text(), T("LABEL_ERROR_NO_PRINTER"));
  Shot("list-no-device");
  Dismiss();
  // Confirms that at least three seconds have passed, which is what allows the button to be
  // expected back on the next line. It does not measure the moment at which the lock ended.
  EXPECT_GE(platform::Now() - lockedAt, 3s);
  EXPECT_TRUE(list.RefreshButton()->isEnabled());

  // The devices come back with the next search, and the text goes.
  AddDevices(2);
  QTest::keyClick(list.RefreshButton(), Qt::Key_Space);
  ASSERT_TRUE(RunUntil([&] { return list.TableView()->model()->rowCount() == 2; }));
  EXPECT_TRUE(list.ListMessage()->text().isEmpty());
  EXPECT_EQ(Sheet(), nullptr);
}

// The search succeeds and only the later read of the chosen device fails. The failure must leave
// the wizard on page 2 with the window usable, and a second Next after the device answers must
// work without a new search.
TEST_F(StepPages, ADeviceSilentAfterListingShowsTheFrameworksTextAndThePageStays) {
  AddDevices(1);
  core->detailResult = 18;
  SearchAndList();
  Heard failed(netsetup::OVCurrentViewAutoChangeFailedNotification);
  Next();
  ASSERT_TRUE(SheetSays("MSG_ERROR_GETDETAIL"));
  EXPECT_EQ(failed.count, 1);
  Shot("list-getdetail-error");
  Dismiss();
  EXPECT_EQ(core->current, 2);
  EXPECT_TRUE(Window()->isEnabled());

  // Once the device answers, Next reads it and goes through the auto-SSID check on to the TCP/IP page.
  core->detailResult = 0;
  Heard check(netsetup::OVCheckAutoSSIDSettingsRequestNotification);
  Heard reset(netsetup::OVTCPIPSettingsResetNotification);
  Next();
  ASSERT_TRUE(RunUntil([&] { return check.count == 1; }));
  EXPECT_EQ(reset.count, 1);
  // The page only asks for this check and waits. The case posts the answer that the application
  // would give, and the wizard does not leave for page 10 before it.
  Post(netsetup::OVCheckAutoSSIDSettingsCompletedNotification, Info({{"Result", Number(0)}}));
  ASSERT_TRUE(On(10));
  EXPECT_EQ(core->autoSetupModes, std::vector<int>{0});
}

// A device whose answer came but could not be read whole is not told to be switched on and connected: the sheet says
// what happened, on the list page and on the automatic search's page alike. Any other failure keeps the usual text.
TEST_F(StepPages, AReadThatFailsOnTheDevicesAnswerSaysSoOnEitherPage) {
  const struct Case {
    bool automatic;  // read from the automatic search's page, else from the list
    int result;
    const char* sheet;
  } cases[] = {
      {false, 14, "MSG_ERROR_GETDETAIL_UNREADABLE"},
      {false, 10, "MSG_ERROR_GETDETAIL"},
      {true, 14, "MSG_ERROR_GETDETAIL_UNREADABLE"},
      {true, 18, "MSG_ERROR_GETDETAIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.automatic ? "automatic " : "list ") + std::to_string(c.result));
    // The first row uses the window and core that the test framework's own SetUp prepared. Later
    // rows take them down and build new ones, since the core was handed to the previous window.
    // The last row is cleaned up by the usual TearDown.
    if (controller) {
      TearDown();
      SetUp();
    }
    // The result has to be set after SetUp, which makes a new core with a result of 0, and before
    // Start, because the automatic search reads the device without a key press.
    core->detailResult = c.result;
    if (c.automatic) {
      core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner"));
      core->printerFoundForDetail = true;
      Start(1);
    } else {
      AddDevices(1);
      SearchAndList();
      Next();
    }
    ASSERT_TRUE(SheetSays(c.sheet));
    if (c.automatic && c.result == 14) Shot("probe-unreadable-answer");
    Dismiss();
  }
}

TEST_F(StepPages, BackFromTheListLeavesWithoutReadingTheDevice) {
  AddDevices(1);
  SearchAndList();
  QTest::keyClick(Window(), Qt::Key_Left, Qt::AltModifier);
  controller->ActBackBtn();
  ASSERT_TRUE(On(0));
  // The scripted framework records a command when it is called, not when it is answered, so a
  // count of 0 shows that leaving the list did not even begin a read.
  EXPECT_EQ(std::count(core->commands.begin(), core->commands.end(), "GetDetail"), 0);
}

TEST_F(StepPages, ASearchThatFindsNothingInEasyModeWarnsOrMovesOnByConnectionType) {
  struct Case {
    int connectionType;
    const char* sheet;  // none: no sheet
    const char* after;
  } cases[] = {
      {2, "MSG_ERROR_NO_PRINTER_EASYMODE", netsetup::OVProbeCompleteNotFoundNotification},
      {3, "MSG_ERROR_NO_PRINTER_EASYMODE", netsetup::OVNextViewAutoChangeNotification},
      {4, nullptr, netsetup::OVNextViewAutoChangeNotification},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connectionType);
    if (controller) {
      TearDown();
      SetUp();
    }
    // At this speed the search's minute takes 0.3 seconds. The line has to follow SetUp, which
    // sets the clock back to kFast.
    platform::SetClockSpeed(200.0);  // the search's minute
    core->connectionType = c.connectionType;
    Heard after(c.after);
    Start(1);
    ASSERT_TRUE(RunUntil([&] { return core->probeTimeout.has_value(); }));
    if (c.sheet != nullptr) {
      ASSERT_TRUE(SheetSays(c.sheet));
      // The sheet holds the wizard back. A notification that had already been posted here would
      // mean that the page changes underneath a message nobody has read.
      EXPECT_EQ(after.count, 0);  // the wizard moves on once the sheet is read
      Dismiss();
    }
    EXPECT_TRUE(RunUntil([&] { return after.count == 1; }));
    EXPECT_FALSE(PageAt<netsetup::OVProbeViewController>(1).IsBusy());
  }
}

TEST_F(StepPages, ADeviceOfAnUnsupportedVersionFoundByTheAutomaticSearchIsNamedBeforeTheWizardMovesOn) {
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner"));
  core->devices.back()->versionSupported = false;
  core->printerFoundForDetail = true;
  Heard next(netsetup::OVNextViewAutoChangeNotification);
  Start(1);
  ASSERT_TRUE(SheetSays("MSG_ERROR_UNSUPPORTED_VERSION"));
  EXPECT_EQ(next.count, 0);
  EXPECT_TRUE(PageAt<netsetup::OVProbeViewController>(1).IsBusy());  // nothing leaves while the sheet is read
  Dismiss();
  ASSERT_TRUE(On(2));
  // The device would normally be read at once, since printerFoundForDetail is set. For an
  // unsupported version no read is sent, neither before the sheet nor after it.
  EXPECT_EQ(std::count(core->commands.begin(), core->commands.end(), "GetDetail"), 0);
}

TEST_F(StepPages, TheFirewallNoticeWarnsOfTheComputersNetworkAndMovesOnByItself) {
  struct Case {
    bool wireless, adhocWPA, band5GHz;
    std::vector<const char*> sheets;
  } cases[] = {
      {false, true, true, {}},
      {true, false, false, {}},
      {true, true, true, {"MSG_ERROR_WPA_ADHOC", "MSG_ERROR_MSG_ERROR_5GHZ_FREQUENCY_BAND"}},
  };
  // The first row sets both warning conditions without wireless hardware and expects no sheet, so
  // the hardware decides whether the other two matter. In the last row the sheets come in the
  // order listed, and the page stays at 0 until the second is dismissed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheets.size());
    if (controller) {
      TearDown();
      SetUp();
    }
    core->wirelessHardware = c.wireless;
    core->adhocWPA = c.adhocWPA;
    core->band5GHz = c.band5GHz;
    Start(0);
    ASSERT_TRUE(On(0));
    Next();
    for (const char* sheet : c.sheets) {
      ASSERT_TRUE(SheetSays(sheet));
      EXPECT_EQ(core->current, 0);
      Dismiss();
    }
    EXPECT_TRUE(On(1));
  }
}

TEST_F(StepPages, TheDriverSettingTellsTheFrameworkItsOutcomeOnlyWhenItHasOne) {
  // A result of 0 is passed on as 0, and a result of 5 is told to the framework as -6. An answer
  // without a result must leave driverResult empty, which differs from a 0. The wizard goes on to
  // page 19 in all three rows.
  const std::pair<PropertyList, std::optional<int>> cases[] = {
      {Info({{"Result", Number(0)}}), 0}, {Info({{"Result", Number(5)}}), -6}, {PropertyList(), std::nullopt}};
  for (const auto& [answer, told] : cases) {
    if (controller) {
      TearDown();
      SetUp();
    }
    core->pages[18].moves[window_test::kNext] = 19;
    Heard asked(netsetup::OVDriverSettingRequestNotification);
    Start(18);
    ASSERT_TRUE(RunUntil([&] { return asked.count == 1; }));
    if (!told) Shot("printscan");
    Post(netsetup::kDriverSettingCompletedNotification, answer);
    ASSERT_TRUE(On(19));
    EXPECT_EQ(core->driverResult, told);
  }
}

TEST_F(StepPages, TheNoticesChooseTheirTextAndPictureByWhatTheFrameworkSays) {
  struct Case {
    int page;
    int cableMode;
    bool singleScan;
    const char* message;
    const char* picture;  // the one picture the framework has; the page shows it only when it is the one it wants
  } cases[] = {
      {14, 1, false, "LABEL_SWITCH_CONNECTION_STYLE_WIRELESS", "LAN_CABLE_OUT_IMAGE"},
      {14, 0, false, "LABEL_SWITCH_CONNECTION_STYLE_WIRED", "LAN_CABLE_IN_IMAGE"},
      {55, 0, true, "LABEL_PANEL_CABLELESSSETUP", "GUIDE_WAC_SC_IMAGE"},
      {55, 0, false, "LABEL_PANEL_CABLELESSSETUP", "GUIDE_WAC_IMAGE"},
  };
  // The framework names a key it has no file for by the key itself; a file of that name in the working folder is
  // no picture of the framework's.
  const std::filesystem::path folder = test::Home() / "pages-notices";
  std::filesystem::create_directories(folder);
  for (const char* key : {"LAN_CABLE_OUT_IMAGE", "LAN_CABLE_IN_IMAGE", "GUIDE_WAC_SC_IMAGE", "GUIDE_WAC_IMAGE"})
    std::filesystem::copy_file(core->resources["FIREWALL_IMAGE"], folder / key,
                               std::filesystem::copy_options::overwrite_existing);
  // SetUp runs again inside the loops while this folder is in force, so the paths behind
  // ENGLISH_STRINGS, RESOURCE_MAP and WIZARD_PICTURES must not depend on the working folder. The
  // pictures were copied before the change for the same reason.
  const WorkingFolder inFolder(folder);
  for (const Case& c : cases) {
    for (const char* offered : {"LAN_CABLE_OUT_IMAGE", "LAN_CABLE_IN_IMAGE", "GUIDE_WAC_SC_IMAGE", "GUIDE_WAC_IMAGE"}) {
      SCOPED_TRACE(testing::Message() << c.page << " " << c.picture << " offered " << offered);
      if (controller) {
        TearDown();
        SetUp();
      }
      // The path is copied out before the four entries are erased, then put back under the one key
      // being offered. Each of the four rows runs once for each key, 16 windows in all, and a
      // picture may show in just four of them.
      const std::string file = core->resources[offered];
      for (const char* key : {"LAN_CABLE_OUT_IMAGE", "LAN_CABLE_IN_IMAGE", "GUIDE_WAC_SC_IMAGE", "GUIDE_WAC_IMAGE"})
        core->resources.erase(key);
      core->resources[offered] = file;
      core->cableMode = c.cableMode;
      core->GetAppSequenceManager()->SetSingleScanModel(c.singleScan);
      Start(c.page);
      ASSERT_TRUE(On(c.page));
      auto& page = PageAt<netsetup::OVStepImagePage>(c.page);
      const auto* message = page.ContentView()->findChild<QLabel*>("message");
      ASSERT_TRUE(message) << "page " << c.page << " has no message";
      EXPECT_EQ(message->text(), T(c.message));
      // With its key missing, the framework answers with the key itself, and a file of that name
      // does lie in the working folder. A page that simply opened the answer as a path would show
      // a picture here and fail.
      EXPECT_EQ(page.ImageView()->isVisible(), std::string(offered) == c.picture);
    }
  }
}

TEST_F(StepPages, ReturnOnAPageWithoutControlsIsNext) {
  core->pages[22].moves[window_test::kNext] = 26;
  core->pages[26].moves[window_test::kNext] = 16;
  core->pages[16].moves[window_test::kNext] = 19;
  Start(22);
  // Each page leads to the next by the moves set above: 22 to 26, 26 to 16 and 16 to 19. Even a
  // page without controls must have something with the keyboard and a name, or Return would have
  // nowhere to go.
  for (const int next : {26, 16, 19}) {
    ASSERT_TRUE(RunUntil([&] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_FALSE(QApplication::focusWidget()->accessibleName().isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(On(next));
  }
  EXPECT_FALSE(application.ended);
}

// ---- TCP/IP

class TCPIPPage : public StepPages {
 protected:
  netsetup::OVTCPIPViewController& Page() { return PageAt<netsetup::OVTCPIPViewController>(10); }

  // Brings the TCP/IP page into edit mode with manual addressing chosen. It reads the addressing
  // mode from the script, so a case sets the device's values before calling it. A device that is
  // manual already skips the radio buttons at the end.
  void StartEditing() {
    // The last argument makes this a device that is not reached by unicast. For such a device the
    // page has its values checked by the framework even when nothing was changed.
    core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner", false));
    core->SetTargetNIFInfo("00:26:AB:00:00:02");
    // This has to follow SetTargetNIFInfo, which sets the flag back to false whenever a target is
    // chosen.
    core->detailComplete = true;
    Start(10);
    ASSERT_TRUE(On(10));
    EXPECT_FALSE(Page().IsEditMode());
    const bool manual = core->currentValues["OVPC.00_0010.NICAutoIP"] == "2";
    EXPECT_EQ(Page().ManualBox()->isHidden(), !manual);
    QTest::keyClick(Page().ChangeButton(), Qt::Key_Space);
    ASSERT_TRUE(SheetSays("MSG_QUESTION_TCPIP_SETTING"));
    Shot("tcpip-question");
    Dismiss();
    ASSERT_TRUE(Page().IsEditMode());
    if (manual) return;
    QRadioButton* automatic = Page().RadioCell(netsetup::OVTCPIPViewController::kAutomatic);
    automatic->setFocus();
    // In a group of radio buttons the arrow both moves the focus and checks the button it reaches.
    // This one press therefore selects manual addressing and brings the hidden fields into view.
    QTest::keyClick(automatic, Qt::Key_Down);
    ASSERT_TRUE(Page().RadioCell(netsetup::OVTCPIPViewController::kManual)->isChecked());
    ASSERT_FALSE(Page().ManualBox()->isHidden());
  }

  // Types the address as a person does: a part, Tab to the next cell, the next part.
  void Type(int field, const char* address) {
    const auto& cells = Page().Field(field)->ContentMatrix();
    // The cells may hold the device's values or those of the previous row. They are emptied first
    // so that the typed digits are not added to old ones.
    for (auto* cell : cells) cell->clear();
    Activate();
    ASSERT_FALSE(cells.empty()) << "the address field " << field << " has no cells";
    cells[0]->setFocus();
    ASSERT_TRUE(RunUntil([] { return QApplication::focusWidget() != nullptr; })) << "no cell took the keyboard";
    const QStringList parts = QString(address).split('.');
    for (qsizetype i = 0; i < parts.size(); ++i) {
      QTest::keyClicks(QApplication::focusWidget(), parts[i]);
      if (i + 1 < parts.size()) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(Page().Field(field)->StringValue(), address);
  }
};

TEST_F(TCPIPPage, RefusedAddressesKeepThePersonOnThePageWithTheFieldSelectedAndNothingSent) {
  StartEditing();
  struct Case {
    const char *address, *gateway;
    QString text;
    int field;
  } cases[] = {
      {"192.0.2.0", "192.0.2.254", T("MSG_ILLEGAL_IP_PARE"), 0},
      {"192.0.2.50", "127.0.0.1", T("MSG_ILLEGAL_IP_LOCAL").replace("%s", "127.0.0.1"), 2},
  };
  for (const Case& c : cases) {
    Type(0, c.address);
    Type(1, "255.255.255.0");
    Type(2, c.gateway);
    Next();
    ASSERT_TRUE(SheetSays(c.text)) << c.address;
    Shot(c.field == 0 ? "tcpip-refused-address" : "tcpip-refused-gateway");
    Dismiss();
    EXPECT_EQ(core->current, 10);
    EXPECT_TRUE(core->writes.empty());
    auto* first = Page().Field(c.field)->ContentMatrix()[0];
    EXPECT_TRUE(RunUntil([&] { return first->hasFocus(); })) << c.address;
    // The whole text of the first cell has to be selected, so that typing replaces the refused
    // number at once.
    EXPECT_EQ(first->selectedText(), first->text());
  }
}

TEST_F(TCPIPPage, TabWalksTheTwelveAddressCellsInOrderAndShiftTabWalksBack) {
  StartEditing();
  Activate();
  QWidget* manual = Page().RadioCell(netsetup::OVTCPIPViewController::kManual);
  manual->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), manual) << NameOfFocus();
  // The expected order is made of three fields of four cells each, followed by the change button,
  // 13 stops in all. The walk begins on the manual radio button, which is not in the list because
  // the focus is already there.
  std::vector<QWidget*> order;
  for (int field = 0; field < 3; ++field)
    for (auto* cell : Page().Field(field)->ContentMatrix()) order.push_back(cell);
  order.push_back(Page().ChangeButton());
  for (QWidget* expected : order) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), expected) << NameOfFocus();
  }
  // The forward walk ended on the change button, so it is dropped before walking back. The first
  // step back has to land on the last gateway cell.
  order.pop_back();
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(QApplication::focusWidget(), *it) << NameOfFocus();
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), manual);
  // Each cell says which part of which address it is.
  EXPECT_EQ(Page().Field(1)->ContentMatrix()[2]->accessibleName(), "Subnet mask, part 3 of 4");
}

TEST_F(TCPIPPage, AcceptedManualValuesAreWrittenAndCarriedToTheConfirmation) {
  StartEditing();
  Type(0, "192.0.2.50");
  Type(1, "255.255.255.0");
  Type(2, "192.0.2.254");
  Shot("tcpip-manual");
  Next();
  ASSERT_TRUE(On(12));
  // The mode has changed from automatic to manual, so all four values are expected, the mask among
  // them although it equals the device's own. Manual is written as 32768, while the device reports
  // it as "2". The list also fixes the order, with the mode first.
  EXPECT_EQ(core->writes,
            (std::vector<std::string>{"OVPC.00_0010.NICAutoIP=32768", "OVPC.00_0010.IPAddress=192.0.2.50",
                                      "OVPC.00_0010.SubnetMask=255.255.255.0", "OVPC.00_0010.Gateway=192.0.2.254"}));
  auto& confirm = PageAt<netsetup::OVConfirmViewController>(12);
  // The confirmation fills its table only after the accepted values have been asked for and
  // answered, so the case waits for the four rows: method, address, mask and gateway.
  ASSERT_TRUE(RunUntil([&] { return confirm.TableView()->RowCount() == 4; }));
  EXPECT_EQ(confirm.TableView()->model()->index(0, 1).data().toString(), T("TEXT_GETMETHOD_MANUAL"));
  EXPECT_EQ(confirm.TableView()->model()->index(1, 1).data().toString(), "192.0.2.50");
  EXPECT_EQ(confirm.TableView()->model()->index(3, 1).data().toString(), "192.0.2.254");
  Shot("confirm");

  // Back through the page takes its values away, leaves edit mode and shows the device's values again.
  controller->ActBackBtn();
  ASSERT_TRUE(On(10));
  controller->ActBackBtn();
  ASSERT_TRUE(On(2));
  EXPECT_FALSE(Page().IsEditMode());
}

TEST_F(TCPIPPage, AnUnchangedPageForADeviceReachedByUnicastGoesOnWithoutAskingTheFramework) {
  core->currentValues["OVPC.00_0010.NICAutoIP"] = "2";
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner"));
  core->SetTargetNIFInfo("00:26:AB:00:00:02");
  core->detailComplete = true;
  Start(10);
  ASSERT_TRUE(On(10));
  // Until the person agrees to change the settings, the change button is what there is to press.
  EXPECT_TRUE(RunUntil([&] { return Page().ChangeButton()->hasFocus(); }));
  EXPECT_FALSE(Page().RadioCell(netsetup::OVTCPIPViewController::kManual)->isEnabled());
  EXPECT_EQ(Page().Field(0)->StringValue(), "192.0.2.20");
  Next();
  ASSERT_TRUE(On(12));
  // TestDevice is reached by unicast unless told otherwise. With that and unchanged values, the
  // page may skip the framework's check altogether. The undo case covers the same page for a
  // device without unicast, where one check is expected.
  EXPECT_EQ(core->groupChecks, 0);
  EXPECT_TRUE(core->writes.empty());
}

TEST_F(TCPIPPage, UndoIsOffWhileTheFieldsHoldTheDevicesValuesAndAnUnchangedPageWritesNothing) {
  core->currentValues["OVPC.00_0010.NICAutoIP"] = "2";
  StartEditing();  // the device is manual already: the fields hold its values
  EXPECT_FALSE(Page().ChangeButton()->isEnabled());
  Type(0, "192.0.2.21");
  EXPECT_TRUE(Page().ChangeButton()->isEnabled());
  QTest::keyClick(Page().ChangeButton(), Qt::Key_Space);  // undo
  EXPECT_EQ(Page().Field(0)->StringValue(), "192.0.2.20");
  EXPECT_FALSE(Page().ChangeButton()->isEnabled());
  EXPECT_TRUE(Page().IsEditMode());
  Next();
  ASSERT_TRUE(On(12));
  EXPECT_TRUE(core->writes.empty());
  EXPECT_EQ(core->groupChecks, 1);  // the device does not answer by unicast, so the values are checked
}

// ---- confirmation rows

TEST_F(StepPages, TheConfirmationRowsFollowTheAcceptedValues) {
  Start(12);
  ASSERT_TRUE(On(12));
  auto& page = PageAt<netsetup::OVConfirmViewController>(12);
  struct Case {
    PropertyList accepted;
    std::vector<std::string> values;
  } cases[] = {
      {Info({{"Auto IP", Str("4")}}), {"TEXT_GETMETHOD_AUTO"}},
      {Info({{"IsMSNetworkEnabled", Str("0")}, {"AccessAttribute", Str("1")}}), {"TEXT_DISABLE"}},
      {Info({{"IsMSNetworkEnabled", Str("1")}, {"AccessAttribute", Str("0")}}), {"TEXT_READONLY"}},
      {Info({{"ConnectType", PropertyList(core->T("TEXT_WIRED"))}, {"SSIDName", Str("Office")}}), {"TEXT_WIRED"}},
      {Info({{"SSIDName", Str("Office")},
             {"CommunicationMode", Number(1)},
             {"SecurityMode", Number(254)},
             {"SSIDPassword", Str("secret12")}}),
       {"TEXT_WIRELESS", "Office", "TEXT_INFRASTRUCTURE", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"}},
      {Info({{"SSIDName", Str("Cafe")},
             {"CommunicationMode", Number(0)},
             {"SecurityMode", Number(0)},
             {"SSIDPassword", Str("x")}}),
       {"TEXT_WIRELESS", "Cafe", "TEXT_ADHOC"}},
  };
  for (const Case& c : cases) {
    // The row's list is constant, so the result is added to a copy. The page takes an answer only
    // when its "Result" is 0, and each accepted answer replaces the rows of the one before.
    PropertyList answer = c.accepted;
    answer.Set("Result", Number(0));
    Post(netsetup::OVGetAcceptedViewPropertyCompletedNotification, answer);
    std::vector<std::string> values, expected;
    for (int row = 0; row < page.TableView()->RowCount(); ++row)
      values.push_back(page.TableView()->model()->index(row, 1).data().toString().toStdString());
    // Names such as Office and the row of dots go through the lookup as well, and they match
    // because a text without an entry comes back as it is. Eight dots stand for the eight
    // characters of secret12. With a security mode of 0 the password gets no row at all.
    for (const std::string& value : c.values) expected.push_back(core->T(value.c_str()));
    EXPECT_EQ(values, expected);
  }
  // An answer without "Result" 0 changes nothing.
  Post(netsetup::OVGetAcceptedViewPropertyCompletedNotification, Info({{"Result", Number(1)}}));
  // The three rows are those of the last case above: wireless, Cafe and ad hoc.
  EXPECT_EQ(page.TableView()->RowCount(), 3);
}

TEST_F(StepPages, TheCurrentConnectionRowsFollowTheDevicesTopology) {
  core->currentValues["OVPC.00_0094.SSID"] = "Office";
  core->currentValues["OVPC.00_0094.STAMode"] = "1";
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"1", {"TEXT_WIRED"}},
      {"4", {"TEXT_WIRELESS", "Office", "TEXT_INFRASTRUCTURE"}},
      {"5", {"TEXT_WIRED"}},  // both: wired
      {"0", {}},
  };
  Start(4);
  ASSERT_TRUE(On(4));
  auto& page = PageAt<netsetup::OVConnectionOpeningViewController>(4);
  EXPECT_EQ(page.TitleField()->text(), T("LABEL_CONNECTION_OPENING2"));
  for (const auto& [topology, expected] : cases) {
    SCOPED_TRACE(topology);
    core->currentValues["OVPC.00_0008.CurrentTopology"] = topology;
    // The page is already showing, so it is told to prepare itself again and read the topology
    // just set. The rows have to be rebuilt and not added to, since the last topology expects an
    // empty table.
    page.PrepareVisible();
    std::vector<std::string> values, wanted;
    for (int row = 0; row < page.TableView()->RowCount(); ++row)
      values.push_back(page.TableView()->model()->index(row, 1).data().toString().toStdString());
    // The network's name is the device's own text and is compared as it stands. The other expected
    // values are keys of the text table.
    for (const std::string& value : expected) wanted.push_back(value == "Office" ? value : core->T(value.c_str()));
    EXPECT_EQ(values, wanted);
  }
}

// ---- sending and the failure page

TEST_F(StepPages, ADeviceSilentAfterSendingLeadsToTheFailurePageWithItsReasonAndBackReadsAgain) {
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", "Sim Scanner"));
  core->SetTargetNIFInfo("00:26:AB:00:00:02");
  // The default script goes from sending to polling. Here the framework's Next leads to the
  // failure page instead, as it would after a failed send.
  core->pages[13].moves[window_test::kNext] = 20;
  // The reason the framework gives when the device stops answering as the settings go.
  core->failedReason = core->T("ERROR_SETDETAIL");
  Heard sendRequest(netsetup::OVSetDetailRequestNotification);
  Start(13);
  ASSERT_TRUE(RunUntil([&] { return sendRequest.count == 1; }));
  Shot("sending");
  // Nothing leaves the page while the settings are being sent.
  auto& sending = PageAt<netsetup::OVSendingViewController>(13);
  EXPECT_TRUE(sending.IsBusy());
  controller->ActNextBtn();
  RunFor(30ms);
  EXPECT_EQ(core->current, 13);

  Post(netsetup::OVSetDetailCompletedNotification, Info({{"Result", Number(18)}}));
  ASSERT_TRUE(On(20));
  auto& failed = PageAt<netsetup::OVFailedViewController>(20);
  const std::string reason = failed.ReasonText()->toPlainText().toStdString();
  EXPECT_EQ(reason, core->failedReason);
  // The device's word stands in mid-sentence in its lower-case form.
  EXPECT_NE(reason.find("the printer stopped answering"), std::string::npos) << reason;
  Shot("failed");

  // Set only now, so that the failure page's Back asks for a new read in retry mode. Page 20 then
  // returns to the list once that read has been answered with 0.
  core->needDetailRetry = true;
  core->detailResult = 0;
  Heard retry(netsetup::OVGetDetailRequestNotification);
  controller->ActBackBtn();
  ASSERT_TRUE(RunUntil([&] { return retry.count == 1; }));
  EXPECT_NE(retry.last.Find<bool>("IsRetryMode"), nullptr);
  // The device answers the new read, and the page goes back to the list by itself.
  ASSERT_TRUE(On(2));
  // The scripted retry calls the ordinary read and so records both names. Counting the retry's own
  // name shows that this way was taken, and only once.
  EXPECT_EQ(std::count(core->commands.begin(), core->commands.end(), "GetDetailRetry"), 1);
}

TEST_F(StepPages, ThePollingPageWithoutAnAnswerMovesOnAndTheCompletionReportsTheDevice) {
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.50", "Sim Scanner"));
  core->SetTargetNIFInfo("00:26:AB:00:00:02");
  Heard polling(netsetup::OVRebootPollingRequestNotification);
  Heard succeeded(netsetup::OVSetupSucceedNotification);
  Start(15);
  ASSERT_TRUE(RunUntil([&] { return polling.count == 1; }));
  Shot("polling");
  // Nothing is passed with the notification, not even a result. The polling page takes that as the
  // end of its wait and moves on, and the completion page still reports the device from the
  // framework's target.
  Post(netsetup::OVRebootPollingCompletedNotification);
  ASSERT_TRUE(On(19));
  ASSERT_EQ(succeeded.count, 1);
  EXPECT_THAT(succeeded.last.Find<std::string>("MAC Address"), ::testing::Pointee(std::string("00:26:AB:00:00:02")));
  EXPECT_THAT(succeeded.last.Find<std::string>("Model Name"), ::testing::Pointee(std::string("Sim Scanner")));
  EXPECT_THAT(succeeded.last.Find<bool>("IsEasyMode"), ::testing::Pointee(true));
  EXPECT_TRUE(PageAt<netsetup::OVCompleteViewController>(19).MemoryCardBox()->isHidden());
  Shot("complete");
}

// The reason of a failure, which the framework words from what the device said, shows as it stands, and so does a
// device whose name is markup wherever the pages name it.
TEST_F(StepPages, AFailuresReasonAndADevicesNameShowAsTheyStand) {
  core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.20", ::test::kHostileName));
  core->SetTargetNIFInfo("00:26:AB:00:00:02");
  core->pages[13].moves[window_test::kNext] = 20;
  core->failedReason = ::test::kHostileName;
  Heard sendRequest(netsetup::OVSetDetailRequestNotification);
  Start(13);
  ASSERT_TRUE(RunUntil([&] { return sendRequest.count == 1; }));
  Post(netsetup::OVSetDetailCompletedNotification, Info({{"Result", Number(18)}}));
  ASSERT_TRUE(On(20));
  RunFor(30ms);
  const ::test::MarkupSighting sighting = ::test::WalkForMarkup();
  // The text after the check is put together only when the check fails, so front is not called on
  // an empty list.
  EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
  // Without this, a page that showed the name nowhere would pass the check above.
  EXPECT_GE(sighting.shown, 1) << "the reason";
  Shot("failed-hostile");
}

TEST_F(StepPages, TheCompletionRemindsToUnplugAUSBCableAndStartsTheDriverSettingOfACablelessScanner) {
  // The reminder follows the USB connection alone. The driver setting needs both connection type
  // 10 and a single-scan model: the last row has the type without the model and expects nothing.
  struct Case {
    bool usb;
    int connectionType;
    bool singleScan;
    bool reminder, driverSetting;
  } cases[] = {
      {true, 3, false, true, false},
      {false, 3, false, false, false},
      {false, 10, true, false, true},
      {false, 10, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.usb << " " << c.connectionType << " " << c.singleScan);
    if (controller) {
      TearDown();
      SetUp();
    }
    core->devices.push_back(std::make_unique<TestDevice>("00:26:AB:00:00:02", "192.0.2.50", "Sim Scanner"));
    core->devices.back()->usb = c.usb;
    core->SetTargetNIFInfo("00:26:AB:00:00:02");
    core->connectionType = c.connectionType;
    core->GetAppSequenceManager()->SetSingleScanModel(c.singleScan);
    Heard driver(netsetup::OVDriverSettingRequestNotification);
    Start(19);
    ASSERT_TRUE(On(19));
    EXPECT_EQ(PageAt<netsetup::OVCompleteViewController>(19).MessageTFID(),
              c.singleScan ? "LABEL_COMPLETE" : "LABEL_COMPLETE_AddPrinter");
    // Either message is a text of the English table, not its key.
    const auto& complete = PageAt<netsetup::OVCompleteViewController>(19);
    EXPECT_EQ(complete.PropertyText("DisplayMessage"), core->T(complete.MessageTFID().c_str()));
    EXPECT_NE(complete.PropertyText("DisplayMessage"), complete.MessageTFID());
    if (c.reminder) {
      ASSERT_TRUE(SheetSays(QStringLiteral("MSG_QUESTION_USB_RELEASE")));  // the program's own text
      EXPECT_EQ(Sheet()->icon(), QMessageBox::Information);
      Shot("complete-usb");
      Dismiss();
    } else {
      // There is no event to wait for when nothing should happen, so a sheet is given 100 ms to
      // appear before its absence is checked.
      RunFor(100ms);
      EXPECT_EQ(Sheet(), nullptr);
    }
    EXPECT_EQ(driver.count, c.driverSetting ? 1 : 0);
  }
}

// ---- diagnosis

TEST_F(StepPages, ADiagnosisAskedForOnTheListShowsItsResultOnTheDiagnosisPage) {
  core->appMode = 1;  // Advanced, for a network device: the list offers the diagnosis
  // The diagnosis has a move of its own from the list, apart from Next, so page 2 now leads to
  // page 10 or to page 46 depending on which was asked for.
  core->pages[2].moves[window_test::kDiagnosis] = 46;
  AddDevices(2);
  SearchAndList();
  auto& list = PageAt<netsetup::OVNIFListViewController>(2);
  ASSERT_FALSE(list.DiagnosisBox()->isHidden());
  EXPECT_EQ(list.SubMessage()->text(), T("LABEL_LIST_DIAGNOSIS"));
  Heard asked(netsetup::OVPrinterDiagnosisRequestNotification);
  QTest::keyClick(list.DiagnosisButton(), Qt::Key_Space);
  EXPECT_EQ(asked.count, 1);

  // Without a chosen device the diagnosis fails, and the list stays.
  Heard failed(netsetup::OVCurrentViewAutoChangeFailedNotification);
  // A result other than 0 counts as a failure: the notification comes once, and the wizard must
  // not follow the diagnosis move. The later post with 0 and its findings is what opens page 46.
  Post(netsetup::kPrinterDiagnosisCompletedNotification, Info({{"Result", Number(18)}}));
  EXPECT_EQ(failed.count, 1);
  RunFor(100ms);
  EXPECT_EQ(core->current, 2);

  Post(netsetup::kPrinterDiagnosisCompletedNotification, Info({{"Result", Number(0)},
                                                               {"DiagnosisUnicast", PropertyList(true)},
                                                               {"DiagnosisPrinterDriver", PropertyList(false)}}));
  ASSERT_TRUE(On(46));
  auto& diagnosis = PageAt<netsetup::OVDiagnosisViewController>(46);
  EXPECT_EQ(diagnosis.RowKeys(), (std::vector<std::string>{"DiagnosisUnicast", "DiagnosisPrinterDriver"}));
  EXPECT_EQ(diagnosis.AssistText()->toPlainText().toStdString(), core->T("TS_NETWORK_SETTING_OK"));
}

TEST_F(StepPages, DiagnosisRowsAndTheirAdvice) {
  Start(46);
  ASSERT_TRUE(On(46));
  auto& page = PageAt<netsetup::OVDiagnosisViewController>(46);
  // The row for other causes shows only when the result says nothing about the printer driver:
  // with that entry present, true or false, DiagnosisOther is left out. The first advice follows
  // the unicast entry, with the NG text for false and the OK text for true.
  struct Case {
    PropertyList result;
    std::vector<std::string> keys;
    std::string firstAdvice;
  } cases[] = {
      {Info({{"DiagnosisUnicast", PropertyList(false)},
             {"DiagnosisPrinterDriver", PropertyList(true)},
             {"DiagnosisOther", Str("")}}),
       {"DiagnosisUnicast", "DiagnosisPrinterDriver"},
       "TS_NETWORK_SETTING_NG"},
      {Info({{"DiagnosisUnicast", PropertyList(true)},
             {"DiagnosisPrinterDriver", PropertyList(false)},
             {"DiagnosisOther", Str("")}}),
       {"DiagnosisUnicast", "DiagnosisPrinterDriver"},
       "TS_NETWORK_SETTING_OK"},
      {Info({{"DiagnosisUnicast", PropertyList(true)}, {"DiagnosisOther", Str("")}}),
       {"DiagnosisUnicast", "DiagnosisOther"},
       "TS_NETWORK_SETTING_OK"},
  };
  // The last row's result stays on the page for the steps after the loop. It has to remain the one
  // with DiagnosisOther in second place, because a single Down is to reach it.
  for (const Case& c : cases) {
    Post(netsetup::OVPrinterDiagnosisChangedNotification, c.result);
    page.PrepareVisible();
    EXPECT_EQ(page.RowKeys(), c.keys);
    EXPECT_EQ(page.AssistText()->toPlainText().toStdString(), core->T(c.firstAdvice.c_str()));
  }
  // The other-causes row carries the link to the online help in place of its placeholder.
  core->strings["TS_OTHER_MAC"] = "Other causes: see %s for help.";
  Activate();
  EXPECT_EQ(QApplication::focusWidget(), page.TableView());
  QTest::keyClick(page.TableView(), Qt::Key_Down);  // the arrow chooses the next item
  EXPECT_EQ(page.AssistText()->toPlainText(), "Other causes: see " + T("TS_OTHER_LINK") + " for help.");
  EXPECT_TRUE(page.AssistText()->toHtml().contains("https://help.example/net"));
  Shot("diagnosis");
}

// ---- the two choices

TEST_F(StepPages, TheChoicesStoreOnlyWhatWasTouched) {
  // The stored attribute "1" decides which cell is checked when page 11 opens. The setting menu on
  // page 3 is left with Next and untouched, so it must write nothing.
  core->currentValues["OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute"] = "1";
  core->pages[3].moves[window_test::kNext] = 11;
  core->pages[11].moves[window_test::kNext] = 12;
  Start(3);
  ASSERT_TRUE(On(3));
  Shot("setting-menu");
  Next();
  ASSERT_TRUE(On(11));
  EXPECT_TRUE(core->writes.empty());

  auto& share = PageAt<netsetup::OVStrageAttributeViewController>(11);
  EXPECT_TRUE(share.Cell(1)->isChecked());
  Shot("storage-attribute");
  Activate();
  share.Cell(1)->setFocus();
  QTest::keyClick(share.Cell(1), Qt::Key_Down);
  ASSERT_TRUE(share.Cell(2)->isChecked());
  Next();
  ASSERT_TRUE(On(12));
  // Moving from cell 1 to cell 2 changes the attribute from 1 to 0, which the confirmation shows
  // as read only. Sharing is written as enabled along with it, ahead of the attribute.
  EXPECT_EQ(core->writes, (std::vector<std::string>{"OVPC.00_0040_41.EnableMSNetwork=1",
                                                    "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute=0"}));
  auto& confirm = PageAt<netsetup::OVConfirmViewController>(12);
  ASSERT_TRUE(RunUntil([&] { return confirm.TableView()->RowCount() == 1; }));
  EXPECT_EQ(confirm.TableView()->model()->index(0, 1).data().toString(), T("TEXT_READONLY"));
}

// ---- every page

TEST_F(StepPages, TheLocalisationCheckNamesEachTextThatDoesNotFitItsControl) {
  // Far more than any page holds, even wrapped: a label whose word is wider than the screen breaks it.
  std::string overlong;
  for (int word = 0; word < 400; ++word) overlong += "WWWWWWWWW ";
  struct Case {
    int page;
    const char* key;  // made overlong; none: the English texts, which all fit
    bool manualAddress = false;
  } cases[] = {
      {2, nullptr},
      {2, "BUTTON_REPROBE"},
      {10, nullptr},
      {10, "RADIO_TCPIP_MANUAL"},
      {10, "LABEL_TCPIP_GATEWAY", true},
      {11, nullptr},
      {11, "TEXT_READONLY"},
      {20, nullptr},
      {20, "LABEL_FAILED2"},
      {46, nullptr},
      {46, "LABEL_DIAGNOSIS3"},
      {10, nullptr, true},
      {0, nullptr},
      {1, nullptr},
      {3, nullptr},
      {4, nullptr},
      {12, nullptr},
      {13, nullptr},
      {14, nullptr},
      {16, nullptr},
      {19, nullptr},
      {22, nullptr},
      {26, nullptr},
      {47, nullptr},
      {55, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.page << " " << (c.key ? c.key : "English"));
    if (controller) {
      TearDown();
      SetUp();
    }
    // The text is replaced after SetUp, which loads the table anew, and before Start, so that the
    // page's controls are made with it.
    if (c.key) core->strings[c.key] = overlong;
    // The gateway's label stands in the manual box, which is hidden for an automatic device. A
    // manual device brings the box into view so that its texts are part of the check.
    if (c.manualAddress) core->currentValues["OVPC.00_0010.NICAutoIP"] = "2";
    Start(c.page);
    ASSERT_TRUE(On(c.page));
    RunFor(20ms);
    // Only the check itself runs between the two capture calls, so messages from starting the
    // window do not get into the log that is searched. A capture that was begun has to be ended
    // before the next row begins another.
    testing::internal::CaptureStderr();
    const bool fits = controller->ViewController(c.page)->LocalizeCheck();
    const std::string log = testing::internal::GetCapturedStderr();
    if (c.key) {
      EXPECT_FALSE(fits);
      // The line end is part of the search, so a longer key that merely begins with this one is
      // not taken for it.
      EXPECT_NE(log.find(std::string(c.key) + "\n"), std::string::npos) << log;
    } else {
      EXPECT_TRUE(fits) << log;
    }
    DismissAll();
  }
}

TEST_F(StepPages, EveryPageIsReachedByTabWithNamesAndRunsRightToLeftWhenMirrored) {
  for (const bool mirrored : {false, true}) {
    for (const int id : {0, 1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 26, 46, 47, 48, 55}) {
      SCOPED_TRACE(testing::Message() << "page " << id << (mirrored ? " mirrored" : ""));
      if (controller) {
        TearDown();
        SetUp();
      }
      AddDevices(3);
      Start(id, mirrored);
      ASSERT_TRUE(On(id));
      RunFor(10ms);
      auto* page = controller->ViewController(id);
      EXPECT_EQ(page->ContentView()->layoutDirection(), mirrored ? Qt::RightToLeft : Qt::LeftToRight);
      EXPECT_EQ(page->ContentView()->objectName().endsWith("_ar"), mirrored);
      Shot("page-" + std::to_string(id) + (mirrored ? "_ar" : ""));
      // This case opens the list directly, without a search before it, so the table is empty. A
      // new search fills in the three devices for the mirrored picture.
      if (mirrored && id == 2) {
        Post(netsetup::OVReprobeRequestNotification);
        ASSERT_TRUE(RunUntil([&] { return controller->NIFList()->Total() == 3; }));
        Shot("list-mirrored");
      }

      // The page's first control has the keyboard once the page shows.
      QWidget* owner = page->FirstKeyOwner();
      ASSERT_NE(owner, nullptr);
      EXPECT_TRUE(RunUntil([&] { return owner->hasFocus(); })) << owner->metaObject()->className();

      // Every control of the page that takes the keyboard is reached by Tab and has a name.
      std::set<QWidget*> focusable, reached;
      for (QWidget* w : page->ContentView()->findChildren<QWidget*>())
        if (w->isVisibleTo(Window()) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy())
          focusable.insert(w);
      QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : Window();
      // Tab goes round the whole window, its own buttons included, and the set absorbs repeats.
      // The limit of 40 has to stay above the number of stops on the fullest page, or controls
      // late in the order would be reported as not reached.
      for (int i = 0; i < 40 && at != nullptr; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
        reached.insert(at);
      }
      for (QWidget* w : focusable) {
        EXPECT_TRUE(reached.count(w)) << w->metaObject()->className();
        EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
      }
      DismissAll();
    }
  }
}

}  // namespace
