// The picture, movie, guide page and name/value table that the wizard's page bases hold, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QVideoSink>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "apps/netsetup/controls/ip_text_field_view.h"
#include "apps/netsetup/controls/tests/widget_window.h"
#include "apps/netsetup/controls/view_bases.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using netsetup::GuideBrowser;
using netsetup::ImagePicture;
using netsetup::MoviePlayback;
using netsetup::NameValueTable;

// Stands in for the program's resources folder, which a test program outside a bundle does not
// have.
const std::string kPictures = std::string(WIZARD_SETTINGS) + "/UI/00/Default";

class ViewBases : public controls_test::WidgetWindow {
 protected:
  void SetUp() override {
    WidgetWindow::SetUp();
    window_->resize(480, 320);
  }

  using WidgetWindow::Shot;
  // Declaring this overload alone would hide the base's two-argument Shot; the using declaration
  // keeps both callable.
  void Shot(const char* name) { Shot(window_.get(), name); }
};

TEST_F(ViewBases, APictureComesFromItsPathOrElseItsName) {
  // Made without a parent; adding it to the layout gives it to the window, which deletes it. The
  // other widgets laid out in these tests are owned the same way.
  auto* picture = new ImagePicture(nullptr, kPictures);
  layout_->addWidget(picture);
  // A fatal assertion inside Show returns from Show alone; this macro makes the test stop as well.
  ASSERT_NO_FATAL_FAILURE(Show());
  EXPECT_TRUE(picture->isHidden()) << "hidden until it has a picture";

  picture->PrepareVisible(kPictures + "/firewall.svg", "");
  EXPECT_FALSE(picture->isHidden());
  EXPECT_FALSE(picture->pixmap().isNull());
  Shot("picture_firewall.png");

  struct Case {
    const char* name;
    std::string path, imageName;
    bool shown;
  };
  // One widget goes through all the cases in order, so the failures after "case_fin.svg" also
  // prove that an earlier picture is cleared. "../Default/firewall.svg" would lead to a real file,
  // so it is the slash that gets it refused.
  const Case cases[] = {
      {"a path that cannot be read wins over a good name", kPictures + "/missing.svg", "firewall.svg", false},
      {"by name among the resources", "", "case_fin.svg", true},
      {"a name without its picture", "", "absent.svg", false},
      {"a name that leaves the folder", "", "../Default/firewall.svg", false},
      {"neither", "", "", false},
  };
  for (const Case& c : cases) {
    picture->PrepareVisible(c.path, c.imageName);
    EXPECT_EQ(!picture->isHidden(), c.shown) << c.name;
    EXPECT_EQ(!picture->pixmap().isNull(), c.shown) << c.name;
  }
}

// Draws the picture in an application that starts on a screen of twice the density, says at what ratio and size,
// and ends the process.
[[noreturn]] void DrawOnADenseScreen() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Both variables must be set before the QApplication below is constructed, since Qt reads them
  // then.
  setenv("QT_SCALE_FACTOR", "2", 1);
  static int argc = 1;
  static char name[] = "netsetup_controls_test";
  static char* argv[] = {name, nullptr};
  qreal ratio = 0;
  QSize size;
  {
    QApplication application(argc, argv);
    QWidget window;
    auto* picture = new ImagePicture(&window, kPictures);
    window.show();
    picture->PrepareVisible(kPictures + "/firewall.svg", "");
    // The values are copied out while the application lives, because a pixmap must not outlast it.
    ratio = picture->pixmap().devicePixelRatio();
    size = picture->pixmap().size();
  }
  // EXPECT_EXIT matches its pattern against stderr, so the result is reported there.
  std::fprintf(stderr, "drawn at %g as %d by %d\n", ratio, size.width(), size.height());
  std::fflush(stderr);
  // Ends the process at once, without static destructors or exit handlers, and with the code 0
  // that the test expects.
  std::_Exit(0);
}

