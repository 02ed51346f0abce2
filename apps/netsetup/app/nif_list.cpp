#include "apps/netsetup/app/nif_list.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>

#include "apps/netsetup/app/notifications.h"
#include "net/base/api/exception.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace netsetup {
namespace {

using platform::PropertyList;
using namespace std::chrono_literals;

constexpr auto kFirstProbeWait = 5s;
constexpr auto kShortProbeTimeout = 20s;
constexpr auto kLongProbeTimeout = 60s;
constexpr int kWrongPassword = 7;
constexpr int kNoMACAddress = 15;
constexpr std::array kCablelessStepsThatMoveOn = {2, 5, 9};
// How a probe answer came, as the framework's probe reports tell it.
enum ProbeConnection : int { kProbeUSB = 0, kProbeWiredLAN = 1, kProbeWirelessLAN = 2 };

// The framework's text for "no address", read once for the whole process; sorting puts it before every address.
std::once_flag sNoneMarkerOnce;
std::string sNoneMarker;

PropertyList Text(std::string value) { return PropertyList(std::move(value)); }
PropertyList Number(std::int64_t value) { return PropertyList(value); }

std::string TextOf(const PropertyList& entry, std::string_view key) {
  const std::string* value = entry.Find<std::string>(key);
  return value != nullptr ? *value : std::string();
}

bool FlagOf(const PropertyList& entry, std::string_view key) {
  const bool* value = entry.Find<bool>(key);
  return value != nullptr && *value;
}

// The password panel answers with its return code, 1 for OK; a boolean says the same.
bool Accepted(const PropertyList& info) {
  if (const bool* value = info.Find<bool>("Result")) return *value;
  const std::int64_t* code = info.Find<std::int64_t>("Result");
  return code != nullptr && *code == 1;
}

void Remove(PropertyList& entry, std::initializer_list<std::string_view> keys) {
  const auto* entries = entry.As<PropertyList::Dictionary>();
  if (entries == nullptr) return;
  PropertyList::Dictionary kept;
  for (const auto& item : *entries) {
    if (std::find(keys.begin(), keys.end(), item.first) == keys.end()) kept.push_back(item);
  }
  entry = PropertyList(std::move(kept));
}

std::string FrameworkText(const COVEFW& core, const char* key) { return StringFromCOVString(core.GetStringEx(key)); }

std::string ReadablePicture(const COVEFW& core, const char* id) {
  const std::string path = StringFromCOVString(core.GetResourceFilePath(id));
  return !path.empty() && ::access(path.c_str(), R_OK) == 0 ? path : std::string();
}

// What the device object tells of itself, read under its own lock.
struct DeviceFacts {
  std::string mac, address, model;
  bool unicast = false;
};

std::optional<DeviceFacts> ReadDevice(OVEFWNIFInfoObject object) {
  auto* nif = reinterpret_cast<COVEFWNIFInfo*>(object);
  if (nif == nullptr) return std::nullopt;
  DeviceFacts facts;
  try {
    facts.unicast = nif->IsUDPUnicast();
    nif->Lock();
    // Given back however the reading ends.
    const struct Unlocker {
      COVEFWNIFInfo* device;
      ~Unlocker() {
        try {
          device->Unlock();
        } catch (EOVException* thrown) {
          thrown->Destroy();
        }
      }
    } unlocker{nif};
    facts.mac = StringFromCOVString(nif->GetMACAddress());
    facts.address = StringFromCOVString(nif->GetDisplayIPAddress());
    facts.model = StringFromCOVString(nif->GetModelname());
  } catch (EOVException* thrown) {
    thrown->Destroy();
    return std::nullopt;
  }
  return facts;
}

// The device record itself stays behind: it is good only while the framework's call lasts, and no page needs it.
PropertyList CompletionInfo(const OVEFWNIFInfoProperty& property) {
  PropertyList info;
  info.Set("MAC Address", Text(property.MACAddress));
  info.Set("ConnectType", Number(property.ConnectType));
  info.Set("Result", Number(property.Result));
  return info;
}

PropertyList RefusalInfo(int code) {
  PropertyList info;
  info.Set("Result", Number(code));
  return info;
}

// The order of addresses: none first, then as the socket address compares them. An address that cannot be read is
// taken as 0.0.0.0, so that the order stays strict.
using AddressKey = std::tuple<int, int, std::array<std::uint8_t, 16>>;
AddressKey KeyOfAddress(const std::string& text) {
  if (text == sNoneMarker) return {0, 0, {}};
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return {1, 4, bytes};
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return {1, 6, bytes};
  return {1, 4, {}};
}

}  // namespace

