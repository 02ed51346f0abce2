// An installer archive from the server: only what the verifier passes is started, and anything else leaves no
// folder behind. Also the name that the archive is saved under, and the launch-agent argument.
#include "plugins/care/install/api/installer_start.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/api/workspace.h"
#include "plugins/care/install/api/installer_download.h"
#include "tests/support/api/folders.h"
#include "update/engine/api/gds_utility.h"

namespace care {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SuggestedName, APlainFileNameOrTheFallback) {
  struct Case {
    const char* url;
    std::string disposition;
    const char* name;
  };
  // A name in the disposition wins over the one in the address, whose query is cut off and whose
  // %20 stays as it is. A bad name is not trimmed into a good one: "../x" gives the fallback, not
  // "x". The explicit length 24 is the 21 characters up to the equals sign plus a, NUL and b;
  // without it the string would end at the NUL and the case would test a plain "a".
  const Case cases[] = {
      {"https://s.example/kit/Research%20Kit.zip?x=1", "", "Research%20Kit.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"Kit.zip\"", "Kit.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"../x\"", "download.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"..\"", "download.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\".\"", "download.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"/\"", "download.zip"},
      {"https://s.example/kit/a.zip", "attachment; filename=\"\"", "download.zip"},
      {"https://s.example/kit/a.zip", std::string("attachment; filename=a\0b", 24), "download.zip"},
      {"https://s.example/kit/", "", "download.zip"},
      {"https://s.example", "", "download.zip"},
  };
  for (const Case& c : cases) EXPECT_EQ(SuggestedFileName(c.url, c.disposition), c.name) << c.url << c.disposition;
}

TEST(LaunchAgent, OnlyTheWholeArgumentCounts) {
  struct Case {
    std::vector<std::string> arguments;
    bool agent;
  };
  // The flag may stand at any place after the program name, as the second case shows, but has to
  // equal one argument exactly: neither the two halves in a row nor a longer word with the same
  // beginning counts.
  const Case cases[] = {
      {{"CareHost", "-NAV:AGNT"}, true},
      {{"CareHost", "-psn_0_1", "-NAV:AGNT"}, true},
      {{"CareHost", "-NAV:", "AGNT"}, false},
      {{"CareHost", "-NAV:AGNTX"}, false},
      {{"CareHost"}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsLaunchedByLaunchAgents(c.arguments), c.agent) << c.arguments.size();
}

// An installer application whose program notes each start in OLVEX_HOME.
fs::path Application(const fs::path& where, const std::string& name) {
  const fs::path app = where / (name + ".app");
  fs::create_directories(app / "Contents/Linux");
  // CFBundleExecutable has to equal the file name under Contents/Linux, so both are made from the
  // same name.
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>"
      << name << "</string><key>CFBundleIdentifier</key><string>com.olvex.test." << name
      << "</string><key>CFBundlePackageType</key><string>APPL</string></dict></plist>";
  const fs::path program = app / "Contents/Linux" / name;
  // The stream is a temporary that closes at the end of this statement, so the script is complete
  // before its mode is set or the folder is signed. The quotes in the script keep a name with a
  // space, such as "Good Installer", in one piece.
  std::ofstream(program) << "#!/bin/sh\necho started >>\"$OLVEX_HOME/" << name << ".log\"\n";
  // A file made by ofstream has no execute bit, and without one the script could not be started.
  fs::permissions(program, fs::perms::owner_all);
  return app;
}

// A zip as a hostile server would make it, member by member.
struct Member {
  std::string name;
  std::string content;
  // A non-empty target turns the member into a symbolic link. Such a member keeps its content
  // empty, since HandMadeZip sets no size for links.
  std::string symlink;
};

// This writes through libarchive directly, because zipping a real folder could not yield a name
// such as "../escaped" or a file stored beneath a link. Names go into the archive unchanged, in
// the order given.
fs::path HandMadeZip(const fs::path& path, const std::vector<Member>& members) {
  ::archive* writer = archive_write_new();
  archive_write_set_format_zip(writer);
  archive_write_open_filename(writer, path.c_str());
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    if (!member.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, member.symlink.c_str());
      archive_entry_set_perm(entry, 0777);
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0755);
      // The size belongs to the entry's header, so it has to be set before archive_write_header.
      archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
    }
    archive_write_header(writer, entry);
    if (!member.content.empty()) archive_write_data(writer, member.content.data(), member.content.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return path;
}

// Each test gets its own key pair, of which only the public half is accepted, an empty target
// folder and an empty source folder to fill and zip. The members are public so that the case
// functions, which are not part of the fixture, can reach them.
class Kick : public ::testing::Test {
 public:
  void SetUp() override {
    keys = {pair.publicKey};
    folder = *update::MakeTemporaryFolder();
    // The counter is static, so the names stay distinct across the tests of one process and across
    // the cases of one test.
    source = test::Home() / ("source-" + std::to_string(++count));
    fs::create_directories(source);
    launches = platform::Observation(platform::kWorkspaceDidLaunchApplicationNotification, nullptr,
                                     [this](const platform::Notification&) { ++launchNotices; });
  }

