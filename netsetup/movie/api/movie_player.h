// What SetupMovie asks of its player plug-in, the one part that links the media libraries.
#pragma once

#include <string_view>

class QWidget;

namespace setupmovie {

inline constexpr char kPlayerBundleName[] = "SetupMoviePlayer.bundle";

// Posted on the main loop, from the player as sender, whenever a player of the process reaches the end of its movie.
inline constexpr std::string_view kMovieDidPlayToEndNotification = "SetupMovieDidPlayToEndNotification";

// Shows its movie over the whole of the view that it was made for, and goes when that view goes.
class MoviePlayer {
 public:
  virtual ~MoviePlayer() = default;
  virtual void Start() = 0;  // from the beginning
  virtual void Stop() = 0;   // pauses where it is
};

// Makes a player of a local movie file for a view; null when the file cannot be named as a URL.
inline constexpr char kPlayerEntry[] = "SetupMoviePlayerWithFile";
using PlayerEntry = MoviePlayer*(QWidget* view, const char* path);

}  // namespace setupmovie
