// Pages built on each base, shown in a window offscreen without a framework: the common preparation runs first (the
// message line), then the base shows its picture, movie, guide page or rows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QVideoSink>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/netsetup/page_bases/page_bases.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using netsetup::OVConfirmBaseViewController;
using netsetup::OVImageBaseViewController;
using netsetup::OVMovieBaseViewController;
using netsetup::OVWebBaseViewController;

const std::string kPictures = std::string(WIZARD_SETTINGS) + "/UI/00/Default";

// Gives a page the message line that every page's preparation fills, and lays out the base's control below it.
template <class Page>
void LayOut(Page& page, QWidget* control, QLabel*& message) {
  auto* layout = new QVBoxLayout(page.ContentView());
  message = new QLabel(page.ContentView());
  layout->addWidget(message);
  layout->addWidget(control, 1);
  // Has to be set before the page is shown: the common preparation puts it into the message field,
  // which the tests then compare.
  page.SetPropertyValue("DisplayMessage", platform::PropertyList(std::string("Wait a moment.")));
}

// The path and the name are plain members, so a test can change the page's answers between two
// showings.
class FirewallPage : public OVImageBaseViewController {
 public:
  FirewallPage() : OVImageBaseViewController(nullptr, kPictures) {
    LayOut(*this, ImageView(), message);
    SetMessageField(message);
  }
  std::string ImagePath() const override { return path; }
  std::string ImageName() const override { return name; }
  using OVImageBaseViewController::ImageView;
  std::string path, name;
  QLabel* message;
};

class SearchPage : public OVMovieBaseViewController {
 public:
  explicit SearchPage(const std::string& plugIns) : OVMovieBaseViewController(nullptr, plugIns) {
    MovieView()->setMinimumSize(320, 180);
    LayOut(*this, MovieView(), message);
    SetMessageField(message);
  }
  std::string MoviePath() const override { return kPictures + "/probe_movie.ogv"; }
  using OVMovieBaseViewController::MovieView;
  QLabel* message;
};

class WiFiPage : public OVWebBaseViewController {
 public:
  // The stub opener answers 0 and opens nothing, so no test reaches the desktop's opener.
  WiFiPage() : OVWebBaseViewController(nullptr, [](std::string_view) { return 0; }) {
    LayOut(*this, WebView(), message);
    SetMessageField(message);
  }
  std::string URL() const override { return url; }
  using OVWebBaseViewController::WebView;
  std::string url;
  QLabel* message;
};

class ConfirmPage : public OVConfirmBaseViewController {
 public:
  ConfirmPage() : OVConfirmBaseViewController(nullptr) {
    LayOut(*this, TableView(), message);
    SetMessageField(message);
    // LayOut() leaves the message at index 0 and the table at 1; inserting at 1 puts the title
    // between them and moves the table to 2.
    static_cast<QVBoxLayout*>(ContentView()->layout())->insertWidget(1, TitleField());
    TitleField()->setText("These settings will be sent:");
  }
  void PrepareVisible() override {
    OVConfirmBaseViewController::PrepareVisible();
    // Without this the second showing would add to the first and give 4 rows instead of 2.
    TableView()->Clear();
    TableView()->AppendRow("IP Address", "192.0.2.50");
    TableView()->AppendRow("Subnet Mask", "255.255.255.0");
    TableView()->Reload();
  }
  using OVConfirmBaseViewController::TableView;
  QLabel* message;
};

class PageBases : public testing::Test {
 protected:
  void SetUp() override {
    // Qt reads this when the application object is made, so it has to be set before that.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "netsetup_page_bases_test";
    static char* argv[] = {name, nullptr};
    // Qt allows one application object at a time; the first test makes it and later ones in the
    // same process reuse it.
    if (!qApp) new QApplication(argc, argv);
    window_ = std::make_unique<QWidget>();
    window_->resize(480, 320);
    // Show() adds the page's root view to this layout, so the window needs one beforehand.
    new QVBoxLayout(window_.get());
    window_->show();
  }

