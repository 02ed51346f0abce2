#include "platform/signature/api/signature.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>

#include "platform/archive/api/archive.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace platform::signature {
namespace {

namespace fs = std::filesystem;

// An application bundle with a program, a resource and a link.
fs::path Application(const std::string& name) {
  const fs::path app = test::Home() / name / "Tool.app";
  fs::remove_all(app.parent_path());
  test::WriteFile(app / "Contents/Linux/Tool", "#!/bin/sh\necho tool\n", fs::perms(0755));
  test::WriteFile(app / "Contents/Info.plist", "<plist/>");
  fs::create_symlink("Linux/Tool", app / "Contents/Current");
  return app;
}

class Signature : public testing::Test {
 protected:
  KeyPair ours = GenerateKeyPair();
  KeyPair theirs = GenerateKeyPair();
  std::vector<PublicKey> trusted{ours.publicKey};
};

TEST_F(Signature, PassesASignedFolderAndNothingChangedAfter) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    Verdict verdict;
  } cases[] = {
      {"untouched", [](const fs::path&) {}, Verdict::kPassed},
      {"a changed byte", [](const fs::path& app) { test::WriteFile(app / "Contents/Info.plist", "<plisT/>"); },
       Verdict::kAltered},
      {"a file added", [](const fs::path& app) { test::WriteFile(app / "Contents/Linux/extra", "x"); },
       Verdict::kAltered},
      {"a file removed", [](const fs::path& app) { fs::remove(app / "Contents/Info.plist"); }, Verdict::kAltered},
      {"a mode changed", [](const fs::path& app) { fs::permissions(app / "Contents/Info.plist", fs::perms(0777)); },
       Verdict::kAltered},
      {"a link bent",
       [](const fs::path& app) {
         fs::remove(app / "Contents/Current");
         fs::create_symlink("/bin/sh", app / "Contents/Current");
       },
       Verdict::kAltered},
      {"a changed manifest",
       [](const fs::path& app) { std::ofstream(app / ".signature/manifest", std::ios::app) << "f 0644 1 00 extra\n"; },
       Verdict::kBadSignature},
      {"no signature", [](const fs::path& app) { fs::remove_all(app / ".signature"); }, Verdict::kUnsigned},
  };
  for (const auto& [what, change, verdict] : cases) {
    const fs::path app = Application("case");
    ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
    change(app);
    const Verification result = Verify(app, trusted);
    EXPECT_EQ(result.verdict, verdict) << what;
    EXPECT_EQ(result.reason.empty(), verdict == Verdict::kPassed) << what;
  }
}

// The signature folder holds the manifest and the signature and nothing else, as the signer made them: whatever else
// lies there no manifest lists, and would be laid with the item. A bundle's own signature folder inside the item is
// the item's content, which its manifest covers.
TEST_F(Signature, RefusesAFolderWhoseSignatureFolderHoldsMore) {
  const struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"a script",
       [](const fs::path& app) { test::WriteFile(app / ".signature/run.sh", "#!/bin/sh\n", fs::perms(0755)); }},
      {"a blob", [](const fs::path& app) { test::WriteFile(app / ".signature/blob", std::string(1 << 20, 'b')); }},
      {"a link to a system file", [](const fs::path& app) { fs::create_symlink("/etc/shadow", app / ".signature/x"); }},
      {"a folder", [](const fs::path& app) { test::WriteFile(app / ".signature/more/file", "x"); }},
      {"a pipe", [](const fs::path& app) { ASSERT_EQ(::mkfifo((app / ".signature/pipe").c_str(), 0644), 0); }},
      {"a hidden file", [](const fs::path& app) { test::WriteFile(app / ".signature/.manifest", "x"); }},
      {"the manifest as a link to its copy",
       [](const fs::path& app) {
         fs::copy_file(app / ".signature/manifest", app.parent_path() / "manifest");
         fs::remove(app / ".signature/manifest");
         fs::create_symlink("../../manifest", app / ".signature/manifest");
       }},
      {"the signature as a pipe",
       [](const fs::path& app) {
         fs::remove(app / ".signature/signature");
         ASSERT_EQ(::mkfifo((app / ".signature/signature").c_str(), 0644), 0);
       }},
      {"the folder as a link to a copy",
       [](const fs::path& app) {
         fs::rename(app / ".signature", app.parent_path() / "copy");
         fs::create_symlink("../copy", app / ".signature");
       }},
      {"a folder that others may write",
       [](const fs::path& app) { fs::permissions(app / ".signature", fs::perms(0777)); }},
      {"a set-id manifest",
       [](const fs::path& app) { fs::permissions(app / ".signature/manifest", fs::perms(04644)); }},
      {"a file in a bundle's own signature folder",
       [](const fs::path& app) { test::WriteFile(app / "Contents/PlugIns/Part.bundle/.signature/extra", "x"); }},
  };
  for (const auto& [what, change] : cases) {
    const fs::path app = Application("stray");
    test::WriteFile(app / "Contents/PlugIns/Part.bundle/Contents/Info.plist", "<plist/>");
    ASSERT_EQ(SignFolder(app / "Contents/PlugIns/Part.bundle", theirs.secretKey), kNoErr);
    ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
    ASSERT_TRUE(Verify(app, trusted).Passed()) << what;
    change(app);
    EXPECT_FALSE(Verify(app, trusted).Passed()) << what;
  }
}

