// SetupMovie in a window offscreen: a probe on the player's video sink sees which frames of which clip it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "netsetup/movie/api/movie_player.h"
#include "netsetup/movie/api/setup_movie.h"
#include "platform/core/api/bundle.h"
#include "platform/events/api/notification_center.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using setupmovie::SetupMovieController;
using std::chrono::milliseconds;

// What the probe keeps of each valid frame: its start time within the clip, which tells a restart
// from playing on, and its size, which tells one clip from another.
struct Frame {
  qint64 startMs;
  QSize size;
};

// bundle_ is declared first and so released last, after the window. A test's controller is a local
// of the test body and goes before both.
class SetupMovieWindow : public testing::Test {
 protected:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "setup_movie_test";
    static char* argv[] = {name, nullptr};
    // One application serves every test in the process and is never deleted. It keeps references
    // to argc and argv, which is why they are static.
    if (!qApp) new QApplication(argc, argv);
    window_ = std::make_unique<QWidget>();
    window_->resize(360, 220);
    area_ = new QWidget(window_.get());
    area_->setGeometry(20, 20, 320, 180);
    window_->show();
  }

  // The caller owns the controller. Its code lies in the bundle that bundle_ holds, so an earlier
  // controller must be gone before a second call replaces that bundle. Null when the bundle does
  // not open or lacks the export.
  std::unique_ptr<SetupMovieController> Controller(const fs::path& bundleFolder) {
    bundle_ = platform::OpenBundle(bundleFolder.string());
    setupmovie::ControllerEntry* make = nullptr;
    if (!bundle_ || !bundle_->Bind(setupmovie::kControllerEntry, make)) return nullptr;
    return std::unique_ptr<SetupMovieController>(make(area_));
  }
  std::unique_ptr<SetupMovieController> Controller() { return Controller(test::Component(setupmovie::kBundleName)); }

  // Listens to the one sink that loading put below the movie's view.
  void Probe() {
    // The search is recursive, because the sink is a child of the surface and only the surface is
    // a child of the view. A failed ASSERT leaves just this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    const auto sinks = area_->findChildren<QVideoSink*>();
    ASSERT_EQ(sinks.size(), 1);
    QObject::connect(sinks.front(), &QVideoSink::videoFrameChanged, window_.get(), [this](const QVideoFrame& frame) {
      // startTime() counts microseconds: 1500000 becomes 1500 ms.
      if (frame.isValid()) frames_.push_back({frame.startTime() / 1000, frame.size()});
    });
  }

  // Waits for a frame, after those seen so far, that satisfies `wanted`.
  template <class Wanted>
  bool NextFrameWhere(Wanted wanted, int timeoutMs = 6000) {
    // An index, not an iterator: the probe appends while the wait runs the event loop, and growth
    // of the vector would invalidate iterators.
    const std::size_t seen = frames_.size();
    return QTest::qWaitFor(
        [&] {
          for (std::size_t i = seen; i < frames_.size(); ++i)
            if (wanted(frames_[i])) return true;
          return false;
        },
        timeoutMs);
  }

  // Saves a picture of the window only when NETSETUP_SHOTS names a folder; otherwise does nothing.
  void Shot(const char* name) {
    if (const char* folder = std::getenv("NETSETUP_SHOTS")) window_->grab().save(QString(folder) + "/" + name);
  }

  platform::BundlePtr bundle_;
  std::unique_ptr<QWidget> window_;
  QWidget* area_ = nullptr;
  std::vector<Frame> frames_;
};

// The clips draw a blue ball on pale grey; the window's own background has no blue in it.
bool ShowsBlue(QWidget* view) {
  // Grabbing renders the view with its children, so this checks what the surface paints, not just
  // what the sink received.
  const QImage shot = view->grab().toImage();
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x) {
      const QColor colour = shot.pixelColor(x, y);
      // Grey has nearly equal channels, so the margin of 80 rules it out: red 220 with blue 225
      // fails, red 40 with blue 200 passes.
      if (colour.blue() > colour.red() + 80) return true;
    }
  return false;
}

// Looks for the name among the files mapped into this process; false too when the list cannot be
// read.
bool MapsHold(const std::string& library) {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(library) != std::string::npos;
}

TEST_F(SetupMovieWindow, PlaysFromTheStartLoopsAndPausesHidden) {
  auto movie = Controller();
  ASSERT_TRUE(movie);
  movie->Load(WIZARD_CLIP);
  EXPECT_TRUE(area_->isHidden()) << "loading hides the view until the page shows it";
  ASSERT_NO_FATAL_FAILURE(Probe());

  movie->PrepareVisible();
  EXPECT_FALSE(area_->isHidden());
  ASSERT_TRUE(NextFrameWhere([](const Frame&) { return true; })) << "no frame came";
  EXPECT_LT(frames_.front().startMs, 200) << "the movie starts at its beginning";
  EXPECT_EQ(frames_.front().size, QSize(320, 180));
  EXPECT_TRUE(MapsHold("libgstreamermediaplugin")) << "the movie plays through GStreamer";
  // Playing past 1500 ms first makes the next wait meaningful: a frame below 200 ms after that can
  // only come from a restart.
  ASSERT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs > 1500; })) << "the clip plays on";
  ASSERT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs < 200; })) << "the end restarts it";
  ASSERT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs > 600; }));
  EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsBlue(area_); }, 1000)) << "the view shows the frames";
  Shot("setup_movie_playing.png");

  movie->PrepareInvisible();
  EXPECT_TRUE(area_->isHidden());
  QTest::qWait(300);  // a frame that was already on its way
  const std::size_t paused = frames_.size();
  QTest::qWait(500);
  EXPECT_EQ(frames_.size(), paused) << "hidden, the movie is paused";

  movie->PrepareVisible();
  EXPECT_FALSE(area_->isHidden());
  ASSERT_TRUE(NextFrameWhere([](const Frame&) { return true; }));
  // paused was the count of frames before the view was shown again, so it is also the index of the
  // first frame after.
  EXPECT_LT(frames_[paused].startMs, 200) << "shown again, it plays from the start";
}

