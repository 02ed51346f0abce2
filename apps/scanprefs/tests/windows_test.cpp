// The window parts that stand alone, offscreen: captions laid out on their text, the add dialog's panes by its state
// and its default name, and the progress message's Stop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QValidator>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/scanprefs/device_control.h"
#include "apps/scanprefs/help_pages.h"
#include "apps/scanprefs/network_utl.h"
#include "apps/scanprefs/windows/address_cells.h"
#include "apps/scanprefs/windows/address_dialog.h"
#include "apps/scanprefs/windows/alerts.h"
#include "apps/scanprefs/windows/maintenance_dialog.h"
#include "apps/scanprefs/windows/message_dialog.h"
#include "apps/scanprefs/windows/power_off_dialog.h"
#include "apps/scanprefs/windows/separator_layout.h"
#include "apps/scanprefs/windows/settings_outcome.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/resources.h"
#include "platform/ui/api/desktop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/opener.h"
#include "tests/support/api/waiting.h"

namespace {

using namespace std::chrono_literals;

// The program's texts are current, and the window system runs offscreen.
class Windows : public testing::Test {
 protected:
  Windows() {
    app_ = platform::OpenBundle(test::StageFolder() / "Applications/Olvex Software/ScanPrefsTool.app");
    map_ = app_ ? app_->OpenResourceMap() : platform::kNoResFile;
    platform::UseResFile(map_);
  }
  ~Windows() override { platform::CloseResFile(map_); }
  void SetUp() override {
    ASSERT_NE(map_, platform::kNoResFile);
    ASSERT_TRUE(platform::StartWindowSystem());
  }

  static void RunFor(std::chrono::milliseconds time) {
    for (const platform::Deadline deadline(time); !deadline.Passed();) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
  }

  platform::BundlePtr app_;
  platform::ResFileRef map_ = platform::kNoResFile;
};

// The window's pane of that number, of the kind the case expects. A pane that the window lacks, or has of another
// kind, ends the case as failed, naming it, rather than handing a null pointer on to a click.
template <class Kind = QWidget>
Kind& Pane(QWidget& window, int id) {
  auto* pane = qobject_cast<Kind*>(window.findChild<QWidget*>(QString::number(id)));
  if (!pane) {
    throw std::runtime_error("the window has no pane " + std::to_string(id) + " that is a " +
                             Kind::staticMetaObject.className());
  }
  return *pane;
}

QLabel* MakeCaption(QWidget* parent, int id, QRect frame) {
  auto* caption = new QLabel(parent);
  caption->setObjectName(QString::number(id));
  caption->setGeometry(frame);
  return caption;
}

QWidget* MakePane(QWidget* parent, int id, QRect frame) {
  auto* pane = new QWidget(parent);
  pane->setObjectName(QString::number(id));
  pane->setGeometry(frame);
  return pane;
}

TEST_F(Windows, ACaptionEndsWithItsTextAndItsLineRunsToTheReference) {
  QWidget window;
  window.resize(500, 300);
  auto* view = new QWidget(&window);
  view->setGeometry(10, 65, 480, 200);
  QLabel* caption = MakeCaption(view, 2001, {0, 0, 200, 30});
  QWidget* line = MakePane(view, 2006, {0, 0, 10, 2});
  MakePane(&window, 1003, {90, 2, 400, 22});
  const QString text = "Scanner";
  const QFontMetrics metrics(caption->font());

  ASSERT_EQ(LocateSeparateLine(&window, 1003, 0, 0, 2001, 2006, text, true, false, false, 2), kLayoutDone);
  EXPECT_EQ(caption->geometry(), QRect(0, 0, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()));
  // In the window: from the end of the text and the gap, on the baseline, to the pop-up's right edge.
  const int left = 10 + metrics.horizontalAdvance(text) + 2;
  EXPECT_EQ(line->geometry(), QRect(left - 10, metrics.ascent(), 490 - left, 1));

  // The second form hands the frame back; without a reference the line ends at the window's width less the left.
  QRect frame;
  ASSERT_EQ(LocateSeparateLineSecond(&window, 0, 0, 0, 2001, 2006, text, false, false, false, 4, &frame), kLayoutDone);
  EXPECT_EQ(frame, QRect(left + 2, 65 + metrics.ascent(), 500 - 10 - (left + 2), 1));
  // Eight pixels short of a right-hand pane, which wins over the others.
  MakePane(&window, 3000, {300, 100, 50, 20});
  ASSERT_EQ(LocateSeparateLineSecond(&window, 1003, 0, 3000, 2001, 2006, text, true, false, true, 2, &frame),
            kLayoutDone);
  EXPECT_EQ(frame.left() + frame.width(), 292);
}

TEST_F(Windows, AnEmptyTextKeepsTheCaptionsWidthAndAMissingPaneStopsAfterTheCaption) {
  QWidget window;
  window.resize(500, 300);
  QLabel* caption = MakeCaption(&window, 4001, {10, 25, 120, 18});
  QWidget* line = MakePane(&window, 4004, {0, 0, 10, 2});
  QRect frame;
  ASSERT_EQ(LocateSeparateLineSecond(&window, 0, 0, 0, 4001, 4004, "", false, false, false, 2, &frame), kLayoutDone);
  EXPECT_EQ(caption->width(), 120);
  EXPECT_EQ(frame.left(), 10 + 120 + 2);

  const QRect before = line->geometry();
  EXPECT_EQ(LocateSeparateLine(&window, 1003, 0, 0, 4001, 4004, "Connection", true, false, false, 2),
            kLayoutPaneMissing);
  EXPECT_EQ(caption->width(), QFontMetrics(caption->font()).horizontalAdvance("Connection"));
  EXPECT_EQ(line->geometry(), before);
  EXPECT_EQ(LocateSeparateLine(&window, 0, 0, 0, 9999, 4004, "Connection", false, false, false, 2), kLayoutPaneMissing);
  EXPECT_EQ(LocateSeparateLine(nullptr, 0, 0, 0, 4001, 4004, "", false, false, false, 2), kLayoutDone);
}

TEST_F(Windows, WithJapaneseTextsTheLineLiesOnePixelLower) {
  QWidget window;
  window.resize(500, 300);
  MakeCaption(&window, 4001, {10, 25, 120, 18});
  MakePane(&window, 4004, {0, 0, 10, 2});
  QRect latin;
  QRect japanese;
  ASSERT_EQ(LocateSeparateLineSecond(&window, 0, 0, 0, 4001, 4004, "", false, false, false, 2, &latin), kLayoutDone);
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  const short status = LocateSeparateLineSecond(&window, 0, 0, 0, 4001, 4004, "", false, false, false, 2, &japanese);
  QLocale::setDefault(before);
  ASSERT_EQ(status, kLayoutDone);
  EXPECT_EQ(japanese, latin.translated(0, 1));
}

// A selected row is filled with the highlight while its list is active and only framed in it while it is not; the text
// starts 3 pixels in.
TEST_F(Windows, ASelectedCellIsFilledWhileItsListIsActiveAndOutlinedWhileNot) {
  QStandardItemModel model(1, 1);
  model.setData(model.index(0, 0), "Office");
  AddressCellDelegate delegate(nullptr);
  QPalette palette;
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::Text, Qt::black);
  palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
  palette.setColor(QPalette::HighlightedText, Qt::white);
  const auto paint = [&](QStyle::State state) {
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(Qt::red);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 20);
    option.palette = palette;
    option.state = state;
    option.fontMetrics = QFontMetrics(option.font);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
  };
  // The first column that holds any ink of the text.
  const auto firstInk = [](const QImage& image, QColor background) {
    for (int x = 0; x < image.width(); ++x) {
      for (int y = 2; y < image.height() - 2; ++y) {
        if (image.pixelColor(x, y) != background) return x;
      }
    }
    return -1;
  };

  const QImage plain = paint(QStyle::State_Enabled | QStyle::State_Active);
  EXPECT_EQ(plain.pixelColor(1, 1), QColor(Qt::white));
  EXPECT_GE(firstInk(plain, Qt::white), 3);

  const QImage active = paint(QStyle::State_Enabled | QStyle::State_Active | QStyle::State_Selected);
  for (const QPoint at : {QPoint(0, 0), QPoint(1, 10), QPoint(59, 19), QPoint(58, 10)}) {
    EXPECT_EQ(active.pixelColor(at), QColor(0, 0, 200)) << at.x() << "," << at.y();
  }
  EXPECT_GE(firstInk(active, QColor(0, 0, 200)), 3);

  const QImage inactive = paint(QStyle::State_Enabled | QStyle::State_Selected);
  for (const QPoint at : {QPoint(0, 0), QPoint(0, 10), QPoint(59, 19), QPoint(30, 0)}) {
    EXPECT_EQ(inactive.pixelColor(at), QColor(0, 0, 200)) << at.x() << "," << at.y();
  }
  for (const QPoint at : {QPoint(1, 1), QPoint(58, 18), QPoint(58, 10)}) {
    EXPECT_EQ(inactive.pixelColor(at), QColor(Qt::white)) << at.x() << "," << at.y();
  }
}

