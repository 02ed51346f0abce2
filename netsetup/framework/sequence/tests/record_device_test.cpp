/*
 * Checks that the sequence device and the record it wraps stay in step in both directions: a
 * change made through the device is read back from the record, and a change made to the record is
 * read back through the device.
 */
#include <gtest/gtest.h>

#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"
#include "netsetup/framework/sequence/api/record_device.h"

namespace {

namespace path = ovefw::path;

TEST(RecordSequenceDevice, AnswersAndChangesTheRecordItWraps) {
  framework_test::RecordMaker maker;
  const framework_test::RecordMaker::Record record = maker.Make();
  CEFWRecordSequenceDevice device(*record);

  // 23 is the answer before a status has been set.
  EXPECT_EQ(device.GetCommandStatus(TARGETNIF_COMMAND_SETDETAIL), 23);
  device.SetCommandStatus(TARGETNIF_COMMAND_SETDETAIL, 7);
  EXPECT_EQ(record->GetCommandStatus(TARGETNIF_COMMAND_SETDETAIL), 7);
  device.SetLastSetupConnectType(OVECM_CONNECT_TYPE_OCSS_USB);
  EXPECT_EQ(record->GetLastSetupConnectType(), OVECM_CONNECT_TYPE_OCSS_USB);
  record->SetDeviceFamily("WirelessLAN");
  EXPECT_EQ(framework_test::Text(device.GetDeviceFamily()), "WirelessLAN");
  record->SetIPAddrssConflict(true);
  EXPECT_TRUE(device.IsIPAddrssConflict());

  // The modified flag of an entered value; a value never entered has none, and none is made for it.
  EXPECT_FALSE(device.IsSetupValueModify(path::kOVPC_00_0094_SSID));
  device.SetSetupValueModify(path::kOVPC_00_0094_SSID, true);
  EXPECT_FALSE(device.IsSetupValueModify(path::kOVPC_00_0094_SSID));
  COVString message;
  ASSERT_EQ(record->SetSetupValue(path::kOVPC_00_0094_SSID, "Home", message), OVEFW_RESULT_SUCCESS);
  // Clears whatever flag entering the value left, so that the true read below can only come from
  // the setter.
  device.SetSetupValueModify(path::kOVPC_00_0094_SSID, false);
  EXPECT_FALSE(device.IsSetupValueModify(path::kOVPC_00_0094_SSID));
  device.SetSetupValueModify(path::kOVPC_00_0094_SSID, true);
  EXPECT_TRUE(device.IsSetupValueModify(path::kOVPC_00_0094_SSID));
  // A null name is answered with false.
  EXPECT_FALSE(device.IsSetupValueModify(nullptr));
}

}  // namespace
