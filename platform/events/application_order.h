// The order in which the copies of an application that the installation holds are offered, the first to be started.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

struct FoundApplication {
  std::string version;
  std::filesystem::file_time_type changed;
  std::string path;
};

// The highest version first, so that no older copy that lies beside a newer one is the one started; among copies of
// one version the most recently changed, then by path: one order, whatever order the walk came upon them in.
void OrderApplications(std::vector<FoundApplication>& found);

}  // namespace platform
