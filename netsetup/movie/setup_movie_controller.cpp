// SetupMovie's controller: the movie's view shown and hidden with its page, and the loop that restarts the movie
// whenever a player of the process reaches its end. The player itself lies in the inner plug-in, so that this bundle
// loads, and stays harmless, where the media libraries are missing.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

#include "netsetup/movie/api/movie_player.h"
#include "netsetup/movie/api/setup_movie.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/export.h"
#include "platform/events/api/notification_center.h"

namespace setupmovie {
namespace {

class Controller final : public SetupMovieController {
 public:
  explicit Controller(QWidget* view) {
    if (!view) return;
    const platform::BundlePtr self = platform::ThisBundle();
    const std::string plugIns = self ? self->FolderPath(platform::BundleFolder::kPlugIns) : std::string();
    if (plugIns.empty()) return;
    playerBundle_ = platform::OpenBundle(platform::FileRef(plugIns + "/" + kPlayerBundleName));
    if (!playerBundle_ || !playerBundle_->Load()) {
      playerBundle_ = {};
      return;
    }
    view_ = view;
  }

  ~Controller() override {
    PrepareInvisible();
    player_.reset();
  }

  void Load(const std::string& path) override {
    if (path.empty() || !view_ || loaded_) return;
    PlayerEntry* make = nullptr;
    if (!playerBundle_->Bind(kPlayerEntry, make)) return;
    std::unique_ptr<MoviePlayer> player(make(view_, path.c_str()));
    if (!player) return;
    view_->hide();
    player_ = std::move(player);
    loaded_ = true;
  }

  void PrepareVisible() override {
    if (!view_) return;
    Stop();
    if (view_->isHidden()) view_->show();
    // Any sender: the end of whichever movie of the process restarts this one. Each call adds a registration, and
    // PrepareInvisible removes them all.
    ends_.emplace_back(kMovieDidPlayToEndNotification, nullptr,
                       [this](const platform::Notification&) { DidEndPlay(); });
    Start();
    showing_ = true;
  }

  void PrepareInvisible() override {
    if (!view_ || !showing_) return;
    Stop();
    ends_.clear();
    if (!view_->isHidden()) view_->hide();
    showing_ = false;
  }

 private:
  void Start() {
    if (player_) player_->Start();
  }
  void Stop() {
    if (player_) player_->Stop();
  }
  void DidEndPlay() {
    Stop();
    Start();
  }

  platform::BundlePtr playerBundle_;
  QPointer<QWidget> view_;  // null when there is no player plug-in
  std::unique_ptr<MoviePlayer> player_;
  std::vector<platform::Observation> ends_;
  bool loaded_ = false;
  bool showing_ = false;
};

}  // namespace
}  // namespace setupmovie

OLVEX_EXPORT setupmovie::SetupMovieController* SetupMovieControllerInitWithView(QWidget* view) {
  return platform::ExportGuard(
      static_cast<setupmovie::SetupMovieController*>(nullptr),
      [view]() -> setupmovie::SetupMovieController* { return new setupmovie::Controller(view); });
}
