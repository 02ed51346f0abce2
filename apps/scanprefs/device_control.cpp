/*
 * Reaches a scanner through two C entry points bound from a driver bundle, and holds its data
 * source open through the TWAIN source manager. Load must come first, because the other driver
 * calls go through the pointers it binds; then Init, Open, the queries and Close follow. Calls
 * that go through Call with a refresh leave the driver's last word in lastError_, while the
 * counter and timer calls answer with a DevStatus instead. TwainMutex works apart from that:
 * initialize finds the source by product name, lockDS opens it and unlockDS closes it.
 */
#include "apps/scanprefs/device_control.h"

#include <cstring>

#include "apps/scanprefs/records.h"
#include "platform/core/api/pascal_string.h"
#include "platform/twain/api/constants.h"
#include "scan/shared/api/bundle_location.h"

namespace {

constexpr char kDriverName[] = "DevCommand.bundle";
constexpr char kDriverIdentifier[] = "com.olvex.scan.devcl";
constexpr std::size_t kProductNameBytes = 33;

void ChooseDataSource(std::string_view name) {
  platform::PascalString<63> pascal;
  pascal.Assign(name);
  SetDSBundleName(pascal.data());
}

}  // namespace

// Terminate pairs with the initialize call in Load, and both depend on heldOpen. The owner must
// therefore set heldOpen before Load and leave it alone afterwards, or the driver gets one call
// without the other.
CDevControl::~CDevControl() {
  if (driver_ && bundleTerminate_ && !heldOpen) bundleTerminate_();
}

// Looks in the data source first and falls back to the shared scan bundle. The connect type plays
// no part.
bool CDevControl::Load(ConnectType) {
  CFBundleRef bundle = nullptr;
  if (FindBundleInsideDataSource(kDriverName, kPlugInsFolder, nullptr, nullptr, &bundle) != 0 || !bundle) {
    CFBundleRef scanSource = nullptr;
    std::int16_t volume = 0;
    std::int32_t folder = 0;
    if (FindFolderInsideOLVEXScanBundle(kPlugInsFolder, &volume, &folder, &scanSource) != 0) {
      lastError_ = kWordNoDriver;
      return false;
    }
    // Keeps the scan bundle referenced for as long as this object lives, even when the driver
    // lookup below fails.
    scanSource_ = platform::BundlePtr::Adopt(scanSource);
    if (FindBundleInsideOLVEXScanBundle(kDriverName, kPlugInsFolder, nullptr, nullptr, &bundle) != 0 || !bundle) {
      lastError_ = kWordNoDriver;
      return false;
    }
  }
  driver_ = platform::BundlePtr::Adopt(bundle);
  driver_->Bind("BundleInitialize", bundleInitialize_);
  driver_->Bind("BundleTerminate", bundleTerminate_);
  if (bundleInitialize_ && !heldOpen) bundleInitialize_();
  driver_->Bind("PMSUInterface", suInterface_);
  // Only this entry decides whether Load succeeds. If PMSUInterface did not bind, Load can still
  // return true, and Init then reports kWordNoDriver.
  if (!driver_->Bind("PMQueryHwInfo", queryHwInfo_)) {
    lastError_ = kWordNoDriver;
    return false;
  }
  return true;
}

// Returns the driver's answer to the selector itself; the last-error query is a second call whose
// own answer is ignored. Without an entry lastError_ stays as it was, so callers that need a word
// there set it themselves.
bool CDevControl::Call(std::uint32_t selector, std::int32_t option, void* data, bool refresh) {
  if (!suInterface_) return false;
  const bool done = suInterface_(selector, option, data);
  if (refresh) {
    std::uint32_t word = 0;
    suInterface_(kPMSUGetLastError, 0, &word);
    lastError_ = word;
  }
  return done;
}

bool CDevControl::Init(RegInfo* reg, char* text, std::uint32_t usage) {
  openResult_ = 0;
  if (!suInterface_) {
    lastError_ = kWordNoDriver;
    return false;
  }
  // The driver gets this address but the value is dropped; GetInterfaceType asks for it
  // separately.
  std::uint32_t interfaceType = 0;
  PMSUInitArguments arguments{reg, &interfaceType, text};
  return Call(kPMSUInit, static_cast<std::int32_t>(usage), &arguments, true);
}

bool CDevControl::Open() {
  openResult_ = Call(kPMSUOpen, 0, nullptr, true);
  return openResult_ != 0;
}

