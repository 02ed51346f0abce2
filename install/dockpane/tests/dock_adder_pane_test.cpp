// The pane bundle as a package carries it, with its own settings, driven through the installer's events offscreen
// by a stand-in section of two panes: this one and the next.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "companions/installer/api/installer_pane.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/dock.h"
#include "tests/support/api/dock.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using installer::InstallerPane;
using installer::PaneDirection;
using Ids = std::vector<std::string>;

// Creates the folders on the way and replaces what the file held.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The least a pane can be: it has no view and serves to receive the Back state when the first pane
// is left.
struct NextPane : InstallerPane {
  using InstallerPane::InstallerPane;
  QWidget* contentView() override { return nullptr; }
};

// The tests set the active pane by hand, as the installer would when moving on. It has to be
// changed before didExitPane, which looks there for the pane to hand the Back state to.
struct Section : installer::InstallerSection {
  InstallerPane* active = nullptr;
  int changes = 0;
  InstallerPane* ActivePane() override { return active; }
  void PreviousEnabledChanged(InstallerPane*) override { ++changes; }
};

class DockAdderPaneBundle : public testing::Test {
 protected:
  void SetUp() override {
    // Qt chooses its platform when the QApplication is made, so this has to be set before that
    // happens below.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // GIO reads the desktop's folders once a process, so every case shares them: what an earlier case's install
    // left there goes first.
    const fs::path home = test::UsePrivateDock();
    // The second case expects that no such entry exists, and the first waits for "ran" to appear;
    // leftovers would spoil either check.
    fs::remove(home / "data/applications/olvex-new-utility.desktop");
    fs::remove(home / "ran");
    // The names equal the file names in RemoveApplicationPaths without ".app", which is what the
    // match by label needs.
    Write(home / "system/applications/old.desktop", "[Desktop Entry]\nType=Application\nName=Old Utility\nExec=true\n");
    Write(home / "system/applications/legacy.desktop",
          "[Desktop Entry]\nType=Application\nName=Legacy Tool\nExec=true\n");
    application = home / "Applications/New Utility.app";
    // The application is a script that leaves a file behind, so the test can tell that launching
    // the entry really ran it. It needs the execute permission set next.
    Write(application / "Contents/Linux/New Utility", "#!/bin/sh\ntouch '" + (home / "ran").string() + "'\n");
    fs::permissions(application / "Contents/Linux/New Utility", fs::perms(0755));

    // A fresh copy for each case, which the loader takes for another bundle than the one an earlier case opened.
    static int packages = 0;
    // The counter is static, so the cases of one process get "Package-1", "Package-2" and so on.
    bundle = home / ("Package-" + std::to_string(++packages)) / "DockAdderPane.bundle";
    fs::create_directories(bundle.parent_path());
    fs::copy(test::StageFolder() / "Library/Olvex/Installer Panes/DockAdderPane.bundle", bundle,
             fs::copy_options::recursive);
    // QApplication keeps references to argc and argv, so they must last as long as it does. One
    // application serves all cases of the process, since Qt allows no second one beside it.
    static int argc = 1;
    static char name[] = "dockpane_window_test";
    static char* argv[] = {name, nullptr};
    if (!qApp) new QApplication(argc, argv);
  }

  // With true, CheckType is "preserve" and the box follows the Dock. With false it is "none", so
  // IsChecked decides, and as the file leaves that key out, the box starts off. The paths to
  // remove and the application to add are the same in both.
  void Settings(bool checked) {
    Write(bundle / "Contents/Resources/PluginControl.plist",
          "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>IsPreviousEnabled</key><true/>"
          "<key>IsNextPanePreviousEnabled</key><true/><key>CheckType</key><string>" +
              std::string(checked ? "preserve" : "none") +
              "</string><key>RemoveApplicationPaths</key><array><string>/Applications/Old Utility.app</string>"
              "<string>/Applications/Legacy Tool.app</string></array><key>ApplicationPath</key><string>" +
              application.string() + "</string></dict></plist>");
  }

