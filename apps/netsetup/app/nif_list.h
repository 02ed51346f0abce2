// The devices found on the network or on USB, and the one door to the framework's device commands. The framework
// answers on its own threads; every answer reaches the pages as a notification on the main loop, sent by the model,
// with "MAC Address", "ConnectType", "Result" and "NotificationName" (only "Result" and the name for a command that
// the framework refused at once).
//
// A device entry is a dictionary: "MAC Address", "IP Address", "Model Name", "ConnectType" (the connection's text),
// "Is Unicast", "NIFStateIcon" (the state picture's file, when it can be read), "Status" and "NIFListItemID" (the
// place at which it was first added, from 1), and while a set-up runs "NIFPassword", "InputPassword" and
// "IsCheckPasswordAgain".
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apps/netsetup/app/ovefw_handle.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

class OVEasyNIFList final : public IOVEFWCallbackObserver {
 public:
  // Null when the model cannot register with the framework. Made, used and destroyed on the main thread.
  static std::unique_ptr<OVEasyNIFList> Create(OVEFWHandle& handle);
  ~OVEasyNIFList();
  OVEasyNIFList(const OVEasyNIFList&) = delete;
  OVEasyNIFList& operator=(const OVEasyNIFList&) = delete;

  // --- queries, without a lock ---
  bool HasSelection() const { return m_iSelectionIndex != -1; }
  bool IsEmpty() const { return m_iTotal == 0; }
  std::int32_t Total() const { return m_iTotal; }
  std::int32_t SelectionIndex() const { return m_iSelectionIndex; }
  // Walk it only while holding LockContents.
  const std::vector<platform::PropertyList>& Contents() const { return m_objContents; }
  OVEFWHandle& GetOVEFWHandle() const { return m_objOVEFWHandle; }
  bool IsProbingNow() const { return m_objProbeTimeoutTimer != nullptr; }
  bool IsProbeWaiting1st() const { return m_obj1stProbeWaitTimer != nullptr; }
  bool IsGettingWirelessLANInfo() const { return m_bIsGettingWirelessLANInfo; }

  // --- commands, on the main thread; a command that the framework refuses at once answers with its code ---
  // A new search: the answers of its first 5 seconds come together, later ones one by one.
  void FirstProbe();
  // A new search whose answers come one by one.
  void Reprobe();
  void StopProbe();
  void ClearList();
  // -1, or an index outside the list, chooses none.
  void SetSelectionAtIndex(std::int32_t index);
  void GetDetail();
  void GetDetailRetry();
  void GetWirelessLANInfo();
  // Checks the device password first when none was checked, then writes the settings.
  void SetDetail();
  void RebootPolling();
  void GetNetworkDiagnosis();
  bool ExecuteCablelessSetup(std::int32_t openingTimeoutMs, std::int32_t operationTimeoutMs);
  // Stable: devices that compare equal keep their order. The chosen device stays chosen.
  void SortNIFListWithIdentifier(std::string_view key, bool ascend);

  bool LockContents();
  bool UnlockContents();
  bool Lock1stProbe();
  bool Unlock1stProbe();

  // --- the framework's answers, on its threads ---
  void OnProbeWithNIFInfoProperty(const OVEFWProbeProperty& property) override;
  void OnGetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override;
  void OnGetWirelessLANInfoWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override;
  void OnSetDetailWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override;
  void OnCheckPasswordWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override;
  void OnRebootPollingWithNIFInfoProperty(const OVEFWUnicastNIFInfoProperty& property) override;
  void OnGetNetworkDiagnosisWithNIFInfoProperty(const OVEFWNIFInfoProperty& property) override;
  void OnExecuteCablelessSetupWithNIFInfoProperty(const OVEFWCablelessSetupProperty& property) override;
  void OnCablelessSetupProgressWithInfoProperty(const OVEFWCablelessStepProperty& property) override;
  void OnUpdateButtonsInCablelessSetup() override;

 private:
  explicit OVEasyNIFList(OVEFWHandle& handle);
  COVEFW& Core() const { return *m_objOVEFWHandle.GetOVEFW(); }

  void Post(const char* name, platform::PropertyList userInfo = {});
  void RefreshList();
  void StartProbe(bool first);
  void FirstProbeWaitForTimer();
  void ProbeTimeoutForTimer();
  void SetDetailWithPassword(const std::string& password);
  void CheckPassword();
  void InputPasswordCompleted(const platform::Notification& notification);
  // Runs `work` on the main loop, unless the model has gone by then.
  void OnMainLoop(std::function<void()> work);
  // The selected entry changed under the contents lock; nothing without a selection.
  template <class Change>
  bool WithSelection(Change change);

  std::vector<platform::PropertyList> m_objContents;
  std::atomic<std::int32_t> m_iSelectionIndex = -1;
  std::atomic<std::int32_t> m_iTotal = 0;  // the count of m_objContents, for readers without the lock
  OVEFWHandle& m_objOVEFWHandle;
  // On the main thread only. While the wait timer runs, probe answers are collected without being published; the
  // flag below says so to the framework's threads, under the first-probe lock.
  std::unique_ptr<platform::Timer> m_obj1stProbeWaitTimer;
  std::unique_ptr<platform::Timer> m_objProbeTimeoutTimer;
  bool m_bWaitingFor1stProbe = false;
  // Lock order: the first-probe lock, then the contents lock, then a device's own lock. The framework is called with
  // none of them held, because it delivers its answers holding a lock of its own and they wait for these.
  std::recursive_mutex m_pLockableContentsObject;
  std::recursive_mutex m_pLockable1stProbeObject;
  std::atomic<bool> m_bIsGettingWirelessLANInfo = false;

  // Texts and pictures of the entries, read once from the framework.
  struct EntryTexts {
    std::string usb, wired, wireless, complete, notComplete, notSupported;
    std::string greenIcon, redIcon;  // empty when the picture cannot be read
    bool usbNotSupported = false;    // the start options' connection type is 10
  } m_texts;
  platform::Observation m_passwordObservation;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace netsetup
