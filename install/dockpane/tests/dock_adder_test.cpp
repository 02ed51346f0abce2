// DockAdderPane's Dock work on the desktop's favourites (the keyfile settings backend, a schema of the one key), with
// a Dock that counts what is asked of it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "install/dockpane/dock_adder.h"
#include "tests/support/api/dock.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using dockpane::DockAdder;
using dockpane::PluginControl;
using Ids = std::vector<std::string>;

// The file names without ".app" are the labels that SetUp gives the first two entries; the folder
// does not matter to a match by label.
constexpr char kOld[] = "/Applications/Olvex Software/Old Utility.app";
constexpr char kLegacy[] = "/Applications/Olvex Software/Legacy Tool.app";
constexpr char kNew[] = "/Applications/Olvex Software/New Utility.app";

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Passes each call on to the real Dock, so the tests can check both the favourites and how often
// they were written. With unreadable set, Read fails while the favourites beneath stay as they
// are.
struct CountingDock : dockpane::Dock {
  bool unreadable = false;
  int writes = 0, restarts = 0;
  std::optional<std::vector<platform::DockEntry>> Read() override { return unreadable ? std::nullopt : Dock::Read(); }
  bool Write(const Ids& ids) override {
    ++writes;
    return Dock::Write(ids);
  }
  void Restart() override {
    ++restarts;
    Dock::Restart();
  }
};

class DockAdderPaneWork : public testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = test::UsePrivateDock();
    // The name becomes the label that removal compares, and the bundle the path that tells earlier
    // copies of the new application.
    const auto entry = [&](const char* id, const char* name, const char* bundle) {
      Write(home / "system/applications" / id, std::string("[Desktop Entry]\nType=Application\nName=") + name +
                                                   "\nExec=true\nX-Olvex-Bundle=" + bundle + "\n");
    };
    entry("old.desktop", "Old Utility", kOld);
    entry("legacy.desktop", "Legacy Tool", kLegacy);
    entry("editor.desktop", "Text Editor", "");
    // An earlier copy of the new application, under the same file name elsewhere.
    entry("new-copy.desktop", "Copy", "/opt/elsewhere/New Utility.app");
  }

  static Ids Favourites() {
    Ids ids;
    const auto dock = platform::ReadDock();
    for (const auto& entry : dock.value()) ids.push_back(entry.id);
    return ids;
  }

  // IsChecked is off here, so a box that starts checked owes it to the "preserve" rule.
  static PluginControl Control() {
    return PluginControl{.isPreviousEnabled = true,
                         .isNextPanePreviousEnabled = true,
                         .checkType = "preserve",
                         .isChecked = false,
                         .removeApplicationPaths = {kOld, kLegacy},
                         .applicationPath = kNew};
  }

  CountingDock dock;
};

TEST_F(DockAdderPaneWork, ReplacesTheListedApplicationsWithTheNewOne) {
  // Removal leaves the editor and the copy; adding then drops the copy for its file name "New
  // Utility.app" and appends the new entry, which leaves two.
  ASSERT_TRUE(platform::WriteDock(Ids{"editor.desktop", "old.desktop", "new-copy.desktop", "legacy.desktop"}));
  DockAdder adder(Control(), dock);
  EXPECT_TRUE(adder.PreviousEnabled());
  EXPECT_TRUE(adder.NextPanePreviousEnabled());
  EXPECT_TRUE(adder.InitiallyChecked()) << "the first listed application is among the favourites";
  adder.Leave(true);
  EXPECT_EQ(Favourites(), (Ids{"editor.desktop", "olvex-new-utility.desktop"}));
  // Removal and adding both write the list, but they share the one restart that adding ends with.
  EXPECT_EQ(dock.restarts, 1);
  // The new entry is appended, so it is the last.
  const auto added = platform::ReadDock()->back();
  EXPECT_EQ(added.label, "New Utility.app");
  EXPECT_EQ(added.path, kNew);
  // The label keeps ".app", so a later match by label does not find the application.
  EXPECT_FALSE(dockpane::MatchesByLabel(added, kNew));
  EXPECT_TRUE(dockpane::MatchesByPath(added, kNew));
}

