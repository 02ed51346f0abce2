#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"

namespace path = ovefw::path;
using framework_test::SetAddress;
using framework_test::SetNumber;
using framework_test::SetText;
using framework_test::Text;

namespace {

struct Seen {
  const char* name;
  int security;
};

class NetworkList : public framework_test::RecordTest {
 protected:
  void SetUp() override {
    SetNumber(*record, path::kOVPC_00_0008_SupportTopology, 0x5);
    SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType2, 0x100);
    SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType3, 0x1);
  }

  // The device's list as its answers fill it: counts and fields as texts of numbers.
  void Report(bool adhoc, const std::vector<Seen>& networks, int count = -2) {
    const char* first = adhoc ? "OVPC.00_0058.IBSSID." : "OVPC.00_0056.ESSID.";
    const char* second = adhoc ? "OVPC.00_0059.IBSSID." : "OVPC.00_0057.ESSID.";
    const char* nameField = adhoc ? "IBSSIDName" : "ESSIDName";
    SetText(*record, adhoc ? path::kOVPC_00_0058_IBSSIDCount : path::kOVPC_00_0056_ESSIDCount,
            std::to_string(count == -2 ? static_cast<int>(networks.size()) : count).c_str());
    for (int n = 0; n < static_cast<int>(networks.size()); ++n) {
      const std::string stem = std::string(n < 7 ? first : second) + std::to_string(n < 7 ? n : n - 7) + ".";
      SetText(*record, (stem + nameField).c_str(), networks[n].name);
      SetText(*record, (stem + "SecurityType").c_str(), std::to_string(networks[n].security).c_str());
      SetText(*record, (stem + "ChannelNum").c_str(), std::to_string(n + 1).c_str());
    }
  }

  std::vector<std::string> Listed(bool adhoc) {
    const char* first = adhoc ? "UI.OVPC.00_0058.IBSSID." : "UI.OVPC.00_0056.ESSID.";
    const char* second = adhoc ? "UI.OVPC.00_0059.IBSSID." : "UI.OVPC.00_0057.ESSID.";
    const char* nameField = adhoc ? "IBSSIDName" : "ESSIDName";
    const auto count =
        record->GetCurrentValue(adhoc ? path::kUI_OVPC_00_0058_IBSSIDCount : path::kUI_OVPC_00_0056_ESSIDCount)
            .ToInt32(-1);
    EXPECT_EQ(count,
              record->GetCurrentValue(adhoc ? path::kUI_OVPC_00_0059_IBSSIDCount : path::kUI_OVPC_00_0057_ESSIDCount)
                  .ToInt32(-1));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      const std::string stem = std::string(i < 7 ? first : second) + std::to_string(i < 7 ? i : i - 7) + ".";
      names.push_back(Text(record->GetCurrentValue((stem + nameField).c_str())) + "/" +
                      Text(record->GetCurrentValue((stem + "SecurityType").c_str())));
    }
    return names;
  }
};

TEST_F(NetworkList, ListsJoinableNetworksOnceEach) {
  // WEP and WPA (bits 0 and 1) and type 5 (bit 2), not the open type-0 networks (bit 14).
  SetText(*record, path::kOVPC_00_0064_SupportSecurity, std::to_string(0x7).c_str());
  Report(false, {{"Home", 2}, {"Home", 4}, {"Home", 5}, {"Open", 0}, {"Free", 1}, {"Odd", 7}, {"Fast", 9}});
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(false), (std::vector<std::string>{"Home/2", "Home/5", "Free/1"}));

  SetText(*record, path::kOVPC_00_0064_AdhocSupportSecurity, "1");
  Report(true, {{"Peer", 5}, {"Peer", 3}, {"Peer", 2}, {"Lone", 1}});
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(true), (std::vector<std::string>{"Peer/3", "Lone/1"}));
}

TEST_F(NetworkList, FillsBothFunctionNumbersAndStopsAtFourteen) {
  SetText(*record, path::kOVPC_00_0064_SupportSecurity, "0");
  std::vector<Seen> many;
  static const char* const names[] = {"n0", "n1", "n2",  "n3",  "n4",  "n5",  "n6", "n7",
                                      "n8", "n9", "n10", "n11", "n12", "n13", "n14"};
  for (const char* name : names) many.push_back({name, 1});
  Report(false, std::vector<Seen>(many.begin(), many.begin() + 9));
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  const auto nine = Listed(false);
  ASSERT_EQ(nine.size(), 9u);
  EXPECT_EQ(Text(record->GetCurrentValue("UI.OVPC.00_0057.ESSID.1.ESSIDName")), "n8");

  // A count beyond what the list can hold, or below none, is bounded.
  Report(false, many, 2147483647);
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(false).size(), 14u);
  Report(false, many, -5);
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_TRUE(Listed(false).empty());
}

TEST_F(NetworkList, ADeviceWithoutTheSecondWirelessTypeGetsNoList) {
  SetNumber(*record, path::kOVPC_00_0008_SupportTopologyType3, 0);
  Report(false, {{"Home", 1}});
  EXPECT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->ConvertCurrentSSID(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetConstProperty(path::kUI_OVPC_00_0056_ESSIDCount), nullptr);
  EXPECT_EQ(record->GetConstProperty(path::kOVPC_00_0093_SSID), nullptr);
}

TEST_F(NetworkList, MakesTheCurrentNetworkNameDisplayable) {
  struct Case {
    const char* current;
    const char* configured;
    const char* shown;
  };
  const std::string forty(40, 'w');
  const Case cases[] = {
      {"", forty.c_str(), "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
      {"Tab\there", "", "Tab?here"},
      {"", "", "?"},
      {forty.c_str(), "", forty.c_str()},  // printable: kept as it is
  };
  for (const Case& c : cases) {
    SetText(*record, path::kOVPC_00_0093_SSID, c.current);
    SetText(*record, path::kOVPC_00_0094_SSID, c.configured);
    EXPECT_EQ(record->ConvertCurrentSSID(), OVEFW_RESULT_SUCCESS);
    EXPECT_EQ(Text(record->GetCurrentValue(path::kOVPC_00_0093_SSID)), c.shown) << c.current;
  }
  auto bare = maker->Make();
  SetNumber(*bare, path::kOVPC_00_0008_SupportTopology, 0x4);
  SetNumber(*bare, path::kOVPC_00_0008_SupportTopologyType2, 0x100);
  SetNumber(*bare, path::kOVPC_00_0008_SupportTopologyType3, 0x1);
  EXPECT_EQ(bare->ConvertCurrentSSID(), OVEFW_RESULT_FAILED);
}

TEST_F(NetworkList, AnAllOnesGatewayOfAnAutomaticAddressMeansNone) {
  SetAddress(*record, path::kOVPC_00_0010_Gateway, "255.255.255.255");
  SetNumber(*record, path::kOVPC_00_0010_NICAutoIP, 0x8000);
  EXPECT_EQ(record->ConvertDefaultGateway(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Text(record->GetCurrentValue(path::kOVPC_00_0010_Gateway)), "255.255.255.255");
  SetNumber(*record, path::kOVPC_00_0010_NICAutoIP, 0x0004);
  EXPECT_EQ(record->ConvertDefaultGateway(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Text(record->GetCurrentValue(path::kOVPC_00_0010_Gateway)), "0.0.0.0");
  auto bare = maker->Make();
  SetNumber(*bare, path::kOVPC_00_0010_NICAutoIP, 0x0004);
  EXPECT_EQ(bare->ConvertDefaultGateway(), OVEFW_RESULT_FAILED);
}

}  // namespace
