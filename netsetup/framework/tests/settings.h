// The settings that the framework's start-up check reads among a test bundle's resources, laid out afresh, and the
// framework started on them.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "net/base/api/file_utility.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/tests/receivers.h"

namespace framework_test {

// The bundle's "Settings" resource folder.
inline std::filesystem::path Settings() {
  return std::filesystem::path(COVFileUtility::GetDefaultResourcePath().View()) / "Settings";
}

inline void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lays the settings out afresh: the shipped definitions from `definitions`, `sequence` as every sequence the start
// options may choose, empty resource and help maps, and a configuration whose device communication manager runs on
// the framework's own folder without USB. `configurations` goes before the communication manager's element,
// `communication` inside it after its own configuration.
inline void LaySettings(const std::filesystem::path& definitions, const std::string& sequence,
                        const std::string& configurations = "", const std::string& communication = "") {
  namespace fs = std::filesystem;
  fs::remove_all(Settings());
  const fs::path framework = Settings() / "Framework";
  fs::create_directories(Settings() / "Strings" / "00" / "Default");
  fs::create_directories(Settings() / "UI" / "00" / "Default");
  fs::create_directories(framework);
  fs::copy_file(definitions / "ovres200.dat", framework / "ovres200.dat");
  fs::copy_file(definitions / "ovres304.dat", framework / "ovres304.dat");
  for (int file = 305; file <= 316; ++file) Write(framework / ("ovres" + std::to_string(file) + ".dat"), sequence);
  Write(framework / "ovres302.dat", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Resource xmlns=\"") +
                                        ovefw::kResourceMapNamespace + "\"/>");
  Write(framework / "ovres303.dat",
        std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Help xmlns=\"") + ovefw::kHelpMapNamespace + "\"/>");
  const std::string conf = "<OVECMConf><PropertyMap><Property name=\"Initialize.RootDir\" value=\"" +
                           framework.string() +
                           "\"/><Property name=\"Initialize.DisableLocalizeUtility\" value=\"true\"/>"
                           "<Property name=\"Initialize.USBDriverWrapper.Disable\" value=\"true\"/>"
                           "<Property name=\"Initialize.XMLDefineFileConfFile\" value=\"\"/>"
                           "</PropertyMap></OVECMConf>";
  Write(framework / "ovres300.dat", std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><Configurations xmlns=\"") +
                                        ovefw::kConfigurationNamespace + "\">" + configurations +
                                        "<CommunicationManager>" + conf + communication +
                                        "</CommunicationManager></Configurations>");
}

// Initialises the framework in the easy mode, waits for its report of success and ends the start-up's work.
inline void StartFramework(COVEFW& fw, Recorder& receiver, _OVEFW_CONNECTIONMODE mode,
                           const char* deviceInfo = nullptr) {
  const std::size_t before = receiver.Events().size();
  ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, mode, nullptr, OVEFW_PRODUCTTYPE_NONE, &receiver, nullptr, nullptr,
                          nullptr, deviceInfo, nullptr, nullptr, 0, false),
            OVEFW_RESULT_SUCCESS);
  ASSERT_TRUE(receiver.WaitFor(before + 1));
  ASSERT_EQ(receiver.Events()[before], "Initialize 0");
  fw.End();
}

}  // namespace framework_test
