// For tests of what a program does when the item at a name changes between a look at the name and its opening. The
// program that links this stands in for the C library's calls that look at a path (stat, lstat, fstatat, access,
// faccessat) and that open one. Its target needs ENABLE_EXPORTS, so that the libraries' calls reach these.
#pragma once

#include <functional>
#include <string>

namespace test {

// While it lives, the look number `afterLooks` at `path` (whole, or its last name in a call relative to a folder) is
// followed at once by `swap`, and every opening that lands on a pipe or a device is counted. One at a time.
class SwapWatch {
 public:
  SwapWatch(std::string path, std::function<void()> swap, int afterLooks = 1);
  ~SwapWatch();
  SwapWatch(const SwapWatch&) = delete;
  SwapWatch& operator=(const SwapWatch&) = delete;

  // Openings of a pipe or a device so far, by any call of the process.
  int StrangeOpens() const;
  // Whether the swap has happened.
  bool Swapped() const;
};

// Puts `replacement` in the place of `path`, by renaming it there; a folder, which cannot take a file's name, after the
// file has gone.
void SwapIn(const std::string& replacement, const std::string& path);

}  // namespace test