// The scale factor is read once, as the application starts, and the other cases' application may already be up: the
// picture is drawn in a process of its own, started afresh.
TEST(DenseScreen, DrawsAPictureAtTheScreensResolution) {
  // In this style the child process runs the test program again from its start, where a plain fork
  // would inherit an application that is already up.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(DrawOnADenseScreen(), testing::ExitedWithCode(0), "drawn at 2 as 640 by 400")
      << "the 320 by 200 picture, drawn anew at twice its size";
}

TEST_F(ViewBases, AMoviePagePlaysWithTheBundleAndStaysQuietWithout) {
  auto* area = new netsetup::OVMovieView;
  area->setMinimumSize(320, 180);
  layout_->addWidget(area);
  ASSERT_NO_FATAL_FAILURE(Show());
  {
    // The test home holds no movie bundle, so there is no controller, and the calls below must
    // leave the area as it was.
    MoviePlayback none(area, test::Home().string());
    EXPECT_FALSE(none.HasMovie());
    none.PrepareVisible(kPictures + "/probe_movie.ogv");
    none.PrepareInvisible();
    EXPECT_FALSE(area->isHidden()) << "without the bundle nothing changes";
  }
  // The movie bundle as the wizard carries it, with its player inside.
  const fs::path plugIns =
      test::StageFolder() / "Applications/Olvex Software/OlvexNet/NetSetupWizard.app/Contents/PlugIns";
  MoviePlayback movie(area, plugIns.string());
  ASSERT_TRUE(movie.HasMovie());
  // Loading alone must keep the area hidden; it is PrepareVisible that brings it up.
  movie.Load(kPictures + "/probe_movie.ogv");
  EXPECT_TRUE(area->isHidden());
  movie.PrepareVisible(kPictures + "/sending_movie.ogv");
  EXPECT_FALSE(area->isHidden());
  // By now Load has run twice, once directly and once inside PrepareVisible with another movie,
  // yet the area must hold a single sink.
  EXPECT_EQ(area->findChildren<QVideoSink*>().size(), 1) << "the page's movie is loaded once";
  // Runs the event loop for a while, so that frames can arrive before the picture is taken.
  QTest::qWait(400);
  Shot("movie_page.png");
  movie.PrepareInvisible();
  EXPECT_TRUE(area->isHidden());
}

// Gives each test a browser and two small pages. The first page has one link of each kind that the
// browser treats differently: a local page, a web address and a local file that is not HTML.
class Guide : public ViewBases {
 protected:
  void SetUp() override {
    ViewBases::SetUp();
    const fs::path pages = test::Home() / "Help/EN";
    fs::create_directories(pages);
    std::ofstream(pages / "index.html")
        << "<html><head><title>Connecting</title></head><body><h1>Connecting the device</h1>"
           "<p>Plug the cable in, then choose Next.</p>"
           "<p><a href=\"second.html\">Second page</a></p>"
           "<p><a href=\"https://support.olvex.example/net\">Support site</a></p>"
           "<p><a href=\"manual.pdf\">Manual</a></p></body></html>";
    std::ofstream(pages / "second.html") << "<html><head><title>Second</title></head><body>Two</body></html>";
    index_ = (pages / "index.html").string();
    // The opener records the addresses instead of starting a program, so a test can check what
    // would have left the browser.
    browser_ = new GuideBrowser(nullptr, [this](std::string_view url) {
      opened_.emplace_back(url);
      return 0;
    });
    browser_->setAccessibleName("Guide");
    layout_->addWidget(browser_);
  }

  // Gives a point in the middle of the text, in viewport coordinates, for a click or a menu. For
  // "Manual", whose six letters start at position p, the cursor goes to p + 3. The text must be on
  // the page shown.
  QPoint PointOf(const QString& text) {
    const QTextCursor found = browser_->document()->find(text);
    QTextCursor middle(found);
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    return browser_->cursorRect(middle).center();
  }

  GuideBrowser* browser_ = nullptr;
  std::string index_;
  std::vector<std::string> opened_;
};

