#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/devices/tests/record_fixture.h"

namespace path = ovefw::path;
using framework_test::SetAddress;
using framework_test::SetByte;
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

  // The device's list as the configuration service's answers fill it: the whole count in both tables, the networks
  // after the seventh in the second. Fields are bytes, as the answers carry them; a count that no byte can hold is
  // written as the text of its number.
  void Report(bool adhoc, const std::vector<Seen>& networks, int count = -2) {
    if (count == -2) count = static_cast<int>(networks.size());
    for (const char* where : {Count(adhoc, false), Count(adhoc, true)}) {
      if (count >= 0 && count <= 255) {
        SetByte(*record, where, static_cast<std::uint8_t>(count));
      } else {
        SetText(*record, where, std::to_string(count).c_str());
      }
    }
    for (int n = 0; n < static_cast<int>(networks.size()); ++n) Put(adhoc, n < 7 ? n : n - 7, n >= 7, networks[n]);
  }

  // The lists as a device answers them over the configuration protocol: each with its own count, the first full
  // before the second holds any.
  void Answer(bool adhoc, const std::vector<Seen>& networks) {
    const auto size = static_cast<int>(networks.size());
    SetByte(*record, Count(adhoc, false), static_cast<std::uint8_t>(std::min(size, 7)));
    SetByte(*record, Count(adhoc, true), static_cast<std::uint8_t>(std::max(size - 7, 0)));
    for (int n = 0; n < size; ++n) Put(adhoc, n < 7 ? n : n - 7, n >= 7, networks[n]);
  }

  static const char* Count(bool adhoc, bool second) {
    if (adhoc) return second ? "OVPC.00_0059.IBSSIDCount" : path::kOVPC_00_0058_IBSSIDCount;
    return second ? "OVPC.00_0057.ESSIDCount" : path::kOVPC_00_0056_ESSIDCount;
  }

  void Put(bool adhoc, int slot, bool second, const Seen& network) {
    const char* list = adhoc ? (second ? "OVPC.00_0059.IBSSID." : "OVPC.00_0058.IBSSID.")
                             : (second ? "OVPC.00_0057.ESSID." : "OVPC.00_0056.ESSID.");
    const std::string stem = std::string(list) + std::to_string(slot) + ".";
    SetText(*record, (stem + (adhoc ? "IBSSIDName" : "ESSIDName")).c_str(), network.name);
    SetText(*record, (stem + "DisplayString").c_str(), network.name);
    SetByte(*record, (stem + "SecurityType").c_str(), static_cast<std::uint8_t>(network.security));
    SetByte(*record, (stem + "ChannelNum").c_str(), static_cast<std::uint8_t>(slot + 1));
    SetByte(*record, (stem + "SignalLevel").c_str(), 2);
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

// Over the configuration protocol the second list counts only its own networks; made whole, both lists are shown.
TEST_F(NetworkList, ListsWhatBothProtocolAnswersHoldOnceMadeWhole) {
  SetText(*record, path::kOVPC_00_0064_SupportSecurity, std::to_string(0x401F).c_str());
  SetText(*record, path::kOVPC_00_0064_AdhocSupportSecurity, "3");
  // Fourteen seen: a WEP network seen twice as two kinds, one seen twice alike, enterprise kinds (7, 8, 10).
  Answer(false, {{"a0", 0},
                 {"a1", 1},
                 {"a2", 2},
                 {"a3", 3},
                 {"a4", 4},
                 {"a5", 5},
                 {"a6", 6},
                 {"a2", 4},
                 {"a7", 7},
                 {"a8", 8},
                 {"a9", 9},
                 {"a10", 10},
                 {"a6", 6},
                 {"a13", 1}});
  Answer(true, {{"p0", 1}, {"p1", 5}, {"p2", 2}});
  ASSERT_EQ(record->MakeWholeSSIDListCountForOVPC(), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(false),
            (std::vector<std::string>{"a0/0", "a1/1", "a2/2", "a3/3", "a4/4", "a5/5", "a6/6", "a9/9", "a13/1"}));
  EXPECT_EQ(Text(record->GetCurrentValue("UI.OVPC.00_0057.ESSID.1.DisplayString")), "a13");
  EXPECT_EQ(Listed(true), (std::vector<std::string>{"p0/1", "p2/2"}));

  // Made whole twice, the count stays; a full first list with an empty second is seven, and a short one stands.
  ASSERT_EQ(record->MakeWholeSSIDListCountForOVPC(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(record->GetCurrentValue(path::kOVPC_00_0056_ESSIDCount).ToInt32(-1), 14);
  Answer(false, {{"b0", 1}, {"b1", 1}, {"b2", 1}, {"b3", 1}, {"b4", 1}, {"b5", 1}, {"b6", 1}});
  ASSERT_EQ(record->MakeWholeSSIDListCountForOVPC(), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(record->MakeWholeSSIDListCountForOVPC(), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(false).size(), 7u);
  Answer(false, {{"c0", 1}, {"c1", 1}});
  ASSERT_EQ(record->MakeWholeSSIDListCountForOVPC(), OVEFW_RESULT_SUCCESS);
  ASSERT_EQ(record->CreateOptimizeSSIDList(), OVEFW_RESULT_SUCCESS);
  EXPECT_EQ(Listed(false), (std::vector<std::string>{"c0/1", "c1/1"}));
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

// What the device said of its scan for networks decides whether it is asked for one and when the wait for it ends;
// -1 leaves a property out, as a device that never sent it.
TEST_F(NetworkList, TheDevicesOwnWordsDecideTheScanForNetworks) {
  struct Case {
    int settings, accessPoints, adhoc, accessPointSignal, adhocSignal;
    bool asked, finished;
  };
  const Case cases[] = {
      {-1, -1, -1, -1, -1, false, true},         // an older device: never asked, nothing to wait for
      {0x0, 0x0, 0x0, -1, -1, false, true},      // wired only
      {0x1, 0x2, 0x2, 0, 0, false, true},        // checks a change of network, but cannot be asked
      {0x2, 0x2, 0x2, 0xFF, 0xFF, true, false},  // both lists still being scanned
      {0x3, 0x2, 0x2, 0, 0xFF, true, false},     // access points found, ad-hoc networks not yet
      {0x2, 0x2, 0x2, 0, -1, true, false},       // an ad-hoc list not yet read
      {0x2, 0x2, 0x2, 0, 1, true, true},         // both found
      {0x2, 0x2, 0x0, 0, 0xFF, true, true},      // ad-hoc networks are not scanned: their list is as it is
      {0x2, -1, 0x1, 0xFF, 0xFF, true, true},    // neither list kind is scanned
      {0x2, 0x6, 0x2, 0xFF, 0, true, false},     // other bits beside the scan's
  };
  for (const Case& c : cases) {
    auto device = maker->Make();
    const auto put = [&](const char* where, int value, bool wide) {
      if (value < 0) return;
      if (wide)
        SetNumber(*device, where, static_cast<std::uint32_t>(value));
      else
        SetByte(*device, where, static_cast<std::uint8_t>(value));
    };
    put(path::kOVPC_00_0100_SupportWLanSettings, c.settings, true);
    put(path::kOVPC_00_0100_SupportESSIDList, c.accessPoints, false);
    put(path::kOVPC_00_0100_SupportIBSSIDList, c.adhoc, false);
    put(path::kOVPC_00_0056_SignalLevelType, c.accessPointSignal, false);
    put(path::kOVPC_00_0058_SignalLevelType, c.adhocSignal, false);
    const std::string name = std::to_string(c.settings) + "/" + std::to_string(c.accessPoints) + "/" +
                             std::to_string(c.adhoc) + "/" + std::to_string(c.accessPointSignal) + "/" +
                             std::to_string(c.adhocSignal);
    EXPECT_EQ(device->IsSupportSSIDTriggerScanForOVPC(), c.asked) << name;
    EXPECT_EQ(device->IsSSIDTriggerScanFinishedForOVPC(), c.finished) << name;
  }
}

TEST_F(NetworkList, AScanIsAskedForOnceAndCountsAsStartedWhenTheDeviceTookIt) {
  EXPECT_FALSE(record->IsSSIDTriggerScanStartedForOVPC());  // no answer yet
  ASSERT_EQ(record->MakeSSIDListRefreshCommandForOVPC(), OVEFW_RESULT_SUCCESS);
  const COVProperty* refresh = record->GetConstProperty(path::kOVPC_00_005A_SSIDListRefresh);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->ToByte(0), 1);
  EXPECT_TRUE(refresh->IsModify());
  const std::pair<std::uint8_t, bool> replies[] = {{0, true}, {1, true}, {2, false}, {0xFF, false}};
  for (const auto& [reply, started] : replies) {
    SetByte(*record, path::kOVPC_00_005A_SSIDListRefreshReply, reply);
    EXPECT_EQ(record->IsSSIDTriggerScanStartedForOVPC(), started) << int{reply};
  }
}
}  // namespace
