#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include "netsetup/framework/devices/api/sf_device_info.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;

namespace {

fs::path Write(const char* name, const char* text) {
  const fs::path file = test::Home() / name;
  std::ofstream(file) << text;
  return file;
}

TEST(DeviceInformation, ReadsTheFirstDInfoElementOnly) {
  const fs::path file = Write("dinfo-two.xml",
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                              "<root xmlns:x=\"urn:x\"><other ovs_pt=\"9\"/><x:DInfo ovs_pt=\"7\"/>"
                              "<DInfo ovs_pt=\"1\" ovs_dc=\"JP\" x:ovs_md=\"Prefixed\"/>"
                              "<DInfo ovs_pt=\"2\" late=\"yes\"/></root>");
  COVSFDeviceInfo info;
  std::string value;
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "ovs_pt", value), 0);
  EXPECT_EQ(value, "1");
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "late", value), COVSFDeviceInfo::kNoSuchProperty);
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "ovs_md", value), COVSFDeviceInfo::kNoSuchProperty);
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "x:ovs_md", value), 0);
  EXPECT_EQ(value, "Prefixed");
}

TEST(DeviceInformation, KeepsTheAttributesOfAFileThatHadTheKey) {
  const fs::path file = Write("dinfo-cache.xml", "<DInfo ovs_pt=\"1\" ovs_dc=\"WW\"/>");
  COVSFDeviceInfo info;
  std::string value;
  ASSERT_EQ(info.GetDeviceProperty(file.c_str(), "ovs_pt", value), 0);
  // A second key of the same file comes from what was read, not from the file.
  fs::remove(file);
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "ovs_dc", value), 0);
  EXPECT_EQ(value, "WW");
  // A key the file lacks makes it read again, which now fails.
  EXPECT_EQ(info.GetDeviceProperty(file.c_str(), "missing", value), COVSFDeviceInfo::kCannotOpen);
}

TEST(DeviceInformation, AFileWithoutTheElementEmptiesWhatWasKept) {
  const fs::path with = Write("dinfo-with.xml", "<DInfo ovs_pt=\"1\"/>");
  const fs::path without = Write("dinfo-without.xml", "<Device ovs_pt=\"1\"/>");
  const fs::path broken = Write("dinfo-broken.xml", "<a><b></a><DInfo ovs_pt=\"3\"/>");
  COVSFDeviceInfo info;
  std::string value = "untouched";
  EXPECT_EQ(info.GetDeviceProperty(nullptr, "ovs_pt", value), COVSFDeviceInfo::kMissingArgument);
  EXPECT_EQ(info.GetDeviceProperty(with.c_str(), nullptr, value), COVSFDeviceInfo::kMissingArgument);
  EXPECT_EQ(info.GetDeviceProperty("/nonexistent/dinfo.xml", "ovs_pt", value), COVSFDeviceInfo::kCannotOpen);
  ASSERT_EQ(info.GetDeviceProperty(with.c_str(), "ovs_pt", value), 0);
  EXPECT_EQ(info.GetDeviceProperty(without.c_str(), "ovs_pt", value), COVSFDeviceInfo::kNoSuchProperty);
  EXPECT_EQ(info.GetDeviceProperty(broken.c_str(), "ovs_pt", value), COVSFDeviceInfo::kNoSuchProperty);
  // The kept attributes went with the file that had none: the first file is read again.
  fs::remove(with);
  EXPECT_EQ(info.GetDeviceProperty(with.c_str(), "ovs_pt", value), COVSFDeviceInfo::kCannotOpen);
}

TEST(DeviceInformation, AFileLargerThanAnyDescriptionIsTakenAsDamaged) {
  // Well-formed all through, with the element after more than a megabyte of others.
  std::string padded = "<root>";
  while (padded.size() <= (1 << 20)) padded += "<other ovs_pt=\"9\"/>";
  const fs::path large = Write("dinfo-large.xml", (padded + "<DInfo ovs_pt=\"1\"/></root>").c_str());
  // Sparse: it costs no disk, but a reader without a bound would go through all of it.
  const fs::path huge = Write("dinfo-huge.xml", "<DInfo ovs_pt=\"2\"/>");
  fs::resize_file(huge, std::uintmax_t{4} << 30);
  const fs::path small = Write("dinfo-small.xml", "<DInfo ovs_pt=\"3\"/>");
  COVSFDeviceInfo info;
  std::string value = "untouched";
  EXPECT_EQ(info.GetDeviceProperty(large.c_str(), "ovs_pt", value), COVSFDeviceInfo::kNoSuchProperty);
  EXPECT_EQ(info.GetDeviceProperty(huge.c_str(), "ovs_pt", value), COVSFDeviceInfo::kNoSuchProperty);
  EXPECT_EQ(value, "untouched");
  // Neither was set aside: the file is whoever named it's, not ours.
  EXPECT_TRUE(fs::exists(large));
  EXPECT_TRUE(fs::exists(huge));
  ASSERT_EQ(info.GetDeviceProperty(small.c_str(), "ovs_pt", value), 0);
  EXPECT_EQ(value, "3");
}

TEST(DeviceInformation, APipeInTheFilesPlaceIsNoFile) {
  const fs::path pipe = test::Home() / "dinfo-pipe.xml";
  fs::remove(pipe);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  COVSFDeviceInfo info;
  std::string value;
  EXPECT_NE(info.GetDeviceProperty(pipe.c_str(), "ovs_pt", value), 0);
}

}  // namespace
