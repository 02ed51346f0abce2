/*
 * Exercises a device record's flags, merging, command options and property reads on objects built
 * in place, with no device or network behind them. A record stands alone or is tied to a manager
 * through SetOwnerOVECMInstance, after which its option lookups go to that manager. Each test
 * builds its own records, so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include <string>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/engine/api/module_params.h"

namespace {

std::string Text(const COVString& text) { return std::string(text.View()); }

TEST(Record, FlagsKeepToTheirSlotsAndUnknownTypesChangeNothing) {
  COVECMNIFInfo record;
  record.SetUnicast(OVECM_CONNECT_TYPE_OCSS_HTTP, true);
  // The flag set for HTTP reads back for USB: the two service connections share one slot, and OVPC
  // has its own.
  EXPECT_TRUE(record.IsUnicast(OVECM_CONNECT_TYPE_OCSS_USB));
  EXPECT_FALSE(record.IsUnicast(OVECM_CONNECT_TYPE_OVPC));
  // 7 and -1 lie outside the slots, so the setters have to drop them; a write through them could
  // land on another flag.
  record.SetDiscovery(static_cast<_OVECM_CONNECT_TYPE>(7), true);
  record.SetUnicast(static_cast<_OVECM_CONNECT_TYPE>(-1), true);
  EXPECT_FALSE(record.IsDiscovery(static_cast<_OVECM_CONNECT_TYPE>(7)));
  EXPECT_FALSE(record.IsDiscovery(OVECM_CONNECT_TYPE_OVPC));
  EXPECT_FALSE(record.IsDiscovery(OVECM_CONNECT_TYPE_OCSS_USB));
  EXPECT_FALSE(record.IsUnicast(static_cast<_OVECM_CONNECT_TYPE>(-1)));
  EXPECT_EQ(record.GetCommand(), -1);
}

TEST(Record, MergingFillsGapsAndNeverClearsAFlag) {
  COVECMNIFInfo kept;
  COVECMNIFInfo arriving;
  kept.SetUnicast(OVECM_CONNECT_TYPE_OVPC, true);
  arriving.SetMACAddress("00:11:22:33:44:55");
  arriving.SetUSBConnected(true);
  arriving.SetLimitedBroadcastEnable(true);
  // Of the values set on the arriving record, this is the one that merging must not carry over.
  arriving.SetProbeCallbackCompletion(true);
  kept.MargeNIFInfo(arriving);
  EXPECT_EQ(Text(kept.GetMACAddress()), "00:11:22:33:44:55");
  EXPECT_TRUE(kept.IsUnicast(OVECM_CONNECT_TYPE_OVPC));
  EXPECT_TRUE(kept.IsUSBConnected());
  EXPECT_TRUE(kept.IsLimitedBroadcastEnable());
  EXPECT_FALSE(kept.IsProbeCallbackCompletion());

  COVECMNIFInfo other;
  other.SetMACAddress("66:77:88:99:AA:BB");
  kept.MargeNIFInfo(other);
  EXPECT_EQ(Text(kept.GetMACAddress()), "00:11:22:33:44:55");
}

TEST(Record, CommandOptionsFallBackToTheManagerThenTheTable) {
  COVECMNIFInfo alone;
  EXPECT_EQ(alone.getTimeout(OVECM_TIMEOUT_CheckUnicast), 3000);
  EXPECT_EQ(alone.getRetryCount(OVECM_TIMEOUT_CheckUnicast), 3);
  EXPECT_EQ(alone.getRetryCount(OVECM_TIMEOUT_RebootPolling), 1);
  EXPECT_EQ(alone.getRetryCount(OVECM_TIMEOUT_GetDetail), 8);

  COVECM manager;
  ASSERT_TRUE(manager.SetProperty("Option.Unlock.Timeout", "750"));
  COVECMNIFInfo owned;
  owned.SetOwnerOVECMInstance(&manager);
  EXPECT_EQ(owned.getTimeout(OVECM_TIMEOUT_Unlock), 750);
  // A manager that was never initialised holds no defaults of its own.
  EXPECT_EQ(owned.getTimeout(OVECM_TIMEOUT_Lock), 0);

  COVModuleParamCollection params;
  // The 750 comes from the manager's property; no retry count was set there, and 1 still arrives.
  owned.setupModuleParams(OVECM_TIMEOUT_Unlock, params, "OVMDOVPC");
  EXPECT_EQ(params.GetParam("OVMDOVPC.timeout", false)->ToString(), COVString("750"));
  EXPECT_EQ(params.GetParam("OVMDOVPC.retry", false)->ToString(), COVString("1"));
}

TEST(Record, PropertyAccessWithoutATreeFailsQuietly) {
  COVECMNIFInfo record;
  EXPECT_EQ(record.GetConstProperty("OVPC.LockMode"), nullptr);
  EXPECT_EQ(record.GetConstRootProperty(), nullptr);
  EXPECT_EQ(Text(record.GetPropertyString("OVPC.LockMode")), "");
  COVVariant value;
  EXPECT_FALSE(record.GetPropertyValue("OVPC.LockMode", value));
}

}  // namespace