// Past its first two members, a signed archive may name the signature's folder itself, as a folder, and nothing more
// inside it or in its place.
TEST_F(Signature, RefusesAnArchiveWithMoreAtItsSignatureThanItsTwoFiles) {
  const fs::path root = test::FreshFolder("members");
  test::WriteFile(root / "usr/share/olvex/filter", "filter", fs::perms(0755));
  ASSERT_EQ(SignFolder(root, ours.secretKey), kNoErr);
  const std::string manifest = test::ReadFile(root / ".signature/manifest");
  const std::string signature = test::ReadFile(root / ".signature/signature");
  struct Member {
    std::string name;
    unsigned type;
    unsigned mode;
    std::string bytes;
  };
  const auto pack = [&](const fs::path& package, const std::vector<Member>& members) {
    ::archive* writer = archive_write_new();
    archive_write_set_format_pax(writer);
    archive_write_open_filename(writer, package.c_str());
    for (const auto& [name, type, mode, bytes] : members) {
      archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, name.c_str());
      archive_entry_set_filetype(entry, type);
      archive_entry_set_perm(entry, mode);
      if (type == AE_IFLNK) archive_entry_set_symlink(entry, bytes.c_str());
      archive_entry_set_size(entry, type == AE_IFREG ? static_cast<la_int64_t>(bytes.size()) : 0);
      archive_write_header(writer, entry);
      if (type == AE_IFREG) archive_write_data(writer, bytes.data(), bytes.size());
      archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
  };
  const std::vector<Member> contents{{"usr", AE_IFDIR, 0755, ""},
                                     {"usr/share", AE_IFDIR, 0755, ""},
                                     {"usr/share/olvex", AE_IFDIR, 0755, ""},
                                     {"usr/share/olvex/filter", AE_IFREG, 0755, "filter"}};
  const struct Case {
    const char* what;
    unsigned manifestMode;
    std::vector<Member> more;
    bool passes;
  } cases[] = {
      {"nothing more", 0644, {}, true},
      {"the signature's folder", 0644, {{".signature/", AE_IFDIR, 0755, ""}}, true},
      {"the folder's name as a link", 0644, {{".signature", AE_IFLNK, 0777, "/etc"}}, false},
      {"the folder's name as a file", 0644, {{".signature", AE_IFREG, 0644, "x"}}, false},
      {"a third file in the folder", 0644, {{".signature/run.sh", AE_IFREG, 0755, "#!/bin/sh\n"}}, false},
      {"the manifest again", 0644, {{".signature/manifest", AE_IFREG, 0644, manifest}}, false},
      {"a folder that others may write", 0644, {{".signature/", AE_IFDIR, 0777, ""}}, false},
      {"a manifest that others may write", 0666, {}, false},
      {"a set-id manifest", 04644, {}, false},
  };
  for (const auto& [what, manifestMode, more, passes] : cases) {
    std::vector<Member> members{{std::string(kManifestMember), AE_IFREG, manifestMode, manifest},
                                {std::string(kSignatureMember), AE_IFREG, 0644, signature}};
    members.insert(members.end(), more.begin(), more.end());
    members.insert(members.end(), contents.begin(), contents.end());
    const fs::path package = test::Home() / "Members.pkg";
    pack(package, members);
    const Verification result = Verify(package, trusted);
    EXPECT_EQ(result.Passed(), passes) << what << ": " << result.reason;
    if (!passes) {
      EXPECT_EQ(result.verdict, Verdict::kAltered) << what;
    }
  }
}

