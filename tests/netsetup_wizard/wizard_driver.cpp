#include "tests/netsetup_wizard/wizard_driver.h"

#include <algorithm>
#include <map>
#include <optional>

#include "apps/netsetup/pages/wireless/device_networks.h"
#include "netsetup/framework/api/property_paths.h"

namespace wizard_test {

namespace {

// The pages the driver acts on, by what the window shows on them.
enum Page : int {
  kFirewallNotice = 0,
  kSearch = 1,
  kDeviceList = 2,
  kSettingMenu = 3,
  kConnectionOpening = 4,
  kConnectionType = 5,
  kNetworkName = 6,
  kWEPKey = 7,
  kWPAKey = 8,
  kWirelessPassword = 9,
  kAddress = 10,
  kMemoryCard = 11,
  kConfirm = 12,
  kSending = 13,
  kSwitchConnection = 14,
  kRestartWait = 15,
  kDriverOpening = 16,
  kPrintScan = 18,
  kComplete = 19,
  kFailed = 20,
  kLicence = 57,
};

constexpr auto kUseNetwork = OVEFW_USE_CONNECT_NETWORK;
constexpr int kWiredStyle = 1, kWirelessByHand = 2;
constexpr const char* kManualAddress = "32768";

namespace path = ovefw::path;

// The setup item that holds the key of a security code.
const char* KeyItem(int securityMode) {
  if (securityMode == 1 || securityMode == 2) return path::kUI_OVPC_WEPKeyInfo_WEPKey_0;
  if (securityMode >= 3 && securityMode <= 5) return path::kOVPC_00_0065_Password;
  return path::kOVPC_00_006C_SecurityPassword;
}

}  // namespace

void Reports::Add(const char* kind, const COVString& mac, int result) {
  const std::lock_guard lock(mutex_);
  reports_.push_back({kind, std::string(mac.View()), result});
  arrived_.notify_all();
}

std::size_t Reports::Count() const {
  const std::lock_guard lock(mutex_);
  return reports_.size();
}

std::size_t Reports::Count(const std::string& kind) const {
  const std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(reports_.begin(), reports_.end(), [&](const Report& report) { return report.kind == kind; }));
}

int Reports::Await(const std::string& kind, const std::string& mac, std::size_t from,
                   std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  int result = -1;
  arrived_.wait_for(lock, bound, [&] {
    for (std::size_t i = from; i < reports_.size(); ++i) {
      if (reports_[i].kind == kind && (mac.empty() || reports_[i].mac == mac)) {
        result = reports_[i].result;
        return true;
      }
    }
    return false;
  });
  return result;
}

bool WizardDriver::Fail(std::string why) {
  trouble_ = std::move(why);
  return false;
}

bool WizardDriver::Set(const char* key, const std::string& value) {
  COVString message;
  const _OVEFW_RESULT result = fw_.SetSetupValue(key, value.c_str(), message);
  return result == OVEFW_RESULT_SUCCESS ||
         Fail(std::string("setting ") + key + " gave " + std::to_string(result) + " " + std::string(message.View()));
}

// The search page searches until the device named answers, and goes on to the list.
bool WizardDriver::Search() {
  const std::size_t from = reports_.Count();
  if (fw_.Probe() != OVEFW_RESULT_SUCCESS) return Fail("the search did not start");
  const bool found = reports_.Await("Probe", answers_.mac, from) >= 0;
  fw_.StopProbe();
  return found || Fail("the device was not found");
}

// The list page chooses the device and reads its settings before it lets the user go on.
bool WizardDriver::ChooseDevice() {
  if (const _OVEFW_RESULT chosen = fw_.SetTargetNIFInfo(answers_.mac.c_str()); chosen != OVEFW_RESULT_SUCCESS) {
    return Fail("the device could not be chosen: " + std::to_string(chosen));
  }
  const std::size_t before = reports_.Count();
  if (fw_.GetDetail(kUseNetwork) != OVEFW_RESULT_SUCCESS) return Fail("the device's settings were not asked for");
  const int read = reports_.Await("GetDetail", answers_.mac, before);
  return read == 0 || Fail("reading the device's settings gave " + std::to_string(read));
}

