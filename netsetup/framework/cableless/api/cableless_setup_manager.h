// The cable-less wireless setup: the computer joins the device's own setup network (an ad hoc network, or the
// access point the device opens for connection types 6 and 9), finds the device there, writes the home network into
// it, locks it, goes back (or joins the device's access point for good) and waits until the device answers on its
// new network. The whole run is one sequence on the manager's thread; every Wi-Fi step goes through a helper, every
// device step through the device communication manager.
//
// Locks: the access lock guards the life (Initialize, Terminate, Execute); the helper waits hold a lock of their own,
// so that a stop or a termination that waits for the run never holds what the run needs to end. Terminate stops the
// run before it takes its lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "net/base/api/thread.h"
#include "netsetup/base/api/semaphore.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/cableless/api/cableless_types.h"
#include "netsetup/framework/cableless/api/helper.h"

class COVXmlElement;
class COVEFWNIFInfo;

class CEFWCablelessSetupManager : public COVThread,
                                  public CEFWManagerBase,
                                  public IEFWCablelessSetupHelperCallbackIF,
                                  public IOVECMCallbackIF {
 public:
  // Makes the helper for a connection type; null when the program has no Wi-Fi side.
  using HelperFactory = std::function<std::unique_ptr<IEFWCablelessSetupHelperIF>(_OVEFW_CONNECTIONMODE)>;

  CEFWCablelessSetupManager();  // with the helpers of the program's own Wi-Fi side
  explicit CEFWCablelessSetupManager(HelperFactory factory);
  ~CEFWCablelessSetupManager() override;

  // Takes effect at the next Initialize: how the helpers of a Wi-Fi side other than the program's are made.
  virtual void SetHelperFactory(HelperFactory factory) { m_HelperFactory = std::move(factory); }

  // Throws on failure, as every manager does: 2 when the helper cannot start, 16 when it cannot be made.
  virtual void Initialize(COVEFW* fw, const COVXmlElement* element, _OVEFW_CONNECTIONMODE connectionType);
  virtual void Terminate();
  virtual bool IsAvailable() const;
  // Written by the framework just before Execute.
  virtual void SetSingleScannerModel(bool single) { m_bSingleScannerModel = single; }
  virtual _OVEFW_RESULT Execute(int openingTimeout, int operationTimeout);
  virtual bool IsCanDoStop() const { return m_bCanDoStop; }
  // Stops a running sequence and waits for its end; takes no lock.
  virtual void Stop();
  virtual _OVEFW_RESULT StopAsync();
  virtual bool IsWLanUse5GHzFrequencyBand() const { return startupFlag(EFWCSH_ERROR_5GHZ_BAND); }
  virtual bool IsWLanUseWPASecurityInAdhoc() const { return startupFlag(EFWCSH_ERROR_ADHOC_WITH_WPA); }
  virtual bool IsWLanUseUnsupportedWEPKeyIndex() const { return startupFlag(EFWCSH_ERROR_UNSUPPORTED_WEP_KEY_INDEX); }
  virtual bool GetStartupWLanInfo(std::map<COVString, COVString>& out) const;
  virtual bool GetCurrentWLanInfo(std::map<COVString, COVString>& out, bool async);

  // The device communication manager's reports during a run; only OnProbe does anything.
  void OnProbe(COVECMNIFInfo* record, _OVECM_CONNECT_TYPE type, bool unicast, bool updated) override;

  // The helper's completions: each stores its state and wakes the wait for it.
  void OnGetCurrentWirelessLANInfo(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override;
  void OnChangeWirelessLANConnection(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override;
  void OnRestoreWirelessLANConnection(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override;
  void OnCreateWirelessLANConnection(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override;
  void OnGetUsableIPAddressInfo(IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state) override;

  // The computer's network in the form of the device's setup values; false for a network that cannot serve.
  virtual bool makeWLanInfoMap(const _EFWCSH_WLANINFO& info, std::map<COVString, COVString>& out) const;

 protected:
  void OnThread(void* argument) override;

  // --- the sequence's steps (cableless_setup_sequence.cpp) ---
  virtual bool initializeCablelessSetupProcess();
  virtual bool finalizeCablelessSetupProcess(bool& serious);
  virtual _OVECS_RESULT changeWirelessLANConnectionWithRetry(const char* hardwareType, bool* serious,
                                                             _EFWCSH_WLANINFO* info);
  virtual _OVECS_RESULT probeTargetDevice(const _EFWCSH_IPADDRESSINFO& address, COVEFWNIFInfo*& record,
                                          std::uint32_t hardwareType, int timeout);
  virtual _OVECS_RESULT getSimpleAPInfoTargetDevice(COVEFWNIFInfo& record, _EFWCSH_WLANSETUPINFO& out);
  virtual _OVECS_RESULT unlockTargetDevice(COVEFWNIFInfo& record);
  virtual _OVECS_RESULT setDetailTargetDevice(COVEFWNIFInfo& record, const _EFWCSH_WLANINFO& info);
  virtual _OVECS_RESULT lockTargetDevice(COVEFWNIFInfo& record);
  virtual _OVECS_RESULT rebootPollingTargetDevice(const _EFWCSH_IPADDRESSINFO* bind, COVEFWNIFInfo& record, bool first);

  // --- waits and reports (cableless_setup_manager.cpp) ---
  virtual std::unique_ptr<COVSemaphore> createOneTimeSemaphore(int maxCount, int initCount) const;
  virtual void callOnExecuteCablelessSetup(_OVECS_RESULT result, COVEFWNIFInfo* record, _OVEASYAPP_EXIT_CODE code);
  virtual void callOnCablelessSetupProgress(_OVECS_STEP step);
  virtual void callOnUpdateButtonsInCablelessSetup();
  virtual bool getCurrentWirelessLANInfo(_EFWCSH_WLANINFO* info, bool async);
  virtual bool changeWirelessLANConnection(const char* hardwareType, bool* adhocExists, bool* serious,
                                           _EFWCSH_WLANINFO* info);
  virtual bool restoreWirelessLANConnection(bool* serious);
  virtual bool createWirelessLANConnection(const _EFWCSH_WLANSETUPINFO* info, int timeout, bool* userCancel, bool flag1,
                                           bool flag2);
  virtual bool getUsableIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, int timeout);
  virtual bool getCurrentIPAddressInfo(_EFWCSH_IPADDRESSINFO* info, int option);

 private:
  // Which helper completion a wait expects; a completion of another kind is a late one and wakes nothing.
  enum class Completion { kNone, kCurrent, kChange, kRestore, kCreate, kUsableAddress };

  struct Slot {
    COVThreadSync sync;
    std::unique_ptr<COVSemaphore> semaphore;
  };

  static void abortThreadFunc(void* manager);
  bool startupFlag(std::uint32_t flag) const;
  // One helper operation that may complete later: `call` starts it; a time-out (-1 for none) calls `abort` and
  // waits on for the completion, which always follows an abort.
  bool waitForHelper(Completion kind, int timeout, const std::function<_EFWCSH_PROCESS()>& call,
                     const std::function<void()>& abort);
  void onHelperCompletion(Completion kind, IEFWCablelessSetupHelperIF* helper, _EFWCSH_PROCESS state);
  // Replaces the slot's semaphore with a fresh one; false when it cannot be made.
  bool renew(Slot& slot) const;
  static void drop(Slot& slot);
  static void post(Slot& slot);
  // Waits on the slot's semaphore outside its lock: 0 released, 1 timed out, -1 no semaphore or a failed wait.
  static int wait(Slot& slot, int timeout);
  // Waits for the helper's completion, aborting on a stop and once the time limit (ms, or -1 for none) has passed.
  int waitAbortable(int timeout, const std::function<void()>& abort);
  // Called by a stop: repeats the abort of the Wi-Fi side until the run has ended.
  void abortUntilEnded();
  // True when the run was asked to stop; traced once per check.
  bool stopRequested() const;
  // A device command on the record; Stop can end it.
  _OVECM_RESULT runOnRecord(COVEFWNIFInfo& record, const std::function<_OVECM_RESULT()>& command);
  _OVECS_RESULT sequence(COVEFWNIFInfo*& record, bool& serious, bool& locked);
  COVECM* ecm() const;

  HelperFactory m_HelperFactory;
  std::atomic<_OVEFW_CONNECTIONMODE> m_eConnectionType{OVEFW_CONNECTIONMODE_NONE};
  std::unique_ptr<IEFWCablelessSetupHelperIF> m_pCablelessSetupHelper;
  std::atomic<IEFWCablelessSetupHelperIF*> m_pActiveHelper{nullptr};  // the helper while initialised
  Slot m_CablelessSetupHelperWait;
  Slot m_RetryWait;
  Slot m_ProbeWait;
  Slot m_ProbeReplyWait;
  std::atomic<_EFWCSH_PROCESS> m_eCablelessSetupHelperResult{EFWCSH_PROCESS_SUCCEEDED};
  std::atomic<Completion> m_eAwaitedCompletion{Completion::kNone};
  // Held by every helper wait for its whole length, the wait included; never by Stop.
  COVThreadSync m_HelperSync;
  bool m_bStartupWLanInfoEnable = false;
  _EFWCSH_WLANINFO m_StartupWLanInfo{};
  std::atomic<bool> m_bCanDoStop{false};
  std::atomic<bool> m_bUserStop{false};
  COVThread m_AbortThread;
  std::atomic<std::thread::id> m_RunThread;  // the thread of the run under way, or of the last one
  int m_nWACOpeningTimeout = 0;
  int m_nWACOperationTimeout = 0;
  std::atomic<bool> m_bSingleScannerModel{false};
  // The record whose command runs now, so that Stop can end the command.
  std::mutex m_RecordSync;
  COVEFWNIFInfo* m_pCommandRecord = nullptr;
};
