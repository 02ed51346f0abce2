// A program that does not carry the Wi-Fi control bundle has no Wi-Fi side.
#include <gtest/gtest.h>

#include "netsetup/framework/cableless/api/air_port_helper.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"

namespace {

TEST(WithoutWifiBundle, NothingIsHandedOutAndNothingIsCleanedUp) {
  for (int call = 0; call < 2; ++call) {
    EXPECT_EQ(OVSFBundleHelper::SharedAirPort(), nullptr);
    EXPECT_EQ(OVSFBundleHelper::SharedSimpleAPAirPortSetup(), nullptr);
    OVSFBundleHelper::CleanupSharedAirPort();
    OVSFBundleHelper::CleanupSharedSimpleAPAirPortSetup();
  }
  const cableless::WifiSide side = cableless::ProgramWifiSide();
  EXPECT_FALSE(side.sharedAirPort || side.sharedSimpleAPAirPortSetup || side.createBridge);
  const auto helper = OVAirPortHelper::SharedAirPortHelper();
  EXPECT_FALSE(helper->GetCurrentSSIDDictionary(true));
  EXPECT_FALSE(helper->CheckNeedPasswordFromKeychain());
  EXPECT_FALSE(helper->IsRequireAdminForAirPortControl());
}

}  // namespace