TEST_F(Guide, ShowsLocalPagesAndHandsOtherLinksToTheDesktop) {
  ASSERT_NO_FATAL_FAILURE(Show());
  // Tried before a page is loaded: an empty address and a web address must both leave the browser
  // hidden, and the second must not reach the opener either.
  browser_->PrepareVisible("");
  EXPECT_TRUE(browser_->isHidden()) << "no address, no page";
  browser_->PrepareVisible("https://support.olvex.example/net");
  EXPECT_TRUE(browser_->isHidden()) << "only local guide files are shown";
  EXPECT_TRUE(opened_.empty()) << "and showing a page opens nothing outside";

  browser_->PrepareVisible(index_);
  ASSERT_FALSE(browser_->isHidden());
  EXPECT_EQ(browser_->documentTitle(), "Connecting");
  EXPECT_FALSE(browser_->acceptDrops());
  Shot("guide_page.png");

  // The click travels through anchorClicked to Follow, which hands both of these links to the
  // opener.
  QTest::mouseClick(browser_->viewport(), Qt::LeftButton, {}, PointOf("Support site"));
  QTest::mouseClick(browser_->viewport(), Qt::LeftButton, {}, PointOf("Manual"));
  const std::string folder = fs::path(index_).parent_path().string();
  // The link "manual.pdf" is relative, so it arrives resolved against the folder of the page that
  // holds it.
  EXPECT_EQ(opened_,
            (std::vector<std::string>{"https://support.olvex.example/net", "file://" + folder + "/manual.pdf"}));
  EXPECT_EQ(browser_->documentTitle(), "Connecting");

  QTest::mouseClick(browser_->viewport(), Qt::LeftButton, {}, PointOf("Second page"));
  EXPECT_EQ(browser_->documentTitle(), "Second") << "a guide page opens in place";
  EXPECT_EQ(opened_.size(), 2u);
  // Opening the second page went through setSource, which keeps a history, so there is a page to
  // go back to.
  browser_->backward();
  EXPECT_EQ(browser_->documentTitle(), "Connecting");

  // The browser is back on this same address, so the next showing takes the reload path, and the
  // new title proves that the file was read again.
  std::ofstream(index_) << "<html><head><title>Changed</title></head><body>New</body></html>";
  browser_->PrepareVisible(index_);
  EXPECT_EQ(browser_->documentTitle(), "Changed") << "each showing reads the page again";
}

TEST_F(Guide, ItsMenuOffersOnlyBackForwardAndReload) {
  ASSERT_NO_FATAL_FAILURE(Show());
  browser_->PrepareVisible(index_);
  // MenuAt builds the menu without running it, so the test can look at its actions without a
  // blocking menu loop.
  std::unique_ptr<QMenu> menu = browser_->MenuAt(PointOf("Plug the cable"));
  ASSERT_TRUE(menu);
  QStringList titles;
  for (const QAction* action : menu->actions()) titles << action->text();
  ASSERT_EQ(titles, (QStringList{"Back", "Forward", "Reload"}));
  EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "nothing to go back to yet";
  EXPECT_FALSE(browser_->MenuAt(PointOf("Second page"))) << "over a link there is no menu";
}

TEST_F(Guide, LinksAreReachedByKeyboard) {
  ASSERT_NO_FATAL_FAILURE(Show());
  browser_->PrepareVisible(index_);
  browser_->setFocus();
  // Tab moves to the first link on the page, "second.html", and Return follows it.
  QTest::keyClick(browser_, Qt::Key_Tab);
  QTest::keyClick(browser_, Qt::Key_Return);
  EXPECT_EQ(browser_->documentTitle(), "Second");
}

TEST_F(Guide, ShowsTheWizardsOwnGuideAndHelpPages) {
  ASSERT_NO_FATAL_FAILURE(Show());
  // The pages are judged by a word in their text, because an existing file alone would not show
  // that its content was loaded.
  for (const std::string& page :
       {std::string(WIZARD_HELP) + "/Default/index.html", std::string(WIZARD_SETTINGS) + "/guide/EN/mwac_menu.htm",
        std::string(WIZARD_SETTINGS) + "/guide/EN/wizard.htm"}) {
    browser_->PrepareVisible(page);
    EXPECT_FALSE(browser_->isHidden()) << page;
    EXPECT_TRUE(browser_->toPlainText().contains("device")) << page;
  }
  Shot("guide_wizard.png");
}