// In a list, the state follows its window: the selection is filled while the window is in front.
TEST_F(Windows, AListInTheFrontWindowFillsItsSelection) {
  QTableWidget list(1, 1);
  list.setItemDelegate(new AddressCellDelegate(&list));
  list.setItem(0, 0, new QTableWidgetItem("Office"));
  QPalette palette = list.palette();
  palette.setColor(QPalette::Highlight, QColor(0, 0, 200));
  palette.setColor(QPalette::Base, Qt::white);
  list.setPalette(palette);
  list.resize(200, 100);
  list.show();
  list.selectRow(0);
  const QRect cell = list.visualItemRect(list.item(0, 0));
  const auto inside = [&] {
    const QImage image = list.viewport()->grab().toImage();
    return image.pixelColor(cell.left() + 1, cell.center().y());
  };
  QApplication::setActiveWindow(&list);
  RunFor(50ms);
  ASSERT_TRUE(list.isActiveWindow());
  EXPECT_EQ(inside(), QColor(0, 0, 200));
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  RunFor(50ms);
  ASSERT_FALSE(list.isActiveWindow());
  EXPECT_EQ(inside(), QColor(Qt::white));
}

// The maintenance dialog's groups carry a title whose line runs to the group's right edge, and the dialog takes the
// height of the groups that the scanner has.
TEST_F(Windows, TheMaintenanceGroupsHaveTitledLinesAndTheDialogShrinksToTheGroupsShown) {
  MaintenanceDlg dialog(nullptr, {});
  for (const auto& [group, title, line] : {std::tuple{9003, 9004, 9005}, std::tuple{9010, 9011, 9012}}) {
    const QLabel* caption = &Pane<QLabel>(dialog, title);
    const QWidget* separator = &Pane(dialog, line);
    const QWidget* box = &Pane(dialog, group);
    EXPECT_EQ(separator->parentWidget(), box);
    const QFontMetrics metrics(caption->font());
    EXPECT_FALSE(caption->text().isEmpty());
    EXPECT_EQ(caption->width(), metrics.horizontalAdvance(caption->text())) << group;
    EXPECT_EQ(separator->geometry(), QRect(caption->geometry().right() + 1 + 4, caption->y() + metrics.ascent(),
                                           box->width() - (caption->geometry().right() + 1 + 4), 1))
        << group;
  }
  struct Case {
    bool pickRoller, runs;
    int height;
  };
  for (const Case& c :
       {Case{true, true, 320}, Case{true, false, 245}, Case{false, true, 220}, Case{false, false, 145}}) {
    dialog.ResizeForWindow(c.pickRoller, c.runs);
    EXPECT_EQ(dialog.size(), QSize(403, c.height)) << c.pickRoller << c.runs;
    EXPECT_EQ(Pane(dialog, 9010).isVisibleTo(&dialog), c.pickRoller);
    EXPECT_EQ(Pane(dialog, 9018).isVisibleTo(&dialog), c.runs);
    // The buttons stay below the last group shown.
    EXPECT_EQ(Pane(dialog, 9001).geometry().bottom(), c.height - 13);
    EXPECT_EQ(Pane(dialog, 9002).y(), Pane(dialog, 9001).y());
  }
  // A counter that the scanner does not keep has no row: the feeder's takes the glass's place, and all beneath it
  // moves up by a row.
  dialog.ResizeForWindow(true, true);
  const QRect flatbedRow = Pane(dialog, 9007).geometry();
  const int pickRollerTop = Pane(dialog, 9010).y();
  dialog.ShowCounters(false, true);
  EXPECT_FALSE(Pane(dialog, 9006).isVisibleTo(&dialog));
  EXPECT_FALSE(Pane(dialog, 9007).isVisibleTo(&dialog));
  EXPECT_TRUE(Pane(dialog, 9009).isVisibleTo(&dialog));
  EXPECT_EQ(Pane(dialog, 9009).geometry(), flatbedRow);
  EXPECT_EQ(Pane(dialog, 9008).y(), flatbedRow.y());
  EXPECT_EQ(Pane(dialog, 9010).y(), pickRollerTop - 30);
  EXPECT_EQ(dialog.size(), QSize(403, 290));
  EXPECT_EQ(Pane(dialog, 9001).geometry().bottom(), 290 - 13);
  // Both counters, as a scanner that keeps them both has them.
  dialog.ShowCounters(true, true);
  EXPECT_TRUE(Pane(dialog, 9007).isVisibleTo(&dialog));
  EXPECT_EQ(Pane(dialog, 9009).y(), flatbedRow.y() + 30);
  EXPECT_EQ(Pane(dialog, 9010).y(), pickRollerTop);
  EXPECT_EQ(dialog.size(), QSize(403, 320));
}

