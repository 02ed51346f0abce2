// Where tests, fuzz targets and benchmarks find what the build made.
#pragma once

#include <filesystem>
#include <string_view>

namespace test {

std::filesystem::path SourceFolder();

// The installation that the build laid out.
std::filesystem::path StageFolder();

// A bundle in the installation's components folder, such as "FilterKit.bundle".
std::filesystem::path Component(std::string_view name);

// A bundle that was declared TEST_ONLY.
std::filesystem::path TestBundle(std::string_view name);

// A fresh folder, made by the first call and removed at exit, to which OLVEX_HOME then points.
// The tests' main() calls it first; a benchmark does so itself.
const std::filesystem::path& Home();

// While it lives, OLVEX_HOME and Home() name a fresh folder of its own, below the process's home: a case that holds
// one, as the first member of its fixture, finds no settings, work files or hand-off files that an earlier case of the
// same process left, in whatever order the cases run.
class OwnHome {
 public:
  OwnHome();
  ~OwnHome();
  OwnHome(const OwnHome&) = delete;
  OwnHome& operator=(const OwnHome&) = delete;

 private:
  std::filesystem::path previous_;
};

// Points the desktop's lists of applications and their defaults into the home, share/applications and config, which
// it makes, with no folders of the system's own beside them.
void UsePrivateDesktop();

}  // namespace test