std::unique_ptr<OVEasyNIFList> OVEasyNIFList::Create(OVEFWHandle& handle) {
  if (handle.GetOVEFW() == nullptr) return nullptr;
  std::unique_ptr<OVEasyNIFList> model(new OVEasyNIFList(handle));
  if (!handle.AddCallbackWithOwner(model.get())) return nullptr;
  return model;
}

OVEasyNIFList::OVEasyNIFList(OVEFWHandle& handle) : m_objOVEFWHandle(handle) {
  const COVEFW& core = Core();
  std::call_once(sNoneMarkerOnce, [&] { sNoneMarker = FrameworkText(core, "NIFLIST_ITEM_NONE"); });
  m_texts = {.usb = FrameworkText(core, "TEXT_USB"),
             .wired = FrameworkText(core, "TEXT_WIRED_LAN"),
             .wireless = FrameworkText(core, "TEXT_WIRELESS_LAN"),
             .complete = FrameworkText(core, "NIFLIST_ITEM_NETWORK_SETTINGS_COMPLETE"),
             .notComplete = FrameworkText(core, "NIFLIST_ITEM_NETWORK_SETTINGS_NOT_COMPLETE"),
             .notSupported = FrameworkText(core, "NIFLIST_ITEM_NOT_SUPPORTED"),
             .greenIcon = ReadablePicture(core, "STATUS_GREEN_IMAGE"),
             .redIcon = ReadablePicture(core, "STATUS_RED_IMAGE"),
             .usbNotSupported = core.GetConnectionType() == OVEFW_CONNECTIONMODE_FURTHER_10};
  m_passwordObservation = platform::Observation(OVInputPasswordCompletedNotification, nullptr,
                                                [this](const platform::Notification& n) { InputPasswordCompleted(n); });
}

OVEasyNIFList::~OVEasyNIFList() {
  *m_alive = false;
  m_passwordObservation = {};
  // Once the framework has let go of the bridge, no answer is on its way to this model.
  m_objOVEFWHandle.RemoveCallbackWithOwner(this);
}

void OVEasyNIFList::Post(const char* name, PropertyList userInfo) {
  userInfo.Set("NotificationName", Text(name));
  platform::NotificationCenter::Default().PostOnMainLoop(name, this, std::move(userInfo), false);
}

void OVEasyNIFList::RefreshList() { Post(OVNIFListUpdatedNotification); }

void OVEasyNIFList::OnMainLoop(std::function<void()> work) {
  platform::RunLoop::Main()->Post([alive = std::weak_ptr<bool>(m_alive), work = std::move(work)] {
    // The model is destroyed on the main thread, so it cannot go while this runs.
    if (const auto flag = alive.lock(); flag && *flag) work();
  });
}

bool OVEasyNIFList::LockContents() {
  m_pLockableContentsObject.lock();
  return true;
}
bool OVEasyNIFList::UnlockContents() {
  m_pLockableContentsObject.unlock();
  return true;
}
bool OVEasyNIFList::Lock1stProbe() {
  m_pLockable1stProbeObject.lock();
  return true;
}
bool OVEasyNIFList::Unlock1stProbe() {
  m_pLockable1stProbeObject.unlock();
  return true;
}

// --- probing ---

void OVEasyNIFList::FirstProbe() { StartProbe(true); }
void OVEasyNIFList::Reprobe() { StartProbe(false); }

void OVEasyNIFList::StartProbe(bool first) {
  if (IsProbingNow() || IsProbeWaiting1st()) StopProbe();
  ClearList();
  if (first && !m_obj1stProbeWaitTimer) {
    // Waiting starts before the search, so that no early answer is published on its own.
    {
      const std::lock_guard lock(m_pLockable1stProbeObject);
      m_bWaitingFor1stProbe = true;
    }
    m_obj1stProbeWaitTimer = std::make_unique<platform::Timer>(kFirstProbeWait, platform::Duration::zero(),
                                                               [this] { FirstProbeWaitForTimer(); });
  }
  if (const int refused = Core().Probe(); refused != 0) {
    m_obj1stProbeWaitTimer.reset();
    {
      const std::lock_guard lock(m_pLockable1stProbeObject);
      m_bWaitingFor1stProbe = false;
    }
    Post(OVSetupFailedNotification, RefusalInfo(refused));
    return;
  }
  if (!m_objProbeTimeoutTimer) {
    const bool shortSearch = !first || (Core().GetConnectionType() == OVEFW_CONNECTIONMODE_FURTHER_10 &&
                                        Core().GetWirelessSetupMethod() == 0);
    m_objProbeTimeoutTimer =
        std::make_unique<platform::Timer>(shortSearch ? kShortProbeTimeout : kLongProbeTimeout,
                                          platform::Duration::zero(), [this] { ProbeTimeoutForTimer(); });
  }
}