// Sends the close only after a successful Open, so a second Close, or one after a failed Open,
// does not reach the driver.
void CDevControl::Close() {
  if (openResult_ != 0) Call(kPMSUClose, 0, nullptr, true);
  openResult_ = 0;
}

std::uint16_t CDevControl::GetOptionSupport() {
  std::uint16_t word = 0;
  std::int32_t size = sizeof word;
  if (!queryHwInfo_ || !queryHwInfo_(QueryHwInfo::kOptionFlags, &size, &word)) return 0;
  return word;
}

bool CDevControl::GetScannerStatus(std::uint32_t option, std::uint32_t* status) {
  if (!suInterface_) {
    lastError_ = kWordSuccess;
    return false;
  }
  return Call(kPMSUGetStatus, static_cast<std::int32_t>(option), status, true);
}

// A failed query gives 0, which lies outside 1 to 3, so LocalTestText leaves the interface name
// empty.
std::int32_t CDevControl::GetInterfaceType() {
  std::int32_t type = 0;
  std::int32_t size = sizeof type;
  if (!queryHwInfo_ || !queryHwInfo_(QueryHwInfo::kInterfaceType, &size, &type)) return 0;
  return type;
}

// Asks twice: a null buffer gets the size, then the name is fetched. A size of 33 goes through,
// while 0 or 34 returns false with the buffer untouched.
bool CDevControl::GetProductName(char* out) {
  if (!queryHwInfo_ || !out) return false;
  std::int32_t size = 0;
  if (!queryHwInfo_(QueryHwInfo::kProductName, &size, nullptr)) return false;
  // A driver that wants more than a name's room is refused: the caller's buffer holds that much.
  if (size <= 0 || static_cast<std::size_t>(size) > kProductNameBytes) return false;
  return queryHwInfo_(QueryHwInfo::kProductName, &size, out);
}

// No refresh, so an abort given while another thread is in the driver does not overwrite
// lastError_.
void CDevControl::Abort() { Call(kPMSUAbort, 0, nullptr, false); }

bool CDevControl::Cancel() {
  std::uint32_t word = 0;
  const bool cancelled = Call(kPMSUCancelNetworkInit, 0, &word, true);
  // Either sign counts as cancelled: the driver's true, or a nonzero word it wrote.
  return cancelled || word != 0;
}

std::uint16_t CDevControl::Counter(std::uint32_t selector, std::uint32_t* value) {
  if (!value || !suInterface_) return kDevNoEntry;
  return suInterface_(selector, 0, value) ? kDevDone : kDevCallFailed;
}

std::uint16_t CDevControl::Reset(std::uint32_t selector) {
  if (!suInterface_) return kDevNoEntry;
  return suInterface_(selector, 0, nullptr) ? kDevDone : kDevCallFailed;
}

// Below level 4 the description says which counters there are; level 4 asks the scanner; above it there are none.
std::uint16_t CDevControl::Supported(std::uint8_t* flag, std::uint16_t index, std::uint32_t selector) {
  if (!g_pUtlParam || index >= g_nParamCount) return kDevNoEntry;
  const SettingUtlParam& record = g_pUtlParam[index];
  // At level 3, selector 21 follows pickRollerLife, 22 gives 1 and 23 gives 0, all without asking
  // the driver.
  if (record.maintenanceLevel < 4) {
    if (!flag) return kDevNoEntry;
    *flag = selector == 21 ? record.pickRollerLife != 0 : selector == 22 ? 1 : 0;
    return kDevDone;
  }
  if (record.maintenanceLevel > 4) return kDevNotAvailable;
  if (!flag || !suInterface_) return kDevNoEntry;
  return suInterface_(selector, 0, flag) ? kDevDone : kDevCallFailed;
}

std::uint16_t CDevControl::Write(std::uint32_t selector, std::uint32_t value) {
  if (!suInterface_) return kDevNoEntry;
  return suInterface_(selector, 0, &value) ? kDevDone : kDevCallFailed;
}

// A lowest value of 0 is taken as 1, and a current value below the lowest is raised to it.
std::uint16_t CDevControl::GetSleepTime(SUSavParam* sleep) {
  if (!sleep || !suInterface_) return kDevNoEntry;
  if (!suInterface_(kGetSleep, 0, sleep)) return kDevCallFailed;
  if (sleep->lowest == 0) sleep->lowest = 1;
  // Must follow the correction of lowest: a reply of lowest 0 and current 0 then becomes 1 and 1.
  if (sleep->current < sleep->lowest) sleep->current = sleep->lowest;
  return kDevDone;
}

