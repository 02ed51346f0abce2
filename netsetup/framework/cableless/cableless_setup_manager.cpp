// The cable-less setup manager's life, its public operations, its waits for the helper and its reports to the
// application. The sequence that its thread runs is in cableless_setup_sequence.cpp.
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "netsetup/base/api/trace.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/cableless/api/cocoa_bridge.h"
#include "netsetup/framework/cableless/setup_helpers.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/device_filter.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/core/api/clock.h"

namespace {

constexpr const char* kSource = "EFWCablelessSetupManager";
constexpr std::int32_t kInitializeLine = 295;
constexpr std::int32_t kTerminateLine = 368;

// How often a wait for the helper looks for a stop, in milliseconds.
constexpr int kStopPoll = 100;
// How often a stop repeats its abort until the run has ended, in milliseconds.
constexpr int kStopRound = 10;

// A time limit at or above this is taken as "none given".
constexpr int kTimeoutCeiling = 999000;

std::unique_ptr<IEFWCablelessSetupHelperIF> ProgramHelper(_OVEFW_CONNECTIONMODE type) {
  return cableless::MakeHelper(cableless::ProgramWifiSide(), type);
}

}  // namespace

CEFWCablelessSetupManager::CEFWCablelessSetupManager() : CEFWCablelessSetupManager(ProgramHelper) {}

CEFWCablelessSetupManager::CEFWCablelessSetupManager(HelperFactory factory) : m_HelperFactory(std::move(factory)) {}

CEFWCablelessSetupManager::~CEFWCablelessSetupManager() {
  try {
    Terminate();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  } catch (...) {
  }
  // A helper whose start failed stays until here.
  m_pCablelessSetupHelper.reset();
}

// --- life ---

void CEFWCablelessSetupManager::Initialize(COVEFW* fw, const COVXmlElement* /*element*/,
                                           _OVEFW_CONNECTIONMODE connectionType) try {
  Terminate();
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock()) return;
  setFW(fw);
  m_eConnectionType = connectionType;
  m_pCablelessSetupHelper.reset();
  try {
    m_pCablelessSetupHelper = m_HelperFactory ? m_HelperFactory(connectionType) : nullptr;
  } catch (const std::bad_alloc&) {
    throw OVEFW_RESULT_OUT_OF_MEMORY;
  }
  // Without a Wi-Fi side in the program there is nothing to set up with: the manager stays uninitialised.
  if (m_pCablelessSetupHelper == nullptr) return;
  if (!m_pCablelessSetupHelper->Initialize()) throw OVEFW_RESULT_NOT_INITIALIZED;
  m_pActiveHelper = m_pCablelessSetupHelper.get();
  setInitialize(true);
  // Kept, key included, for the pages that offer the computer's network; zeroed at Terminate.
  m_bStartupWLanInfoEnable = getCurrentWirelessLANInfo(&m_StartupWLanInfo, false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kInitializeLine);
}

void CEFWCablelessSetupManager::Terminate() try {
  // The run needs no lock of ours to end, but it does need the helper: stop it before anything is torn down.
  if (isInitialize()) {
    Stop();
    m_AbortThread.End();
  }
  COVThreadLock lock(getAccessSyncObject());
  if (!lock.Lock() || !isInitialize()) return;
  Stop();
  m_AbortThread.End();
  {
    const net::ScopedLock helperLock(m_HelperSync);
    m_pActiveHelper = nullptr;
    if (m_pCablelessSetupHelper) m_pCablelessSetupHelper->Terminate();
    m_pCablelessSetupHelper.reset();
  }
  m_eCablelessSetupHelperResult = EFWCSH_PROCESS_SUCCEEDED;
  m_bStartupWLanInfoEnable = false;
  cableless::Wipe(m_StartupWLanInfo);
  drop(m_ProbeReplyWait);
  drop(m_ProbeWait);
  drop(m_RetryWait);
  drop(m_CablelessSetupHelperWait);
  m_eConnectionType = OVEFW_CONNECTIONMODE_NONE;
  m_bCanDoStop = false;
  m_bUserStop = false;
  setInitialize(false);
} catch (...) {
  ovefw::ConvertAtManagerBorder(kSource, kTerminateLine);
}

