// Prints the installation that the platform library takes for its own, after loading every bundle in it.
#include <filesystem>
#include <iostream>

#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"

int main() {
  const std::string installation = platform::FolderPath(platform::Folder::kInstallation);
  for (const std::filesystem::path& file : std::filesystem::recursive_directory_iterator(installation)) {
    if (file.extension() != ".so" || file.parent_path().filename() != "Linux") continue;
    // A bundle's code lies in Contents/Linux, a framework's in Versions/A/Linux.
    std::filesystem::path root = file.parent_path().parent_path().parent_path();
    if (root.filename() == "Versions") root = root.parent_path();
    const platform::BundlePtr bundle = platform::OpenBundle(root);
    if (!bundle->Load()) return 1;
  }
  std::cout << installation << '\n';
}
