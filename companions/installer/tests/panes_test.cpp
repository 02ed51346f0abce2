// A package's own panes: its resources, which are not installed, the list of its panes, and the section that walks
// them with Back and Continue.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "companions/installer/package.h"
#include "companions/installer/panes.h"
#include "platform/archive/api/archive.h"
#include "platform/ui/api/desktop.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

namespace fs = std::filesystem;
using installer::InstallerPane;
using installer::PaneDirection;
using installer::PaneSection;
using Log = std::vector<std::string>;

// Writes the property list that names a package's panes, in the order given. Entries go in without
// XML escaping, so they must not hold characters such as "&" or "<".
std::string PaneList(const std::vector<std::string>& entries) {
  std::string list = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Panes</key><array>";
  for (const std::string& entry : entries) list += "<string>" + entry + "</string>";
  return list + "</array></dict></plist>";
}

TEST(PackageResources, AreNeitherItemsNorInstalledAndUnpackAlone) {
  const fs::path contents = test::FreshFolder("contents");
  test::WriteFile(contents / "usr/share/olvex/driver.conf", "driver");
  test::WriteFile(contents / ".signature/manifest", "m");
  test::WriteFile(contents / ".resources/Panes.plist", PaneList({"Dock.bundle"}));
  // Shares its first letters with the resources folder. A comparison by prefix that left out the
  // slash would take it for resources and drop it from the items.
  test::WriteFile(contents / ".resourcesque/file", "not the resources");
  const fs::path path = test::Home() / "Driver.pkg";
  // A plain archive without a signature is enough here, as the test only opens and unpacks it and
  // installs nothing.
  ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTar, path, contents), platform::kNoErr);

  const installer::Package package = installer::OpenPackage(path);
  EXPECT_TRUE(package.hasResources);
  for (const std::string& item : package.items) EXPECT_FALSE(item.starts_with("/.resources/")) << item;
  EXPECT_NE(std::ranges::find(package.items, "/.resourcesque/file"), package.items.end());

  std::string work;
  {
    // The inner scope ends the object's life before the last check: its destructor is what removes
    // the unpacked files.
    const installer::UnpackedResources resources(package);
    ASSERT_FALSE(resources.Folder().empty());
    // The folder above the resources is remembered, both to see that nothing else was unpacked
    // beside them and to see that it is gone as a whole afterwards.
    work = fs::path(resources.Folder()).parent_path();
    EXPECT_EQ(test::ReadFile(fs::path(resources.Folder()) / "Panes.plist"), PaneList({"Dock.bundle"}));
    EXPECT_FALSE(fs::exists(fs::path(work) / "usr")) << "only the resources are unpacked";
    EXPECT_FALSE(fs::exists(fs::path(work) / ".resourcesque"));
  }
  EXPECT_FALSE(fs::exists(work)) << "the unpacked resources go with the installer's run";

  // The same contents packed again without the resources. Such a package gives an empty folder
  // name, which ReadPaneList must accept, as the next test shows.
  fs::remove_all(contents / ".resources");
  ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTar, path, contents), platform::kNoErr);
  const installer::Package plain = installer::OpenPackage(path);
  EXPECT_FALSE(plain.hasResources);
  EXPECT_TRUE(installer::UnpackedResources(plain).Folder().empty());
}

TEST(PaneList, KeepsOnlyBundlesInsideTheResources) {
  const fs::path resources = test::FreshFolder("resources");
  const fs::path outside = test::FreshFolder("outside");
  fs::create_directories(resources / "Dock.bundle/Contents");
  fs::create_directories(resources / "Panes/Second.bundle/Contents");
  fs::create_directories(outside / "Evil.bundle/Contents");
  // By its name this link lies inside the resources, but it leads outside. A check of the text
  // alone would let it through.
  fs::create_directory_symlink(outside / "Evil.bundle", resources / "Link.bundle");
  test::WriteFile(resources / "file.bundle", "no folder");
  // Only the first and the last entry count. Between them stand absolute paths, a way out through
  // "..", a detour to a bundle already listed, a link that leads outside, a missing bundle, a file
  // in place of a folder, an empty entry and the resources folder itself.
  test::WriteFile(resources / "Panes.plist",
                  PaneList({"Dock.bundle", "/etc", (outside / "Evil.bundle").string(), "../outside/Evil.bundle",
                            "Panes/../Dock.bundle", "Link.bundle", "Missing.bundle", "file.bundle", "", ".",
                            "Panes/Second.bundle"}));
  // The entries kept come back as full paths in the list's order, not sorted or searched for in
  // the folder.
  EXPECT_EQ(
      installer::ReadPaneList(resources),
      (std::vector<std::string>{(resources / "Dock.bundle").string(), (resources / "Panes/Second.bundle").string()}));

  // A single string where an array belongs is no list of one pane. It gives none, as does a file
  // that cannot be parsed.
  test::WriteFile(resources / "Panes.plist",
                  "<plist version=\"1.0\"><dict><key>Panes</key><string>Dock.bundle</string>"
                  "</dict></plist>");
  EXPECT_TRUE(installer::ReadPaneList(resources).empty());
  test::WriteFile(resources / "Panes.plist", "not a property list");
  EXPECT_TRUE(installer::ReadPaneList(resources).empty());
  EXPECT_TRUE(installer::ReadPaneList("").empty());
}