// --- the run ---

_OVEFW_RESULT CEFWCablelessSetupManager::Execute(int openingTimeout, int operationTimeout) {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(getAccessSyncObject());
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    m_nWACOpeningTimeout = openingTimeout < kTimeoutCeiling ? openingTimeout : 0;
    m_nWACOperationTimeout = operationTimeout < kTimeoutCeiling ? operationTimeout : 0;
    if (!isInitialize()) return OVEFW_RESULT_NOT_INITIALIZED;
    if (IsStarted()) return OVEFW_RESULT_BUSY;
    if (ecm()->IsRunningProbeProcess()) return OVEFW_RESULT_PROBE_RUNNING;
    // A stop belongs to the run it stopped; the next run starts unstopped.
    m_bUserStop = false;
    m_bCanDoStop = false;
    SetRequestEnd(false);
    Start(nullptr);
    return OVEFW_RESULT_SUCCESS;
  });
}

void CEFWCablelessSetupManager::Stop() {
  if (IsStarted()) {
    m_bUserStop = true;
    m_bCanDoStop = false;
    callOnUpdateButtonsInCablelessSetup();
    SetRequestEnd(true);
    net::Succeeds([&] {
      if (isInitialize()) ecm()->StopProbe();
    });
    if (IEFWCablelessSetupHelperIF* helper = m_pActiveHelper.load()) {
      helper->AbortGetUsableIPAddressInfo();
      helper->AbortCreateWirelessLANConnection();
    }
    {
      const std::lock_guard lock(m_RecordSync);
      if (m_pCommandRecord != nullptr) {
        net::Succeeds([&] { m_pCommandRecord->StopCommand(); });
      }
    }
    post(m_ProbeReplyWait);
    post(m_ProbeWait);
    post(m_RetryWait);
    abortUntilEnded();
  }
  End();
}

void CEFWCablelessSetupManager::abortUntilEnded() {
  // The run's thread cannot wait for itself; End() leaves it to finish.
  if (m_RunThread.load() == std::this_thread::get_id()) return;
  // The Wi-Fi side's reads of the computer's network run on the run's own thread and heed an abort only once they
  // have begun: one that the run began just after its last look for a stop would miss the abort above and last the
  // bound of its calls, NetworkManager not answering. So, until the run has ended, the abort is given again.
  while (IsStarted()) {
    COVThread::Sleep(kStopRound);
    if (IEFWCablelessSetupHelperIF* helper = m_pActiveHelper.load()) helper->AbortCreateWirelessLANConnection();
  }
}

void CEFWCablelessSetupManager::abortThreadFunc(void* manager) {
  if (manager != nullptr) static_cast<CEFWCablelessSetupManager*>(manager)->Stop();
}

_OVEFW_RESULT CEFWCablelessSetupManager::StopAsync() {
  return ovefw::ResultBorder([&] {
    if (!isInitialize()) return OVEFW_RESULT_NOT_INITIALIZED;
    m_AbortThread.Start(abortThreadFunc, this);
    return OVEFW_RESULT_SUCCESS;
  });
}

// --- queries ---

bool CEFWCablelessSetupManager::IsAvailable() const {
  try {
    IEFWCablelessSetupHelperIF* helper = m_pActiveHelper.load();
    if (!isInitialize() || helper == nullptr) return false;
    if (!cableless::IsAccessPointType(m_eConnectionType) &&
        (!helper->IsNICAvailable() || !helper->IsWirelessLANEnabled())) {
      return false;
    }
    COVEFWDeviceFilterInfo filter;
    getFW()->GetCommunicationManager()->GetDisplayDeviceFilter(filter);
    _EFWCSH_CAPABILITYINFO capability{};
    const std::string hardware(filter.GetHardwareTypeFilter().View());
    if (!helper->GetCablelessSetupCapability(hardware.c_str(), &capability)) return false;
    return capability.bCanCablelessSetup;
  } catch (EOVException* thrown) {
    net::Succeeds([&] { thrown->Destroy(); });
    return false;
  } catch (...) {
    return false;
  }
}

