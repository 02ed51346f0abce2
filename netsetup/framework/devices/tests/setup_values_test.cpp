#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/base/api/byte_array.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"

namespace path = ovefw::path;
using framework_test::SetNumber;
using framework_test::SetText;
using framework_test::Text;

namespace {

class SetupValues : public framework_test::RecordTest {
 protected:
  void Store(const char* item, const char* value) {
    COVString msg;
    ASSERT_EQ(record->SetSetupValue(item, value, msg), OVEFW_RESULT_SUCCESS) << item;
  }
  // The bytes of a device property that SetDetail will send, and whether it is marked for sending.
  std::string Sent(const char* item, bool* marked = nullptr) {
    const COVProperty* node = record->GetConstProperty(item);
    if (node == nullptr) return "<absent>";
    if (marked) *marked = node->IsModify();
    const COVByteArray bytes = node->ToByteArray();
    if (node->GetValueType() == OV_VALUE_TYPE_BYTE_ARRAY) {
      return std::string(reinterpret_cast<const char*>(bytes.GetBuffer(0, bytes.GetDataLength())),
                         static_cast<std::size_t>(bytes.GetDataLength()));
    }
    return Text(node->ToString(""));
  }
};

TEST_F(SetupValues, StoredValuesShadowTheDevicesUntilDeleted) {
  SetText(*record, path::kOVPC_00_0094_SSID, "Factory");
  EXPECT_EQ(Text(record->GetSetupValue(path::kOVPC_00_0094_SSID)), "Factory");
  EXPECT_FALSE(record->IsExistSetupValue(path::kOVPC_00_0094_SSID));
  EXPECT_FALSE(record->ModifySetupValue(path::kOVPC_00_0094_SSID));
  Store(path::kOVPC_00_0094_SSID, "Office");
  EXPECT_EQ(Text(record->GetSetupValue(path::kOVPC_00_0094_SSID)), "Office");
  EXPECT_TRUE(record->ModifySetupValue(path::kOVPC_00_0094_SSID));
  EXPECT_TRUE(record->ModifySetupValues(OVEFW_SETUP_ITEM_GROUP_WIRELESS));
  record->DeleteSetupValue(path::kOVPC_00_0094_SSID);
  EXPECT_EQ(Text(record->GetSetupValue(path::kOVPC_00_0094_SSID)), "Factory");

  // A refused value is not stored and leaves the previous one.
  Store(path::kOVPC_00_0094_STAMode, "1");
  COVString msg;
  EXPECT_EQ(record->SetSetupValue(path::kOVPC_00_0094_STAMode, "2", msg), OVEFW_RESULT_INVALID_FORMAT);
  EXPECT_EQ(Text(record->GetSetupValue(path::kOVPC_00_0094_STAMode)), "1");
  EXPECT_EQ(record->SetSetupValue(nullptr, "1", msg), OVEFW_RESULT_INVALID_PARAM);

  record->DeleteSetupValues(OVEFW_SETUP_ITEM_GROUP_WIRELESS);
  EXPECT_FALSE(record->IsExistSetupValue(path::kOVPC_00_0094_STAMode));
  record->DeleteSetupValues(static_cast<_OVEFW_SETUP_ITEM_GROUP>(7));
  EXPECT_FALSE(record->ModifySetupValues(static_cast<_OVEFW_SETUP_ITEM_GROUP>(7)));
  EXPECT_EQ(record->CheckSetupValues(OVEFW_SETUP_ITEM_GROUP_SHARED_STORAGE, {}, msg, msg), OVEFW_RESULT_NOT_SUPPORTED);
}

TEST_F(SetupValues, AddressMethodCountsOnlyItsMethodBits) {
  SetNumber(*record, path::kOVPC_00_0010_NICAutoIP, 0x8000);
  COVString msg;
  EXPECT_EQ(record->SetSetupValue(path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8001).c_str(), msg),
            OVEFW_RESULT_INVALID_FORMAT);
  Store(path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8010).c_str());
  EXPECT_FALSE(record->ModifySetupValue(path::kOVPC_00_0010_NICAutoIP));
  Store(path::kOVPC_00_0010_NICAutoIP, "0");
  EXPECT_TRUE(record->ModifySetupValues(OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS));
}

