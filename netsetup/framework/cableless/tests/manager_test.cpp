// What the cable-less setup manager answers on its own, before any Wi-Fi is asked: the map of a network in the form of
// the device's setup values, and the refusals of a manager that is not initialised.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "netsetup/framework/cableless/api/cableless_setup_manager.h"

namespace {

// Copies both sides into std::string, so that a whole map can be compared with a literal one in a
// single expectation.
std::map<std::string, std::string> Plain(const std::map<COVString, COVString>& map) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : map) out[std::string(key.View())] = std::string(value.View());
  return out;
}

// A null password leaves bGetPassword false from the value-initialisation, which stands for a
// network whose key was not read.
_EFWCSH_WLANINFO Network(std::int32_t security, const char* password) {
  _EFWCSH_WLANINFO info{};
  cableless::CopyText(info.szSSID, "OlvexHome");
  info.eSTAMode = 1;
  info.eSecurityType = security;
  if (password != nullptr) {
    info.bGetPassword = true;
    cableless::CopyText(info.szPassword, password);
  }
  return info;
}

TEST(CablelessManager, ANetworkBecomesTheDevicesSetupValuesWithTheKeyWhereItsKindWantsIt) {
  const CEFWCablelessSetupManager manager(nullptr);
  std::map<COVString, COVString> out;
  // With no key read, security 4 gives three entries and no password entry.
  ASSERT_TRUE(manager.makeWLanInfoMap(Network(4, nullptr), out));
  EXPECT_EQ(Plain(out), (std::map<std::string, std::string>{{"OVPC.00_0094.SSID", "OlvexHome"},
                                                            {"OVPC.00_0094.STAMode", "1"},
                                                            {"OVPC.00_0064.SecurityMode", "4"}}));
  // Kinds 1, 2 and 6 share the WEP entry, 3 and 4 the 00_0065 one, and 5 and -1 the 00_006C one.
  const struct {
    std::int32_t security;
    const char* key;
  } cases[] = {{1, "UI.OVPC.WEPKeyInfo.WEPKey.0"},   {2, "UI.OVPC.WEPKeyInfo.WEPKey.0"},
               {6, "UI.OVPC.WEPKeyInfo.WEPKey.0"},   {3, "OVPC.00_0065.Password"},
               {4, "OVPC.00_0065.Password"},         {5, "OVPC.00_006C.SecurityPassword"},
               {-1, "OVPC.00_006C.SecurityPassword"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.security);
    ASSERT_TRUE(manager.makeWLanInfoMap(Network(row.security, "home-passphrase"), out));
    // The three common entries plus one key. As out is reused, a WEP key left over from the row
    // for 6 would make five in the row for 3.
    EXPECT_EQ(out.size(), 4u);
    // A missing key makes operator[] insert an empty string, so the row fails by comparison
    // instead of throwing.
    EXPECT_EQ(Plain(out)[row.key], "home-passphrase");
  }
  // A network that cannot serve the setup gives nothing.
  _EFWCSH_WLANINFO unusable = Network(4, "home-passphrase");
  // The flag alone makes the difference: the same network without it was accepted in the loop. The
  // map still holds the last row's four entries, so finding it empty shows that a refusal clears
  // it.
  unusable.uiErrorFlags = EFWCSH_ERROR_5GHZ_BAND;
  EXPECT_FALSE(manager.makeWLanInfoMap(unusable, out));
  EXPECT_TRUE(out.empty());
}

TEST(CablelessManager, AManagerThatIsNotInitialisedRefusesAndTellsNothing) {
  CEFWCablelessSetupManager manager(nullptr);
  EXPECT_EQ(manager.Execute(0, 0), OVEFW_RESULT_NOT_INITIALIZED);
  EXPECT_EQ(manager.StopAsync(), OVEFW_RESULT_NOT_INITIALIZED);
  manager.Stop();
  EXPECT_FALSE(manager.IsAvailable());
  EXPECT_FALSE(manager.IsCanDoStop());
  EXPECT_FALSE(manager.IsWLanUse5GHzFrequencyBand());
  // Filled beforehand, so that the check for an empty map proves clearing.
  std::map<COVString, COVString> out{{"stale", "value"}};
  EXPECT_FALSE(manager.GetStartupWLanInfo(out));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(manager.GetCurrentWLanInfo(out, false));
}

}  // namespace
