#include "netsetup/framework/devices/tests/record_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "net/base/api/socket_address.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;

namespace framework_test {

std::string Text(const COVString& text) { return std::string(text.View()); }

RecordMaker::RecordMaker() {
  static std::atomic<int> counter = 0;
  const fs::path root = test::Home() / ("framework-records-" + std::to_string(++counter));
  fs::create_directories(root);
  fs::copy_file(OVRES_PACKAGE, root / "ovres200.dat", fs::copy_options::overwrite_existing);
  const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                               {"Initialize.DisableLocalizeUtility", "true"},
                               {"Initialize.USBDriverWrapper.Disable", "true"},
                               {"Initialize.XMLDefineFileConfFile", ""}};
  EXPECT_EQ(manager_.Initialize(&receiver_, &factory_, nullptr, &options), OVECM_RESULT_SUCCESS);
}

RecordMaker::~RecordMaker() { manager_.Terminate(); }

RecordMaker::Record RecordMaker::Make() {
  auto* record = dynamic_cast<COVEFWNIFInfo*>(manager_.GetOVECMApi()->CreateTarget());
  EXPECT_NE(record, nullptr);
  return Record(record);
}

void SetNumber(COVEFWNIFInfo& record, const char* path, std::uint32_t value) {
  COVVariant v;
  v.Set(value);
  ASSERT_TRUE(record.SetPropertyValue(path, v)) << path;
}

void SetByte(COVEFWNIFInfo& record, const char* path, std::uint8_t value) {
  COVVariant v;
  v.Set(value);
  ASSERT_TRUE(record.SetPropertyValue(path, v)) << path;
}

void SetText(COVEFWNIFInfo& record, const char* path, const char* value) {
  ASSERT_TRUE(record.SetPropertyString(path, value)) << path;
}

void SetAddress(COVEFWNIFInfo& record, const char* path, const char* dotted) {
  COVVariant text;
  text.Set(COVString(dotted));
  COVVariant v;
  v.Set(text.ToIPv4Address("0.0.0.0"));
  ASSERT_TRUE(record.SetPropertyValue(path, v)) << path;
}

}  // namespace framework_test