bool CEFWCablelessSetupManager::startupFlag(std::uint32_t flag) const {
  return m_bStartupWLanInfoEnable && (m_StartupWLanInfo.uiErrorFlags & flag) != 0;
}

bool CEFWCablelessSetupManager::GetStartupWLanInfo(std::map<COVString, COVString>& out) const {
  out.clear();
  return m_bStartupWLanInfoEnable && makeWLanInfoMap(m_StartupWLanInfo, out);
}

bool CEFWCablelessSetupManager::GetCurrentWLanInfo(std::map<COVString, COVString>& out, bool async) {
  _EFWCSH_WLANINFO info{};
  const bool read = getCurrentWirelessLANInfo(&info, async) && makeWLanInfoMap(info, out);
  cableless::Wipe(info);
  return read;
}

bool CEFWCablelessSetupManager::makeWLanInfoMap(const _EFWCSH_WLANINFO& info,
                                                std::map<COVString, COVString>& out) const {
  out.clear();
  if (info.uiErrorFlags != 0) return false;
  out["OVPC.00_0094.SSID"] = COVString(info.szSSID, OV_CHARSET_UTF8);
  out["OVPC.00_0094.STAMode"] = COVString(std::to_string(info.eSTAMode).c_str());
  out["OVPC.00_0064.SecurityMode"] = COVString(std::to_string(info.eSecurityType).c_str());
  if (info.bGetPassword) {
    const char* key = "OVPC.00_006C.SecurityPassword";
    switch (info.eSecurityType) {
      case 1:
      case 2:
      case 6: key = "UI.OVPC.WEPKeyInfo.WEPKey.0"; break;
      case 3:
      case 4: key = "OVPC.00_0065.Password"; break;
      default: break;
    }
    out[key] = COVString(info.szPassword, OV_CHARSET_UTF8);
  }
  return true;
}

// --- the device communication manager's report ---

void CEFWCablelessSetupManager::OnProbe(COVECMNIFInfo* found, _OVECM_CONNECT_TYPE, bool, bool) {
  try {
    auto* record = dynamic_cast<COVEFWNIFInfo*>(found);
    if (record == nullptr) return;
    if (record->GetOwnerOVEFWInstance() == nullptr) record->SetOwnerOVEFWInstance(getFW());
    record->ResetModify();
    if (!getFW()->GetCommunicationManager()->RegisterProbeNIFInfoMACAddress(record->GetMACAddress())) {
      COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                            "CEFWCablelessSetupManager::OnProbe(): RegisterProbeNIFInfoMACAddress error!");
      return;
    }
    const net::ScopedLock lock(m_ProbeWait.sync);
    if (m_ProbeWait.semaphore && m_ProbeWait.semaphore->Post() != 0) {
      COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0, "CEFWCablelessSetupManager::OnProbe(): Post error!");
    }
  } catch (EOVException* thrown) {
    net::Succeeds([&] { thrown->Destroy(); });
  } catch (...) {
  }
}

// --- semaphores ---

std::unique_ptr<COVSemaphore> CEFWCablelessSetupManager::createOneTimeSemaphore(int maxCount, int initCount) const {
  std::unique_ptr<COVSemaphore> made(new (std::nothrow) COVSemaphore);
  if (!made || !made->Create(maxCount, initCount)) {
    COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                          "CEFWCablelessSetupManager::createOneTimeSemaphore(): Create Semaphore error! nMaxCount=%d, "
                          "nInitCount=%d",
                          maxCount, initCount);
    throw OVEFW_RESULT_FAILED;
  }
  return made;
}

bool CEFWCablelessSetupManager::renew(Slot& slot) const {
  const net::ScopedLock lock(slot.sync);
  slot.semaphore.reset();
  try {
    slot.semaphore = createOneTimeSemaphore(1, 0);
  } catch (...) {
    return false;
  }
  return true;
}

void CEFWCablelessSetupManager::drop(Slot& slot) {
  const net::ScopedLock lock(slot.sync);
  slot.semaphore.reset();
}

void CEFWCablelessSetupManager::post(Slot& slot) {
  const net::ScopedLock lock(slot.sync);
  if (slot.semaphore) slot.semaphore->Post();
}

