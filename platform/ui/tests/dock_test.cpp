// The Dock over the keyfile settings backend and a schema of the one key that it reads, in a home of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ui/api/dock.h"
#include "tests/support/api/dock.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Write(const fs::path& file, const std::string& text, fs::perms mode = fs::perms(0644)) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
  fs::permissions(file, mode);
}

// The settings of a session without a desktop: everything below the test's home. Set before GIO first looks.
fs::path UseTestDesktop(bool withSchema) {
  const fs::path home = test::UsePrivateDock("['foreign.desktop']", withSchema);
  Write(home / "system/applications/foreign.desktop",
        "[Desktop Entry]\nType=Application\nName=Text Editor\nName[de]=Texteditor\nExec=true\n");
  return home;
}

TEST(Dock, ReadsAndWritesTheFavouritesWithTheirLabelsAndBundles) {
  const fs::path home = UseTestDesktop(true);
  const auto initial = platform::ReadDock();
  ASSERT_TRUE(initial);
  ASSERT_EQ(initial->size(), 1u);
  EXPECT_EQ((*initial)[0].id, "foreign.desktop");
  EXPECT_EQ((*initial)[0].label, "Text Editor");
  EXPECT_EQ((*initial)[0].path, "");

  const auto ours = platform::WriteDockEntry("/Applications/Olvex Software/Sample Utility.app", "Sample Utility.app");
  ASSERT_EQ(ours, "olvex-sample-utility.desktop");
  // An ID that would lead out of the applications folders names no file, and is kept as it stands.
  ASSERT_TRUE(
      platform::WriteDock({"foreign.desktop", *ours, "missing.desktop", "../system/applications/foreign.desktop"}));
  const auto dock = platform::ReadDock();
  ASSERT_TRUE(dock);
  ASSERT_EQ(dock->size(), 4u);
  EXPECT_EQ((*dock)[1].label, "Sample Utility.app");
  EXPECT_EQ((*dock)[1].path, "/Applications/Olvex Software/Sample Utility.app");
  EXPECT_EQ((*dock)[2].id, "missing.desktop");
  EXPECT_EQ((*dock)[2].label, "");
  EXPECT_EQ((*dock)[3].label, "");

  platform::RestartDock();
  const std::string stored = Read(home / "config/glib-2.0/settings/keyfile");
  EXPECT_NE(stored.find("[org/gnome/shell]"), std::string::npos) << stored;
  EXPECT_NE(stored.find("favorite-apps=['foreign.desktop', 'olvex-sample-utility.desktop', 'missing.desktop'"),
            std::string::npos)
      << stored;
}

// The entry of an application whose name and folder hold what the Exec line must quote: it validates, and the
// desktop's launcher runs the bundle's program with it.
TEST(Dock, WritesAnEntryThatRunsTheApplication) {
  const fs::path home = UseTestDesktop(true);
  const fs::path bundle = home / "Apps $1 \"x\"" / "Sample `Tool`.app";
  const fs::path ran = home / "ran";
  // The program writes beside its record and then renames it, so that the record is whole once it is there.
  Write(
      bundle / "Contents/Linux/Sample `Tool`",
      "#!/bin/sh\necho \"$0\" >'" + ran.string() + ".part' && mv '" + ran.string() + ".part' '" + ran.string() + "'\n",
      fs::perms(0755));

  const auto id = platform::WriteDockEntry(bundle.string(), "Sample `Tool`.app");
  ASSERT_EQ(id, "olvex-sample-tool.desktop");
  const fs::path entry = home / "data/applications" / *id;
  const std::string text = Read(entry);
  EXPECT_NE(text.find("Name=Sample `Tool`.app\n"), std::string::npos) << text;
  EXPECT_NE(text.find("X-Olvex-Bundle=" + bundle.string() + "\n"), std::string::npos) << text;
  EXPECT_EQ(std::system(("desktop-file-validate '" + entry.string() + "'").c_str()), 0) << text;

  ASSERT_EQ(std::system(("gio launch '" + entry.string() + "' 2>&1").c_str()), 0) << text;
  // The desktop starts the program on its own, and returns before it has run.
  EXPECT_TRUE(test::WaitFor([&] { return fs::exists(ran); }));
  EXPECT_EQ(Read(ran), (bundle / "Contents/Linux/Sample `Tool`").string() + "\n");
  EXPECT_FALSE(platform::WriteDockEntry("relative/Thing.app", "Thing"));
}

TEST(Dock, QuotesExecArgumentsAsDesktopEntriesWantThem) {
  const struct Case {
    const char* argument;
    const char* quoted;
  } cases[] = {
      {"/usr/bin/tool", "/usr/bin/tool"},
      {"/opt/My Tool", "\"/opt/My Tool\""},
      {"/opt/$HOME/a\"b", "\"/opt/\\$HOME/a\\\"b\""},
      {"/opt/`x`\\y", "\"/opt/\\`x\\`\\\\y\""},
      {"/opt/100%", "/opt/100%%"},
      {"/opt/100% sure", "\"/opt/100%% sure\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::QuoteExecArgument(c.argument), c.quoted) << c.argument;
}

// Without the shell's schema there is no list to read, and none is written: an empty one would drop the user's
// favourites once the shell is back. Run in a fresh process, as GIO keeps the schemas it found.
TEST(Dock, WithoutTheListReadsNothingAndWritesNothing) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const fs::path home = UseTestDesktop(false);
        const bool unread = !platform::ReadDock();
        const bool unwritten = !platform::WriteDock({});
        platform::RestartDock();
        std::exit(unread && unwritten && !fs::exists(home / "config/glib-2.0/settings/keyfile") ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
