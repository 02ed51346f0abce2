/*
 * Sets up a small installation in the test's home folder, copies one staged data source into it
 * and registers the copy. The constructor puts the files and the description in order before it
 * opens the bundle and makes the RegInfo from it. Later changes go straight to the copy's files.
 */
#include "scan/shared/testing/api/data_source_copy.h"

#include <stdexcept>

#include "platform/core/api/files.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/compiler/api/compiler.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kDescriptionMostBytes = 64 << 20;

constexpr char kDataSources[] = "Library/Image Capture/TWAIN Data Sources";

void Check(OSErr error, const std::string& what) {
  if (error != platform::kNoErr) throw std::runtime_error(what + ": error " + std::to_string(error));
}

// Bundles look for the platform's libraries relative to themselves, so the copy gets an installation around it.
fs::path NewInstallation() {
  fs::path root;
  // create_directory answers false for a folder that exists, so the number rises until a new one
  // is made: a second copy in the same home folder gets installation2.
  for (int number = 1; root.empty() || !fs::create_directory(root); ++number) {
    root = Home() / ("installation" + std::to_string(number));
  }
  fs::create_directory_symlink(StageFolder() / "lib", root / "lib");
  fs::create_directories(root / kDataSources);
  return root;
}

}  // namespace

DataSourceCopy::DataSourceCopy(std::string_view model, std::string_view overrides)
    : model_(model), path_(NewInstallation() / kDataSources / (model_ + ".ds")) {
  fs::copy(StageFolder() / kDataSources / path_.filename(), path_, fs::copy_options::recursive);
  // Whatever has been set on this machine is not the test's business.
  fs::remove(path_ / "Contents/Resources" / model_ / kMachineSettingsFileName);

  const auto text = platform::ReadFile(fs::path(OLVEX_DESCRIPTIONS) / (model_ + ".txt"), kDescriptionMostBytes);
  Check(text.error, "reading the description of " + model_);
  description_ = platform::AsText(*text);
  // Without overrides the copied description stays as it is; the text is kept for a later Override
  // to add to.
  if (!overrides.empty()) Override(overrides);

  bundle_ = platform::OpenBundle(path_);
  const auto reg = MakeRegInfo(*bundle_, model_);
  Check(reg.error, "registering " + model_);
  reg_ = *reg;
}

void DataSourceCopy::Override(std::string_view assignments) {
  // Assignments pile up from call to call, and the whole text is compiled each time. The line
  // break keeps the first one off the text's last line.
  description_.append("\n").append(assignments);
  Check(platform::SaveFile(DescriptionPath(), hrd::CompileDescription(description_)), DescriptionPath());
}

void DataSourceCopy::RemovePlugIn(std::string_view name) { fs::remove_all(PlugInPath(name)); }

void DataSourceCopy::AddPlugIn(const fs::path& bundle, std::string_view name) {
  const fs::path target = PlugInPath(name.empty() ? bundle.filename().native() : name);
  // Without this, files that only the old bundle had would remain among the new ones.
  fs::remove_all(target);
  fs::create_directories(target);
  fs::copy(bundle, target, fs::copy_options::recursive);
}

platform::BundlePtr DataSourceCopy::PlugIn(std::string_view name) const {
  platform::BundlePtr plugIn = platform::OpenBundle(PlugInPath(name));
  if (!plugIn) throw std::runtime_error(model_ + " has no " + std::string(name));
  return plugIn;
}

fs::path DataSourceCopy::DescriptionPath() const {
  return path_ / "Contents/Resources" / kDescriptionFolderName / ("OLVEX Scan " + model_ + " HRD");
}

}  // namespace test