int CEFWCablelessSetupManager::wait(Slot& slot, int timeout) {
  // The semaphore lives until the waiting operation itself drops or renews it, so it may be used unlocked here.
  COVSemaphore* semaphore = nullptr;
  {
    const net::ScopedLock lock(slot.sync);
    semaphore = slot.semaphore.get();
  }
  if (semaphore == nullptr) return -1;
  const std::int32_t waited = semaphore->Wait(timeout);
  return waited == 0 ? 0 : waited == 1 ? 1 : -1;
}

// --- waiting for the helper ---

bool CEFWCablelessSetupManager::waitForHelper(Completion kind, int timeout,
                                              const std::function<_EFWCSH_PROCESS()>& call,
                                              const std::function<void()>& abort) {
  try {
    const net::ScopedLock lock(m_HelperSync);
    if (!isInitialize() || m_pActiveHelper.load() == nullptr) return false;
    // The semaphore is ready before the helper is asked, so that a quick completion is not lost.
    if (!renew(m_CablelessSetupHelperWait)) return false;
    m_eAwaitedCompletion = kind;
    const _EFWCSH_PROCESS started = call();
    if (started != EFWCSH_PROCESS_STARTED) {
      m_eAwaitedCompletion = Completion::kNone;
      return started == EFWCSH_PROCESS_SUCCEEDED;
    }
    int waited = abort ? waitAbortable(timeout, abort) : wait(m_CablelessSetupHelperWait, timeout);
    m_eAwaitedCompletion = Completion::kNone;
    return waited == 0 && m_eCablelessSetupHelperResult == EFWCSH_PROCESS_SUCCEEDED;
  } catch (EOVException* thrown) {
    net::Succeeds([&] { thrown->Destroy(); });
    m_eAwaitedCompletion = Completion::kNone;
    return false;
  } catch (...) {
    m_eAwaitedCompletion = Completion::kNone;
    return false;
  }
}

int CEFWCablelessSetupManager::waitAbortable(int timeout, const std::function<void()>& abort) {
  // A stop can come before the helper's request has reached the Wi-Fi side, which would then start it as if nothing
  // had been asked: while a stop stands, the abort is repeated until the completion comes.
  const platform::Duration deadline =
      timeout < 0 ? platform::kForever : platform::Now() + std::chrono::milliseconds(timeout);
  for (;;) {
    if (IsRequestEnd()) abort();
    int slice = kStopPoll;
    if (timeout >= 0) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - platform::Now()).count();
      slice = static_cast<int>(std::clamp<std::int64_t>(left, 0, kStopPoll));
    }
    const int waited = wait(m_CablelessSetupHelperWait, slice);
    if (waited != 1) return waited;
    if (timeout >= 0 && platform::Now() >= deadline) {
      // Out of time: the helper's completion follows the abort.
      abort();
      return wait(m_CablelessSetupHelperWait, -1);
    }
  }
}

void CEFWCablelessSetupManager::onHelperCompletion(Completion kind, IEFWCablelessSetupHelperIF* helper,
                                                   _EFWCSH_PROCESS state) {
  if (!isInitialize() || helper == nullptr || helper != m_pActiveHelper.load()) return;
  // A completion that no wait expects (a late one, after an abort) must not release the next wait.
  if (m_eAwaitedCompletion.load() != kind) return;
  m_eCablelessSetupHelperResult = state;
  const net::ScopedLock lock(m_CablelessSetupHelperWait.sync);
  if (m_CablelessSetupHelperWait.semaphore && m_CablelessSetupHelperWait.semaphore->Post() != 0) {
    COVTrace::OutputDebug(ovefw::kLogId, kSource, __LINE__, 0,
                          "CEFWCablelessSetupManager::onHelperCompletion(): Post error!");
  }
}

