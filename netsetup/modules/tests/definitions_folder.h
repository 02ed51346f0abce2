// The module tests' engines: started on definitions in a folder of the test's own, made from the shipped ones.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "netsetup/engine/api/cm_api.h"
#include "platform/core/api/folders.h"

namespace module_tests {

// A fresh folder of that name among the temporary items.
inline std::filesystem::path FreshFolder(const char* name) {
  const std::filesystem::path folder =
      std::filesystem::path(platform::FolderPath(platform::Folder::kTemporaryItems)) / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// Every shipped definition file copied into the folder, its text passed through `edit` on the way.
inline void CopyDefinitions(const std::filesystem::path& folder,
                            const std::function<void(const std::filesystem::path& name, std::string& text)>& edit) {
  for (const auto& entry : std::filesystem::directory_iterator(OVPC_DEFINITIONS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    edit(entry.path().filename(), body);
    std::ofstream(folder / entry.path().filename()) << body;
  }
}

// Starts the engine on the file list "files.xml" of the folder.
inline void Start(COVCMApi& api, COVLocalizeUtility& paths, COVCMApiConfig& config,
                  const std::filesystem::path& folder) {
  paths.SetAcceptLang("", false);
  paths.SetRootPath(folder.c_str());
  paths.SetDefaultFolder("");
  config.SetPathInfo(paths);
  config.SetFileListName("files.xml");
  api.Initialize(&config, nullptr);
}

}  // namespace module_tests