void OVEasyNIFList::FirstProbeWaitForTimer() {
  const std::lock_guard lock(m_pLockable1stProbeObject);
  m_obj1stProbeWaitTimer.reset();
  m_bWaitingFor1stProbe = false;
  if (!IsEmpty()) {
    RefreshList();
  } else if (IsProbingNow()) {
    m_bWaitingFor1stProbe = true;
    m_obj1stProbeWaitTimer = std::make_unique<platform::Timer>(kFirstProbeWait, platform::Duration::zero(),
                                                               [this] { FirstProbeWaitForTimer(); });
  }
}

void OVEasyNIFList::ProbeTimeoutForTimer() {
  StopProbe();
  if (IsEmpty()) RefreshList();  // so that the page learns that nothing was found
}

void OVEasyNIFList::StopProbe() {
  m_obj1stProbeWaitTimer.reset();
  m_objProbeTimeoutTimer.reset();
  {
    const std::lock_guard lock(m_pLockable1stProbeObject);
    m_bWaitingFor1stProbe = false;
  }
  if (const int refused = Core().StopProbe(); refused != 0) Post(OVSetupFailedNotification, RefusalInfo(refused));
}

void OVEasyNIFList::ClearList() {
  {
    const std::lock_guard lock(m_pLockableContentsObject);
    m_objContents.clear();
    m_iTotal = 0;
    m_iSelectionIndex = -1;
  }
  Core().RemoveAllNIFInfo();
}

void OVEasyNIFList::OnProbeWithNIFInfoProperty(const OVEFWProbeProperty& property) {
  const std::optional<DeviceFacts> device = ReadDevice(property.NIFInfoObject);
  if (!device) return;
  {
    const std::lock_guard lock(m_pLockableContentsObject);
    auto entry = std::find_if(m_objContents.begin(), m_objContents.end(),
                              [&](const PropertyList& e) { return TextOf(e, "MAC Address") == device->mac; });
    if (entry == m_objContents.end()) {
      PropertyList added;
      added.Set("NIFListItemID", Number(static_cast<std::int64_t>(m_objContents.size()) + 1));
      m_objContents.push_back(std::move(added));
      entry = std::prev(m_objContents.end());
    }
    const bool usb = property.ConnectType == kProbeUSB;
    entry->Set("MAC Address", Text(device->mac));
    entry->Set("IP Address", Text(device->address));
    entry->Set("Model Name", Text(device->model));
    entry->Set("ConnectType", Text(usb                                         ? m_texts.usb
                                   : property.ConnectType == kProbeWiredLAN    ? m_texts.wired
                                   : property.ConnectType == kProbeWirelessLAN ? m_texts.wireless
                                                                               : std::string()));
    entry->Set("Is Unicast", PropertyList(device->unicast));
    Remove(*entry, {"NIFStateIcon"});
    if (usb && m_texts.usbNotSupported) {
      entry->Set("Status", Text(m_texts.notSupported));
    } else {
      const std::string& icon = device->unicast ? m_texts.greenIcon : m_texts.redIcon;
      if (!icon.empty()) entry->Set("NIFStateIcon", Text(icon));
      entry->Set("Status", Text(device->unicast ? m_texts.complete : m_texts.notComplete));
    }
    m_iTotal = static_cast<std::int32_t>(m_objContents.size());
  }
  // The contents lock is given up first: the first-probe lock comes before it.
  const std::lock_guard lock(m_pLockable1stProbeObject);
  if (!m_bWaitingFor1stProbe) RefreshList();
}

// --- the chosen device ---

void OVEasyNIFList::SetSelectionAtIndex(std::int32_t index) {
  std::string mac;
  bool hasMac = false;
  {
    const std::lock_guard lock(m_pLockableContentsObject);
    if (index < -1 || index >= static_cast<std::int32_t>(m_objContents.size())) index = -1;
    m_iSelectionIndex = index;
    if (index >= 0) {
      const std::string* found = m_objContents[static_cast<std::size_t>(index)].Find<std::string>("MAC Address");
      hasMac = found != nullptr;
      if (hasMac) mac = *found;
    }
  }
  PropertyList info;
  if (index >= 0) {
    const int result = hasMac ? Core().SetTargetNIFInfo(mac.c_str()) : kNoMACAddress;
    if (result != 0) info.Set("Result", Number(result));
  }
  Post(OVNIFListSelectionChangedNotification, std::move(info));
}