// A confirmed reset puts 0 up; when the owner cannot read the counters again, the text that stood before comes back.
// A local test shows the dialog before it reads the scanner, while nothing in it takes input: once its controls take
// input again, the keyboard is in its first counter, as in a dialog that was shown ready.
TEST_F(Windows, AMaintenanceDialogShownUnusableGivesTheKeyboardToItsFirstCounterOnceReady) {
  MaintenanceDlg dialog(nullptr, {});
  dialog.SetFBTotalCounter(1234);
  dialog.EnableAllButton(false);
  dialog.setEnabled(false);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  RunFor(20ms);
  ASSERT_EQ(QApplication::focusWidget(), nullptr);
  dialog.setEnabled(true);
  dialog.EnableAllButton(true);
  RunFor(20ms);
  const QLineEdit* first = &Pane<QLineEdit>(dialog, 9007);
  EXPECT_EQ(QApplication::focusWidget(), first);
  // Its text stands as it does unfocused, not selected as when Tab goes there.
  EXPECT_FALSE(first->hasSelectedText());
}

TEST_F(Windows, AResetWhoseCountersCannotBeReadAgainShowsTheOldCounter) {
  for (const bool readAgain : {true, false}) {
    int resets = 0;
    MaintenanceDlg dialog(nullptr, {.reset = [&] {
                            ++resets;
                            return readAgain;
                          }});
    dialog.SetPickRollerCounter(1234567);
    const QLineEdit* field = &Pane<QLineEdit>(dialog, 9014);
    QPushButton& reset = Pane<QPushButton>(dialog, 9017);
    ASSERT_EQ(field->text(), "1,234,567");
    // The confirmation's default button answers yes.
    QTimer::singleShot(0, [] {
      QWidget* alert = QApplication::activeModalWidget();
      ASSERT_NE(alert, nullptr);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(alert, &enter);
    });
    reset.click();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(field->text(), readAgain ? "0" : "1,234,567");
  }
}

SettingUtlNetInfo Entry(const std::string& name) {
  SettingUtlNetInfo entry{};
  entry.settingName.Assign(name);
  entry.ipAddress.Assign("192.0.2.9");
  return entry;
}

class Store : public CUtlParam {
 public:
  Store() { record_ = &record; }
  SettingUtlParam record{};
};

isd::ProbeResult Answer(const char* address, const char* mac) {
  isd::ProbeResult answer{};
  std::strcpy(answer.name, "Sim Nexthop IS");
  std::strcpy(answer.address, address);
  std::strcpy(answer.mac, mac);
  answer.ipVersion = std::strchr(address, ':') ? 2 : 1;
  return answer;
}

