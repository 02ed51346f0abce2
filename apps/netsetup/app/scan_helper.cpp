/*
 * Runs an external scan settings utility for the chosen device and reports the outcome as one
 * driver-setting notification. RunScanPrefsTool builds the command and gives it to a task whose
 * thread starts the utility, waits for it, pauses, and calls back into the helper. The callback
 * weighs the exit code, the skip flag and the chosen device, then posts the result to the main
 * loop. Skipping, or having no usable utility, takes the same path with an empty command. The
 * helper reads the device through the framework handle, so SetupWithOVEFWHandle has to come first;
 * without a handle a run fails at once.
 */
#include "apps/netsetup/app/scan_helper.h"

#include <filesystem>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/programs.h"

namespace netsetup {
namespace {

constexpr char kScanPrefsToolIdentifier[] = "com.olvex.scan.settingutility";
constexpr char kScanPrefsToolFixedPath[] = "/Applications/Olvex Software/ScanPrefsTool.app";
constexpr char kScanPrefsToolFixedExecutable[] =
    "/Applications/Olvex Software/ScanPrefsTool.app/Contents/Linux/ScanPrefsTool";
// This version itself is accepted, as the test refuses only lower ones.
constexpr char kLowestUsableVersion[] = "3.7.0";

// The utility's command-line answers that matter here.
constexpr int kToolRegistered = 1;

// These values travel as "Result". DoRun's answer for a busy task, 1, is posted unchanged and so
// reads as kResultFailed.
enum : int { kResultDone = 0, kResultFailed = 1 };

// The slot has no lock of its own, and ApplicationWillTerminate empties it, so callers should not
// keep the bare pointer beyond that.
std::unique_ptr<OVOlvexScanHelper>& SharedSlot() {
  static std::unique_ptr<OVOlvexScanHelper> shared;
  return shared;
}

// The utility reads its argument as a quoted model name and a MAC address: a quotation mark or a control character
// in either would let the device's own texts change what gets registered.
bool FitsTheArgument(std::string_view text) {
  for (const unsigned char c : text) {
    if (c == '"' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// Up to three numbers, only dots skipped between them; one that cannot be read is 0 and ends the reading.
std::array<long long, 3> VersionParts(std::string_view text) {
  std::array<long long, 3> parts{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    while (i > 0 && at < text.size() && text[at] == '.') ++at;
    const std::size_t first = at;
    long long value = 0;
    // The bound is tested before each multiplication, which keeps the value below ten million
    // million and far from overflow. Digits left over are read as the next part.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value < 1'000'000'000'000LL) {
      value = value * 10 + (text[at] - '0');
      ++at;
    }
    if (at == first) break;
    parts[i] = value;
  }
  return parts;
}

}  // namespace

int COVScanPrefsToolTask::DoRun(std::unique_ptr<ScanPrefsToolProcess> process) {
  if (IsStarted()) return 1;
  // Ownership passes to the new thread as a bare pointer, which OnThread puts back into a
  // unique_ptr as its first act.
  Start(process.release());
  return 0;
}

void COVScanPrefsToolTask::OnThread(void* argument) {
  const std::unique_ptr<ScanPrefsToolProcess> process(static_cast<ScanPrefsToolProcess*>(argument));
  // An empty command is the waiting case: nothing is started, `started` stays false, and only the
  // pause and the report follow.
  if (!process->command.empty() && !process->command.front().empty()) {
    auto child = platform::ChildProcess::Start(process->command);
    if (child) {
      process->started = true;
      // In slices, so that a helper that goes need not wait for a utility whose window the user keeps open; the
      // utility then runs on by itself.
      while (!(process->status = child->Wait(std::chrono::milliseconds(50))) && !IsRequestEnd()) {
      }
    }
  }
  // The pause, in slices, so that a helper that goes need not sit it out.
  const platform::Duration end = platform::Now() + OVOlvexScanHelper::kPauseAfterTool;
  while (!IsRequestEnd() && platform::Now() < end) {
    platform::SleepFor(std::min<platform::Duration>(end - platform::Now(), std::chrono::milliseconds(50)));
  }
  // Called on the task's thread, and also after an end request, so the owner must still be whole
  // at this point.
  m_pOwner->OnScanPrefsToolTaskCompleted(*process);
}

OVOlvexScanHelper::Location OVOlvexScanHelper::LocateScanPrefsTool() {
  if (const auto found = platform::FindApplicationByIdentifier(kScanPrefsToolIdentifier)) {
    // If the bundle cannot be opened the executable path is empty, and
    // IsExistScanPrefsToolApplication then answers false. The fixed path is not tried in that
    // case.
    const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(*found));
    return {*found, bundle ? bundle->ExecutablePath() : std::string()};
  }
  return {platform::SystemPath(kScanPrefsToolFixedPath), platform::SystemPath(kScanPrefsToolFixedExecutable)};
}

OVOlvexScanHelper* OVOlvexScanHelper::SharedOlvexScanHelper() {
  std::unique_ptr<OVOlvexScanHelper>& shared = SharedSlot();
  if (!shared) {
    shared = Create(LocateScanPrefsTool());
    if (shared) {
      // Only the shared helper listens for the end of the application; one made directly through
      // Create belongs to its caller.
      shared->m_terminating =
          platform::Observation(kApplicationWillTerminateNotification, nullptr, [](const platform::Notification&) {
            if (SharedSlot()) SharedSlot()->ApplicationWillTerminate();
          });
    }
  }
  return shared.get();
}

std::unique_ptr<OVOlvexScanHelper> OVOlvexScanHelper::Create(const Location& location) {
  return std::unique_ptr<OVOlvexScanHelper>(new OVOlvexScanHelper(location));
}

OVOlvexScanHelper::OVOlvexScanHelper(Location location)
    : m_objScanPrefsToolApplicationPath(std::move(location.applicationPath)),
      m_objScanPrefsToolApplicationExecutablePath(std::move(location.executablePath)),
      m_poScanPrefsToolTask(std::make_unique<COVScanPrefsToolTask>(this)) {}

// The task is let go in the body, while the other members still exist, because its thread calls
// back into them.
OVOlvexScanHelper::~OVOlvexScanHelper() { m_poScanPrefsToolTask.reset(); }

void OVOlvexScanHelper::ApplicationWillTerminate() {
  std::unique_ptr<OVOlvexScanHelper>& shared = SharedSlot();
  // The reset deletes this very object, so nothing may touch a member after it.
  if (shared.get() == this) shared.reset();
}

void OVOlvexScanHelper::SetupWithOVEFWHandle(OVEFWHandle* handle) {
  // The task is told to end before the pointer changes, since its thread looks up the device
  // through the old handle. Setting the same handle again leaves a run undisturbed.
  if (handle != m_objOVEFWHandle.load()) m_poScanPrefsToolTask->End();
  m_objOVEFWHandle = handle;
}

COVEFW* OVOlvexScanHelper::Core() const {
  // Loaded once into a local, so that the null test and the call see the same pointer even if
  // another thread changes the member.
  OVEFWHandle* handle = m_objOVEFWHandle;
  return handle != nullptr ? handle->GetOVEFW() : nullptr;
}

int OVOlvexScanHelper::IsCompareVersion(std::string_view a, std::string_view b) {
  const auto left = VersionParts(a);
  const auto right = VersionParts(b);
  // Arrays compare from the first part onwards as numbers, so "3.10" is higher than "3.7.0", which
  // a comparison of text would get wrong, and "3.7" equals "3.7.0".
  if (left == right) return 0;
  return left > right ? 1 : -1;
}

bool OVOlvexScanHelper::IsExistScanPrefsToolApplication() const {
  std::error_code error;
  if (m_objScanPrefsToolApplicationExecutablePath.empty() ||
      !std::filesystem::exists(m_objScanPrefsToolApplicationExecutablePath, error)) {
    return false;
  }
  const platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(m_objScanPrefsToolApplicationPath));
  if (!bundle) return false;
  const std::string* version = bundle->Info().Find<std::string>("CFBundleVersion");
  // A missing version fails, and so does an unreadable one, which is taken as 0.0.0.
  return version != nullptr && IsCompareVersion(*version, kLowestUsableVersion) != -1;
}

bool OVOlvexScanHelper::IsScanPrefsToolEnabled() const {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  return target != nullptr && target->IsScannerSupport() && IsExistScanPrefsToolApplication();
}

std::optional<std::vector<std::string>> OVOlvexScanHelper::MakeScanPrefsToolOptions() const {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  if (target == nullptr) return std::nullopt;
  const std::string mac = StringFromCOVString(target->GetMACAddress());
  const std::string model = StringFromCOVString(target->GetModelname());
  if (mac.empty() || model.empty() || !FitsTheArgument(mac) || !FitsTheArgument(model)) return std::nullopt;
  // One single argument, whose quotation marks are part of the text: model "A 10" with MAC "00:11"
  // gives -OVPC:"A 10",MAC:00:11.
  return std::vector<std::string>{"-OVPC:\"" + model + "\",MAC:" + mac};
}

void OVOlvexScanHelper::RunScanPrefsTool() {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  // Cleared before any task starts, or an earlier skip would make a failed run count as done.
  m_bSkipFlag = false;
  const auto options = MakeScanPrefsToolOptions();
  if (!options) {
    PostDriverSettingCompletedNotification(kResultFailed);
    return;
  }
  auto process = std::make_unique<ScanPrefsToolProcess>();
  // No verdict is given here. After the pause the callback decides: a dummy device or one without
  // a scanner is done, while a scanner whose utility is missing or too old has failed.
  if (!IsScanPrefsToolEnabled() || target == nullptr || target->IsDummyNIFInfo()) {
    m_poScanPrefsToolTask->DoWait(std::move(process));
    return;
  }
  process->command.push_back(m_objScanPrefsToolApplicationExecutablePath);
  process->command.insert(process->command.end(), options->begin(), options->end());
  if (const int busy = m_poScanPrefsToolTask->DoRun(std::move(process)); busy != 0) {
    PostDriverSettingCompletedNotification(busy);
  }
}

void OVOlvexScanHelper::SkipScanPrefsTool() {
  // Set before the task starts, because the callback reads it on the task's thread.
  m_bSkipFlag = true;
  m_poScanPrefsToolTask->DoWait(std::make_unique<ScanPrefsToolProcess>());
}

// The order of the tests matters: a registration wins over everything, then a skip counts as done
// even without a device. The device is looked up afresh, so a choice changed during the run is
// judged as it stands now.
void OVOlvexScanHelper::OnScanPrefsToolTaskCompleted(const ScanPrefsToolProcess& process) {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  int result = kResultFailed;
  if (process.started && process.status && process.status->exited && process.status->code == kToolRegistered) {
    result = kResultDone;
  } else if (m_bSkipFlag) {
    result = kResultDone;
  } else if (target == nullptr) {
    result = kResultFailed;
  } else if (!target->IsScannerSupport() || target->IsDummyNIFInfo()) {
    result = kResultDone;
  }
  // This runs on the task's thread, hence the hop to the main loop, which
  // PostDriverSettingCompletedNotification does not make.
  platform::NotificationCenter::Default().PostOnMainLoop(kDriverSettingCompletedNotification, this,
                                                         platform::PropertyList(platform::PropertyList::Dictionary{
                                                             {"Result", platform::PropertyList(std::int64_t{result})}}),
                                                         false);
}

void OVOlvexScanHelper::PostDriverSettingCompletedNotification(int result) {
  platform::NotificationCenter::Default().Post(kDriverSettingCompletedNotification, this,
                                               platform::PropertyList(platform::PropertyList::Dictionary{
                                                   {"Result", platform::PropertyList(std::int64_t{result})}}));
}

}  // namespace netsetup