// Signing again replaces the signature whole: its folder and files keep the modes that they had, and what stands
// beside the folder while the new one is made goes.
TEST_F(Signature, SigningAgainKeepsTheModesOfTheOlderSignature) {
  const fs::path app = Application("again");
  ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
  fs::permissions(app / ".signature/manifest", fs::perms(0600));
  fs::permissions(app / ".signature/signature", fs::perms(0640));
  fs::permissions(app / ".signature", fs::perms(0750));
  test::WriteFile(app / "Contents/Resources/added", "added");
  ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
  EXPECT_TRUE(Verify(app, trusted).Passed());
  EXPECT_EQ(test::ModeOf(app / ".signature/manifest"), 0600u);
  EXPECT_EQ(test::ModeOf(app / ".signature/signature"), 0640u);
  EXPECT_EQ(test::ModeOf(app / ".signature"), 0750u);
  EXPECT_EQ(std::distance(fs::directory_iterator(app.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(Signature, TrustsOnlyTheKeysItIsGiven) {
  const fs::path app = Application("keys");
  ASSERT_EQ(SignFolder(app, theirs.secretKey), kNoErr);
  EXPECT_EQ(Verify(app, trusted).verdict, Verdict::kBadSignature);
  EXPECT_EQ(Verify(app, {}).verdict, Verdict::kBadSignature);
  const std::vector<PublicKey> both{ours.publicKey, theirs.publicKey};
  EXPECT_TRUE(Verify(app, both).Passed());
  EXPECT_EQ(DecodeKey(EncodeKey(ours.publicKey)), ours.publicKey);
  EXPECT_EQ(DecodeKey("bm90IGEga2V5"), std::nullopt);
}

TEST_F(Signature, ChecksPackagesAndTarsByTheirFirstMembers) {
  for (const char* name : {"Driver.pkg", "Driver.tgz", "Driver.tar"}) {
    const fs::path root = test::Home() / "root";
    fs::remove_all(root);
    test::WriteFile(root / "Library/Printers/Olvex/filter", "filter", fs::perms(0755));
    test::WriteFile(root / "Applications/Tool.app/Contents/Info.plist", "<plist/>");
    const fs::path package = test::Home() / name;
    ASSERT_EQ(SignArchive(package, root, ours.secretKey), kNoErr) << name;
    EXPECT_FALSE(fs::exists(root / ".signature")) << name;
    const auto members = archive::List(package);
    ASSERT_TRUE(members);
    ASSERT_GE(members->size(), 2u);
    EXPECT_EQ((*members)[0], kManifestMember);
    EXPECT_EQ((*members)[1], kSignatureMember);
    EXPECT_TRUE(Verify(package, trusted).Passed()) << name << ": " << Verify(package, trusted).reason;
  }

  // The same contents packed again with one more file, keeping the old signature in front.
  const fs::path root = test::Home() / "tampered";
  fs::remove_all(root);  // as a run before this one left it
  test::WriteFile(root / "Library/Printers/Olvex/filter", "filter", fs::perms(0755));
  ASSERT_EQ(SignFolder(root, ours.secretKey), kNoErr);
  test::WriteFile(root / "Library/LaunchDaemons/evil.plist", "evil");
  const fs::path tampered = test::Home() / "Tampered.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, tampered, root,
                            {std::string(kManifestMember), std::string(kSignatureMember)}),
            kNoErr);
  EXPECT_EQ(Verify(tampered, trusted).verdict, Verdict::kAltered);

  // Unsigned, and kinds that carry no signature.
  fs::remove_all(root / ".signature");
  const fs::path plain = test::Home() / "Plain.pkg";
  ASSERT_EQ(archive::Create(archive::Kind::kTar, plain, root), kNoErr);
  EXPECT_EQ(Verify(plain, trusted).verdict, Verdict::kUnsigned);
  const fs::path zip = test::Home() / "Plain.zip";
  ASSERT_EQ(archive::Create(archive::Kind::kZip, zip, root), kNoErr);
  EXPECT_EQ(Verify(zip, trusted).verdict, Verdict::kUnsupported);
  test::WriteFile(test::Home() / "garbage.pkg", std::string(3000, 'g'));
  EXPECT_EQ(Verify(test::Home() / "garbage.pkg", trusted).verdict, Verdict::kUnreadable);
  EXPECT_EQ(Verify(test::Home() / "missing.pkg", trusted).verdict, Verdict::kUnreadable);
}

// A signed file packed again as a sparse member, its signed bytes as the pieces with a hole between them: the pieces
// hash as the signed file, but what is laid has the hole's zeros in it.
TEST_F(Signature, PassesNoMemberWhoseBytesAreNotThoseLaid) {
  const std::string first(512, 'A'), second(512, 'B');
  const fs::path root = test::Home() / "sparse";
  test::WriteFile(root / "filter", first + second, fs::perms(0755));
  ASSERT_EQ(SignFolder(root, ours.secretKey), kNoErr);
  const auto pack = [&](const fs::path& package, bool sparse) {
    ::archive* writer = archive_write_new();
    archive_write_set_format_pax(writer);
    archive_write_open_filename(writer, package.c_str());
    const auto put = [&](const std::string& name, const std::string& bytes, unsigned mode, bool holes) {
      archive_entry* entry = archive_entry_new();
      archive_entry_set_pathname(entry, name.c_str());
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, mode);
      const std::string whole = holes ? first + std::string(4096 - 512, '\0') + second : bytes;
      archive_entry_set_size(entry, static_cast<la_int64_t>(whole.size()));
      if (holes) {
        archive_entry_sparse_add_entry(entry, 0, 512);
        archive_entry_sparse_add_entry(entry, 4096, 512);
      }
      archive_write_header(writer, entry);
      archive_write_data(writer, whole.data(), whole.size());
      archive_entry_free(entry);
    };
    put(std::string(kManifestMember), test::ReadFile(root / ".signature/manifest"), 0644, false);
    put(std::string(kSignatureMember), test::ReadFile(root / ".signature/signature"), 0644, false);
    put("filter", first + second, 0755, sparse);
    archive_write_close(writer);
    archive_write_free(writer);
  };
  const fs::path plain = test::Home() / "Plain.pkg", holed = test::Home() / "Holed.pkg";
  pack(plain, false);
  pack(holed, true);
  EXPECT_TRUE(Verify(plain, trusted).Passed()) << Verify(plain, trusted).reason;
  const fs::path laid = test::FreshFolder("laid");
  ASSERT_EQ(archive::Extract(holed, laid), kNoErr);
  ASSERT_NE(test::ReadFile(laid / "filter"), first + second) << "no sparse member was made";
  EXPECT_FALSE(Verify(holed, trusted).Passed());
}

// Signing an archive from a folder that carries its own signature leaves that signature as it was.
TEST_F(Signature, AnArchiveLeavesTheFolderItIsMadeFromAsItWas) {
  const fs::path app = Application("signed-first");
  ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
  const std::string manifest = test::ReadFile(app / ".signature/manifest");
  const std::string signature = test::ReadFile(app / ".signature/signature");
  for (const std::string& folder : {app.string(), app.string() + "/"}) {
    const fs::path package = test::Home() / "FromSigned.tgz";
    ASSERT_EQ(SignArchive(package, folder, theirs.secretKey), kNoErr) << folder;
    EXPECT_TRUE(Verify(package, std::vector{theirs.publicKey}).Passed()) << folder;
    EXPECT_EQ(test::ReadFile(app / ".signature/manifest"), manifest) << folder;
    EXPECT_EQ(test::ReadFile(app / ".signature/signature"), signature) << folder;
    EXPECT_TRUE(Verify(app, trusted).Passed()) << folder;
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(app.parent_path()), fs::directory_iterator()), 1)
      << "nothing left beside it";
}