class AddDialog : public Windows {
 protected:
  void SetUp() override {
    Windows::SetUp();
    test::EnterPrivateNetwork();
    ASSERT_TRUE(network_.Engine()->Bind(platform::OpenBundle(test::Component("Network/RUZAVO.bundle"))));
    record_.modelName[0].Assign("Sim Nexthop IS");
  }
  static bool Enabled(QWidget& dialog, int id) { return Pane(dialog, id).isEnabled(); }

  CNetworkUtl network_;
  SettingUtlParam record_{};
};

TEST_F(AddDialog, OpensSearchingAndProposesTheFirstFreeName) {
  Store store;
  for (const char* name : {"Network Scanner 1", "Network Scanner 2", "Network Scanner 4"}) {
    const SettingUtlNetInfo entry = Entry(name);
    store.AddNetSetting(&entry, kNetInfoSize);
  }
  CAddressDialog dialog(nullptr, &network_, &record_, &store, {});
  ASSERT_TRUE(dialog.Initialize(30));
  RunFor(200ms);
  EXPECT_EQ(Pane<QLineEdit>(dialog, 8031).text().toStdString(), "Network Scanner 3");
  // Searching: Stop, not Search; no typed address; OK only once there is an entry.
  EXPECT_FALSE(Enabled(dialog, 8012));
  EXPECT_TRUE(Enabled(dialog, 8013));
  EXPECT_TRUE(Enabled(dialog, 8011));
  EXPECT_FALSE(Enabled(dialog, 8022));
  EXPECT_FALSE(Enabled(dialog, 8000));
  EXPECT_TRUE(network_.Engine()->IsSearching());

  for (const char* name : {"Network Scanner 3", "Network Scanner 5"}) {
    const SettingUtlNetInfo entry = Entry(name);
    store.AddNetSetting(&entry, kNetInfoSize);
  }
  CAddressDialog second(nullptr, &network_, &record_, &store, {});
  ASSERT_TRUE(second.Initialize(30));
  EXPECT_EQ(Pane<QLineEdit>(second, 8031).text().toStdString(), "Network Scanner 6");
  EXPECT_FALSE(CAddressDialog(nullptr, &network_, &record_, &store, {}).Initialize(0));
}

TEST_F(AddDialog, APickedScannerKeepsItsScopeAndATypedEntryNeedsAnAddress) {
  Store store;
  CAddressDialog dialog(nullptr, &network_, &record_, &store, {});
  ASSERT_TRUE(dialog.Initialize(30));
  RunFor(100ms);
  network_.Engine()->SetProbeResult(Answer("192.0.2.2", "02004F4C5602"));
  network_.Engine()->SetProbeResult(Answer("fe80::b%va", "02004F4C5603"));
  RunFor(300ms);
  auto* found = &Pane<QListWidget>(dialog, 8011);
  ASSERT_EQ(found->count(), 2);
  EXPECT_EQ(found->item(1)->text().toStdString(), "fe80::b");
  found->setCurrentRow(1);
  RunFor(150ms);
  EXPECT_TRUE(Enabled(dialog, 8000));
  EXPECT_EQ(dialog.Result().ipAddress, "fe80::b%va");
  EXPECT_EQ(dialog.Result().macAddress, "02004F4C5603");
  EXPECT_EQ(dialog.Result().autoIP, 1);

  // Typing: the search is stopped and the found list closed; without an address OK stays off.
  Pane<QRadioButton>(dialog, 8020).click();
  EXPECT_FALSE(network_.Engine()->IsSearching());
  EXPECT_FALSE(Enabled(dialog, 8011));
  EXPECT_TRUE(Enabled(dialog, 8022));
  RunFor(150ms);
  EXPECT_FALSE(Enabled(dialog, 8000));
  Pane<QLineEdit>(dialog, 8022).setText("192.0.2.9");
  EXPECT_TRUE(Enabled(dialog, 8000));
  EXPECT_EQ(dialog.Result().ipAddress, "192.0.2.9");
  EXPECT_EQ(dialog.Result().autoIP, 0);

  // Back to the search: the scanner chosen before is chosen again; Search may start anew.
  Pane<QRadioButton>(dialog, 8010).click();
  RunFor(150ms);
  EXPECT_EQ(found->currentRow(), 1);
  EXPECT_TRUE(Enabled(dialog, 8012));
  EXPECT_FALSE(Enabled(dialog, 8013));
  EXPECT_EQ(dialog.Result().ipAddress, "fe80::b%va");
}

TEST_F(AddDialog, StopEndsTheSearchAndTheTimeOutSaysSo) {
  Store store;
  CAddressDialog dialog(nullptr, &network_, &record_, &store, {});
  ASSERT_TRUE(dialog.Initialize(30));
  RunFor(100ms);
  Pane<QPushButton>(dialog, 8013).click();
  EXPECT_FALSE(network_.Engine()->IsSearching());
  EXPECT_TRUE(Enabled(dialog, 8012));
  EXPECT_FALSE(Enabled(dialog, 8013));
  EXPECT_EQ(Pane<QLabel>(dialog, 8015).text().toStdString(), "The search was stopped.");

  platform::SetClockSpeed(30);
  Pane<QPushButton>(dialog, 8012).click();
  EXPECT_TRUE(Enabled(dialog, 8013));
  RunFor(40s);  // Of the fast clock: the 30 s time-out passes.
  platform::SetClockSpeed(1);
  EXPECT_EQ(Pane<QLabel>(dialog, 8015).text().toStdString(), "The search has ended.");
  EXPECT_TRUE(Enabled(dialog, 8012));
}

