// The program's Wi-Fi side: the Wi-Fi control bundle among the program's plug-ins, and the bridge over it.
#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"
#include "netsetup/framework/cableless/bundle_objects.h"

namespace cableless {
namespace {

class AirPortObject final : public IOVSFAirPortObject, public BundleSetupObject {
 public:
  OVSFCablelessSetupProtocol* Protocol() const override { return OVSFBundleHelper::SharedAirPort(); }

  std::optional<OVSFStatusAnswer> GetNICAvailability() override {
    OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
    const auto answer = airPort ? airPort->GetNICAvailability() : std::nullopt;
    if (!answer) return std::nullopt;
    return OVSFStatusAnswer{.ReturnCode = answer->ReturnCode, .value = answer->HasEnableNIC};
  }

  std::optional<OVSFStatusAnswer> GetWirelessLANStatus() override {
    OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
    const auto answer = airPort ? airPort->GetWirelessLANStatus() : std::nullopt;
    if (!answer) return std::nullopt;
    return OVSFStatusAnswer{.ReturnCode = answer->ReturnCode, .value = answer->IsWirelessOn};
  }
};

class SimpleAPObject final : public BundleSetupObject {
 public:
  OVSFCablelessSetupProtocol* Protocol() const override { return OVSFBundleHelper::SharedSimpleAPAirPortSetup(); }
};

AirPortObject airPortObject;
SimpleAPObject simpleAPObject;

}  // namespace

bool BundleSetupObject::IsCablelessSetupNow() {
  OVSFCablelessSetupProtocol* setup = Protocol();
  return setup && setup->IsCablelessSetupNow();
}

bool BundleSetupObject::IsIBSSCreatedForCablelessSetup() {
  OVSFCablelessSetupProtocol* setup = Protocol();
  return setup && setup->IsIBSSCreatedForCablelessSetup();
}

std::int32_t BundleSetupObject::ErrorLevel() {
  OVSFCablelessSetupProtocol* setup = Protocol();
  return setup ? setup->ErrorLevel() : kOVSFWifiControlLost;
}

std::optional<OVSFCapabilityAnswer> BundleSetupObject::GetCablelessSetupCapabilityWithHWType(
    const std::string& hardwareType, bool ibssCheckOn) {
  OVSFCablelessSetupProtocol* setup = Protocol();
  const auto answer = setup ? setup->GetCablelessSetupCapability(hardwareType, ibssCheckOn) : std::nullopt;
  if (!answer) return std::nullopt;
  return OVSFCapabilityAnswer{.ReturnCode = answer->ReturnCode,
                              .CanCablelessSetup = answer->CanCablelessSetup,
                              .ESSIDName = answer->ESSIDName,
                              .CanSimpleAPSetup = answer->CanSimpleAPSetup,
                              .CanAutoSetup = answer->CanAutoSetup};
}

OVSFCablelessSetupProtocol* ProtocolOf(IOVSFCablelessSetupObject* setup) {
  if (auto* bundled = dynamic_cast<BundleSetupObject*>(setup)) return bundled->Protocol();
  return OVSFBundleHelper::SharedAirPort();
}

IOVSFAirPortObject* SharedAirPortObject() { return OVSFBundleHelper::SharedAirPort() ? &airPortObject : nullptr; }

IOVSFCablelessSetupObject* SharedSimpleAPAirPortSetupObject() {
  return OVSFBundleHelper::SharedSimpleAPAirPortSetup() ? &simpleAPObject : nullptr;
}

// A program that does not carry the bundle has no Wi-Fi side: the cable-less setup is then not offered.
WifiSide ProgramWifiSide() {
  if (!OVSFBundleHelper::SharedAirPort()) return {};
  return {.sharedAirPort = SharedAirPortObject,
          .sharedSimpleAPAirPortSetup = SharedSimpleAPAirPortSetupObject,
          .createBridge = CreateCocoaBridge};
}

}  // namespace cableless
