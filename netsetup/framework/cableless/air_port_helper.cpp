#include "netsetup/framework/cableless/api/air_port_helper.h"

#include "netsetup/framework/cableless/api/ovsf_bundle_helper.h"

namespace {

std::mutex sharedMutex;
std::shared_ptr<OVAirPortHelper> shared;

using platform::PropertyList;

bool DecodesAsAscii(const platform::Bytes& bytes) {
  for (const std::uint8_t byte : bytes) {
    if (byte >= 0x80) return false;
  }
  return true;
}

// Every entry of the bundle's record, under its own key.
PropertyList Copy(const OVSFWirelessProperty& property) {
  PropertyList copy;
  if (property.apsESSID) copy.Set("apsESSID", PropertyList(*property.apsESSID));
  if (property.apsBSSID) copy.Set("apsBSSID", PropertyList(*property.apsBSSID));
  if (property.apsSecurityMode) copy.Set("apsSecurityMode", PropertyList(std::int64_t{*property.apsSecurityMode}));
  if (property.apsIsIBSS) copy.Set("apsIsIBSS", PropertyList(*property.apsIsIBSS));
  if (property.apsFrequency) copy.Set("apsFrequency", PropertyList(std::int64_t{*property.apsFrequency}));
  if (property.apsPassword) copy.Set("apsPassword", PropertyList(*property.apsPassword));
  if (property.apsPasswordRaw) copy.Set("apsPasswordRaw", PropertyList(*property.apsPasswordRaw));
  return copy;
}

// The wizard's numbering of the bundle's security modes; 1 is decided apart.
std::int64_t SecurityMode(std::int32_t mode) {
  switch (mode) {
    case 0: return 0;
    case 2:
    case 3: return 1;
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 254;
  }
}

void AskKeychain(OVSFAirPort& airPort, PropertyList& description) {
  const auto* ssid = description.Find<platform::Bytes>(PROPKEY_SSIDNameRaw);
  if (!ssid) return;
  auto password = airPort.GetKeychainPasswordWithESSID(*ssid);
  if (!password || !password->apsPasswordRaw) return;
  description.Set(PROPKEY_SSIDPasswordRaw, PropertyList(*password->apsPasswordRaw));
  if (password->apsPassword) description.Set(PROPKEY_SSIDPassword, PropertyList(*password->apsPassword));
  password->Wipe();
}

}  // namespace

std::shared_ptr<OVAirPortHelper> OVAirPortHelper::SharedAirPortHelper() {
  const std::lock_guard lock(sharedMutex);
  if (!shared) shared.reset(new OVAirPortHelper);
  return shared;
}

OVAirPortHelper::OVAirPortHelper() {
  observer_ = platform::NotificationCenter::Default().AddObserver(
      kApplicationWillTerminateNotification, nullptr,
      [this](const platform::Notification& notification) { ApplicationWillTerminate(notification); });
}

OVAirPortHelper::~OVAirPortHelper() { platform::NotificationCenter::Default().RemoveObserver(observer_); }

void OVAirPortHelper::ApplicationWillTerminate(const platform::Notification& /*notification*/) {
  std::shared_ptr<OVAirPortHelper> going;
  const std::lock_guard lock(sharedMutex);
  if (shared.get() == this) going = std::move(shared);
  // Released as the lock goes, while the delivery is still on: the centre allows a handler to remove itself.
}

std::optional<PropertyList> OVAirPortHelper::GetCurrentSSIDDictionary(bool keychain) {
  OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
  if (!airPort || !airPort->IsSupported()) return std::nullopt;
  const std::lock_guard lock(mutex_);
  if (m_objSSIDDictionary) {
    if (keychain && !m_objSSIDDictionary->Find(PROPKEY_SSIDPasswordRaw) && airPort->AirPortBundleKind() == 1)
      AskKeychain(*airPort, *m_objSSIDDictionary);
    return m_objSSIDDictionary;
  }

  auto property = airPort->GetCurrentWirelessProperty();
  if (!property) return std::nullopt;
  PropertyList description = Copy(*property);
  if (property->apsESSID) {
    description.Set(PROPKEY_SSIDNameRaw, PropertyList(*property->apsESSID));
    if (DecodesAsAscii(*property->apsESSID))
      description.Set(PROPKEY_SSIDName, PropertyList(std::string(platform::AsText(*property->apsESSID))));
  }
  if (property->apsIsIBSS)
    description.Set(PROPKEY_SSIDCommunicationMode, PropertyList(std::int64_t{*property->apsIsIBSS ? 0 : 1}));
  bool emptied = false;
  if (property->apsSecurityMode) {
    if (*property->apsSecurityMode == 1) {
      // Privacy that nothing else describes: without a stored key there is nothing the device could be told.
      const auto* ssid = description.Find<platform::Bytes>(PROPKEY_SSIDNameRaw);
      if (ssid && airPort->AirPortBundleKind() == 1 && !airPort->HasKeychainPasswordWithESSID(*ssid)) {
        description = PropertyList();
        emptied = true;
      } else {
        description.Set(PROPKEY_SSIDSecurityMode, PropertyList(std::int64_t{255}));
      }
    } else {
      description.Set(PROPKEY_SSIDSecurityMode, PropertyList(SecurityMode(*property->apsSecurityMode)));
    }
  }
  if (!emptied) {
    if (property->apsPasswordRaw) {
      description.Set(PROPKEY_SSIDPasswordRaw, PropertyList(*property->apsPasswordRaw));
      if (property->apsPassword) description.Set(PROPKEY_SSIDPassword, PropertyList(*property->apsPassword));
    } else if (keychain && airPort->AirPortBundleKind() == 1) {
      AskKeychain(*airPort, description);
    }
  }
  property->WipePassword();
  m_objSSIDDictionary = std::move(description);
  return m_objSSIDDictionary;
}

bool OVAirPortHelper::CheckNeedPasswordFromKeychain() {
  const auto description = GetCurrentSSIDDictionary(false);
  if (!description) return false;
  const auto* mode = description->Find<std::int64_t>(PROPKEY_SSIDSecurityMode);
  const auto* ssid = description->Find<platform::Bytes>(PROPKEY_SSIDNameRaw);
  OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
  return mode && *mode != 0 && !description->Find(PROPKEY_SSIDPasswordRaw) && airPort &&
         airPort->AirPortBundleKind() == 1 && ssid && airPort->HasKeychainPasswordWithESSID(*ssid);
}

bool OVAirPortHelper::IsRequireAdminForAirPortControl() {
  OVSFAirPort* airPort = OVSFBundleHelper::SharedAirPort();
  return airPort && airPort->IsRequireAdminForAirPortControl();
}