// The events that a pane gets, and what it answers, in one log that the test reads.
struct RecordingPane : InstallerPane {
  // The log is held by reference and shared by the panes of a section, so that it shows the order
  // of events across panes. It must outlive them.
  RecordingPane(installer::InstallerSection* section, std::string name, Log& log)
      : InstallerPane(section), name(std::move(name)), log(log) {}
  // The arrow gives the direction: "a.willEnter>" is pane a entered by Continue, "b.willEnter<" is
  // pane b entered by Back.
  void Note(const std::string& event, PaneDirection direction) {
    log.push_back(name + "." + event + (direction == PaneDirection::kForward ? ">" : "<"));
  }
  void willEnterPane(PaneDirection d) override { Note("willEnter", d); }
  void didEnterPane(PaneDirection d) override {
    Note("didEnter", d);
    // Done in the last event of a change, so it overrules what the pane left behind has set in its
    // didExitPane.
    if (ownBack) setPreviousEnabled(*ownBack);
  }
  bool shouldExitPane(PaneDirection d) override {
    Note("shouldExit", d);
    return mayExit;
  }
  void willExitPane(PaneDirection d) override { Note("willExit", d); }
  void didExitPane(PaneDirection d) override {
    Note("didExit", d);
    // The section has already moved on at this point, so this is the pane being entered, or null
    // after the last one. The cast holds because these sections contain only recording panes.
    InstallerPane* now = activePane();
    log.push_back(name + " sees " + (now ? static_cast<RecordingPane*>(now)->name : "none"));
    if (now && handBack) now->setPreviousEnabled(*handBack);
  }
  // True tells the section that the pane has dealt with Back by itself, so the section must not
  // leave it.
  bool gotoPreviousPane() override {
    log.push_back(name + ".gotoPrevious");
    return wentBackItself;
  }
  // There is no widget to show, as the View below notes only the pane's name. The section can so
  // be tested without a window system.
  QWidget* contentView() override { return nullptr; }

  std::string name;
  Log& log;
  bool mayExit = true;
  bool wentBackItself = false;
  // Left empty, these two leave the Back state alone, which differs from setting it to false.
  std::optional<bool> ownBack;
  std::optional<bool> handBack;
};

// Stands in for the window and keeps the last thing the section told it. Back starts as true, so a
// false seen by a test must have come from the section. ShowPane casts to RecordingPane, so a
// section that holds any other pane must not be started with this view.
struct View : installer::PaneView {
  void ShowPane(InstallerPane& pane, bool isLast) override {
    shown = static_cast<RecordingPane*>(&pane)->name;
    last = isLast;
  }
  void SetBackEnabled(bool enabled) override { back = enabled; }
  void Finish() override { finished = true; }
  std::string shown;
  bool last = false;
  bool back = true;
  bool finished = false;
};

class Section : public testing::Test {
 protected:
  // The section takes ownership, so the reference is taken before the move. It stays good as long
  // as the section keeps the pane. The order of the calls is the order in which the panes are
  // walked.
  RecordingPane& Add(const std::string& name) {
    auto pane = std::make_unique<RecordingPane>(&section, name, log);
    RecordingPane& added = *pane;
    section.AddPane(std::move(pane));
    return added;
  }
  // Hands out the log and leaves it empty, so that each check sees only the events since the last
  // one.
  Log Take() { return std::exchange(log, {}); }

  // The log and the view are declared before the section because members are destroyed in reverse
  // order: the section and its panes, which refer to both, must go first.
  Log log;
  View view;
  PaneSection section{view};
};