  // As the window does: the root view goes in, then the page is prepared.
  void Show(netsetup::OVBaseViewController& page) {
    window_->layout()->addWidget(page.ContentView());
    page.ContentView()->show();
    page.PrepareVisible();
  }

  std::unique_ptr<QWidget> window_;
};

TEST_F(PageBases, AnImagePageShowsItsPictureAfterTheCommonPreparation) {
  FirewallPage page;
  // isHidden() tells of the widget's own state, not of its parents', so the check holds before the
  // page is in a window.
  EXPECT_TRUE(page.ImageView()->isHidden());
  page.name = "firewall.svg";
  Show(page);
  EXPECT_EQ(page.message->text(), "Wait a moment.");
  EXPECT_FALSE(page.ImageView()->isHidden());
  // The name from the first showing is still set, so falling back to it would show the picture and
  // fail the check.
  page.path = kPictures + "/nothing_here.svg";
  page.PrepareVisible();
  EXPECT_TRUE(page.ImageView()->isHidden()) << "a path that cannot be read shows nothing, whatever the name";
}

TEST_F(PageBases, AMoviePageLoadsOncePlaysWhenShownAndStopsWhenLeft) {
  const fs::path plugIns =
      test::StageFolder() / "Applications/Olvex Software/OlvexNet/NetSetupWizard.app/Contents/PlugIns";
  SearchPage page(plugIns.string());
  page.Load();
  // Loading alone must leave the movie area hidden; only the showing reveals it.
  EXPECT_TRUE(page.MovieView()->isHidden());
  Show(page);
  EXPECT_EQ(page.message->text(), "Wait a moment.");
  EXPECT_FALSE(page.MovieView()->isHidden());
  const auto sinks = page.MovieView()->findChildren<QVideoSink*>();
  // Has to end the test on failure, since sinks.front() below needs an element.
  ASSERT_EQ(sinks.size(), 1) << "the showing does not load a second time";
  int frames = 0;
  QObject::connect(sinks.front(), &QVideoSink::videoFrameChanged, window_.get(), [&] { ++frames; });
  // Runs the event loop until the first frame arrives, or for 6000 ms at most.
  EXPECT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, 6000)) << "the movie plays";
  page.PrepareInvisible();
  EXPECT_TRUE(page.MovieView()->isHidden());

  // A folder without the bundle leaves no controller, and both showing and leaving have to work
  // without one.
  SearchPage without(test::Home().string());
  Show(without);
  without.PrepareInvisible();
  EXPECT_TRUE(without.MovieView()->findChildren<QVideoSink*>().isEmpty()) << "no bundle, no movie";
}

TEST_F(PageBases, AWebPageShowsItsGuideOrNothing) {
  WiFiPage page;
  Show(page);
  EXPECT_EQ(page.message->text(), "Wait a moment.");
  EXPECT_TRUE(page.WebView()->isHidden()) << "no address";
  // The same page now gets an address: the second showing asks URL() again, so the earlier empty
  // answer does not stick.
  page.url = "file://" + std::string(WIZARD_SETTINGS) + "/guide/EN/wizard.htm";
  page.PrepareVisible();
  EXPECT_FALSE(page.WebView()->isHidden());
  EXPECT_TRUE(page.WebView()->toPlainText().contains("Set up by hand"));
}

TEST_F(PageBases, AConfirmPageRebuildsItsRowsEachTimeItIsShown) {
  ConfirmPage page;
  EXPECT_EQ(page.TableView()->RowCount(), 0);
  Show(page);
  EXPECT_EQ(page.TableView()->RowCount(), 2);
  page.PrepareVisible();
  EXPECT_EQ(page.TableView()->RowCount(), 2);
  // Row 0, column 1 is the value of the first row appended.
  EXPECT_EQ(page.TableView()->model()->index(0, 1).data().toString(), "192.0.2.50");
  EXPECT_EQ(page.message->text(), "Wait a moment.");
  // Saves a picture of the window only when NETSETUP_SHOTS is set; the test's result does not
  // depend on the saving.
  if (const char* folder = std::getenv("NETSETUP_SHOTS")) window_->grab().save(QString(folder) + "/confirm_page.png");
}

}  // namespace