TEST_F(Windows, AStopThatComesTooEarlyIsActedOnOnceTheTestMayBeStoppedAndClosesWithItsEnd) {
  MessageDlg message(nullptr, false);
  int stops = 0;
  message.OnStop([&] { ++stops; });
  message.SetBreakFlagEnabled(false);
  message.TestThreadStart();
  message.show();
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&message, &enter);
  EXPECT_EQ(stops, 0);
  message.SetBreakFlagEnabled(true);
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(message.Cancelled());
  // The test's thread is broken off; the message waits for its end.
  EXPECT_TRUE(message.isVisible());
  message.ConnectionDone();
  EXPECT_FALSE(message.isVisible());
  EXPECT_EQ(message.result(), MessageDlg::kDone);

  // With only OK shown, Return ends it as done; Escape does nothing while the test runs.
  MessageDlg outcome(nullptr, false);
  outcome.show();
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&outcome, &escape);
  EXPECT_TRUE(outcome.isVisible());
  outcome.SetParams(kButtonDone, 1, "done");
  QApplication::sendEvent(&outcome, &enter);
  EXPECT_EQ(outcome.result(), MessageDlg::kDone);
  EXPECT_FALSE(outcome.isVisible());
}

// The close box of a running test's message is its Stop, once: the test is broken off, and the message waits for its
// end. While a run that cannot be stopped goes on, the close box does nothing.
TEST_F(Windows, TheCloseBoxOfARunningTestStopsIt) {
  MessageDlg message(nullptr, false);
  int stops = 0;
  message.OnStop([&] { ++stops; });
  message.TestThreadStart();
  message.show();
  message.close();
  message.close();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(message.Cancelled());
  EXPECT_TRUE(message.isVisible());
  message.ConnectionDone();
  EXPECT_FALSE(message.isVisible());
  EXPECT_EQ(message.result(), MessageDlg::kDone);

  MessageDlg run(nullptr, true);
  run.OnStop([&] { ++stops; });
  run.SetParams(kButtonNone, 0, "cleaning");
  run.show();
  run.close();
  EXPECT_EQ(stops, 1);
  EXPECT_TRUE(run.isVisible());
}

// After a refusal that may be tried again, Return is Yes and tests again; Escape is No and closes the message.
// A message opens over the dialog that it belongs to, the short one of a run a little lower, not at the screen's
// corner.
TEST_F(Windows, AMessageOpensOverItsDialog) {
  QDialog owner;
  owner.setGeometry(300, 200, 403, 320);
  owner.show();
  RunFor(20ms);
  for (const bool shortLayout : {false, true}) {
    MessageDlg message(&owner, shortLayout);
    message.show();
    RunFor(20ms);
    const QRect frame = message.geometry();
    SCOPED_TRACE(shortLayout);
    EXPECT_TRUE(owner.geometry().contains(frame.center())) << frame.x() << "," << frame.y();
    EXPECT_GT(frame.top(), owner.geometry().top());
    message.hide();
  }
}

// A message is as tall as its text asks, a run's short one no shorter than its layout; its buttons stand below the
// whole text.
TEST_F(Windows, AMessageIsAsTallAsItsText) {
  QString lines;
  for (int line = 1; line <= 14; ++line) lines += QString("Line %1 of the message\r").arg(line);
  const QString outcome = "The scanner is connected and ready.\r\rConnection: USB\rOptions: a document feeder";
  struct Case {
    bool shortLayout;
    QString text;
    int buttons;
    int least, most;
  };
  for (const Case& c : {Case{false, outcome, kButtonDone, 120, 160}, Case{false, lines, kButtonRetry, 260, 400},
                        Case{false, "Testing the connection to the scanner...", kButtonStop, 100, 120},
                        Case{true, "Cleaning the scanner.", kButtonNone, 170, 170}}) {
    SCOPED_TRACE(c.text.toStdString());
    MessageDlg message(nullptr, c.shortLayout);
    QLabel* text = nullptr;
    for (QLabel* each : message.findChildren<QLabel*>()) {
      if (each->accessibleName() == "Message") text = each;
    }
    ASSERT_NE(text, nullptr);
    message.SetParams(c.buttons, 1, c.text);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    EXPECT_GE(message.height(), c.least);
    EXPECT_LE(message.height(), c.most);
    for (const QPushButton* button : message.findChildren<QPushButton*>()) {
      EXPECT_GT(button->y(), text->geometry().bottom());
      EXPECT_LE(button->geometry().bottom(), message.height() - 10);
    }
  }
}

TEST_F(Windows, TheRetryQuestionTestsAgainOrCloses) {
  MessageDlg message(nullptr, false);
  int retries = 0;
  message.OnRetry([&] { ++retries; });
  message.show();
  message.SetParams(kButtonRetry, 3, "older");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(&message, &enter);
  EXPECT_EQ(retries, 1);
  EXPECT_TRUE(message.isVisible());
  // Testing again: Stop stands where Yes stood.
  const auto buttons = message.findChildren<QPushButton*>();
  const auto visible = std::count_if(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isVisible(); });
  EXPECT_EQ(visible, 1);
  // Return means Yes also when the focus is on No.
  message.SetParams(kButtonRetry, 3, "older");
  QPushButton* no = nullptr;
  for (QPushButton* button : buttons) {
    if (button->isVisible() && button->text().toStdString() != "Yes") no = button;
  }
  ASSERT_NE(no, nullptr);
  QApplication::sendEvent(no, &enter);
  EXPECT_EQ(retries, 2);
  EXPECT_TRUE(message.isVisible());
  message.SetParams(kButtonRetry, 3, "older");
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&message, &escape);
  EXPECT_EQ(message.result(), MessageDlg::kClosed);
  EXPECT_EQ(retries, 2);
}