// The network name page searches anew, lists the networks as the window fills its table, and takes the one named.
bool WizardDriver::ChooseNetwork() {
  const std::size_t before = reports_.Count();
  if (fw_.GetWirelessLANInfo(kUseNetwork) != OVEFW_RESULT_SUCCESS) return Fail("the network search did not start");
  const int searched = reports_.Await("GetWirelessLANInfo", answers_.mac, before);
  if (searched != 0) return Fail("the network search gave " + std::to_string(searched));
  networks_.clear();
  for (const bool adhoc : {false, true}) {
    const int count =
        fw_.GetCurrentValue(adhoc ? path::kUI_OVPC_00_0058_IBSSIDCount : path::kUI_OVPC_00_0056_ESSIDCount).ToInt32(0);
    for (int i = 0; i < count; ++i) {
      const std::string prefix = netsetup::WirelessLANPrefix(!adhoc, i);
      const std::optional<int> security =
          netsetup::SecurityModeForDeviceType(fw_.GetCurrentValue((prefix + "SecurityType").c_str()).ToInt32(-1));
      if (!security) continue;
      const COVString name = fw_.GetCurrentValue((prefix + (adhoc ? "IBSSIDName" : "ESSIDName")).c_str());
      networks_.push_back({std::string(name.View()), adhoc ? 0 : 1, *security});
    }
  }
  const auto chosen = std::find_if(networks_.begin(), networks_.end(),
                                   [&](const Network& network) { return network.name == answers_.ssid; });
  if (chosen == networks_.end()) return Fail("the device does not list " + answers_.ssid);
  return Set(path::kOVPC_00_0094_SSID, chosen->name) &&
         Set(path::kOVPC_00_0094_STAMode, std::to_string(chosen->communicationMode)) &&
         Set(path::kOVPC_00_0064_SecurityMode, std::to_string(chosen->securityMode));
}

// Each key page stores the key of the chosen security and checks the wireless settings as one before it goes on.
bool WizardDriver::EnterKey() {
  const int securityMode = fw_.GetSetupValue(path::kOVPC_00_0064_SecurityMode).ToInt32(0);
  const char* item = KeyItem(securityMode);
  if (!Set(item, answers_.key)) return false;
  std::map<COVString, COVString> values;
  for (const char* key :
       {path::kOVPC_00_0094_SSID, path::kOVPC_00_0094_STAMode, path::kOVPC_00_0064_SecurityMode, item}) {
    values[COVString(key)] = fw_.GetSetupValue(key);
  }
  COVString failed, message;
  const _OVEFW_RESULT checked = fw_.CheckSetupValues(OVEFW_SETUP_ITEM_GROUP_WIRELESS, values, failed, message);
  return checked == OVEFW_RESULT_SUCCESS ||
         Fail("the wireless settings were refused at " + std::string(failed.View()) + ": " + std::to_string(checked));
}

// The address page checks a fixed address, its mask and gateway as one before it takes them; an automatic address
// leaves the device's own.
bool WizardDriver::EnterAddress() {
  if (answers_.address.empty()) return true;
  const std::map<COVString, COVString> values = {{COVString(path::kOVPC_00_0010_IPAddress), answers_.address.c_str()},
                                                 {COVString(path::kOVPC_00_0010_SubnetMask), answers_.mask.c_str()},
                                                 {COVString(path::kOVPC_00_0010_Gateway), answers_.gateway.c_str()}};
  COVString failed, message;
  if (const _OVEFW_RESULT checked = fw_.CheckSetupValues(OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS, values, failed, message);
      checked != OVEFW_RESULT_SUCCESS) {
    return Fail("the address was refused at " + std::string(failed.View()) + ": " + std::to_string(checked));
  }
  return Set(path::kOVPC_00_0010_NICAutoIP, kManualAddress) && Set(path::kOVPC_00_0010_IPAddress, answers_.address) &&
         Set(path::kOVPC_00_0010_SubnetMask, answers_.mask) && Set(path::kOVPC_00_0010_Gateway, answers_.gateway);
}

