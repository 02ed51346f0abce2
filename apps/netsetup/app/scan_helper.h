// Registers the scanner that was just set up in the scan settings utility: the utility is started with the device's
// model name and MAC address, waited for on a thread of its own, and its end reported as
// OVDriverSettingCompletedNotification with "Result" 0 (done, skipped or not needed) or 1 (failed).
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/base/api/thread.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/child_process.h"
#include "platform/events/api/notification_center.h"

class COVEFW;

namespace netsetup {

class OVEFWHandle;
class OVOlvexScanHelper;

// What the worker thread is to run: nothing when the command is empty. Filled in by the thread.
struct ScanPrefsToolProcess {
  std::vector<std::string> command;  // the executable, then its arguments
  bool started = false;
  std::optional<platform::ExitStatus> status;
};

class COVScanPrefsToolTask : public COVThread {
 public:
  explicit COVScanPrefsToolTask(OVOlvexScanHelper* owner) : m_pOwner(owner) {}
  ~COVScanPrefsToolTask() override { End(); }

  // 1 while the thread still runs, and then nothing happens; else the thread takes the process and 0.
  virtual int DoRun(std::unique_ptr<ScanPrefsToolProcess> process);
  virtual void DoWait(std::unique_ptr<ScanPrefsToolProcess> process) { DoRun(std::move(process)); }

 protected:
  void OnThread(void* argument) override;

 private:
  OVOlvexScanHelper* m_pOwner;
};

class OVOlvexScanHelper {
 public:
  struct Location {
    std::string applicationPath;
    std::string executablePath;
  };
  // The utility's bundle as the installation lists it by identifier, else its fixed place.
  static Location LocateScanPrefsTool();

  // The program's one helper, made on first use and released when the application terminates.
  static OVOlvexScanHelper* SharedOlvexScanHelper();
  // One of its own, with the utility where the caller says; the shared one uses LocateScanPrefsTool().
  static std::unique_ptr<OVOlvexScanHelper> Create(const Location& location);
  ~OVOlvexScanHelper();
  OVOlvexScanHelper(const OVOlvexScanHelper&) = delete;
  OVOlvexScanHelper& operator=(const OVOlvexScanHelper&) = delete;

  // The handle must outlive the helper, or be replaced by null before it goes. A run that still reads the old handle
  // is ended first.
  void SetupWithOVEFWHandle(OVEFWHandle* handle);

  bool IsScanPrefsToolEnabled() const;
  // Both answer only through the notification, on the main loop.
  void RunScanPrefsTool();
  void SkipScanPrefsTool();
  void ApplicationWillTerminate();

  // Dotted versions, up to three numbers: 1 when `a` is the later, -1 when the earlier, 0 when they are equal.
  static int IsCompareVersion(std::string_view a, std::string_view b);
  // The utility's one argument for the target device; none without one, or when a name would break the argument.
  std::optional<std::vector<std::string>> MakeScanPrefsToolOptions() const;

  // On the worker thread, once the utility has ended or the pause instead of it is over.
  void OnScanPrefsToolTaskCompleted(const ScanPrefsToolProcess& process);

  // The pause after the utility, or instead of it.
  static constexpr platform::Duration kPauseAfterTool = std::chrono::milliseconds(3000);

 private:
  explicit OVOlvexScanHelper(Location location);
  COVEFW* Core() const;
  bool IsExistScanPrefsToolApplication() const;
  void PostDriverSettingCompletedNotification(int result);

  std::atomic<OVEFWHandle*> m_objOVEFWHandle = nullptr;  // read by the worker thread
  std::string m_objScanPrefsToolApplicationPath;
  std::string m_objScanPrefsToolApplicationExecutablePath;
  // Written on the main thread before the worker starts, read by the worker.
  std::atomic<bool> m_bSkipFlag = false;
  platform::Observation m_terminating;
  // Last, so that its thread has ended before anything it reads goes.
  std::unique_ptr<COVScanPrefsToolTask> m_poScanPrefsToolTask;
};

}  // namespace netsetup