TEST_F(Section, WalksThePanesInTheInstallersOrderOfEvents) {
  RecordingPane& first = Add("a");
  RecordingPane& second = Add("b");
  Add("summary");
  // The first pane asks for Back on its own behalf and is still refused, as the check after Start
  // shows.
  first.ownBack = true;
  first.handBack = true;
  second.ownBack = false;
  EXPECT_EQ(section.ActivePane(), nullptr);
  section.Start();
  EXPECT_EQ(Take(), (Log{"a.willEnter>", "a.didEnter>"}));
  EXPECT_EQ(view.shown, "a");
  EXPECT_FALSE(view.last);
  EXPECT_FALSE(view.back) << "before the first pane lies the installation, which is done";

  section.Continue();
  // The two panes' events interleave: the next pane hears willEnterPane before the old one hears
  // didExitPane, and by then the next one is already the active pane. Panes that hand something on
  // rely on this order.
  EXPECT_EQ(Take(), (Log{"a.shouldExit>", "a.willExit>", "b.willEnter>", "a.didExit>", "a sees b", "b.didEnter>"}));
  EXPECT_EQ(view.shown, "b");
  EXPECT_FALSE(view.back) << "the pane entered has the last word on its own Back state";

  // With no wish of its own on the second pane's part gone from didEnterPane, what it hands on can
  // be seen: leaving it, it turns Back on for the summary, which sets nothing itself.
  second.ownBack.reset();
  second.handBack = true;
  section.Continue();
  Take();
  EXPECT_EQ(view.shown, "summary");
  EXPECT_TRUE(view.last);
  EXPECT_TRUE(view.back) << "the pane left handed its Back state to the summary";

  section.Back();
  // Back first asks the pane whether it goes back by itself. Only after its no do the usual events
  // follow, now with the backward direction.
  EXPECT_EQ(Take(), (Log{"summary.gotoPrevious", "summary.shouldExit<", "summary.willExit<", "b.willEnter<",
                         "summary.didExit<", "summary sees b", "b.didEnter<"}));
  EXPECT_EQ(view.shown, "b");
  EXPECT_FALSE(view.last);

  section.Continue();
  Take();
  section.Continue();
  // Past the last pane nothing is entered, so the pane left sees no active pane and the view is
  // told to finish.
  EXPECT_EQ(Take(), (Log{"summary.shouldExit>", "summary.willExit>", "summary.didExit>", "summary sees none"}));
  EXPECT_TRUE(view.finished);
  EXPECT_EQ(section.ActivePane(), nullptr);
  section.Continue();
  section.Back();
  EXPECT_TRUE(Take().empty()) << "a finished section does nothing more";
}

TEST_F(Section, StaysWhereAPaneSaysSo) {
  RecordingPane& first = Add("a");
  RecordingPane& second = Add("b");
  first.mayExit = false;
  section.Start();
  Take();
  section.Continue();
  // A refusal stops the change after the question: no further event reaches either pane.
  EXPECT_EQ(Take(), (Log{"a.shouldExit>"}));
  EXPECT_EQ(view.shown, "a");

  section.Back();
  // The empty log shows that the pane is not even asked through gotoPreviousPane while Back is
  // off.
  EXPECT_TRUE(Take().empty()) << "Back is off on the first pane, whatever it says";

  first.mayExit = true;
  section.Continue();
  Take();
  second.setPreviousEnabled(false);
  section.Back();
  EXPECT_TRUE(Take().empty()) << "Back is off while the pane shown says so";
  second.setPreviousEnabled(true);
  EXPECT_TRUE(view.back);
  // The section stops after the pane's yes: no shouldExitPane follows, and the view still shows
  // the same pane.
  second.wentBackItself = true;
  section.Back();
  EXPECT_EQ(Take(), (Log{"b.gotoPrevious"}));
  EXPECT_EQ(view.shown, "b");
  // The pane shown turns Back off before the hidden one turns it on. If the hidden pane's call
  // reached the button, it would end up on.
  second.setPreviousEnabled(false);
  first.setPreviousEnabled(true);
  EXPECT_FALSE(view.back) << "only the pane shown sets the button";
}

TEST(PaneBundles, LoadOnlyWhenTheyMakeAPane) {
  // As the installer starts its windows; that also loads the platform library that the pane needs.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  ASSERT_TRUE(platform::StartWindowSystem());
  const fs::path folder = test::FreshFolder("bundles");
  // A bundle without code, and the Dock pane as a package carries it, outside the installation.
  test::WriteFile(folder / "Empty.bundle/Contents/Info.plist",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
                  "<string>com.olvex.test.Empty</string></dict></plist>");
  fs::copy(test::StageFolder() / "Library/Olvex/Installer Panes/DockAdderPane.bundle", folder / "DockAdderPane.bundle",
           fs::copy_options::recursive);
  View view;
  PaneSection section(view);
  // A bundle without code and one that does not exist add no pane and are passed over. The result
  // is false because not one pane came of the list.
  EXPECT_FALSE(section.LoadPanes({(folder / "Empty.bundle").string(), (folder / "Missing.bundle").string()}));
  EXPECT_EQ(section.PaneCount(), 0u);
  // One bundle that makes a pane is enough for true, even after one that fails.
  EXPECT_TRUE(section.LoadPanes({(folder / "Empty.bundle").string(), (folder / "DockAdderPane.bundle").string()}));
  ASSERT_EQ(section.PaneCount(), 1u);
}

}  // namespace
