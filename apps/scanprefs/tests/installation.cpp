/*
 * Builds a private copy of the staged program, its libraries and the chosen data sources in the
 * test home, then runs the program from there as a child process and hands back its status and
 * error text. The constructor lays out the tree that the path methods point into, so a model's
 * data source exists only if it was named there. Snapshot turns a folder into a list that can be
 * compared before and after a run.
 */
#include "apps/scanprefs/tests/installation.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/api/folders.h"
#include "scan/shared/api/model_files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace test {
namespace {

namespace fs = std::filesystem;

constexpr char kDataSources[] = "Library/Image Capture/TWAIN Data Sources";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

Installation::Installation(const std::vector<std::string>& models) {
  // The empty root_ brings about the first pass, and create_directory answers false for a folder
  // that exists. With installation1 and installation2 present, the third pass picks installation3
  // and the loop ends once that is created.
  for (int number = 1; root_.empty() || !fs::create_directory(root_); ++number) {
    root_ = Home() / ("installation" + std::to_string(number));
  }
  // A copy, not a link: the installation is found from the platform library's own place.
  fs::copy(StageFolder() / "lib", root_ / "lib", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The copy below creates the app's own folder but not the folders above it.
  fs::create_directories(App().parent_path());
  fs::copy(StageFolder() / "Applications/Olvex Software/ScanPrefsTool.app", App(), fs::copy_options::recursive);
  for (const std::string& model : models) {
    const fs::path from = StageFolder() / kDataSources / (model + ".ds");
    const fs::path to = DataSource(model);
    fs::create_directories(to / "Contents");
    for (const auto& entry : fs::directory_iterator(from / "Contents")) {
      // The plug-ins are only read; the rest is the data source's own.
      if (entry.path().filename() == "PlugIns") {
        fs::create_directory_symlink(entry.path(), to / "Contents/PlugIns");
      } else {
        fs::copy(entry.path(), to / "Contents" / entry.path().filename(), fs::copy_options::recursive);
      }
    }
    // The copy starts without machine settings, even if the stage has some; remove does not mind a
    // missing file.
    fs::remove(to / "Contents/Resources" / model / kMachineSettingsFileName);
  }
}

fs::path Installation::DataSource(const std::string& model) const { return root_ / kDataSources / (model + ".ds"); }

FSSpec Installation::MachineFile(const std::string& model) const {
  return *platform::FSSpecFromPosixPath(
      (DataSource(model) / "Contents/Resources" / model / kMachineSettingsFileName).native());
}

FSSpec Installation::UserFile(const std::string& model) {
  // This lies in the preferences folder and not under root_, so installations that share that
  // folder share a model's user settings too.
  return *platform::FSSpecFromPosixPath(platform::FolderPath(platform::Folder::kPreferences) + "/" + kVendorFolderName +
                                        "/" + kSettingsFolderName + "/" + model + "/" + kSettingsFileName);
}

Installation::Outcome Installation::Run(const std::vector<std::string>& arguments,
                                        const std::vector<std::string>& environment) const {
  std::vector<std::string> command{Program().native()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  // Both kinds of run write to this one file, so two runs must not overlap.
  const fs::path errors = Home() / "errors.txt";
  fs::remove(errors);  // Each outcome holds what its own run said.
  // Nobody sees a window that a test opens, whatever display the test was started on.
  std::vector<std::string> variables{"QT_QPA_PLATFORM=offscreen"};
  variables.insert(variables.end(), environment.begin(), environment.end());
  Peer program(command, variables, errors);
  const int status = program.Wait(std::chrono::seconds(30));
  return {status, ReadAll(errors)};
}

Installation::Outcome Installation::RunAsNobody(const std::vector<std::string>& arguments,
                                                const std::string& adminGroup) const {
  // The new user namespace shows the program user and group 65534, even when the tests run as
  // root.
  std::vector<std::string> command{"unshare", "--user", "--map-user=65534", "--map-group=65534", Program().native()};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const fs::path errors = Home() / "errors.txt";
  fs::remove(errors);
  Peer program(command, {"QT_QPA_PLATFORM=offscreen", "OLVEX_ADMIN_GROUP=" + adminGroup}, errors);
  const int status = program.Wait(std::chrono::seconds(30));
  return {status, ReadAll(errors)};
}

std::vector<std::pair<std::string, std::string>> Snapshot(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // is_regular_file follows links, so links are ruled out separately; the iterator does not
    // enter linked folders such as PlugIns either.
    if (entry.is_regular_file() && !entry.is_symlink()) files.emplace_back(entry.path(), ReadAll(entry.path()));
  }
  // Folders are walked in no fixed order, so equal trees compare equal only after sorting.
  std::ranges::sort(files);
  return files;
}

}  // namespace test
