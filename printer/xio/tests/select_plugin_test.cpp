#include "printer/xio/api/select_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/api/folders.h"
#include "printer/xio/api/client.h"
#include "tests/support/api/folders.h"

namespace printer::xio {
namespace {

namespace fs = std::filesystem;

// A framework with Defined.plist and perhaps its own copy, and perhaps a copy in the driver's folder; the copies are
// the test plug-ins of version 9.18 ("FakeRelay") and 3.13 ("OldRelay").
struct Layout {
  Layout(const char* frameworkCopy, const char* driverCopy, bool namesDriver = true) {
    framework = test::Home() / "select" / "PrinterLink.framework";
    driver = platform::SystemPath("/tmp/spool");
    fs::remove_all(test::Home() / "select");
    fs::remove_all(driver);
    fs::create_directories(framework / "Resources");
    fs::create_directories(driver);
    std::ofstream(framework / "Resources" / kDefinedResource)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        << (namesDriver ? "<key>SpoolBridgeFolder_Path</key><string>/tmp/spool</string>" : "") << "</dict></plist>";
    if (frameworkCopy) Copy(frameworkCopy, framework / "Resources" / kPluginName);
    if (driverCopy) Copy(driverCopy, driver / kPluginName);
  }
  static void Copy(const char* name, const fs::path& to) {
    fs::copy(test::TestBundle(std::string(name) + ".plugin"), to, fs::copy_options::recursive);
  }
  std::string Framework() const { return (framework / "Resources" / kPluginName).string(); }
  std::string Driver() const { return (driver / kPluginName).string(); }

  fs::path framework, driver;
};

TEST(SelectXIOPlugin, PrefersTheDriversCopyUnlessTheFrameworksIsNewer) {
  ASSERT_EQ(SelectXIOPlugin::OSMinorVersion(), 9);
  struct Case {
    const char* framework;
    const char* driver;
    bool namesDriver;
    bool takesDriver;
  };
  const Case kCases[] = {{"OldRelay", "FakeRelay", true, true},   {"FakeRelay", "OldRelay", true, false},
                         {"FakeRelay", "FakeRelay", true, true},  {"OldRelay", "OldRelay", true, true},
                         {"OldRelay", "FakeRelay", false, false}, {"OldRelay", nullptr, true, false},
                         {nullptr, "OldRelay", true, true}};
  for (const Case& c : kCases) {
    const Layout layout(c.framework, c.driver, c.namesDriver);
    for (const fs::path& given : {layout.framework, layout.framework / "Resources"}) {
      const std::string path = given.string();
      const SelectXIOPlugin select(&path);
      EXPECT_EQ(select.SelectPluginPath(), c.takesDriver ? layout.Driver() : layout.Framework())
          << c.framework << " " << (c.driver ? c.driver : "none") << " " << path;
    }
  }
}

TEST(SelectXIOPlugin, FallsBackToItsOwnBundle) {
  const Layout layout("FakeRelay", nullptr);
  // A test program is no bundle, so a path where nothing lies leaves nothing to choose.
  const std::string missing = (test::Home() / "nothing").string();
  EXPECT_EQ(SelectXIOPlugin(&missing).SelectPluginPath(), std::nullopt);
  EXPECT_EQ(SelectXIOPlugin(nullptr).FrameworkPath(), "");
  // A framework without Resources answers the folder itself, which holds no plug-in.
  fs::remove_all(layout.framework / "Resources");
  const std::string path = layout.framework.string();
  EXPECT_EQ(SelectXIOPlugin(&path).SelectPluginPath(), (layout.framework / "Resources").string());
}

}  // namespace
}  // namespace printer::xio