// The text of the alert in front; a modal window that is no alert fails the case, and is still answered so that the
// case goes on rather than waiting on it.
QString TextOfAlert(QWidget& modal) {
  if (auto* box = qobject_cast<QMessageBox*>(&modal)) return box->text();
  ADD_FAILURE() << "the modal window is a " << modal.metaObject()->className() << ", not an alert";
  return {};
}

// The alert beeps, answers Return with its first button and Escape with its second, or with its only one; the memory
// alert says what ran out.
TEST_F(Windows, AlertsBeepAndAnswerByTheirButtons) {
  struct Case {
    int cancelItem;
    Qt::Key key;
    int answer;
  };
  for (const Case c : {Case{3, Qt::Key_Return, kAlertDefault}, Case{3, Qt::Key_Escape, kAlertCancel},
                       Case{0, Qt::Key_Escape, kAlertDefault}}) {
    QString shown;
    QTimer::singleShot(0, [&] {
      QWidget* alert = QApplication::activeModalWidget();
      ASSERT_NE(alert, nullptr);
      shown = TextOfAlert(*alert);
      QKeyEvent key(QEvent::KeyPress, c.key, Qt::NoModifier);
      QApplication::sendEvent(alert, &key);
    });
    const int beeps = platform::BeepCount();
    EXPECT_EQ(RunAlert(nullptr, AlertIcon::kCaution, "first\rsecond", 2, c.cancelItem), c.answer) << c.key;
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    EXPECT_EQ(shown.toStdString(), "first\nsecond");
  }
  QString shown;
  QTimer::singleShot(0, [&] {
    QWidget* alert = QApplication::activeModalWidget();
    ASSERT_NE(alert, nullptr);
    shown = TextOfAlert(*alert);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(alert, &key);
  });
  DoMemoryMessageDlg();
  EXPECT_EQ(shown.toStdString(), ProgramString(kAlertTextsList, 10));
}

// Each way in which a button cannot do what it is for says what happened, with the icon of that outcome whichever
// button met it: the connection failed, another program holds the scanner, the scanner lacks the function, or the
// setting could not be read. A device status of 1 is a function that is not there; any other failure one that could
// not be read. A data source that could not be held is held elsewhere only when the source manager says so.
TEST_F(Windows, EachOutcomeIsToldInItsOwnWordsAndWithItsOwnIconOnEveryButton) {
  EXPECT_EQ(OutcomeOfStatus(kDevNotAvailable), SettingsOutcome::kLacking);
  EXPECT_EQ(OutcomeOfStatus(kDevCallFailed), SettingsOutcome::kUnreadable);
  EXPECT_EQ(OutcomeOfStatus(kDevNoEntry), SettingsOutcome::kUnreadable);
  EXPECT_EQ(OutcomeOfHold(true), SettingsOutcome::kHeld);
  EXPECT_EQ(OutcomeOfHold(false), SettingsOutcome::kConnectionFailed);
  struct Case {
    SettingsDialog dialog;
    SettingsOutcome outcome;
    QMessageBox::Icon icon;
    const char* text;
  };
  using enum SettingsOutcome;
  using enum SettingsDialog;
  constexpr const char* kHeldText = "Another program is using the scanner. Quit it, then try again.";
  const Case cases[] = {
      {kTest, kConnectionFailed, QMessageBox::Critical, "The scanner could not be reached."},
      {kTest, kHeld, QMessageBox::Warning, kHeldText},
      {kPowerSaving, kConnectionFailed, QMessageBox::Critical,
       "The connection to the scanner failed, so its power-saving settings cannot be shown."},
      {kPowerSaving, kHeld, QMessageBox::Warning, kHeldText},
      {kPowerSaving, kLacking, QMessageBox::Information, "This scanner has no power-saving settings."},
      {kPowerSaving, kUnreadable, QMessageBox::Critical, "power-saving settings could not be read"},
      {kMaintenance, kConnectionFailed, QMessageBox::Critical,
       "The connection to the scanner failed, so its counters cannot be shown."},
      {kMaintenance, kHeld, QMessageBox::Warning, kHeldText},
      {kMaintenance, kLacking, QMessageBox::Information, "This scanner has no counters"},
      {kMaintenance, kUnreadable, QMessageBox::Critical, "counters could not be read"},
      {kClean, kConnectionFailed, QMessageBox::Critical,
       "The connection to the scanner failed, so it could not be cleaned."},
      {kClean, kHeld, QMessageBox::Critical, kHeldText},
      {kClean, kUnreadable, QMessageBox::Critical, "The scanner could not be cleaned."},
      {kClean, kLacking, QMessageBox::Information, "This scanner has no cleaning function."},
      {kCalibrate, kConnectionFailed, QMessageBox::Critical,
       "The connection to the scanner failed, so it could not be calibrated."},
      {kCalibrate, kHeld, QMessageBox::Critical, kHeldText},
      {kCalibrate, kUnreadable, QMessageBox::Critical, "The scanner could not be calibrated."},
      {kCalibrate, kLacking, QMessageBox::Information, "This scanner has no calibration function."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString shown;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      shown = TextOfAlert(*modal);
      if (auto* alert = qobject_cast<QMessageBox*>(modal)) {
        icon = alert->icon();
        buttons = static_cast<int>(alert->buttons().size());
      }
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(modal, &key);
    });
    ShowSettingsOutcome(nullptr, c.dialog, c.outcome);
    EXPECT_NE(shown.toStdString().find(c.text), std::string::npos) << shown.toStdString();
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(buttons, 1);
    // A progress message shows the same outcome with the same icon: the note, the caution or the stop sign.
    const SettingsAlert alert = AlertOf(c.dialog, c.outcome);
    const QMessageBox::Icon levels[] = {QMessageBox::Information, QMessageBox::Warning, QMessageBox::Critical};
    EXPECT_EQ(levels[MessageLevelOf(alert.icon) - 1], c.icon);
    EXPECT_EQ(QString::fromStdString(alert.text).replace('\r', '\n'), shown);
  }
  // Only a test that went wrong says anything.
  bool alerted = false;
  QTimer::singleShot(0, [&] { alerted = QApplication::activeModalWidget() != nullptr; });
  ShowSettingsOutcome(nullptr, kPowerSaving, kShown);
  RunFor(20ms);
  EXPECT_FALSE(alerted);
}

