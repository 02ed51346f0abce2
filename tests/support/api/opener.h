// The desktop's opener, for a test: an xdg-open first on PATH that writes down each address that it is handed and
// opens nothing.
//
// Each call is a program of its own, and several may run side by side: each writes a file of its own, and one that
// is still being written is not listed, so what is read is whole and a call made twice is seen twice. A wait for
// what the program under test opened ends once enough calls are written down and no opener is still running (see
// `Settled`), not at the first lines that came: a call that should not have been made has then been seen too.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace test {

class FakeOpener {
 public:
  // In a fresh folder of that name below the test's home, ahead of the rest of PATH; PATH goes back as it was when
  // this ends, however the case ends.
  explicit FakeOpener(std::string_view folder = "opener");
  ~FakeOpener();
  FakeOpener(const FakeOpener&) = delete;
  FakeOpener& operator=(const FakeOpener&) = delete;

  // Each address handed to the opener so far, once for each call that has written it down, sorted.
  std::vector<std::string> Opened() const;
  // Whether an opener that was started still runs. One that a spawn has returned for shows here at once.
  bool Running() const;
  // At least `calls` calls are written down and none is still running.
  bool Settled(std::size_t calls) const { return !Running() && Opened().size() >= calls; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path script_;
  std::string path_;
};

}  // namespace test