// Where the signer is killed at each point that it asks whether to stop.
int killAt = 0;
int asked = 0;
bool KilledWhenAsked() {
  if (++asked == killAt) ::raise(SIGKILL);
  return false;
}

// The names in a folder, one level.
std::set<std::string> NamesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// A signer killed at any moment leaves the folder with a whole signature, its old one or its new one, or with none
// where it had none; an archive's signer never touches the folder at all. What a killed signer left beside the
// folder goes with the next signing there, so that nothing stays in an application's folder that its check would
// refuse.
TEST_F(Signature, AKilledSignerLeavesTheFolderSignedOrAsItWas) {
  const struct Case {
    const char* what;
    bool signedBefore;
    bool archive;
  } cases[] = {
      {"an archive of an unsigned folder", false, true},
      {"an archive of a signed folder", true, true},
      {"a folder signed again", true, false},
  };
  for (const auto& [what, signedBefore, makesArchive] : cases) {
    const fs::path app = Application("killed");
    test::WriteFile(app / "Contents/Resources/big", std::string(300 << 10, 'b'));
    if (signedBefore) {
      ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr);
    }
    const std::string before = signedBefore ? test::ReadFile(app / ".signature/manifest") : "";
    const fs::path output = test::FreshFolder("killed-output");
    bool finished = false;
    for (int point = 1; !finished && point < 100; ++point) {
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        killAt = point;
        const OSErr made = makesArchive ? SignArchive(output / "Tool.tgz", app, theirs.secretKey, KilledWhenAsked)
                                        : SignFolder(app, theirs.secretKey, KilledWhenAsked);
        _exit(made == kNoErr ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      finished = !WIFSIGNALED(status);
      if (finished) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
      }
      if (makesArchive) {
        EXPECT_EQ(fs::exists(app / ".signature"), signedBefore) << what << ", killed at " << point;
        if (signedBefore) {
          EXPECT_EQ(test::ReadFile(app / ".signature/manifest"), before) << what << " at " << point;
        }
        EXPECT_EQ(NamesIn(app.parent_path()), std::set<std::string>{"Tool.app"}) << what << ", killed at " << point;
      } else {
        EXPECT_TRUE(Verify(app, std::vector{ours.publicKey, theirs.publicKey}).Passed()) << what << " at " << point;
        ASSERT_EQ(SignFolder(app, ours.secretKey), kNoErr) << what;
        EXPECT_EQ(NamesIn(app.parent_path()), std::set<std::string>{"Tool.app"}) << what << ", killed at " << point;
      }
    }
    EXPECT_TRUE(finished) << what;
    if (makesArchive) {
      EXPECT_TRUE(Verify(output / "Tool.tgz", std::vector{theirs.publicKey}).Passed()) << what;
    }
  }
}