TEST_F(DockAdderPaneWork, RemovesWithTheBoxOffAndSyncsOnlyWhenSomethingWent) {
  ASSERT_TRUE(platform::WriteDock(Ids{"old.desktop", "editor.desktop", "legacy.desktop"}));
  DockAdder(Control(), dock).Leave(false);
  EXPECT_EQ(Favourites(), Ids{"editor.desktop"});
  EXPECT_EQ(dock.restarts, 1);

  // A fresh counter on the same favourites: the listed entries are already gone, so the size does
  // not change and no restart follows.
  CountingDock quiet;
  DockAdder(Control(), quiet).Leave(false);
  EXPECT_EQ(Favourites(), Ids{"editor.desktop"});
  EXPECT_EQ(quiet.restarts, 0) << "nothing was removed and nothing added";
}

TEST_F(DockAdderPaneWork, StartsTheBoxAsTheSettingsSay) {
  // Just the second path of Control() is in the Dock. The first case shows that this is not
  // enough, as "preserve" looks at the first path alone.
  ASSERT_TRUE(platform::WriteDock(Ids{"legacy.desktop"}));
  const struct Case {
    const char* what;
    PluginControl control;
    bool checked;
  } cases[] = {
      {"preserve, the first not in the Dock", Control(), false},
      {"preserve, nothing listed", {.checkType = "preserve", .isChecked = true}, false},
      {"another type: IsChecked", {.checkType = "always", .isChecked = true}, true},
      {"no type", {.isChecked = false, .removeApplicationPaths = {kLegacy}}, false},
  };
  // In the second case IsChecked is on and still ignored. In the last, the listed application is
  // in the Dock, but without "preserve" that does not count.
  for (const Case& c : cases) EXPECT_EQ(DockAdder(c.control, dock).InitiallyChecked(), c.checked) << c.what;
  EXPECT_FALSE(DockAdder(std::nullopt, dock).InitiallyChecked());
  DockAdder(std::nullopt, dock).Leave(true);
  // Neither count can fall below zero, so a sum of zero means that both are.
  EXPECT_EQ(dock.writes + dock.restarts, 0) << "without settings nothing is done";
}

TEST_F(DockAdderPaneWork, LeavesADockThatCannotBeReadAsItIs) {
  ASSERT_TRUE(platform::WriteDock(Ids{"old.desktop", "legacy.desktop"}));
  dock.unreadable = true;
  DockAdder adder(Control(), dock);
  // The first listed application is in the favourites, yet the box stays off because they cannot
  // be read.
  EXPECT_FALSE(adder.InitiallyChecked());
  adder.Leave(true);
  // Both removing and adding give up at the failed read, before they write.
  EXPECT_EQ(dock.writes, 0);
  EXPECT_EQ(dock.restarts, 0);
  // Favourites() reads the platform's Dock directly, so the flag does not affect it.
  EXPECT_EQ(Favourites(), (Ids{"old.desktop", "legacy.desktop"}));
}

// The file leaves out IsNextPanePreviousEnabled and IsChecked, which must read as off, and puts a
// number among the paths, which must be passed over without losing the path after it.
TEST(PluginControlFile, ReadsItsKeysAndTakesWhatIsMissingForOff) {
  const fs::path file = test::Home() / "PluginControl.plist";
  Write(file,
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsPreviousEnabled</key><true/>"
        "<key>CheckType</key><string>preserve</string><key>RemoveApplicationPaths</key><array>"
        "<string>/A.app</string><integer>3</integer><string>/B.app</string></array>"
        "<key>ApplicationPath</key><string>/C.app</string></dict></plist>");
  const auto control = dockpane::ReadPluginControl(file.string());
  ASSERT_TRUE(control);
  EXPECT_TRUE(control->isPreviousEnabled);
  EXPECT_FALSE(control->isNextPanePreviousEnabled);
  EXPECT_FALSE(control->isChecked);
  EXPECT_EQ(control->checkType, "preserve");
  EXPECT_EQ(control->removeApplicationPaths, (Ids{"/A.app", "/B.app"}));
  EXPECT_EQ(control->applicationPath, "/C.app");
  // A missing file gives no settings at all, which differs from settings with everything off.
  EXPECT_FALSE(dockpane::ReadPluginControl((test::Home() / "missing.plist").string()));
}

}  // namespace
