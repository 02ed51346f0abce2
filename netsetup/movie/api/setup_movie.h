// SetupMovie: plays one of the set-up wizard's guide movies in a view of a page, in an endless loop.
//
// The wizard opens "SetupMovie.bundle" from its own plug-ins folder and makes the controller through the one export,
// handing it the view that shows the movie. Without the player plug-in inside the bundle (and with it the media
// libraries) the controller keeps no view, and every call does nothing.
#pragma once

#include <string>

class QWidget;

namespace setupmovie {

inline constexpr char kBundleName[] = "SetupMovie.bundle";

class SetupMovieController {
 public:
  virtual ~SetupMovieController() = default;

  // Takes the movie file once: later calls, an empty path and a controller without a view do nothing. Hides the view.
  virtual void Load(const std::string& path) = 0;
  // Shows the view and plays from the start, again from the start whenever any movie of the process reaches its end.
  virtual void PrepareVisible() = 0;
  // Pauses and hides the view; nothing unless the movie is showing.
  virtual void PrepareInvisible() = 0;
};

// The export that makes a controller for a view, which must outlive it. Null only when the bundle fails.
inline constexpr char kControllerEntry[] = "SetupMovieControllerInitWithView";
using ControllerEntry = SetupMovieController*(QWidget* view);

}  // namespace setupmovie