// A user may sign a folder of their own in a folder that they may not write into: its first signature is made in
// place. An older signature there is never taken away, since no new one could take its place whole.
TEST(SignatureAsAnotherUser, SignsAFolderFirstWhereItsParentTakesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "another user needs root to be had";
  constexpr uid_t kNobody = 65534;
  const test::OwnHome ownHome;
  fs::permissions(test::Home(), fs::perms(0755));
  fs::permissions(test::Home().parent_path(), fs::perms(0755));
  const fs::path app = Application("not-writable");
  fs::permissions(app.parent_path(), fs::perms(0755));
  for (const auto& entry : fs::recursive_directory_iterator(app))
    ASSERT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(lchown(app.c_str(), kNobody, kNobody), 0);
  const KeyPair key = GenerateKeyPair();
  const auto asNobody = [&] {
    const pid_t child = fork();
    if (child == 0) {
      if (setresgid(kNobody, kNobody, kNobody) != 0 || setresuid(kNobody, kNobody, kNobody) != 0) _exit(100);
      _exit(static_cast<int>(-SignFolder(app, key.secretKey)) & 0xff);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(asNobody(), 0);
  EXPECT_TRUE(Verify(app, std::vector{key.publicKey}).Passed());
  const std::string first = test::ReadFile(app / ".signature/manifest");
  test::WriteFile(app / "Contents/Resources/added", "added");
  ASSERT_EQ(lchown((app / "Contents/Resources").c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(asNobody(), static_cast<int>(-kPermissionDenied) & 0xff);
  EXPECT_EQ(test::ReadFile(app / ".signature/manifest"), first);
  EXPECT_EQ(NamesIn(app.parent_path()), std::set<std::string>{"Tool.app"});
}

std::string ListOn(const fs::path& path, const char* which) {
  std::string list(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), which, list.data(), list.size());
  list.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
  return list;
}

// A first signature comes out as what mkdir and touch make in the signed folder, whose group and default access list
// differ from those of the folder beside which it is drafted; one that replaces another keeps the older one's group,
// lists and modes. Only the set-group-id bit, which no verifier believes, is never given.
TEST(SignatureFiles, TakeWhatTheirFolderGivesOrWhatTheyReplace) {
  if (geteuid() != 0) GTEST_SKIP() << "giving groups needs root";
  constexpr gid_t kFolderGroup = 4321, kOlderGroup = 4322;
  const test::OwnHome ownHome;
  const fs::path app = Application("given");
  ASSERT_EQ(chown(app.c_str(), -1, kFolderGroup), 0);
  ASSERT_EQ(chmod(app.c_str(), 02775), 0);
  // Owner and group all, others nothing.
  std::string list;
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) list += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  put(2, 4);
  for (const auto& [tag, permissions] : {std::pair{0x01u, 7u}, {0x02u, 5u}, {0x04u, 5u}, {0x10u, 7u}, {0x20u, 0u}}) {
    put(tag, 2), put(permissions, 2), put(tag == 0x02u ? 65534u : ~0u, 4);
  }
  if (setxattr(app.c_str(), "system.posix_acl_default", list.data(), list.size(), 0) != 0)
    GTEST_SKIP() << "the file system keeps no access lists: " << std::strerror(errno);
  const mode_t usual = umask(022);
  ASSERT_EQ(mkdir((app / "made").c_str(), 0777), 0);
  const int touched = open((app / "made/file").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  ASSERT_GE(touched, 0);
  close(touched);
  const KeyPair key = GenerateKeyPair();
  const OSErr signedFirst = SignFolder(app.string(), key.secretKey);
  umask(usual);
  ASSERT_EQ(signedFirst, kNoErr);
  struct stat made {
  }, madeFile{}, signature{}, file{};
  ASSERT_EQ(stat((app / "made").c_str(), &made), 0);
  ASSERT_EQ(stat((app / "made/file").c_str(), &madeFile), 0);
  ASSERT_EQ(stat((app / ".signature").c_str(), &signature), 0);
  EXPECT_EQ(signature.st_gid, made.st_gid);
  EXPECT_EQ(signature.st_mode, made.st_mode & ~S_ISGID);
  for (const char* which : {"system.posix_acl_access", "system.posix_acl_default"})
    EXPECT_EQ(ListOn(app / ".signature", which), ListOn(app / "made", which)) << which;
  for (const char* name : {"manifest", "signature"}) {
    ASSERT_EQ(stat((app / ".signature" / name).c_str(), &file), 0);
    EXPECT_EQ(file.st_gid, madeFile.st_gid) << name;
    EXPECT_EQ(file.st_mode, madeFile.st_mode) << name;
    EXPECT_EQ(ListOn(app / ".signature" / name, "system.posix_acl_access"),
              ListOn(app / "made/file", "system.posix_acl_access"))
        << name;
  }
  EXPECT_TRUE(Verify(app, std::vector{key.publicKey}).Passed());
  fs::remove_all(app / "made");

  // The older one's own group, modes and lists stay with what replaces it.
  for (const char* name : {"", "manifest", "signature"})
    ASSERT_EQ(chown((app / ".signature" / name).c_str(), -1, kOlderGroup), 0);
  ASSERT_EQ(chmod((app / ".signature/manifest").c_str(), 0640), 0);
  ASSERT_EQ(removexattr((app / ".signature").c_str(), "system.posix_acl_default"), 0);
  const std::string fileList = ListOn(app / ".signature/manifest", "system.posix_acl_access");
  test::WriteFile(app / "Contents/Resources/added", "added");
  ASSERT_EQ(SignFolder(app.string(), key.secretKey), kNoErr);
  for (const char* name : {"", "manifest", "signature"}) {
    ASSERT_EQ(stat((app / ".signature" / name).c_str(), &file), 0);
    EXPECT_EQ(file.st_gid, kOlderGroup) << name;
  }
  ASSERT_EQ(stat((app / ".signature/manifest").c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0640u);
  EXPECT_EQ(ListOn(app / ".signature/manifest", "system.posix_acl_access"), fileList);
  EXPECT_EQ(ListOn(app / ".signature", "system.posix_acl_default"), "");
  EXPECT_TRUE(Verify(app, std::vector{key.publicKey}).Passed());
}

// A signer killed as it took its drafts away may have left their folder empty, with no lock to tell of it: the next
// signing there takes it away all the same, as a folder that holds nothing.
TEST(SignatureDrafts, AnEmptyFolderOfDraftsIsSweptByTheNextSigning) {
  const test::OwnHome ownHome;
  const fs::path app = Application("emptied");
  const fs::path left = app.parent_path() / ".olvex-sign.4242.AbCdEf";
  ASSERT_TRUE(fs::create_directory(left));
  const KeyPair key = GenerateKeyPair();
  ASSERT_EQ(SignFolder(app.string(), key.secretKey), kNoErr);
  EXPECT_EQ(NamesIn(app.parent_path()), std::set<std::string>{"Tool.app"});
}

TEST_F(Signature, SigningToolAndInstalledKeysAgree) {
  const fs::path app = Application("tool");
  const std::string sign = OLVEX_SIGN;
  ASSERT_EQ(test::Run(sign + " folder --secret '" OLVEX_DEVELOPMENT_SECRET_KEY "' '" + app.string() + "'"), 0);
  const std::vector<PublicKey> installed = InstalledKeys();
  ASSERT_EQ(installed.size(), 1u) << InstalledKeysPath();
  EXPECT_TRUE(Verify(app, installed).Passed());
  EXPECT_EQ(test::Run(sign + " verify '" + app.string() + "' 2>/dev/null"), 0);
  test::WriteFile(app / "Contents/Linux/Tool", "#!/bin/sh\necho changed\n", fs::perms(0755));
  EXPECT_EQ(test::Run(sign + " verify '" + app.string() + "' 2>/dev/null"), 1);
}

// The secret key is private from the moment it has its name: a chmod by name afterwards, which this system may refuse
// or which a kill may prevent, is no part of it. Here every chmod by name is refused.
TEST(SigningTool, GivesANewSecretKeyItsModeBeforeItsName) {
  const fs::path folder = test::FreshFolder("keys");
  const fs::path secret = folder / "secret.key", shown = folder / "public.key";
  // Made before the fork, so that the child only installs it and starts the tool.
  std::vector<sock_filter> program{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
  for (const long call : {
#ifdef SYS_chmod
           long{SYS_chmod},
#endif
#ifdef SYS_fchmodat2
           long{SYS_fchmodat2},
#endif
           long{SYS_fchmodat}}) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    umask(022);
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0)
      _exit(99);
    execl(OLVEX_SIGN, OLVEX_SIGN, "generate", "--secret", secret.c_str(), "--public", shown.c_str(), nullptr);
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "this system does not filter a process's calls";
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ModeOf(secret), 0600u);
  EXPECT_EQ(test::ModeOf(shown), 0644u);
}

// A full disk leaves the older archive of that name as it was, and the tool says that the disk is full.
// A new signature that the disk has no room for leaves the older one as it was, and nothing beside the folder: on a
// small file system, a folder signed while small, then given far more names than its old manifest lists.
TEST(SigningTool, KeepsTheOlderSignatureWhenTheNewOneCannotBeWritten) {
  const fs::path disk = test::FreshFolder("signing-disk");
  const fs::path said = test::Home() / "said.txt";
  const fs::path older = test::Home() / "older-manifest";
  const int status = test::Run(
      "unshare -Urm sh -c 'mount -t tmpfs -o size=128k tmpfs \"$0\" || exit 99; mkdir \"$0/Tool\"; "
      "echo tool >\"$0/Tool/tool\"; \"$1\" folder --secret \"$2\" \"$0/Tool\" || exit 97; "
      "cp \"$0/Tool/.signature/manifest\" \"$3\"; "
      "for i in $(seq 100 160); do : >\"$0/Tool/$(printf %0200d $i)\"; done; "
      "dd if=/dev/zero of=\"$0/fill\" bs=4k 2>/dev/null; "
      "\"$1\" folder --secret \"$2\" \"$0/Tool\" 2>\"$4\"; s=$?; "
      "cmp -s \"$0/Tool/.signature/manifest\" \"$3\" && [ -s \"$0/Tool/.signature/signature\" ] || exit 98; "
      "[ \"$(ls -A \"$0\" | tr \"\\n\" \" \")\" = \"Tool fill \" ] || exit 96; exit $s' '" +
      disk.string() + "' '" OLVEX_SIGN "' '" OLVEX_DEVELOPMENT_SECRET_KEY "' '" + older.string() + "' '" +
      said.string() + "'");
  if (status == 99) GTEST_SKIP() << "no file system of its own can be mounted here";
  ASSERT_NE(status, 97) << "the first signing failed";
  EXPECT_NE(status, 98) << "the older signature was not left as it was";
  EXPECT_NE(status, 96) << "something was left beside the folder";
  EXPECT_EQ(status, 1);
  EXPECT_NE(test::ReadFile(said).find("the disk is full"), std::string::npos) << test::ReadFile(said);
}

// Ctrl-C while an archive is written ends the tool in good order: the draft goes, and an older archive of that name
// and the folder's own signature stay as they were.
TEST(SigningTool, AStopLeavesNoDraftAndTheOlderArchive) {
  const fs::path source = test::FreshFolder("stopped-source");
  ASSERT_EQ(test::Run("head -c 96M /dev/urandom >'" + (source / "payload.bin").string() + "'"), 0);
  const fs::path output = test::FreshFolder("stopped-output");
  const fs::path archive = output / "Driver.tgz";
  test::WriteFile(archive, "older");
  const fs::path said = test::Home() / "stopped.txt";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int error = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error < 0 || dup2(error, STDERR_FILENO) < 0) _exit(98);
    execl(OLVEX_SIGN, OLVEX_SIGN, "archive", "--secret", OLVEX_DEVELOPMENT_SECRET_KEY, "--from", source.c_str(),
          archive.c_str(), nullptr);
    _exit(98);
  }
  // Once its draft lies beside the older archive.
  const auto entries = [&] { return std::distance(fs::directory_iterator(output), fs::directory_iterator()); };
  const bool drafting = test::WaitFor([&] { return entries() > 1; });
  kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(drafting) << "no draft was seen";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 130) << test::ReadFile(said);
  EXPECT_EQ(entries(), 1);
  EXPECT_EQ(test::ReadFile(archive), "older");
  EXPECT_FALSE(fs::exists(source / ".signature"));
  for (const auto& beside : fs::directory_iterator(source.parent_path()))
    EXPECT_FALSE(beside.path().filename().string().starts_with(".olvex-sign")) << beside.path();
}