std::uint16_t CDevControl::GetErPSupportInfo(bool* supported) {
  if (!supported || !suInterface_) return kDevNoEntry;
  // The driver writes a 32-bit word, so it cannot be handed the caller's bool directly.
  std::uint32_t word = 0;
  if (!suInterface_(kErPSupport, 0, &word)) return kDevCallFailed;
  *supported = word != 0;
  return kDevDone;
}

bool CDevControl::HasScannerFunction(std::uint32_t function, std::uint32_t* value) {
  if (!value || !suInterface_) return false;
  return suInterface_(kHasFunction, static_cast<std::int32_t>(function), value);
}

// Mode 0, 1 or 2 sends selector 12, 13 or 14, with the mode as option too. Callers poll with mode
// 2 and read GetLastError for the run's state.
bool CDevControl::DoScannerMaintenance(std::uint32_t mode) {
  constexpr std::uint32_t kSelectors[] = {12, 13, 14};
  if (mode > 2 || !suInterface_) {
    lastError_ = kWordMaintenanceFailed;
    return false;
  }
  return Call(kSelectors[mode], static_cast<std::int32_t>(mode), nullptr, true);
}

TwainMutex::TwainMutex() {
  application_.Version = {1, 0, 68, 81, {}};
  application_.ProtocolMajor = 1;
  application_.ProtocolMinor = 9;
  application_.SupportedGroups = DG_CONTROL | DG_IMAGE;
  managerOpen_ = DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr) == TWRC_SUCCESS;
}

TwainMutex::~TwainMutex() {
  // The source has to be closed before the manager that opened it.
  if (locked_) unlockDS();
  if (managerOpen_) DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
}

bool TwainMutex::getDsIdWithProductName(std::string_view name, TW_IDENTITY* identity) {
  *identity = {};
  TW_UINT16 result = DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, identity);
  while (result == TWRC_SUCCESS) {
    if (platform::PascalView(identity->ProductName, sizeof identity->ProductName - 1) == name) return true;
    result = DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, identity);
  }
  return false;
}

// Call it while nothing is locked: it clears locked_ and overwrites source_, the identity that
// unlockDS closes.
bool TwainMutex::initialize(std::string_view productName) {
  locked_ = false;
  return getDsIdWithProductName(productName, &source_);
}

TW_UINT16 TwainMutex::lockDS() {
  heldElsewhere_ = false;
  const TW_UINT16 result = DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source_);
  if (result == TWRC_SUCCESS) {
    locked_ = true;
    return result;
  }
  // The source manager keeps the reason of a refused open for the application to ask.
  TW_STATUS status{};
  if (DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status) == TWRC_SUCCESS) {
    // Only this condition means another connection has the source; any other code leaves the flag
    // false.
    heldElsewhere_ = status.ConditionCode == TWCC_MAXCONNECTIONS;
  }
  return result;
}

TW_UINT16 TwainMutex::unlockDS() {
  const TW_UINT16 result = DSM_Entry(&application_, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source_);
  // A refused close keeps locked_ set, so the destructor tries once more.
  if (result == TWRC_SUCCESS) locked_ = false;
  return result;
}

void ResetLoadedDriver() {
  const platform::BundlePtr driver = platform::FindBundle(kDriverIdentifier);
  // Acts only on a driver already loaded here; otherwise there is no state to reset.
  if (!driver || !driver->IsLoaded()) return;
  decltype(&PMSUInterface) entry = nullptr;
  if (!driver->Bind("PMSUInterface", entry)) return;
  entry(kPMSUClose, 0, nullptr);
  entry(kPMSUExit, 0, nullptr);
}

void FreeMemoryAtOpenDSError(std::string_view execName) {
  // The name has to be set before the lookup below, which is given only the driver's name.
  ChooseDataSource(execName);
  CFBundleRef bundle = nullptr;
  if (FindBundleInsideDataSource(kDriverName, kPlugInsFolder, nullptr, nullptr, &bundle) != 0 || !bundle) return;
  const platform::BundlePtr driver = platform::BundlePtr::Adopt(bundle);
  decltype(&PMSUInterface) entry = nullptr;
  if (driver->Bind("PMSUInterface", entry)) entry(kPMSUExit, 0, nullptr);
}