// The window help and the trouble assistant each open a page of their own book in the browser; an item that names
// no page, the folder's included, answers 0 and opens nothing.
TEST_F(Windows, HelpAndTheTroubleAssistantOpenTheirPagesAndNothingElse) {
  const test::FakeOpener opener;
  EXPECT_TRUE(IsTwHelpFile());
  EXPECT_EQ(ShowTWHelpWindow(1), 0);
  EXPECT_EQ(ShowTWHelpWindow(99), 0);
  EXPECT_EQ(ShowHelpWindow(99), 0);
  ShowHelpWindow(16);
  ShowTWHelpWindow(2);
  ShowTWHelpWindow(3);
  // Once no opener runs any more, every page that went has been written down, also one too many.
  ASSERT_TRUE(test::WaitFor([&] { return opener.Settled(3); }));
  const std::vector<std::string> opened = opener.Opened();
  ASSERT_EQ(opened.size(), 3u) << testing::PrintToString(opened);
  for (const char* page : {"/Help/Help/Contents/Resources/en.lproj/pages/settings.html",
                           "/Help/Trouble%20Assistant/Contents/Resources/en.lproj/pages/index.html",
                           "/Help/Trouble%20Assistant/Contents/Resources/en.lproj/pages/connection.html"}) {
    EXPECT_EQ(std::ranges::count_if(opened, [&](const std::string& url) { return url.ends_with(page); }), 1)
        << page << "\n"
        << testing::PrintToString(opened);
  }
}

TEST_F(Windows, ATypedTimeBeyondItsRangeComesBackWithOneBeep) {
  PowerOffDlg dialog(nullptr, true, true, {});
  dialog.SetPowerOffTimeToUI(30);
  dialog.SetSleepTimeToUI(20, 1, 240);
  auto fields = dialog.findChildren<QLineEdit*>();
  ASSERT_EQ(fields.size(), 2);
  QLineEdit* sleep = fields[1];
  const int beeps = platform::BeepCount();
  sleep->setText("500");
  emit sleep->editingFinished();
  EXPECT_EQ(sleep->text().toStdString(), "240");
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
  emit sleep->editingFinished();
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
}

// The focus opens in the sleep field when there is one. While both timers are offered, Tab and Shift+Tab go from the
// field that has the focus to the other one, and from a button through the buttons to the fields; a single field, and
// Ctrl+Tab, go through the buttons as they stand. The arrows are no stops; leaving a field by Tab takes a typed value
// back into its range with one beep.
TEST_F(Windows, TabGoesBetweenTheTwoFieldsOrThroughTheButtonsAndLeavingAFieldClampsIt) {
  struct Case {
    bool powerOff, sleep;
    const char* from;  // a button's caption, or none for where the focus opens
    Qt::Key key;
    std::vector<std::string> stops;
    Qt::KeyboardModifiers control = Qt::NoModifier;
  };
  const Case cases[] = {
      {true, true, nullptr, Qt::Key_Tab, {"power-off"}},
      {true, true, nullptr, Qt::Key_Backtab, {"power-off"}},
      {true, true, "Help", Qt::Key_Tab, {"Cancel", "Apply", "power-off", "sleep", "power-off"}},
      {true, true, "Apply", Qt::Key_Backtab, {"Cancel", "Help", "sleep", "power-off", "sleep"}},
      {true, true, nullptr, Qt::Key_Tab, {"Help", "Cancel", "Apply", "power-off"}, Qt::ControlModifier},
      {true, true, nullptr, Qt::Key_Backtab, {"power-off", "Apply", "Cancel", "Help"}, Qt::ControlModifier},
      {true, false, nullptr, Qt::Key_Tab, {"Help", "Cancel", "Apply"}},
      {false, true, nullptr, Qt::Key_Tab, {"Help", "Cancel", "Apply"}},
      {false, true, nullptr, Qt::Key_Backtab, {"Apply", "Cancel", "Help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.powerOff) + std::to_string(c.sleep) + (c.from ? c.from : "") +
                 (c.key == Qt::Key_Tab ? " tab" : " backtab") + (c.control ? " ctrl" : ""));
    PowerOffDlg dialog(nullptr, c.powerOff, c.sleep, {});
    dialog.SetPowerOffTimeToUI(30);
    dialog.SetSleepTimeToUI(20, 1, 240);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    RunFor(20ms);
    const auto fields = dialog.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 2);
    ASSERT_EQ(QApplication::focusWidget(), c.sleep ? fields[1] : fields[0]);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (c.from && button->text().toStdString() == c.from) button->setFocus(Qt::OtherFocusReason);
    }
    const auto press = [&c] {
      QKeyEvent key(QEvent::KeyPress, c.key,
                    c.control | (c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier));
      QApplication::sendEvent(QApplication::focusWidget(), &key);
      return QApplication::focusWidget();
    };
    std::vector<std::string> visited;
    QWidget* start = QApplication::focusWidget();
    for (QWidget* now = press(); now && now != start && visited.size() < c.stops.size(); now = press()) {
      auto* button = qobject_cast<QPushButton*>(now);
      visited.push_back(button ? button->text().toStdString() : now == fields[0] ? "power-off" : "sleep");
    }
    EXPECT_EQ(visited, c.stops);
  }

  // A power-off row that turned out to take no input leaves the sleep field alone: Tab goes on to the buttons.
  {
    PowerOffDlg dialog(nullptr, true, true, {});
    dialog.SetSleepTimeToUI(20, 1, 240);
    dialog.DisablePowerOff();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    RunFor(20ms);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget(), &key);
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text().toStdString(), "Help");
  }

  PowerOffDlg dialog(nullptr, true, true, {});
  dialog.SetPowerOffTimeToUI(30);
  dialog.SetSleepTimeToUI(20, 1, 240);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  RunFor(20ms);
  const auto fields = dialog.findChildren<QLineEdit*>();
  ASSERT_EQ(fields.size(), 2) << "the dialog lacks its power-off or sleep field";
  QLineEdit* sleep = fields[1];
  ASSERT_EQ(QApplication::focusWidget(), sleep);
  sleep->setText("500");
  const int beeps = platform::BeepCount();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QApplication::sendEvent(sleep, &key);
  EXPECT_EQ(QApplication::focusWidget(), fields[0]);
  EXPECT_EQ(sleep->text().toStdString(), "240");
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
  // The Up and Down keys step the field, within its range.
  sleep->setFocus();
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(sleep, &up);
  EXPECT_EQ(sleep->text().toStdString(), "240");
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QApplication::sendEvent(sleep, &down);
  EXPECT_EQ(sleep->text().toStdString(), "239");
}

