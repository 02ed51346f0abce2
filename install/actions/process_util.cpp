#include "install/actions/api/process_util.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/core/api/bundle.h"
#include "platform/core/api/fsspec.h"

namespace install::actions {
namespace {

bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string OwnProgramPath() {
  if (platform::BundlePtr bundle = platform::MainBundle()) return bundle->Path();
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

bool CProcessUtil::CompareAppPath(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  if (SameCaseless(a, b)) return true;
  // A bundle is the same application as its executable.
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(a));
  if (!bundle) return false;
  const std::string executable = bundle->ExecutablePath();
  return !executable.empty() && SameCaseless(executable, b);
}

bool CProcessUtil::IsCurrentExecPath(const std::string& path) { return CompareAppPath(OwnProgramPath(), path); }

}  // namespace install::actions