// A stop that comes while the finished archive is flushed to the disk, the last and longest step before it takes its
// name, still leaves the older archive: the tool is held at the flush, and the stop sent then.
TEST(SigningTool, AStopDuringTheLastFlushLeavesTheOlderArchive) {
  const fs::path source = test::FreshFolder("flushed-source");
  test::WriteFile(source / "payload.bin", "payload");
  const fs::path output = test::FreshFolder("flushed-output");
  const fs::path archive = output / "Driver.tgz";
  test::WriteFile(archive, "older");
  const fs::path said = test::Home() / "flushed.txt";
  // The address checker's leak check cannot run in a traced process, and would fail the tool's exit for it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  std::string untraced = std::string("ASAN_OPTIONS=") + (sanitizer ? sanitizer : "") + ":detect_leaks=0";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int error = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (error < 0 || dup2(error, STDERR_FILENO) < 0) _exit(98);
    putenv(untraced.data());
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0 || raise(SIGSTOP) != 0) _exit(97);
    execl(OLVEX_SIGN, OLVEX_SIGN, "archive", "--secret", OLVEX_DEVELOPMENT_SECRET_KEY, "--from", source.c_str(),
          archive.c_str(), nullptr);
    _exit(98);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  ASSERT_EQ(ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL), 0);
  bool stopped = false;
  for (int signal = 0;;) {
    ASSERT_EQ(ptrace(PTRACE_SYSCALL, child, nullptr, signal), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    const int stop = WSTOPSIG(status);
    // The trap that the start of the program gives is the tracer's own; any other signal goes on to the tool.
    signal = stop == (SIGTRAP | 0x80) || stop == SIGTRAP ? 0 : stop;
    if (stopped || stop != (SIGTRAP | 0x80)) continue;
    __ptrace_syscall_info call{};
    ASSERT_GT(ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call), 0);
    if (call.op == PTRACE_SYSCALL_INFO_ENTRY && call.entry.nr == SYS_fsync) {
      kill(child, SIGTERM);
      stopped = true;
    }
  }
  ASSERT_TRUE(stopped) << "the archive was never flushed";
  ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal itself";
  EXPECT_EQ(WEXITSTATUS(status), 130) << test::ReadFile(said);
  EXPECT_EQ(test::ReadFile(archive), "older");
  EXPECT_EQ(std::distance(fs::directory_iterator(output), fs::directory_iterator()), 1) << "a draft was left";
}