// Return and Enter apply whichever button has the focus, Escape cancels, and Space presses the focused button.
TEST_F(Windows, ReturnAppliesThePowerSavingDialogWhereverTheFocusIs) {
  const struct {
    const char* focus;  // A button's caption, or none for the sleep field.
    Qt::Key key;
    int result;
    int helps;
  } cases[] = {
      {nullptr, Qt::Key_Return, QDialog::Accepted, 0},
      {"Cancel", Qt::Key_Return, QDialog::Accepted, 0},
      {"Help", Qt::Key_Enter, QDialog::Accepted, 0},
      {"Apply", Qt::Key_Return, QDialog::Accepted, 0},
      {"Cancel", Qt::Key_Escape, QDialog::Rejected, 0},
      {"Cancel", Qt::Key_Space, QDialog::Rejected, 0},
      {"Help", Qt::Key_Space, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.focus ? c.focus : "sleep") + " " + std::to_string(c.key));
    int helps = 0;
    PowerOffDlg dialog(nullptr, true, true, [&] { ++helps; });
    dialog.SetPowerOffTimeToUI(30);
    dialog.SetSleepTimeToUI(20, 1, 240);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    RunFor(20ms);
    dialog.setResult(-1);
    for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
      if (c.focus && button->text().toStdString() == c.focus) button->setFocus();
    }
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
    QKeyEvent release(QEvent::KeyRelease, c.key, Qt::NoModifier, c.key == Qt::Key_Space ? " " : "");
    QApplication::sendEvent(target, &press);
    if (c.key == Qt::Key_Space) QApplication::sendEvent(target, &release);
    EXPECT_EQ(dialog.result(), c.result);
    EXPECT_EQ(helps, c.helps);
    if (c.result == QDialog::Accepted) {
      EXPECT_EQ(dialog.GetSleepTimeFromUI(), 20u);
    }
  }
}

// A field that is cleared or holds no number gets its last valid value back, when it is left and when Apply takes it.
TEST_F(Windows, AClearedOrMistypedTimeGetsItsLastValidValueBack) {
  PowerOffDlg dialog(nullptr, true, true, {});
  dialog.SetPowerOffTimeToUI(30);
  dialog.SetSleepTimeToUI(20, 1, 240);
  auto fields = dialog.findChildren<QLineEdit*>();
  ASSERT_EQ(fields.size(), 2);
  QLineEdit* powerOff = fields[0];
  QLineEdit* sleep = fields[1];
  // Only digits can be typed.
  int position = 0;
  QString typed = "1a";
  ASSERT_NE(powerOff->validator(), nullptr);
  EXPECT_EQ(powerOff->validator()->validate(typed, position), QValidator::Invalid);
  const auto leave = [](QLineEdit* field) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
  };
  powerOff->setText("");
  leave(powerOff);
  EXPECT_EQ(powerOff->text().toStdString(), "30");
  sleep->setText("x");
  leave(sleep);
  EXPECT_EQ(sleep->text().toStdString(), "20");
  // A valid value typed and left becomes the one that comes back.
  sleep->setText("15");
  leave(sleep);
  sleep->setText("");
  leave(sleep);
  EXPECT_EQ(sleep->text().toStdString(), "15");
  // Apply on a cleared field writes its last valid value, not 0.
  powerOff->setText("");
  sleep->setText("");
  QPushButton* apply = nullptr;
  for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
    if (button->isDefault()) apply = button;
  }
  ASSERT_NE(apply, nullptr);
  apply->click();
  EXPECT_EQ(dialog.GetPowerOffTimeFromUI(), 30u);
  EXPECT_EQ(dialog.GetSleepTimeFromUI(), 15u);
}

}  // namespace
