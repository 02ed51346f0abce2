#include "tests/support/api/folders.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace test {
namespace {

namespace fs = std::filesystem;

class TemporaryHome {
 public:
  TemporaryHome() {
    std::string pattern = "/tmp/olvex-XXXXXX";  // Short, because socket addresses are made below it.
    if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), pattern);
    path_ = pattern;
    setenv("OLVEX_HOME", path_.c_str(), 1);
  }

  ~TemporaryHome() {
    std::error_code ignored;
    if (getpid() == owner_) fs::remove_all(path_, ignored);
  }

  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
  pid_t owner_ = getpid();  // A forked child leaves the folder to its parent.
};

// The home of the case that holds an OwnHome, or empty for the process's own.
fs::path caseHome;
int caseHomes = 0;

const fs::path& ProcessHome() {
  static const TemporaryHome home;
  return home.Path();
}

}  // namespace

fs::path SourceFolder() { return OLVEX_SOURCE; }

fs::path StageFolder() { return OLVEX_STAGE; }

fs::path Component(std::string_view name) { return StageFolder() / "Library/Olvex/Components" / name; }

fs::path TestBundle(std::string_view name) { return fs::path(OLVEX_TEST_BUNDLES) / name; }

const fs::path& Home() { return caseHome.empty() ? ProcessHome() : caseHome; }

OwnHome::OwnHome() : previous_(caseHome) {
  // Numbered within the process's home, which is removed at exit with all of them.
  const fs::path home = ProcessHome() / ("case-" + std::to_string(++caseHomes));
  fs::create_directories(home);
  caseHome = home;
  setenv("OLVEX_HOME", home.c_str(), 1);
}

OwnHome::~OwnHome() {
  caseHome = previous_;
  setenv("OLVEX_HOME", Home().c_str(), 1);
}

void UsePrivateDesktop() {
  // The desktop's folders are read once a process, so they lie in the process's home, whichever case asks first.
  const fs::path& home = ProcessHome();
  setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home / "none").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_CONFIG_DIRS", (home / "none").c_str(), 1);
  fs::create_directories(home / "share/applications");
  fs::create_directories(home / "config");
}

}  // namespace test