TEST(SigningTool, SaysThatTheDiskIsFullAndKeepsTheOlderArchive) {
  const fs::path source = test::FreshFolder("large");
  std::mt19937 random(46);
  std::string noise(1 << 20, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());  // that no compression makes small
  test::WriteFile(source / "payload.bin", noise);
  const fs::path disk = test::FreshFolder("small-disk");
  const fs::path said = test::Home() / "said.txt";
  const std::string archive = (disk / "Driver.tgz").string();
  const int status = test::Run(
      "unshare -Urm sh -c 'mount -t tmpfs -o size=64k tmpfs \"$0\" || exit 99; echo older >\"$1\"; "
      "\"$2\" archive --secret \"$3\" --from \"$4\" \"$1\" 2>\"$5\"; s=$?; "
      "[ \"$(cat \"$1\")\" = older ] && [ \"$(ls \"$0\")\" = Driver.tgz ] || exit 98; exit $s' '" +
      disk.string() + "' '" + archive + "' '" OLVEX_SIGN "' '" OLVEX_DEVELOPMENT_SECRET_KEY "' '" + source.string() +
      "' '" + said.string() + "'");
  if (status == 99) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_NE(status, 98) << "the older archive was not left as it was";
  EXPECT_EQ(status, 1);
  EXPECT_EQ(test::ReadFile(said), "olvex-sign: cannot sign " + archive + ": the disk is full\n");
}

}  // namespace
}  // namespace platform::signature