  // The bundle is kept in the fixture and not in a local, so that it is still held when the test's
  // pane, whose code lies in it, is destroyed. A failed load gives a null pane, on which the tests
  // stop.
  std::unique_ptr<InstallerPane> Pane(Section& section) {
    opened = platform::OpenBundle(platform::FileRef(bundle.string()));
    EXPECT_TRUE(opened);
    installer::PaneMakeInstance* make = nullptr;
    EXPECT_TRUE(opened && opened->Bind(installer::kPaneMakeInstanceEntry, make));
    return std::unique_ptr<InstallerPane>(make ? make(&section) : nullptr);
  }

  // The ids in Dock order. An unreadable Dock makes value() throw, which fails the test.
  static Ids Favourites() {
    Ids ids;
    const auto dock = platform::ReadDock();
    for (const auto& entry : dock.value()) ids.push_back(entry.id);
    return ids;
  }

  fs::path application, bundle;
  platform::BundlePtr opened;
};

TEST_F(DockAdderPaneBundle, PutsTheNewApplicationInPlaceOfTheListedOnes) {
  Settings(true);
  ASSERT_TRUE(platform::WriteDock(Ids{"old.desktop", "legacy.desktop"}));
  Section section;
  auto pane = Pane(section);
  ASSERT_TRUE(pane);
  NextPane next(&section);
  section.active = pane.get();
  // This event loads the settings, so it has to precede didEnterPane, which does nothing without
  // them.
  pane->willEnterPane(PaneDirection::kForward);
  pane->didEnterPane(PaneDirection::kForward);
  EXPECT_TRUE(pane->previousEnabled());
  EXPECT_EQ(pane->title(), "");
  EXPECT_FALSE(pane->gotoPreviousPane());
  QWidget* view = pane->contentView();
  ASSERT_TRUE(view);
  auto* box = view->findChild<QCheckBox*>();
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->isChecked()) << "the first listed application is among the favourites";
  EXPECT_EQ(box->text().toStdString(), "Add the application to the Dock");
  // A picture of the pane is saved just when the variable names a folder; no check depends on it.
  if (const char* folder = std::getenv("OLVEX_SCREENSHOTS")) {
    view->resize(520, 140);
    view->grab().save(QString(folder) + "/dock_adder_pane.png");
  }

  // The favourites change here, in shouldExitPane; the later events just pass on the Back state.
  ASSERT_TRUE(pane->shouldExitPane(PaneDirection::kForward));
  pane->willExitPane(PaneDirection::kForward);
  section.active = &next;
  pane->didExitPane(PaneDirection::kForward);
  EXPECT_TRUE(next.previousEnabled()) << "the next pane's Back state comes from the settings";

  // Both listed entries are gone and the new one stands alone. Its id is also the name of the file
  // written for it.
  EXPECT_EQ(Favourites(), Ids{"olvex-new-utility.desktop"});
  const fs::path entry = test::Home() / "data/applications/olvex-new-utility.desktop";
  // The quotes keep the shell from splitting the path at a space.
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0);
  ASSERT_EQ(std::system(("gio launch '" + entry.string() + "'").c_str()), 0);
  // The desktop starts the application on its own, and returns before it has run.
  EXPECT_TRUE(test::WaitFor([] { return fs::exists(test::Home() / "ran"); })) << "the entry runs the application";
}

TEST_F(DockAdderPaneBundle, WithTheBoxOffAndNothingToRemoveChangesNothing) {
  Settings(false);
  // This id matches neither listed application, so the list is written back with the same content.
  ASSERT_TRUE(platform::WriteDock(Ids{"other.desktop"}));
  Section section;
  auto pane = Pane(section);
  ASSERT_TRUE(pane);
  section.active = pane.get();
  pane->willEnterPane(PaneDirection::kForward);
  pane->didEnterPane(PaneDirection::kForward);
  QWidget* view = pane->contentView();
  ASSERT_TRUE(view) << "the pane has no view";
  auto* box = view->findChild<QCheckBox*>();
  ASSERT_TRUE(box) << "the pane's view has no check box";
  EXPECT_FALSE(box->isChecked());
  // Going back runs the same Dock work as going forward.
  EXPECT_TRUE(pane->shouldExitPane(PaneDirection::kBackward));
  EXPECT_EQ(Favourites(), Ids{"other.desktop"});
  // Adding an application writes this file before the favourites, so its absence shows that the
  // adding step was not reached.
  EXPECT_FALSE(fs::exists(test::Home() / "data/applications/olvex-new-utility.desktop"));
}

}  // namespace