void CEFWCablelessSetupManager::OnGetCurrentWirelessLANInfo(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) {
  onHelperCompletion(Completion::kCurrent, helper, state);
}
void CEFWCablelessSetupManager::OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF* helper,
                                                              _EFWCSH_PROCESS state) {
  onHelperCompletion(Completion::kChange, helper, state);
}
void CEFWCablelessSetupManager::OnRestoreWirelessLANConnection(IEFWCablelessSetupHelperIF* helper,
                                                               _EFWCSH_PROCESS state) {
  onHelperCompletion(Completion::kRestore, helper, state);
}
void CEFWCablelessSetupManager::OnCreateWirelessLANConnection(IEFWCablelessSetupHelperIF* helper,
                                                              _EFWCSH_PROCESS state) {
  onHelperCompletion(Completion::kCreate, helper, state);
}
void CEFWCablelessSetupManager::OnGetUsableIPAddressInfo(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) {
  onHelperCompletion(Completion::kUsableAddress, helper, state);
}

bool CEFWCablelessSetupManager::getCurrentWirelessLANInfo(_EFWCSH_WLANINFO* info, bool async) {
  return waitForHelper(
      Completion::kCurrent, -1, [&] { return m_pActiveHelper.load()->GetCurrentWirelessLANInfo(this, info, async); },
      nullptr);
}

bool CEFWCablelessSetupManager::changeWirelessLANConnection(const char* hardwareType, bool* adhocExists, bool* serious,
                                                            _EFWCSH_WLANINFO* info) {
  return waitForHelper(
      Completion::kChange, -1,
      [&] {
        return m_pActiveHelper.load()->ChangeWirelessLANConnection(this, hardwareType, adhocExists, serious, info);
      },
      // A change has no time limit of its own (the Wi-Fi side bounds it), but a stop must end it.
      [&] { m_pActiveHelper.load()->AbortCreateWirelessLANConnection(); });
}

bool CEFWCablelessSetupManager::restoreWirelessLANConnection(bool* serious) {
  return waitForHelper(
      Completion::kRestore, -1, [&] { return m_pActiveHelper.load()->RestoreWirelessLANConnection(this, serious); },
      nullptr);
}

bool CEFWCablelessSetupManager::createWirelessLANConnection(const _EFWCSH_WLANSETUPINFO* info, int timeout,
                                                            bool* userCancel, bool flag1, bool flag2) {
  if (userCancel == nullptr) return false;
  *userCancel = false;
  const bool made = waitForHelper(
      Completion::kCreate, timeout,
      [&] { return m_pActiveHelper.load()->CreateWirelessLANConnection(this, info, flag1, flag2); },
      [&] { m_pActiveHelper.load()->AbortCreateWirelessLANConnection(); });
  if (!made && m_eCablelessSetupHelperResult == EFWCSH_PROCESS_CANCELED) *userCancel = true;
  return made;
}

bool CEFWCablelessSetupManager::getUsableIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, int timeout) {
  return waitForHelper(
      Completion::kUsableAddress, timeout, [&] { return m_pActiveHelper.load()->GetUsableIPAddressInfo(this, info); },
      [&] { m_pActiveHelper.load()->AbortGetUsableIPAddressInfo(); });
}

bool CEFWCablelessSetupManager::getCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, int option) {
  try {
    const net::ScopedLock lock(m_HelperSync);
    IEFWCablelessSetupHelperIF* helper = m_pActiveHelper.load();
    return isInitialize() && helper != nullptr && helper->GetCurrentIPAddressInfo(info, option);
  } catch (...) {
    return false;
  }
}

// --- reports to the application ---

void CEFWCablelessSetupManager::callOnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo* record,
                                                            _OVEASYAPP_EXIT_CODE code) {
  net::Succeeds([&] {
    getFW()->DeliverCallback(
        [&](IOVEFWCallbackIF& receiver) { receiver.OnExecuteCablelessSetup(result, record, code); });
  });
}

void CEFWCablelessSetupManager::callOnCablelessSetupProgress(_OVECS_STEP step) {
  net::Succeeds(
      [&] { getFW()->DeliverCallback([&](IOVEFWCallbackIF& receiver) { receiver.OnCablelessSetupProgress(step); }); });
}

void CEFWCablelessSetupManager::callOnUpdateButtonsInCablelessSetup() {
  net::Succeeds([&] {
    getFW()->DeliverCallback([&](IOVEFWCallbackIF& receiver) { receiver.OnUpdateButtonsInCablelessSetup(); });
  });
}

COVECM* CEFWCablelessSetupManager::ecm() const { return getFW()->GetCommunicationManager()->GetOVECMLibraryInstance(); }
