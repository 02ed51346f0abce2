// The firmware descriptions that the catalogue writes and zips.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/archive/api/archive.h"
#include "platform/signature/api/signature.h"
#include "sim/updateserver/catalogue.h"
#include "sim/updateserver/rcx.h"
#include "sim/updateserver/tests/development_keys.h"
#include "tests/support/api/folders.h"

namespace sim::update {
namespace {

namespace fs = std::filesystem;

TEST(RcxText, HeaderSectionsQuotedValuesAndABinaryPartAfterAFormFeed) {
  const std::vector<RcxSection> sections{{"A", {{"1", "3"}, {"2", "13"}}}, {"Z_MAIN", {{"1", "MAIN"}, {"3", ""}}}};
  EXPECT_EQ(RcxText(sections),
            "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"13\"\r\n[Z_MAIN]\r\n1=\"MAIN\"\r\n3=\"\"\r\n");
  // With no sections the form feed comes straight after the header lines, and no line end follows
  // the binary part.
  EXPECT_EQ(RcxText({}, std::string("\x01\x02", 2)),
            "RCX\r\nMARUT OLVEX OlvexNet Form\r\n\f" + std::string("\x01\x02", 2));
}

// Each member of the zip, by name.
std::map<std::string, std::string> Members(const std::string& zip) {
  // Filled through two nested callbacks: VisitMembers hands over each member with a read function,
  // and read delivers the bytes in chunks that are appended. A result other than 0 fails the
  // calling test, which still gets what was read.
  std::map<std::string, std::string> members;
  EXPECT_EQ(platform::archive::VisitMembers(zip,
                                            [&](const auto& member, const auto& read) {
                                              std::string& bytes = members[member.name];
                                              return read([&](std::span<const std::uint8_t> chunk) {
                                                bytes.append(chunk.begin(), chunk.end());
                                              });
                                            }),
            0);
  return members;
}

void WriteCatalogue(const fs::path& file, const std::string& rcxFiles) {
  // The stream is a temporary that ends with this statement, so the file is written out and closed
  // before a caller loads it. rcxFiles goes in as raw XML, and the content of an earlier call is
  // replaced.
  std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
                      << "<key>RcxFiles</key><dict>" << rcxFiles << "</dict></dict></plist>";
}

TEST(RcxFiles, AreServedAsZipsThatHoldTheDescription) {
  const fs::path file = test::Home() / "rcx-catalogue.plist";
  // The first entry names no Member, so the expected name is the last part of the URL path without
  // ".zip"; the second names its own. Its empty Sections array is accepted, unlike a missing one.
  WriteCatalogue(file, R"(
    <key>/rcx/ModelA.rcx.zip</key><dict><key>Sections</key><array>
      <dict><key>Name</key><string>A</string><key>Keys</key><dict><key>1</key><string>2</string></dict></dict>
      <dict><key>Name</key><string>D</string><key>Keys</key><dict><key>3</key><string>1.10</string></dict></dict>
    </array><key>Binary</key><string>image</string></dict>
    <key>/rcx/b</key><dict><key>Member</key><string>ModelB.rcx</string><key>Sections</key><array/></dict>)");
  // Declared outside the block because the path has to outlive the catalogue, whose end removes
  // the folder.
  std::string folder;
  {
    const auto catalogue = Catalogue::Load(file.string());
    ASSERT_TRUE(catalogue);
    const ServedFile* a = catalogue->File("/rcx/ModelA.rcx.zip");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->contentType, "application/zip");
    EXPECT_EQ(Members(a->path),
              (std::map<std::string, std::string>{{"ModelA.rcx",
                                                   "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"2\"\r\n[D]\r\n"
                                                   "3=\"1.10\"\r\n\fimage"}}));
    ASSERT_NE(catalogue->File("/rcx/b"), nullptr);
    EXPECT_EQ(Members(catalogue->File("/rcx/b")->path),
              (std::map<std::string, std::string>{{"ModelB.rcx", "RCX\r\nMARUT OLVEX OlvexNet Form\r\n"}}));
    // Copied while the catalogue that a points into still exists. Seeing the folder here gives the
    // check after the block its meaning.
    folder = fs::path(a->path).parent_path().string();
    EXPECT_TRUE(fs::exists(folder));
  }
  // The written files go with the catalogue.
  EXPECT_FALSE(fs::exists(folder));
}

// A client copies the image's root folder out and checks that copy, so the root carries the signature.
TEST(UpdaterImages, HoldTheApplicationAndAnEfuSignedTogetherAtTheRoot) {
  using platform::signature::Verdict;
  const fs::path file = test::Home() / "image-catalogue.plist";
  std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
    <key>UpdaterImages</key><dict>
      <key>/fw/ModelC.dmg</key><dict><key>Sections</key><array>
        <dict><key>Name</key><string>D</string><key>Keys</key><dict><key>3</key><string>2.00</string></dict></dict>
      </array></dict>
      <key>/fw/unsigned/ModelC.dmg</key><dict><key>Signature</key><string>unsigned</string>
        <key>Sections</key><array/></dict>
      <key>/fw/altered/ModelC.dmg</key><dict><key>Signature</key><string>altered</string>
        <key>Sections</key><array/></dict>
    </dict></dict></plist>)";
  const auto catalogue = Catalogue::Load(file.string());
  ASSERT_TRUE(catalogue);
  const auto keys = test::DevelopmentKeys();
  for (const auto& [path, verdict] :
       {std::pair{"/fw/ModelC.dmg", Verdict::kPassed}, std::pair{"/fw/unsigned/ModelC.dmg", Verdict::kUnsigned},
        std::pair{"/fw/altered/ModelC.dmg", Verdict::kAltered}}) {
    SCOPED_TRACE(path);
    const ServedFile* image = catalogue->File(path);
    ASSERT_NE(image, nullptr);
    const std::string mounted = platform::archive::MountDiskImage(image->path);
    ASSERT_FALSE(mounted.empty());
    const fs::path copy = test::Home() / "unpacked";
    // All three rounds use this folder. Files left from the round before would make the copy fail,
    // since it is not told to overwrite, and an old .signature would spoil the unsigned round.
    fs::remove_all(copy);
    fs::copy(mounted, copy, fs::copy_options::recursive);
    // The checks below read the copy alone, so the image need not stay mounted for them.
    EXPECT_EQ(platform::archive::EjectDiskImage(mounted), 0);
    EXPECT_TRUE(fs::exists(copy / "Olvex Firmware Updater.app" / "Contents" / "Info.plist"));
    // An altered image keeps its signature file; only the verdict tells it from an intact one, so
    // both are checked.
    EXPECT_EQ(fs::exists(copy / ".signature"), verdict != Verdict::kUnsigned);
    EXPECT_EQ(platform::signature::Verify(copy.string(), keys).verdict, verdict);
  }
  // Mounted again because each round ejected its image. The round for this path has already
  // asserted that File finds it, so the pointer is used directly.
  const std::string mounted = platform::archive::MountDiskImage(catalogue->File("/fw/ModelC.dmg")->path);
  ASSERT_FALSE(mounted.empty());
  // The .efu opens with the same reader as the zips and holds one member named after the image:
  // ModelC.dmg gives ModelC.rcx.
  EXPECT_EQ(Members((fs::path(mounted) / "ModelC.efu").string()),
            (std::map<std::string, std::string>{
                {"ModelC.rcx", "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[D]\r\n3=\"2.00\"\r\n"}}));
  EXPECT_EQ(platform::archive::EjectDiskImage(mounted), 0);
  // Writes over the first catalogue file. "none" is a Signature that archives know but an updater
  // image does not, and this one entry is enough to refuse the catalogue.
  std::ofstream(file) << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>
    <key>UpdaterImages</key><dict><key>/fw/x.dmg</key><dict><key>Signature</key><string>none</string>
    <key>Sections</key><array/></dict></dict></dict></plist>)";
  EXPECT_FALSE(Catalogue::Load(file.string()));
}

TEST(RcxFiles, WithoutSectionsOrWithABadMemberNameTheCatalogueIsRefused) {
  const fs::path file = test::Home() / "bad-catalogue.plist";
  // One entry for each reason: no Sections at all, a Member that points outside its folder, and a
  // section without a Name. Each stands alone in its catalogue, so that one case cannot hide
  // another.
  for (const char* entry : {R"(<key>/rcx/a.zip</key><dict/>)",
                            R"(<key>/rcx/a.zip</key><dict><key>Member</key><string>../x</string>
                               <key>Sections</key><array/></dict>)",
                            R"(<key>/rcx/a.zip</key><dict><key>Sections</key><array><dict/></array></dict>)"}) {
    WriteCatalogue(file, entry);
    EXPECT_FALSE(Catalogue::Load(file.string())) << entry;
  }
}

}  // namespace
}  // namespace sim::update