TEST_F(ViewBases, TheTableShowsItsRowsAndNoSelection) {
  auto* table = new NameValueTable;
  table->setAccessibleName("Settings to send");
  layout_->addWidget(table);
  ASSERT_NO_FATAL_FAILURE(Show());
  EXPECT_EQ(table->model()->rowCount(), 0) << "an empty table";
  table->AppendRow("IP Address", "192.0.2.50");
  table->AppendRow("Subnet Mask", "255.255.255.0");
  table->AppendRow("Default Gateway", "192.0.2.254");
  // The rows are in the model as soon as they are appended; Reload fits the column and the row
  // heights to them.
  table->Reload();
  ASSERT_EQ(table->model()->rowCount(), 3);
  EXPECT_EQ(table->model()->columnCount(), 2);
  EXPECT_EQ(table->model()->index(1, 0).data().toString(), "Subnet Mask");
  EXPECT_EQ(table->model()->index(2, 1).data().toString(), "192.0.2.254");
  EXPECT_TRUE(table->horizontalHeader()->isHidden());
  Shot("name_value_table.png");

  // Taken after Reload, since the fitting moves the cells. It is a plain point, not a model index,
  // so it stays usable after the model reset below.
  const QPoint row = table->visualRect(table->model()->index(1, 0)).center();
  // Mouse and keyboard are both tried, as either could select a row in an ordinary table.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row);
  table->setFocus();
  QTest::keyClick(table, Qt::Key_Down);
  EXPECT_FALSE(table->selectionModel()->hasSelection()) << "rows cannot be selected";

  table->SetRowsSelectable(true);
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row);
  EXPECT_TRUE(table->selectionModel()->isRowSelected(1, {})) << "unless the page allows it";

  table->Clear();
  table->Reload();
  EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(ViewBases, TabReachesEveryControlAndEachHasAName) {
  auto* address = new netsetup::OVIPTextFieldView;
  auto* browser = new GuideBrowser(nullptr, [](std::string_view) { return 0; });
  auto* table = new NameValueTable;
  auto* area = new netsetup::OVMovieView;
  auto* picture = new ImagePicture(nullptr, kPictures);
  // The widgets join the window in this order, and Tab follows it; mirroring the window changes
  // where they stand, not their order.
  for (QWidget* widget : std::initializer_list<QWidget*>{address, area, browser, picture, table})
    layout_->addWidget(widget);
  window_->setLayoutDirection(Qt::RightToLeft);
  ASSERT_NO_FATAL_FAILURE(Show());
  browser->PrepareVisible(std::string(WIZARD_SETTINGS) + "/guide/EN/wizard.htm");
  // With an empty path the name is looked up in kPictures. A picture left hidden would prove
  // nothing about the focus.
  picture->PrepareVisible("", "menu_icon_wac.svg");
  table->AppendRow("SSID", "Office");
  table->Reload();
  Shot("controls_mirrored.png");

  std::vector<QWidget*> reached;
  address->ContentMatrix()[0]->setFocus();
  // The walk ends when the focus comes round to its first widget; the limit of eight keeps it
  // finite if that never happens.
  for (int step = 0; step < 8; ++step) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    if (!reached.empty() && focus == reached.front()) break;
    reached.push_back(focus);
    EXPECT_FALSE(focus->accessibleName().isEmpty()) << focus->metaObject()->className();
    QTest::keyClick(focus, Qt::Key_Tab);
  }
  // The address field counts as its separate cells, each a Tab stop of its own, followed by the
  // browser and the table.
  std::vector<QWidget*> expected(address->ContentMatrix().begin(), address->ContentMatrix().end());
  expected.push_back(browser);
  expected.push_back(table);
  EXPECT_EQ(reached, expected) << "the movie and the picture take no focus";
}

}  // namespace
