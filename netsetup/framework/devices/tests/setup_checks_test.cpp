// The checks of entered values, with a framework as the record's owner. Its texts are their ids, so each refusal
// shows which message it chose; the one that names an address shows where the address went.
#include <gtest/gtest.h>

#include <string>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"

namespace path = ovefw::path;
using framework_test::Text;

namespace {

class Texts : public COVEFW {
 public:
  COVString GetString(const char* id) const override {
    const std::string key(id);
    if (key == "MSG_ILLEGAL_IP_LOCAL") return COVString("MSG_ILLEGAL_IP_LOCAL: %s");
    if (key == "TEXT_MULTICASTADDRESS") return COVString("multicast");
    return COVString(id);
  }
};

class SetupChecks : public framework_test::RecordTest {
 protected:
  void SetUp() override { record->SetOwnerOVEFWInstance(&fw); }
  // The record goes before the framework that owns it.
  void TearDown() override { record.reset(); }

  Texts fw;
};

TEST_F(SetupChecks, OneValue) {
  const std::string ssid32(32, 's');
  const std::string ssid33(33, 's');
  const std::string wpa63(63, 'p');
  const std::string hex64(64, 'a');
  const std::string notHex64 = std::string(63, 'a') + "g";
  struct Case {
    const char* item;
    std::string value;
    _OVEFW_RESULT result;
    const char* message;  // "" when accepted: the message is left alone
  };
  const Case cases[] = {
      {path::kOVPC_00_0094_SSID, ssid32, OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0094_SSID, ssid33, OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_SSID"},
      {path::kOVPC_00_0094_SSID, "", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_SSID"},
      {path::kOVPC_00_0094_SSID, "bad\x7F", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_CHAR"},
      {path::kOVPC_00_0094_SSID, "caf\xC3\xA9", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_CHAR"},
      {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "0123456789", OVEFW_RESULT_SUCCESS, ""},
      {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "012345678G", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_WEPHEX"},
      {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "0123456789a", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_WEP"},
      {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "any 13 chars!", OVEFW_RESULT_SUCCESS, ""},
      {path::kUI_OVPC_WEPKeyInfo_WEPKey_0, "", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_WEP"},
      {path::kOVPC_00_0065_Password, "7 chars", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_WPA_B"},
      {path::kOVPC_00_0065_Password, wpa63, OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0065_Password, hex64, OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0065_Password, notHex64, OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_WPAHEX_B"},
      {path::kOVPC_00_006C_SecurityPassword, "five!", OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_006C_SecurityPassword, "six!!!", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_AUTO"},
      {path::kOVPC_00_006C_SecurityPassword, notHex64, OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_AUTOHEX"},
      {path::kOVPC_00_0010_IPAddress, "10.0.0.1", OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0010_IPAddress, "127.0.0.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 127.0.0.1"},
      {path::kOVPC_00_0010_IPAddress, "0.1.2.3", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 0.1.2.3"},
      {path::kOVPC_00_0010_IPAddress, "255.255.255.255", OVEFW_RESULT_INVALID_FORMAT,
       "MSG_ILLEGAL_IP_LOCAL: 255.255.255.255"},
      {path::kOVPC_00_0010_IPAddress, "240.0.0.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 240.0.0.1"},
      {path::kOVPC_00_0010_IPAddress, "127.000.0.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 127.0.0.1"},
      {path::kOVPC_00_0010_IPAddress, "224.0.0.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: multicast"},
      {path::kOVPC_00_0010_IPAddress, "192.168.1.256", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP"},
      {path::kOVPC_00_0010_IPAddress, "192.168.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP"},
      {path::kOVPC_00_0010_IPAddress, "192.168.0001.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP"},
      {path::kOVPC_00_0010_IPAddress, "4294967297.1.1.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP"},
      {path::kUI_Deviceless_IPAddress, "192.168.1.", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP"},
      {path::kOVPC_00_0010_SubnetMask, "255.255.255.0", OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0010_SubnetMask, "255.0.255.0", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_SUBNET"},
      {path::kOVPC_00_0010_SubnetMask, "0.0.0.0", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 0.0.0.0"},
      {path::kOVPC_00_0010_SubnetMask, "255.255.255.255", OVEFW_RESULT_INVALID_FORMAT,
       "MSG_ILLEGAL_IP_LOCAL: 255.255.255.255"},
      {path::kOVPC_00_0010_Gateway, "0.0.0.0", OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0010_Gateway, "0.0.0.1", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_IP_LOCAL: 0.0.0.1"},
      {path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8001), OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_VALUE"},
      {path::kOVPC_00_0010_NICAutoIP, std::to_string(0x8000), OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0064_SecurityMode, "254", OVEFW_RESULT_SUCCESS, ""},
      {path::kOVPC_00_0064_SecurityMode, "6", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_VALUE"},
      {path::kOVPC_00_0094_STAMode, "x", OVEFW_RESULT_INVALID_FORMAT, "MSG_ILLEGAL_VALUE"},
      {"OVPC.00_0020.DeviceName", "anything", OVEFW_RESULT_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    COVString msg;
    EXPECT_EQ(record->CheckSetupValue(c.item, c.value.c_str(), msg), c.result) << c.item << " = " << c.value;
    EXPECT_EQ(Text(msg), c.message) << c.item << " = " << c.value;
  }
}

TEST_F(SetupChecks, WithoutAnOwnerAddressAndKeyChecksCannotTell) {
  record->SetOwnerOVEFWInstance(nullptr);
  COVString msg("kept");
  EXPECT_EQ(record->CheckSetupValue(path::kOVPC_00_0010_IPAddress, "10.0.0.1", msg), OVEFW_RESULT_FAILED);
  EXPECT_EQ(record->CheckSetupValue(path::kOVPC_00_0065_Password, "long enough", msg), OVEFW_RESULT_FAILED);
  EXPECT_EQ(record->CheckSetupValue(path::kOVPC_00_0094_SSID, "", msg), OVEFW_RESULT_INVALID_FORMAT);
  EXPECT_EQ(Text(msg), "kept");
}

TEST_F(SetupChecks, Groups) {
  using Values = std::map<COVString, COVString>;
  const COVString ip(path::kOVPC_00_0010_IPAddress);
  const COVString mask(path::kOVPC_00_0010_SubnetMask);
  const COVString gateway(path::kOVPC_00_0010_Gateway);
  const COVString ssid(path::kOVPC_00_0094_SSID);
  const COVString station(path::kOVPC_00_0094_STAMode);
  const COVString security(path::kOVPC_00_0064_SecurityMode);
  const COVString passphrase(path::kOVPC_00_0065_Password);
  struct Case {
    _OVEFW_SETUP_ITEM_GROUP group;
    Values values;
    _OVEFW_RESULT result;
    const char* item;
    const char* message;
  };
  const Case cases[] = {
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "192.168.1.10"}, {mask, "255.255.255.0"}, {gateway, "0.0.0.0"}},
       OVEFW_RESULT_SUCCESS,
       "",
       ""},
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "192.168.1.10"}, {mask, "255.255.255.0"}, {gateway, "192.168.2.1"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0010_Gateway,
       "MSG_ILLEGAL_IP_PARE2"},
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "192.168.1.0"}, {mask, "255.255.255.0"}, {gateway, "0.0.0.0"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0010_IPAddress,
       "MSG_ILLEGAL_IP_PARE"},
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "192.168.1.10"}, {mask, "255.255.255.0"}, {gateway, "192.168.1.255"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0010_Gateway,
       "MSG_ILLEGAL_GATEWAY_PARE"},
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "192.168.1.10"}, {gateway, "0.0.0.0"}},
       OVEFW_RESULT_INVALID_PARAM,
       path::kOVPC_00_0010_SubnetMask,
       "MSG_ILLEGAL_IP"},
      {OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS,
       {{ip, "127.0.0.1"}, {mask, "255.255.255.0"}, {gateway, "0.0.0.0"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0010_IPAddress,
       "MSG_ILLEGAL_IP_LOCAL: 127.0.0.1"},
      {OVEFW_SETUP_ITEM_GROUP_WIRELESS,
       {{ssid, "Office"}, {station, "0"}, {security, "3"}, {passphrase, "correct horse"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0064_SecurityMode,
       ""},
      {OVEFW_SETUP_ITEM_GROUP_WIRELESS,
       {{ssid, "Office"}, {station, "1"}, {security, "3"}, {passphrase, "correct horse"}},
       OVEFW_RESULT_SUCCESS,
       "",
       ""},
      {OVEFW_SETUP_ITEM_GROUP_WIRELESS,
       {{ssid, "Office"}, {station, "1"}, {security, "4"}, {passphrase, "short"}},
       OVEFW_RESULT_INVALID_FORMAT,
       path::kOVPC_00_0065_Password,
       "MSG_ILLEGAL_WPA_B"},
      {OVEFW_SETUP_ITEM_GROUP_WIRELESS,
       {{ssid, "Office"}, {station, "1"}, {security, "1"}},
       OVEFW_RESULT_SUCCESS,
       "",
       ""},
      {OVEFW_SETUP_ITEM_GROUP_WIRELESS,
       {{ssid, "Office"}, {security, "0"}},
       OVEFW_RESULT_INVALID_PARAM,
       path::kOVPC_00_0094_STAMode,
       ""},
      {OVEFW_SETUP_ITEM_GROUP_SHARED_STORAGE, {}, OVEFW_RESULT_NOT_SUPPORTED, "", ""},
  };
  for (const Case& c : cases) {
    COVString item;
    COVString msg;
    EXPECT_EQ(record->CheckSetupValues(c.group, c.values, item, msg), c.result) << c.item << " " << c.message;
    EXPECT_EQ(Text(item), c.item);
    EXPECT_EQ(Text(msg), c.message) << c.item;
  }
}

}  // namespace