TEST_F(SetupValues, MakeSetupDataTurnsValuesIntoWhatIsSent) {
  struct Case {
    const char* name;
    unsigned int category;
    std::vector<std::pair<const char*, std::string>> stored;
    std::vector<std::pair<const char*, std::string>> sent;
  };
  const std::string hexKey = "0102030405060708090A0B0C0D";
  const std::string wepBytes("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D", 13);
  const Case cases[] = {
      {"a WEP key in hexadecimal",
       0x04,
       {{path::kUI_OVPC_WEPKeyInfo_WEPKey_0, hexKey.c_str()}, {path::kOVPC_00_0064_SecurityMode, "1"}},
       {{path::kOVPC_WEPKeyInfo_WEPKeyLength, "13"},
        {path::kOVPC_WEPKeyInfo_WEPKey_0, wepBytes},
        {path::kOVPC_00_0064_SecurityMode, "2"},
        {path::kOVPC_00_0064_AuthenticationAlgorithm, "4"},
        {path::kOVPC_01_0001_PrinterService, "1"}}},
      {"a WPA passphrase goes out as the security password",
       0x0A,
       {{path::kOVPC_00_0094_SSID, "Office"},
        {path::kOVPC_00_0094_STAMode, "1"},
        {path::kOVPC_00_0064_SecurityMode, "4"},
        {path::kOVPC_00_0065_Password, "correct horse"}},
       {{path::kOVPC_00_0094_SSID, "Office"},
        {path::kOVPC_00_0094_Channel, "11"},
        {path::kOVPC_00_006C_SecurityPassword, "correct horse"},
        {path::kOVPC_00_0064_SecurityMode, "254"}}},
      {"an automatic address method switches on what the interface supports",
       0x20,
       {{path::kOVPC_00_0010_NICAutoIP, "0"}},
       {{path::kOVPC_00_0010_NICAutoIP, std::to_string(0x15)}, {path::kOVPC_00_0010_EnableIP, "1"}}},
      {"shared storage access goes to both storages of a device that has two",
       0x40,
       {{path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute, "1"}},
       {{path::kOVPC_05_0013_EnableShared, "1"},
        {path::kOVPC_05_0013_ShaerdStorageNum_0_AccessAttribute, "1"},
        {path::kOVPC_05_0013_ShaerdStorageNum_1_AccessAttribute, "1"}}},
      {"a fixed address method is sent unchanged",
       0x20,
       {{path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8000)}},
       {{path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8000)}}},
  };
  for (const Case& c : cases) {
    auto fresh = maker->Make();
    record.swap(fresh);
    SetNumber(*record, path::kOVPC_00_0010_NICSupportIP, 0xF5);
    SetNumber(*record, path::kOVPC_05_0013_ShaerdStorageNum, 2);
    for (const auto& [item, value] : c.stored) {
      // Stored as the framework keeps them, checks aside (they need the framework's texts).
      ASSERT_TRUE(record->setSetupPropertyString(item, value.c_str())) << c.name;
    }
    ASSERT_EQ(record->MakeSetupData(c.category), OVEFW_RESULT_SUCCESS) << c.name;
    for (const auto& [item, expected] : c.sent) {
      bool marked = false;
      EXPECT_EQ(Sent(item, &marked), expected) << c.name << ": " << item;
      EXPECT_TRUE(marked) << c.name << ": " << item;
    }
  }
}

TEST_F(SetupValues, AWEPKeyOfNoKnownLengthStopsTheData) {
  ASSERT_TRUE(record->setSetupPropertyString(path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "abcdef"));
  EXPECT_EQ(record->MakeSetupData(0x04), OVEFW_RESULT_FAILED);
}

TEST_F(SetupValues, ClearingDiscardsEveryValue) {
  Store(path::kOVPC_00_0094_SSID, "Office");
  ASSERT_TRUE(record->setSetupPropertyString(path::kOVPC_00_0065_Password, "secret-key"));
  record->ClearSetupProperty();
  EXPECT_FALSE(record->IsExistSetupValue(path::kOVPC_00_0094_SSID));
  EXPECT_FALSE(record->IsExistSetupValue(path::kOVPC_00_0065_Password));
  Store(path::kOVPC_00_0094_SSID, "Again");
  EXPECT_EQ(Text(record->GetSetupValue(path::kOVPC_00_0094_SSID)), "Again");
}

}  // namespace
