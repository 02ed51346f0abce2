#include "platform/archive/api/archive.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/swap_watch.h"
#include "tests/support/api/waiting.h"

namespace platform::archive {
namespace {

namespace fs = std::filesystem;

// A member as a hostile archive would hold it: a file, a link or a hard link.
struct Member {
  std::string name;
  std::string content;
  std::string symlink;
  std::string hardlink;
  unsigned kind = 0;  // a device, a pipe or a socket
};

fs::path HandMade(const std::string& name, const std::vector<Member>& members,
                  int format = ARCHIVE_FORMAT_TAR_PAX_RESTRICTED) {
  const fs::path path = test::Home() / name;
  ::archive* writer = archive_write_new();
  archive_write_set_format(writer, format);
  archive_write_open_filename(writer, path.c_str());
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    if (member.kind != 0) {
      archive_entry_set_filetype(entry, member.kind);
      archive_entry_set_perm(entry, 0666);
      archive_entry_set_rdev(entry, makedev(1, 1));  // as /dev/mem
    } else if (!member.symlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFLNK);
      archive_entry_set_symlink(entry, member.symlink.c_str());
      archive_entry_set_perm(entry, 0777);
    } else if (!member.hardlink.empty()) {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_hardlink(entry, member.hardlink.c_str());
    } else {
      archive_entry_set_filetype(entry, AE_IFREG);
      archive_entry_set_perm(entry, 0644);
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

TEST(Archive, KeepsModesAndLinksThroughEveryKind) {
  const fs::path source = test::FreshFolder("source");
  test::WriteFile(source / "Tool.app/Contents/Linux/Tool", "#!/bin/sh\n", fs::perms(0755));
  test::WriteFile(source / "Tool.app/Contents/Info.plist", "<plist/>");
  test::WriteFile(source / "read me.txt", "hello");
  fs::create_directory_symlink("Contents", source / "Tool.app/Current");

  for (const auto& [kind, extension] : {std::pair{Kind::kZip, ".zip"}, std::pair{Kind::kTar, ".tar"},
                                        std::pair{Kind::kTarGz, ".tgz"}, std::pair{Kind::kDiskImage, ".dmg"}}) {
    const fs::path archive = test::Home() / (std::string("packed") + extension);
    ASSERT_EQ(Create(kind, archive, source, {"read me.txt"}), kNoErr) << extension;
    const auto names = List(archive);
    ASSERT_TRUE(names) << extension;
    if (kind != Kind::kDiskImage) {
      EXPECT_EQ(names->front(), "read me.txt") << extension;
    }
    const fs::path out = test::FreshFolder(std::string("out") + extension);
    ASSERT_EQ(Extract(archive, out), kNoErr) << extension;
    EXPECT_EQ(test::ReadFile(out / "read me.txt"), "hello") << extension;
    EXPECT_EQ(fs::status(out / "Tool.app/Contents/Linux/Tool").permissions() & fs::perms::all, fs::perms(0755))
        << extension;
    EXPECT_TRUE(fs::is_symlink(out / "Tool.app/Current")) << extension;
    // Unpacking again replaces what is there.
    EXPECT_EQ(Extract(archive, out), kNoErr) << extension;
  }
}

TEST(Archive, WritesNothingOutsideItsFolder) {
  const fs::path outside = test::Home() / "outside";
  test::WriteFile(outside / "precious", "keep");
  struct Case {
    const char* what;
    std::vector<Member> members;
  } cases[] = {
      {"climbing", {{"fine", "x"}, {"../outside/precious", "lost"}}},
      {"deep climbing", {{"a/../../outside/precious", "lost"}}},
      {"absolute", {{(outside / "precious").string(), "lost"}}},
      {"through a link", {{"link", "", outside.string()}, {"link/precious", "lost"}}},
      {"through a relative link", {{"up", "", "../outside"}, {"up/precious", "lost"}}},
      {"hard link out", {{"hard", "", "", (outside / "precious").string()}}},
      {"hard link climbing", {{"hard", "", "", "../outside/precious"}}},
      // A link that leads out is refused itself, whether or not a member is written through it: whoever reads the
      // unpacked folder later would follow it.
      {"a link out, alone", {{"fine", "x"}, {"link", "", outside.string()}}},
      {"a link climbing, alone", {{"deep/up", "", "../../outside"}}},
      {"a file over a link out", {{"link", "", (outside / "precious").string()}, {"link", "lost"}}},
      {"a link climbing after a name", {{"self", "", "."}, {"sub/out", "", "../self/self/../.."}}},
  };
  for (const auto& [what, members] : cases) {
    const fs::path archive = HandMade("hostile.tar", members);
    const fs::path out = test::FreshFolder("hostile");
    EXPECT_EQ(Extract(archive, out), kBadName) << what;
    EXPECT_TRUE(fs::is_empty(out)) << what << ": refused only after writing";
    EXPECT_EQ(test::ReadFile(outside / "precious"), "keep") << what;
    EXPECT_EQ(fs::status(outside / "precious").permissions() & fs::perms::all, fs::perms(0644)) << what;
  }
  // Where links may name files outside, as a package's below a system's root do, one is laid as a link and
  // nothing is written through it.
  ExtractOptions options;
  options.linksMayLeave = true;
  const fs::path out = test::FreshFolder("rooted");
  EXPECT_EQ(Extract(HandMade("rooted.tar", {{"link", "", outside.string()}}), out, options), kNoErr);
  EXPECT_EQ(fs::read_symlink(out / "link"), outside);
  EXPECT_EQ(Extract(HandMade("through.tar", {{"link/precious", "lost"}}), out, options), kBadName);
  EXPECT_EQ(test::ReadFile(outside / "precious"), "keep");
  EXPECT_FALSE(IsSafeMemberName(""));
  EXPECT_TRUE(IsSafeMemberName("a/b/"));
  EXPECT_FALSE(IsSafeMemberName("a//b"));
}

// A tar cannot hold a socket, and no writer makes one, but a zip's Unix mode can say so: a zip of three files whose
// middle one, `name`, has its mode made a socket's in the central directory.
fs::path ZipWithSocket(const std::string& archive, const std::string& name) {
  const fs::path path = HandMade(archive, {{"first", "x"}, {name, "s"}, {"last", "y"}}, ARCHIVE_FORMAT_ZIP);
  std::string bytes = test::ReadFile(path);
  constexpr std::uint32_t kSocketMode = 0140644;
  for (std::size_t at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 4)) {
    const std::size_t length = static_cast<unsigned char>(bytes[at + 28]) | bytes[at + 29] << 8;
    if (bytes.compare(at + 46, length, name) != 0) continue;
    bytes[at + 5] = 3;  // made on Unix
    for (int i = 0; i < 4; ++i) bytes[at + 38 + i] = static_cast<char>((kSocketMode << 16) >> (8 * i));
  }
  test::WriteFile(path, bytes);
  return path;
}

// Only files, folders and links are laid: a device would hand whoever may open it the memory or disk it names.
TEST(Archive, LaysNothingButFilesFoldersAndLinks) {
  struct Case {
    const char* what;
    Member odd;
  } cases[] = {
      {"a character device", {"mem", "", "", "", AE_IFCHR}},
      {"a block device", {"disk", "", "", "", AE_IFBLK}},
      {"a pipe", {"pipe", "", "", "", AE_IFIFO}},
      {"a socket", {"socket", "", "", "", AE_IFSOCK}},
      {"a hard link within", {"second", "", "", "first"}},
  };
  for (const auto& [what, odd] : cases) {
    const fs::path archive = odd.kind == AE_IFSOCK ? ZipWithSocket("odd.zip", "socket")
                                                   : HandMade("odd.tar", {{"first", "x"}, odd, {"last", "y"}});
    const fs::path out = test::FreshFolder("odd");
    EXPECT_EQ(Extract(archive, out), kBadName) << what;
    EXPECT_TRUE(fs::is_empty(out)) << what << ": nothing is laid, not even what came before";
  }
  // Links that stay inside, as bundles hold them, are laid as they are.
  const fs::path archive = HandMade("plain.tar", {{"first", "x"},
                                                  {"link", "", "first"},
                                                  {"Lib/tool", "t"},
                                                  {"App/Contents/Lib", "", "../../Lib"},
                                                  {"App/Current", "", "./Contents"},
                                                  {"App/Tool", "", "Current/Lib/tool"}});
  const fs::path out = test::FreshFolder("plain");
  EXPECT_EQ(Extract(archive, out), kNoErr);
  EXPECT_EQ(test::ReadFile(out / "App/Tool"), "t");
  EXPECT_EQ(fs::read_symlink(out / "App/Contents/Lib"), "../../Lib");
}

// A pipe in an archive's place is no archive: reading it fails at once, for every reader, instead of waiting for
// a writer that never comes. The reads run in a child, which the test ends by its id if one hangs.
TEST(Archive, ReadsNoPipeInAnArchivesPlace) {
  const fs::path pipe = test::FreshFolder("pipe") / "Driver.tgz";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const fs::path into = pipe.parent_path() / "into";
    fs::create_directories(into);
    const bool listed = static_cast<bool>(List(pipe.string()));
    const bool visited =
        VisitMembers(pipe.string(), [](const MemberInfo&, const ChunkReader&) { return true; }) == kNoErr;
    const bool extracted = Extract(pipe.string(), into.string()) == kNoErr;
    ::_exit(listed || visited || extracted ? 1 : 0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended = test::WaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; });
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ASSERT_TRUE(ended) << "a reader waited on the pipe";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a read of the pipe succeeded";
}

TEST(Archive, DropsSetIdBitsAndSkipsWhatItIsTold) {
  const fs::path source = test::FreshFolder("setid");
  test::WriteFile(source / "tool", "x", fs::perms(04755));
  test::WriteFile(source / ".signature/manifest", "m");
  const fs::path archive = test::Home() / "setid.tar";
  ASSERT_EQ(Create(Kind::kTar, archive, source), kNoErr);
  const fs::path out = test::FreshFolder("setid-out");
  ExtractOptions options;
  options.skip = [](std::string_view member) { return member.starts_with(".signature"); };
  ASSERT_EQ(Extract(archive, out, options), kNoErr);
  EXPECT_EQ(fs::status(out / "tool").permissions() & fs::perms::mask, fs::perms(0755));
  EXPECT_FALSE(fs::exists(out / ".signature"));
}

// An archive that cannot be written whole, here for the process's limit on a file's size, leaves the older one of its
// name as it was, and nothing beside it; one written whole takes its place with its mode.
TEST(Archive, ReplacesAnOlderArchiveWholeOrNotAtAll) {
  const fs::path source = test::FreshFolder("whole");
  std::mt19937 random(46);
  std::string noise(1 << 20, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());  // that no compression makes small
  test::WriteFile(source / "large.bin", noise);
  const fs::path folder = test::FreshFolder("whole-out");
  const fs::path archive = folder / "whole.tgz";
  test::WriteFile(archive, "older", fs::perms(0640));

  for (const Kind kind : {Kind::kTar, Kind::kTarGz}) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
    rlimit limit{}, held{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &held), 0);
    limit = {.rlim_cur = 64 << 10, .rlim_max = held.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    const OSErr cut = Create(kind, archive, source);
    ::setrlimit(RLIMIT_FSIZE, &held);
    ::sigaction(SIGXFSZ, &before, nullptr);
    EXPECT_NE(cut, kNoErr) << static_cast<int>(kind);
    EXPECT_TRUE(test::ReadFile(archive) == "older")
        << "the older archive was replaced, kind " << static_cast<int>(kind);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a draft was left";

  ASSERT_EQ(Create(Kind::kTarGz, archive, source), kNoErr);
  EXPECT_EQ(test::ModeOf(archive), 0640u);
  EXPECT_EQ(List(archive.string()).value, std::vector<std::string>{"large.bin"});
}

// A member of `size` zeros, written in blocks, so that a bomb is made without holding it: small once compressed.
fs::path Zeros(const std::string& name, int format, int filter, std::int64_t size) {
  const fs::path path = test::Home() / name;
  ::archive* writer = archive_write_new();
  archive_write_set_format(writer, format);
  if (filter != ARCHIVE_FILTER_NONE) archive_write_add_filter(writer, filter);
  archive_write_open_filename(writer, path.c_str());
  archive_entry* entry = archive_entry_new();
  archive_entry_set_pathname(entry, "zeros");
  archive_entry_set_filetype(entry, AE_IFREG);
  archive_entry_set_perm(entry, 0644);
  archive_entry_set_size(entry, size);
  archive_write_header(writer, entry);
  const std::string block(1 << 20, '\0');
  for (std::int64_t written = 0; written < size; written += static_cast<std::int64_t>(block.size()))
    archive_write_data(writer, block.data(), static_cast<size_t>(std::min<std::int64_t>(block.size(), size - written)));
  archive_entry_free(entry);
  archive_write_close(writer);
  archive_write_free(writer);
  return path;
}

// A tar header that declares `size` bytes for a member whose bytes never come: no writer pads it for us.
fs::path Declaring(const std::string& name, std::uint64_t size) {
  std::string header(512, '\0');
  const auto field = [&](std::size_t at, const std::string& text) { header.replace(at, text.size(), text); };
  field(0, "huge");
  field(100, "0000644");
  field(108, "0000000");
  field(116, "0000000");
  char octal[16];
  std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
  field(124, octal);
  field(136, "00000000000");
  header[156] = '0';
  field(257, "ustar");
  field(263, "00");
  std::fill(header.begin() + 148, header.begin() + 156, ' ');
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(octal, sizeof octal, "%06o", sum);
  header.replace(148, 7, std::string(octal) + '\0');
  test::WriteFile(test::Home() / name, header + std::string(4096, 'x') + std::string(1024, '\0'));
  return test::Home() / name;
}

TEST(Archive, RefusesBeforeWritingWhatWouldExpandPastItsBounds) {
  // Compressed a thousandfold: each kind with a compressor, then one that declares ten gigabytes it does not hold.
  const std::int64_t bomb = kSmallExpansionBytes + (16 << 20);
  struct Case {
    const char* what;
    fs::path archive;
  } cases[] = {
      {"zip", Zeros("bomb.zip", ARCHIVE_FORMAT_ZIP, ARCHIVE_FILTER_NONE, bomb)},
      {"tgz", Zeros("bomb.tgz", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_GZIP, bomb)},
      {"declared", Declaring("huge.tar", std::uint64_t{10} << 30)},
  };
  for (const auto& [what, archive] : cases) {
    ASSERT_LT(fs::file_size(archive), static_cast<std::uintmax_t>(bomb / kMaxExpansionRatio)) << what;
    const fs::path out = test::FreshFolder("bomb");
    EXPECT_EQ(Extract(archive, out), kExpansionTooLarge) << what;
    EXPECT_TRUE(fs::is_empty(out)) << what << ": written before it was refused";
  }

  // The same size uncompressed is in bounds, as a disk image or a plain tar is; a caller's own bound is lower.
  const fs::path plain = Zeros("plain.tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE, 3 << 20);
  const fs::path out = test::FreshFolder("plain");
  EXPECT_EQ(Extract(plain, out), kNoErr);
  EXPECT_EQ(fs::file_size(out / "zeros"), 3u << 20);
  ExtractOptions options;
  options.maxBytes = 1 << 20;
  EXPECT_EQ(Extract(plain, test::FreshFolder("bounded"), options), kExpansionTooLarge);
  EXPECT_TRUE(fs::is_empty(test::Home() / "bounded"));
  // What is skipped is not written, so it does not count.
  options.skip = [](std::string_view member) { return member == "zeros"; };
  EXPECT_EQ(Extract(plain, test::FreshFolder("bounded"), options), kNoErr);
}

// Unpacks into a small file system of its own, in a child that has a user and mount namespace to itself: the
// result, or -1 when no such file system can be made here.
int ExtractIntoSmallDisk(const fs::path& archive) {
  const fs::path mount = test::FreshFolder("small-disk");
  const uid_t user = ::getuid();
  const gid_t group = ::getgid();
  const pid_t child = ::fork();
  if (child == 0) {
    // Files can be made there only as someone the namespace knows: this user, as its root.
    const auto write = [](const char* file, const std::string& text) {
      std::ofstream out(file);
      out << text;
      return static_cast<bool>(out.flush());
    };
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", "0 " + std::to_string(user) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(group) + " 1") ||
        ::mount("none", mount.c_str(), "tmpfs", 0, "size=4m") != 0)
      ::_exit(255);
    const OSErr error = Extract(archive, mount);
    // What it left behind, as a second result: a refusal before writing leaves the file system empty.
    ::_exit(error == kDiskFull && fs::is_empty(mount) ? 1 : error == kNoErr ? 2 : 3);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 0;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

TEST(Archive, RefusesBeforeWritingWhatTheDiskHasNoRoomFor) {
  const fs::path large = Zeros("eight.tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE, 8 << 20);
  const int refused = ExtractIntoSmallDisk(large);
  if (refused == -1) GTEST_SKIP() << "no file system of its own can be mounted here";
  EXPECT_EQ(refused, 1) << "an archive larger than the free space was not refused before it wrote";
  const fs::path small = Zeros("one.tar", ARCHIVE_FORMAT_TAR_PAX_RESTRICTED, ARCHIVE_FILTER_NONE, 1 << 20);
  EXPECT_EQ(ExtractIntoSmallDisk(small), 2);
}

TEST(Archive, ListsAndUnpacksNoMoreMembersThanItsBound) {
  // Empty files, one more than the bound: each costs the disk a name though it holds no byte.
  const fs::path path = test::Home() / "many.tar";
  ::archive* writer = archive_write_new();
  archive_write_set_format_ustar(writer);
  archive_write_open_filename(writer, path.c_str());
  for (std::int64_t i = 0; i <= kMaxMembers; ++i) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, ("f" + std::to_string(i)).c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, 0);
    archive_write_header(writer, entry);
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  EXPECT_EQ(List(path).error, kExpansionTooLarge);
  const fs::path out = test::FreshFolder("many");
  EXPECT_EQ(Extract(path, out), kExpansionTooLarge);
  EXPECT_TRUE(fs::is_empty(out));
  int visited = 0;
  EXPECT_EQ(VisitMembers(path, [&](const MemberInfo&, const ChunkReader&) { return ++visited, true; }),
            kExpansionTooLarge);
}

TEST(Archive, RefusesWhatIsNoArchive) {
  test::WriteFile(test::Home() / "garbage.zip", std::string(5000, 'g'));
  EXPECT_EQ(List(test::Home() / "garbage.zip").error, kDamagedFile);
  EXPECT_EQ(Extract(test::Home() / "garbage.zip", test::FreshFolder("garbage")), kDamagedFile);
  EXPECT_EQ(List(test::Home() / "missing.tar").error, kDamagedFile);

  // Cut short in the middle of a member.
  const fs::path source = test::FreshFolder("long");
  test::WriteFile(source / "big", std::string(200000, 'b'));
  const fs::path archive = test::Home() / "long.tar";
  ASSERT_EQ(Create(Kind::kTar, archive, source), kNoErr);
  fs::resize_file(archive, 100000);
  EXPECT_NE(Extract(archive, test::FreshFolder("short")), kNoErr);
}

TEST(DiskImage, MountsIntoAPrivateFolderAndEjectsByDeletingIt) {
  const fs::path source = test::FreshFolder("image");
  test::WriteFile(source / "Driver.pkg", "package");
  test::WriteFile(source / ".hidden", "h");
  const fs::path image = test::Home() / "Driver.dmg";
  ASSERT_EQ(Create(Kind::kDiskImage, image, source), kNoErr);
  const std::string mountPoint = MountDiskImage(image);
  ASSERT_FALSE(mountPoint.empty());
  EXPECT_EQ(test::ReadFile(fs::path(mountPoint) / "Driver.pkg"), "package");
  EXPECT_EQ(fs::status(mountPoint).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(EjectDiskImage(source), kBadParameter);
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(EjectDiskImage(mountPoint), kNoErr);
  EXPECT_FALSE(fs::exists(mountPoint));
  test::WriteFile(test::Home() / "broken.dmg", "no image");
  OSErr error = kNoErr;
  EXPECT_EQ(MountDiskImage(test::Home() / "broken.dmg", &error), "");
  EXPECT_EQ(error, kDamagedFile);
  // An image that would unpack past the bounds says so, and leaves no mount point behind.
  EXPECT_EQ(MountDiskImage(Declaring("huge.dmg", std::uint64_t{10} << 30), &error), "");
  EXPECT_EQ(error, kExpansionTooLarge);
  for (const auto& item : fs::directory_iterator(fs::path(mountPoint).parent_path())) {
    EXPECT_FALSE(item.path().filename().string().starts_with("olvex-image-")) << item.path();
  }
}

}  // namespace
}  // namespace platform::archive

namespace platform::archive {
namespace {

// A sparse member holds only its data; the holes between are laid as zeros. What a reader of the members is given
// must be what is laid, or the verifier would hash one file and the unpacking lay another.
TEST(Archive, PacksAFileReplacedAfterItsLookWholeOrNotAtAll) {
  // Another program saves the member anew, shorter or longer, just after the packer looked at it.
  for (const Kind kind : {Kind::kTar, Kind::kZip}) {
    for (const std::string& replacement : {std::string("short"), std::string(3000, 'L')}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(kind)) + " with " + std::to_string(replacement.size()) + " bytes");
      const fs::path source = test::FreshFolder("source");
      const std::string member = (source / "member.txt").string();
      test::WriteFile(member, std::string(1000, 'o'));
      test::WriteFile(test::Home() / "saved", replacement);
      const fs::path archive = test::Home() / "packed";
      OSErr packed = kNoErr;
      {
        const test::SwapWatch watch(member, [&] { test::SwapIn((test::Home() / "saved").string(), member); });
        packed = Create(kind, archive, source);
        ASSERT_TRUE(watch.Swapped());
      }
      if (packed != kNoErr) continue;
      const fs::path out = test::FreshFolder("out");
      ASSERT_EQ(Extract(archive, out), kNoErr);
      EXPECT_EQ(test::ReadFile(out / "member.txt"), replacement);
    }
  }
}

TEST(Archive, GivesAReaderOfMembersWhatIsLaidOrNothing) {
  const fs::path path = test::Home() / "sparse.tar";
  const std::string first(512, 'A'), second(512, 'B');
  {
    ::archive* writer = archive_write_new();
    archive_write_set_format_pax(writer);
    archive_write_open_filename(writer, path.c_str());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "sparse");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, 8192);
    archive_entry_sparse_add_entry(entry, 0, 512);
    archive_entry_sparse_add_entry(entry, 4096, 512);
    archive_write_header(writer, entry);
    // The writer is given the whole file and stores only the regions that the map names.
    std::string whole = first + std::string(4096 - 512, '\0') + second + std::string(4096 - 512, '\0');
    archive_write_data(writer, whole.data(), whole.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
  }
  const fs::path out = test::FreshFolder("sparse");
  ASSERT_EQ(Extract(path, out), kNoErr);
  const std::string laid = test::ReadFile(out / "sparse");
  ASSERT_EQ(laid.size(), 8192u) << "no sparse member was made";
  ASSERT_EQ(laid.substr(4096, 512), second);

  std::string given;
  bool whole = false;
  const OSErr visited = VisitMembers(path.string(), [&](const MemberInfo& member, const ChunkReader& read) {
    EXPECT_EQ(member.size, 8192);
    whole = read([&](std::span<const std::uint8_t> chunk) { given.append(chunk.begin(), chunk.end()); });
    return true;
  });
  if (visited == kNoErr && whole) {
    EXPECT_EQ(given, laid);
  } else {
    EXPECT_EQ(visited, kDamagedFile);
  }
}

}  // namespace
}  // namespace platform::archive