  // A zip of the source folder's contents.
  fs::path Zip(const std::string& name) {
    const fs::path zip = test::Home() / (name + ".zip");
    // An ASSERT would not compile here, since it returns without a value and this method returns a
    // path.
    EXPECT_EQ(platform::archive::Create(platform::archive::Kind::kZip, zip.string(), source.string()),
              platform::kNoErr);
    return zip;
  }
  static bool Started(const std::string& name) {
    // The started program is a process of its own and writes its log in its own time, so the file
    // is polled for up to five seconds.
    return platform::RunLoop::Current()->RunUntil([&] { return fs::exists(test::Home() / (name + ".log")); }, 5s);
  }

  platform::signature::KeyPair pair = platform::signature::GenerateKeyPair();
  std::vector<platform::signature::PublicKey> keys;
  std::string folder;
  fs::path source;
  int launchNotices = 0;
  // Declared after launchNotices, which its callback increments, so it is destroyed before the
  // counter.
  platform::Observation launches;
  static inline int count = 0;
};

TEST_F(Kick, StartsTheVerifiedInstallerAndSkipsWhatIsNoPackage) {
  const fs::path app = Application(source, "Good Installer");
  ASSERT_EQ(platform::signature::SignFolder(app.string(), pair.secretKey), platform::kNoErr);
  // Added after signing, but beside the application and not inside it, so the signature still
  // holds.
  std::ofstream(source / "ReadMe.txt") << "not a package";
  const auto started = UnpackAndKickInstaller(Zip("good").string(), folder, keys);
  ASSERT_TRUE(started);
  EXPECT_EQ(*started, folder + "/Good Installer.app");
  EXPECT_TRUE(Started("Good Installer"));
  // The log file can appear before the launch notice is delivered. The result is ignored because
  // the count below decides.
  platform::RunLoop::Current()->RunUntil([&] { return launchNotices > 0; }, 1s);
  EXPECT_EQ(launchNotices, 1);
}

TEST_F(Kick, RefusesWhatTheVerifierOrTheArchiveReaderRefuses) {
  struct Case {
    const char* what;
    // A function and not a ready path, because the archive can be made only after the loop has set
    // up the fresh source folder for its case.
    std::function<fs::path(Kick&)> make;
  };
  const Case cases[] = {
      {"unsigned",
       [](Kick& k) {
         Application(k.source, "Unsigned");
         return k.Zip("unsigned");
       }},
      {"signed by another key",
       [](Kick& k) {
         const fs::path app = Application(k.source, "Stranger");
         // The signature itself is valid, but its public key is not among keys.
         platform::signature::SignFolder(app.string(), platform::signature::GenerateKeyPair().secretKey);
         return k.Zip("stranger");
       }},
      {"altered after signing",
       [](Kick& k) {
         const fs::path app = Application(k.source, "Altered");
         platform::signature::SignFolder(app.string(), k.pair.secretKey);
         // The added line changes a signed file, and would leave the file "owned" behind if the
         // altered script ever ran.
         std::ofstream(app / "Contents/Linux/Altered", std::ios::app) << "touch \"$OLVEX_HOME/owned\"\n";
         return k.Zip("altered");
       }},
      {"a member that climbs out",
       [](Kick&) {
         // Unpacked naively, the first member would land beside the target folder, which is where
         // the loop looks for "escaped".
         return HandMadeZip(test::Home() / "climb.zip", {{"../escaped", "#!/bin/sh\n"}, {"Climb.app/x", "x"}});
       }},
      {"a member through a link",
       [](Kick& k) {
         // The link leads to the source folder, so writing the second member through it would
         // create source/escaped, outside the target.
         return HandMadeZip(test::Home() / "link.zip", {{"up", "", k.source.string()}, {"up/escaped", "#!/bin/sh\n"}});
       }},
      {"no archive at all",
       [](Kick&) {
         // The first four bytes are those of a zip's local file header, so the file looks like a
         // zip at its start and fails only further in.
         std::ofstream(test::Home() / "truncated.zip") << "PK\x03\x04 and then nothing";
         return test::Home() / "truncated.zip";
       }},
  };
  for (const Case& c : cases) {
    // A refusal deletes the target folder, so every case needs a new one. A new source folder
    // keeps the applications of earlier cases out of the next zip.
    folder = *update::MakeTemporaryFolder();
    source = test::Home() / ("source-" + std::to_string(++count));
    fs::create_directories(source);
    const fs::path zip = c.make(*this);
    EXPECT_FALSE(UnpackAndKickInstaller(zip.string(), folder, keys)) << c.what;
    EXPECT_FALSE(fs::exists(folder)) << c.what << ": the folder is deleted";
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escaped")) << c.what;
    EXPECT_FALSE(fs::exists(source / "escaped")) << c.what;
  }
  // A program started by mistake needs a moment to write its log, and its notice needs the loop to
  // run; checking at once could pass too early.
  platform::RunLoop::Current()->RunFor(300ms);
  for (const char* name : {"Unsigned", "Stranger", "Altered"}) {
    EXPECT_FALSE(fs::exists(test::Home() / (std::string(name) + ".log"))) << name << " was started";
  }
  EXPECT_FALSE(fs::exists(test::Home() / "owned"));
  EXPECT_EQ(launchNotices, 0);
}

}  // namespace
}  // namespace care