TEST_F(SetupMovieWindow, KeepsTheFirstMovieItWasGiven) {
  {
    // The inner scope ends this controller, whose destructor hides the view and then deletes the
    // player with its surface and sink.
    auto other = Controller();
    ASSERT_TRUE(other);
    other->Load(OTHER_CLIP);
    ASSERT_NO_FATAL_FAILURE(Probe());
    other->PrepareVisible();
    ASSERT_TRUE(NextFrameWhere([](const Frame&) { return true; }));
    EXPECT_EQ(frames_.back().size, QSize(160, 96)) << "the other clip is told apart by its size";
  }
  EXPECT_TRUE(area_->isHidden()) << "a controller that goes hides its movie";
  delete area_;
  area_ = new QWidget(window_.get());
  area_->setGeometry(20, 20, 320, 180);
  // The size check at the end covers every frame kept, and the first clip's 160x96 frames would
  // fail it.
  frames_.clear();

  auto movie = Controller();
  movie->Load(WIZARD_CLIP);
  movie->Load(OTHER_CLIP);
  movie->Load("");
  ASSERT_NO_FATAL_FAILURE(Probe()) << "a second load makes no second player";
  movie->PrepareVisible();
  ASSERT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs > 300; }));
  for (const Frame& frame : frames_) EXPECT_EQ(frame.size, QSize(320, 180));
}

TEST_F(SetupMovieWindow, AnyMovieThatEndsRestartsIt) {
  auto movie = Controller();
  movie->Load(WIZARD_CLIP);
  ASSERT_NO_FATAL_FAILURE(Probe());
  movie->PrepareVisible();
  // With two registrations one notification restarts the movie twice in a row, which still leaves
  // it playing from the start.
  movie->PrepareVisible();  // registers twice; one PrepareInvisible removes both
  ASSERT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs > 800; }));
  // Only the address matters: it serves as a sender that is no player, and the controller
  // registered for any sender.
  const int elsewhere = 0;
  platform::NotificationCenter::Default().Post(setupmovie::kMovieDidPlayToEndNotification, &elsewhere);
  EXPECT_TRUE(NextFrameWhere([](const Frame& frame) { return frame.startMs < 300; }, 2000))
      << "the end of a movie elsewhere in the process restarts this one";

  movie->PrepareInvisible();
  // A paused player may still hand on the frames that were on their way, for longer on a busy machine: it has paused
  // once no frame came for a while.
  std::size_t paused = frames_.size();
  bool quiet = false;
  // Up to 40 waits of 300 ms, 12 seconds in all; the first one that brings no new frame ends the
  // loop, with paused at the final count.
  for (int wait = 0; wait < 40 && !quiet; ++wait) {
    QTest::qWait(300);
    quiet = frames_.size() == paused;
    paused = frames_.size();
  }
  ASSERT_TRUE(quiet) << "hidden, it went on playing";
  platform::NotificationCenter::Default().Post(setupmovie::kMovieDidPlayToEndNotification, &elsewhere);
  QTest::qWait(400);
  EXPECT_EQ(frames_.size(), paused) << "hidden, it no longer listens";
  EXPECT_TRUE(area_->isHidden());
}

TEST_F(SetupMovieWindow, ShowsAndHidesOnlyAroundItsOwnCalls) {
  auto movie = Controller();
  area_->hide();
  movie->PrepareInvisible();
  EXPECT_TRUE(area_->isHidden()) << "nothing to hide before it was shown";
  // Without a loaded movie there is no player to start or stop, but the view is still shown and
  // the controller counts as showing, so the later PrepareInvisible hides it.
  movie->PrepareVisible();
  EXPECT_FALSE(area_->isHidden()) << "before a movie is loaded, the empty view shows";
  EXPECT_TRUE(area_->findChildren<QVideoSink*>().isEmpty());
  movie->PrepareInvisible();
  EXPECT_TRUE(area_->isHidden());
}

TEST_F(SetupMovieWindow, WithoutItsPlayerEveryCallDoesNothing) {
  // The plug-ins are removed from a copy, so the bundle that the other tests load stays whole.
  const fs::path copy = test::Home() / setupmovie::kBundleName;
  fs::copy(test::Component(setupmovie::kBundleName), copy, fs::copy_options::recursive);
  fs::remove_all(copy / "Contents/PlugIns");
  auto movie = Controller(copy);
  ASSERT_TRUE(movie) << "the bundle itself loads without the media libraries";
  movie->Load(WIZARD_CLIP);
  // Load returns before it hides the view, because the controller kept none.
  EXPECT_FALSE(area_->isHidden());
  movie->PrepareVisible();
  movie->PrepareInvisible();
  EXPECT_FALSE(area_->isHidden());
  // The other direction: a visible view stayed visible above, and a hidden one must now stay
  // hidden.
  area_->hide();
  movie->PrepareVisible();
  EXPECT_TRUE(area_->isHidden());
  EXPECT_TRUE(area_->findChildren<QVideoSink*>().isEmpty());
  movie.reset();
}

}  // namespace
