// The Wi-Fi control bundle's shared objects as the cable-less helpers ask them, and the bridge that drives them.
#pragma once

#include <memory>

#include "companions/wifi/api/ovsf.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"

namespace cableless {

// A setup object of the bundle, taken from OVSFBundleHelper at each use.
class BundleSetupObject : public virtual IOVSFCablelessSetupObject {
 public:
  // The bundle's object now; null when the bundle is not there.
  virtual OVSFCablelessSetupProtocol* Protocol() const = 0;

  bool IsCablelessSetupNow() override;
  bool IsIBSSCreatedForCablelessSetup() override;
  std::int32_t ErrorLevel() override;
  std::optional<OVSFCapabilityAnswer> GetCablelessSetupCapabilityWithHWType(const std::string& hardwareType,
                                                                            bool ibssCheckOn) override;
};

// The bundle's object behind a setup object the helpers were given; the shared OVSFAirPort for none.
OVSFCablelessSetupProtocol* ProtocolOf(IOVSFCablelessSetupObject* setup);

IOVSFAirPortObject* SharedAirPortObject();
IOVSFCablelessSetupObject* SharedSimpleAPAirPortSetupObject();

std::shared_ptr<IEFWCablelessSetupCocoaBridge> CreateCocoaBridge();

}  // namespace cableless