// The sending page checks the password first and sends only when it passed; either way the page's Next decides.
bool WizardDriver::Send() {
  std::size_t before = reports_.Count();
  if (fw_.CheckPassword(kUseNetwork, answers_.password.c_str()) != OVEFW_RESULT_SUCCESS) {
    return Fail("the password check did not start");
  }
  const int checked = reports_.Await("CheckPassword", answers_.mac, before);
  if (checked != 0) return checked > 0 || Fail("the password check did not end");
  before = reports_.Count();
  // As the window does, the password it was sent with stays the device's, for a second sending of the network
  // settings in Advanced mode.
  const char* password = answers_.password.c_str();
  if (fw_.SetDetail(kUseNetwork, password, password) != OVEFW_RESULT_SUCCESS) {
    return Fail("the settings were not sent");
  }
  return reports_.Await("SetDetail", answers_.mac, before) >= 0 || Fail("sending the settings did not end");
}

bool WizardDriver::Poll() {
  const std::size_t before = reports_.Count();
  if (fw_.RebootPolling(kUseNetwork) != OVEFW_RESULT_SUCCESS) return Fail("waiting for the device did not start");
  return reports_.Await("RebootPolling", answers_.mac, before) >= 0 || Fail("waiting for the device did not end");
}

// Cancel as the window carries it out: only when the framework enables it, a running search stopped, then the
// framework shut down, as the program does before it ends. On the search page the search is still running.
bool WizardDriver::Cancel(int page) {
  if (page == kSearch && fw_.Probe() != OVEFW_RESULT_SUCCESS) return Fail("the search did not start");
  if (!fw_.CanGoCancel()) return Fail("Cancel is not enabled on page " + std::to_string(page));
  fw_.StopProbe();
  const std::size_t before = reports_.Count();
  if (fw_.Terminate() != OVEFW_RESULT_SUCCESS) return Fail("the framework did not start to shut down");
  if (reports_.Await("Terminate", "", before) < 0) return Fail("the framework did not shut down");
  cancelled_ = true;
  return true;
}

bool WizardDriver::Act(int page) {
  switch (page) {
    case kFirewallNotice:
    case kSettingMenu:  // the device and this computer, as the menu offers first
    case kConnectionOpening:
    case kMemoryCard:
    case kConfirm:  // the device password goes with the sending
    case kSwitchConnection: return true;
    case kLicence: fw_.SetAcceptEULA(true); return true;
    case kSearch: return Search();
    case kDeviceList: return ChooseDevice();
    case kConnectionType:
      fw_.SetConnectStyleInt(static_cast<_OVEFW_CONNECTSTYLE>(answers_.ssid.empty() ? kWiredStyle : kWirelessByHand));
      return true;
    case kNetworkName: return ChooseNetwork();
    case kWEPKey:
    case kWPAKey:
    case kWirelessPassword: return EnterKey();
    case kAddress: return EnterAddress();
    case kSending: return Send();
    case kRestartWait: return Poll();
    case kDriverOpening: return true;  // a notice: the print and scan page runs this computer's part
    case kPrintScan:
      fw_.SetDriverSettingsResult(0);  // this computer's part is not the device's
      return true;
    default: return Fail("no action for page " + std::to_string(page));
  }
}

int WizardDriver::Run(int maxPages) {
  int page = fw_.GetCurrentPageID();
  for (int step = 0; step < maxPages; ++step) {
    pages_.push_back(page);
    if (fw_.CanGoCancel()) cancelOffered_.push_back(page);
    if (page == answers_.cancelOn) {
      Cancel(page);
      return page;
    }
    // Back as the window carries it out: the page's values are not taken, and the page reached acts anew.
    if (page == answers_.backOn && !wentBack_) {
      wentBack_ = true;
      if (fw_.CanGoBack() != 1) {
        Fail("Back is not enabled on page " + std::to_string(page));
        return page;
      }
      page = fw_.DoBackPage();
      continue;
    }
    if (page == kComplete || page == kFailed || !Act(page)) return page;
    const int next = fw_.DoNextPage();
    if (next == page) {
      Fail("Next stayed on page " + std::to_string(page));
      return page;
    }
    page = next;
  }
  Fail("no last page after " + std::to_string(maxPages) + " pages");
  return page;
}

}  // namespace wizard_test
