// The player plug-in: one movie file played by Qt Multimedia into a surface that covers the view it was made for.
// The surface paints the frames of its own video sink, so that it draws the same wherever Qt draws widgets, offscreen
// included, and a test can listen to that sink.
#include <QEvent>
#include <QImage>
#include <QMediaPlayer>
#include <QPainter>
#include <QPointer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

#include "netsetup/movie/api/movie_player.h"
#include "platform/core/api/export.h"
#include "platform/events/api/notification_center.h"

namespace setupmovie {
namespace {

// Follows its parent's size and shows the newest frame there, whole and centred.
class Surface final : public QWidget {
 public:
  explicit Surface(QWidget* area) : QWidget(area), sink_(new QVideoSink(this)), media_(new QMediaPlayer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(area->rect());
    area->installEventFilter(this);
    show();  // a child made after its parent was shown stays hidden unless told
    media_->setVideoSink(sink_);
    connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
      frame_ = frame.toImage();
      update();
    });
  }

  // The player goes first: its pipeline hands frames to the sink until it is gone.
  ~Surface() override { delete media_; }

  QMediaPlayer* Media() const { return media_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
  }

  void paintEvent(QPaintEvent*) override {
    if (frame_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = frame_.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size), frame_);
  }

 private:
  QVideoSink* sink_;
  QMediaPlayer* media_;
  QImage frame_;
};

class Player final : public MoviePlayer {
 public:
  Player(QWidget* view, const QUrl& url) : surface_(new Surface(view)) {
    QObject::connect(surface_->Media(), &QMediaPlayer::mediaStatusChanged, surface_,
                     [this](QMediaPlayer::MediaStatus status) {
                       // Queued, so that whoever restarts the movie does so outside the player's own signal.
                       if (status == QMediaPlayer::EndOfMedia)
                         platform::NotificationCenter::Default().PostOnMainLoop(
                             std::string(kMovieDidPlayToEndNotification), this, {}, false);
                     });
    surface_->Media()->setSource(url);
  }

  ~Player() override { delete surface_.data(); }

  void Start() override {
    if (!surface_) return;
    // A movie at its end starts over by itself on play(). A seek while the clip is still being loaded waits on the
    // main thread for a pipeline that hands its first frame to this same thread, and never returns: seek only a
    // movie that was stopped part of the way through.
    QMediaPlayer& media = *surface_->Media();
    if (media.position() != 0 && media.mediaStatus() != QMediaPlayer::EndOfMedia) media.setPosition(0);
    media.play();
  }

  void Stop() override {
    if (surface_) surface_->Media()->pause();
  }

 private:
  QPointer<Surface> surface_;  // goes with the view
};

}  // namespace
}  // namespace setupmovie

OLVEX_EXPORT setupmovie::MoviePlayer* SetupMoviePlayerWithFile(QWidget* view, const char* path) {
  return platform::ExportGuard(static_cast<setupmovie::MoviePlayer*>(nullptr),
                               [view, path]() -> setupmovie::MoviePlayer* {
                                 if (!view || !path || !*path) return nullptr;
                                 const QUrl url = QUrl::fromLocalFile(QString::fromUtf8(path));
                                 if (!url.isValid()) return nullptr;
                                 return new setupmovie::Player(view, url);
                               });
}