template <class Change>
bool OVEasyNIFList::WithSelection(Change change) {
  const std::lock_guard lock(m_pLockableContentsObject);
  const std::int32_t index = m_iSelectionIndex;
  if (index < 0 || index >= static_cast<std::int32_t>(m_objContents.size())) return false;
  change(m_objContents[static_cast<std::size_t>(index)]);
  return true;
}

void OVEasyNIFList::GetDetail() {
  if (const int refused = Core().GetDetail(OVEFW_USE_CONNECT_AUTO)) {
    Post(OVGetDetailCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::GetDetailRetry() {
  if (const int refused = Core().GetDetailRetry(OVEFW_USE_CONNECT_AUTO)) {
    Post(OVGetDetailCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::GetWirelessLANInfo() {
  m_bIsGettingWirelessLANInfo = true;
  if (const int refused = Core().GetWirelessLANInfo(OVEFW_USE_CONNECT_AUTO)) {
    m_bIsGettingWirelessLANInfo = false;
    Post(OVGetWirelessLANInfoCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::RebootPolling() {
  if (const int refused = Core().RebootPolling(OVEFW_USE_CONNECT_AUTO)) {
    Post(OVRebootPollingCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::GetNetworkDiagnosis() {
  if (const int refused = Core().GetNetworkDiagnosis(OVEFW_USE_CONNECT_AUTO)) {
    Post(OVGetNetworkDiagnosisCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::SetDetail() {
  std::optional<std::string> password;
  bool checkAgain = false;
  if (!WithSelection([&](const PropertyList& entry) {
        if (const std::string* value = entry.Find<std::string>("NIFPassword")) password = *value;
        checkAgain = FlagOf(entry, "IsCheckPasswordAgain");
      })) {
    return;
  }
  if (!password || checkAgain) {
    CheckPassword();
    return;
  }
  SetDetailWithPassword(*password);
  WithSelection([](PropertyList& entry) { Remove(entry, {"NIFPassword", "InputPassword", "IsCheckPasswordAgain"}); });
}

void OVEasyNIFList::SetDetailWithPassword(const std::string& password) {
  if (const int refused = Core().SetDetail(OVEFW_USE_CONNECT_AUTO, password.c_str(), password.c_str())) {
    Post(OVSetDetailCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::CheckPassword() {
  std::string password;
  if (!WithSelection([&](PropertyList& entry) {
        if (const std::string* value = entry.Find<std::string>("NIFPassword")) {
          password = *value;
        } else {
          entry.Set("NIFPassword", Text(""));
        }
      })) {
    return;
  }
  if (const int refused = Core().CheckPassword(OVEFW_USE_CONNECT_AUTO, password.c_str())) {
    Post(OVSetDetailCompletedNotification, RefusalInfo(refused));
  }
}

void OVEasyNIFList::OnCheckPasswordWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) {
  if (property.Result == 0) {
    WithSelection([](PropertyList& entry) { Remove(entry, {"IsCheckPasswordAgain"}); });
    // Writing is a command of the main thread; from here the framework, which is still delivering this answer,
    // would be asked to start the next command from inside it.
    OnMainLoop([this] { SetDetail(); });
  } else if (property.Result == kWrongPassword) {
    bool typed = false;
    WithSelection([&](PropertyList& entry) {
      typed = entry.Find("InputPassword") != nullptr;
      Remove(entry, {"NIFPassword", "InputPassword", "IsCheckPasswordAgain"});
    });
    // The first request after the check shows no error; one after a typed password does.
    PropertyList info;
    info.Set("IsShowPasswordError", PropertyList(typed));
    Post(OVInputPasswordRequestNotification, std::move(info));
  } else {
    WithSelection([](PropertyList& entry) { entry.Set("IsCheckPasswordAgain", PropertyList(true)); });
    Post(OVSetDetailCompletedNotification, CompletionInfo(property));
  }
}

void OVEasyNIFList::InputPasswordCompleted(const platform::Notification& notification) {
  if (!HasSelection()) return;
  if (!Accepted(notification.userInfo)) {
    Core().SetNIFPasswordCanceled(true);
    Post(OVBackViewAutoChangeNotification);
    return;
  }
  if (const std::string* typed = notification.userInfo.Find<std::string>("NIFPassword")) {
    WithSelection([&](PropertyList& entry) {
      entry.Set("NIFPassword", Text(*typed));
      entry.Set("InputPassword", Text(*typed));
    });
  }
  CheckPassword();
}

void OVEasyNIFList::OnGetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) {
  Post(OVGetDetailCompletedNotification, CompletionInfo(property));
}

void OVEasyNIFList::OnGetWirelessLANInfoWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) {
  m_bIsGettingWirelessLANInfo = false;
  Post(OVGetWirelessLANInfoCompletedNotification, CompletionInfo(property));
}

void OVEasyNIFList::OnSetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) {
  Post(OVSetDetailCompletedNotification, CompletionInfo(property));
}

void OVEasyNIFList::OnRebootPollingWithNIFInfoProperty(const OVEFWUnicastNIFInfoProperty& property) {
  PropertyList info = CompletionInfo(property);
  info.Set("Is Unicast", PropertyList(property.IsUnicast));
  Post(OVRebootPollingCompletedNotification, std::move(info));
}

void OVEasyNIFList::OnGetNetworkDiagnosisWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) {
  Post(OVGetNetworkDiagnosisCompletedNotification, CompletionInfo(property));
}

// --- cable-less set-up ---

bool OVEasyNIFList::ExecuteCablelessSetup(std::int32_t openingTimeoutMs, std::int32_t operationTimeoutMs) {
  ClearList();
  if (!Core().IsCablelessSetupAvailable()) return false;
  const CEFWAppSequenceManager* sequence = Core().GetAppSequenceManager();
  const bool singleScanModel = sequence != nullptr && sequence->IsSingleScanModel();
  return Core().ExecuteCablelessSetup(openingTimeoutMs, operationTimeoutMs, singleScanModel) == 0;
}

void OVEasyNIFList::OnCablelessSetupProgressWithInfoProperty(const OVEFWCablelessStepProperty& property) {
  Core().SetCablelessSetupProgressStep(static_cast<_OVECS_STEP>(property.Step));
  if (std::find(kCablelessStepsThatMoveOn.begin(), kCablelessStepsThatMoveOn.end(), property.Step) !=
      kCablelessStepsThatMoveOn.end()) {
    Post(OVNextViewAutoChangeNotification);
  }
}

void OVEasyNIFList::OnUpdateButtonsInCablelessSetup() { Post(OVButtonChangeRequestNotification); }

void OVEasyNIFList::OnExecuteCablelessSetupWithNIFInfoProperty(const OVEFWCablelessSetupProperty& property) {
  PropertyList info;
  info.Set("Result", Number(property.Result));
  info.Set("ExitCode", Number(property.ExitCode));
  if (property.NIFInfoObject) {
    if (const std::optional<DeviceFacts> device = ReadDevice(*property.NIFInfoObject)) {
      const std::lock_guard lock(m_pLockableContentsObject);
      PropertyList entry;
      entry.Set("MAC Address", Text(device->mac));
      entry.Set("IP Address", Text(device->address));
      entry.Set("Model Name", Text(device->model));
      m_objContents.push_back(std::move(entry));
      m_iTotal = static_cast<std::int32_t>(m_objContents.size());
      m_iSelectionIndex = m_iTotal - 1;
    }
  }
  Post(OVCablelessSetupCompletedNotification, std::move(info));
}

// --- sorting ---

void OVEasyNIFList::SortNIFListWithIdentifier(std::string_view key, bool ascend) {
  {
    const std::lock_guard lock(m_pLockableContentsObject);
    const std::size_t count = m_objContents.size();
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Each value is read once; a missing key is empty text.
    if (key == "IP Address") {
      std::vector<AddressKey> keys(count);
      for (std::size_t i = 0; i < count; ++i) keys[i] = KeyOfAddress(TextOf(m_objContents[i], key));
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return ascend ? keys[a] < keys[b] : keys[b] < keys[a]; });
    } else {
      std::vector<std::string> keys(count);
      for (std::size_t i = 0; i < count; ++i) keys[i] = TextOf(m_objContents[i], key);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) { return ascend ? keys[a] < keys[b] : keys[b] < keys[a]; });
    }
    std::vector<PropertyList> sorted;
    sorted.reserve(count);
    std::int32_t selection = -1;
    for (std::size_t i = 0; i < count; ++i) {
      if (static_cast<std::int32_t>(order[i]) == m_iSelectionIndex) selection = static_cast<std::int32_t>(i);
      sorted.push_back(std::move(m_objContents[order[i]]));
    }
    m_objContents = std::move(sorted);
    m_iSelectionIndex = selection;
  }
  RefreshList();
}

}  // namespace netsetup
