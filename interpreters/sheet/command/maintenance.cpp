// Initialisation, the push button and its pre-feed, the maintenance thread, and the device counters.
#include <array>
#include <thread>

#include "interpreters/sheet/command/state.h"
#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

// Runs the scanner's start-up, the sheet pre-feed, calibration and cleaning on a worker thread,
// and access to values in the device's non-volatile memory. The shared g_nMaintenance carries a
// job from step to step: MaintenanceRequest stores a requested state, StartMaintenanceThread
// changes it to running and launches the worker, and the worker leaves it idle or failed for the
// 0xFFFF query to report. Calibration and cleaning hold EngineLock for their whole run.
// Calibration also overwrites the shared img, so scan settings made before it do not survive.
constexpr int kPreFeedPolls = 8, kPreFeedLength = 90, kCalibrationFeed = 100;

// Joins the last maintenance thread when the interpreter is unloaded, so that no thread runs in unloaded code.
struct MaintenanceThread {
  std::thread thread;
  ~MaintenanceThread() {
    if (thread.joinable()) thread.join();
  }
};

MaintenanceThread& Thread() {
  static MaintenanceThread thread;
  return thread;
}

// A job needs the device there and a sheet in it. Without either, marks the job failed and gives the answer to
// return: 0 without a device, NAK without a sheet; -1 when the job may go on.
int Unready() {
  const bool present = IsDeviceReady();
  if (present && CheckPaperSensor() != 0) return -1;
  g_nMaintenance = kMaintenanceFailed;
  return present ? kNak : 0;
}

int RequestCalibration() {
  std::lock_guard lock(EngineLock());
  CDevice& device = Device();
  // The test is for 0 or more because 0 is itself a refusal, meaning no device; only -1 lets the
  // job go on.
  if (const int refusal = Unready(); refusal >= 0) return refusal;
  device.CalibrationRun() = 1;
  device.MotorPower(1);
  device.MoveCarriage(kCalibrationFeed, 1, 0x10000, 1, 1);
  device.SetFatalError(0);
  bool done = true;
  // Modes 0 to 3 are colour 300, colour 600, grey 300 and grey 600 dpi. CheckCalibStatus computes
  // the same index, so the two must change together.
  for (int mode = 0; mode < 4 && done; ++mode) {
    if (!IsDeviceReady()) {
      device.FlashPower(0);
      device.CalibrationRun() = 0;
      g_nMaintenance = kMaintenanceFailed;
      return 0;
    }
    std::array<std::uint8_t, 16> status{};
    device.GetNVRam(kCalibStatusAddress, 16, status.data());
    const bool colour = mode < 2;
    const int dpi = mode % 2 == 0 ? 300 : 600;
    img.source = 1;
    img.flags = 0x00810300;
    img.stagger = nullptr;
    img.staggerCount = 0;
    img.xOffset = img.yOffset = 0;
    img.resolution = img.subResolution = dpi;
    img.dropout = static_cast<std::int16_t>(colour ? 0 : 4);
    img.bits = colour ? 48 : 16;
    // Rounds an 8.5 inch line up to a multiple of four pixels: 300 dpi gives 2550, stored as 2552,
    // while 600 dpi gives 5100, which already fits.
    img.pixels = (dpi * 85 / 10 + 3) / 4 * 4;
    img.bytesPerLine = img.bits * img.pixels / 8;
    device.SetScanParam(&img);
    device.FlashPower(1);
    device.SetHome(0, 1);
    // The mode counts as interrupted until its new data is stored.
    status[4 * mode] = 0;
    // Only the two flag bytes are cleared. The count in the next two stays, and lets
    // CheckCalibStatus tell an interrupted calibration from one never made.
    status[4 * mode + 1] = 0;
    device.SetNVRam(kCalibStatusAddress, 16, status.data());
    if (device.DoCalibration(1) != 1) {
      device.LedBlinkSwitch(0);
      device.SetFatalError(1);
      done = false;
      break;
    }
    Sleep(1000);
  }
  if (IsDeviceReady() && device.IsAdfSensorReady() == 1) device.EjectPapeWithDocDetect(0xFFFF, 1, 0x10000, 1);
  device.FlashPower(0);
  device.CalibrationRun() = 0;
  if (done) {
    device.SetFatalError(0);
    g_nMaintenance = kMaintenanceIdle;
    return kAck;
  }
  g_nMaintenance = kMaintenanceFailed;
  return kNak;
}

int RequestCleaning() {
  std::lock_guard lock(EngineLock());
  CDevice& device = Device();
  g_nMaintenance = kMaintenanceRunning;
  // Without a device nothing was cleaned: the host's query must not hear success.
  if (const int refusal = Unready(); refusal >= 0) return refusal;
  device.MotorPower(1);
  std::uint16_t passes[3] = {6, 1035, 1600};
  if (device.CleanScanBar(passes) == kDeviceGone) {
    g_nMaintenance = kMaintenanceFailed;
    return 0;
  }
  device.MotorPower(0);
  std::uint8_t keys = 0;
  device.CheckKeyStatus(&keys);
  g_nMaintenance = kMaintenanceIdle;
  return kAck;
}

}  // namespace

int Initialize() {
  const char* text = nullptr;
  const std::size_t length = System().LoadDefaultSetting(&text);
  const int driver = Device().InitializeDriver(text, static_cast<unsigned>(length));
  // Freed only after InitializeDriver has used the text, but before its result is tested, so that
  // a failed start releases it too.
  System().FreeSetting();
  if (driver != 1) return 0;
  Device().InitializeScanner();
  for (int c = 0; c < 3; ++c) Device().InitializeGammaMap(c, 1.0f);
  Sleep(100);
  return 1;
}

int RequestPushButtonStatus(std::uint8_t* button) {
  *button = 0;
  if (!IsDeviceReady()) return 0;
  Device().CheckKeyStatus(button);
  // Polling the button also drives the pre-feed. The answer is dropped, so a missing sheet does
  // not make the button query fail.
  LoadPaper();
  return 1;
}

// Feeds a sheet once it has been seen on eight polls in a row. Polls one to seven only count, the
// eighth moves the sheet, the ninth raises the count to nine, and later ones return early. An
// empty sensor starts the count again.
int LoadPaper() {
  CDevice& device = Device();
  if (!IsDeviceReady()) return 0;
  device.Do_toggle();
  int answer = kAck;
  int& polls = device.LoadPaperPolls();
  if (device.IsAdfSensorReady() == 1) {
    if (polls > kPreFeedPolls) return kAck;
    ++polls;
  } else {
    polls = 0;
    device.SetPaperFeedingStatus(0);
    device.SetPaperJam(0, 0);
    answer = kNak;
  }
  if (polls == kPreFeedPolls) {
    device.MotorPower(1);
    // AbortScanning resets the poll count but not this status, so the check keeps a sheet already
    // fed from being moved again when the count returns to eight.
    if (device.GetPaperFeedingStatus() == 0) device.MoveCarriage(kPreFeedLength, 1, 0x10000, 1, 1);
    device.SetPaperFeedingStatus(1);
  }
  return answer;
}

int MaintenanceRequest(std::uint16_t parameter) {
  switch (parameter) {
    case 0xFFFF:
      if (g_nMaintenance == kMaintenanceFailed) return kNak;
      if (g_nMaintenance == kMaintenanceRunning) {
        Sleep(1000);
        return kBusy;
      }
      return kAck;
    case 2:
    case 1: {
      // A request while an operation runs is refused: two operations on one device cannot run at once.
      if (g_nMaintenance == kMaintenanceRunning) return kNak;
      const int sheet = CheckPaperSensor();
      g_nMaintenance = parameter == 2 ? kCalibrationRequested : kCleaningRequested;
      // The sensor decides only the answer. The request is stored even without a sheet, and
      // Unready fails the job if there is still none when it runs.
      return sheet == 1 ? kAck : kNak;
    }
    default: return kNak;
  }
}

void StartMaintenanceThread() {
  const std::uint8_t state = g_nMaintenance;
  if (state != kCalibrationRequested && state != kCleaningRequested) return;
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the process.
  JoinMaintenanceThread();
  // Set before the launch: set afterwards, it could overwrite the final state of a worker that had
  // already ended.
  g_nMaintenance = kMaintenanceRunning;
  Thread().thread =
      std::thread(state == kCalibrationRequested ? [] { RequestCalibration(); } : [] { RequestCleaning(); });
}

// Blocks until the worker ends. The caller must not hold EngineLock, which the worker needs to
// finish.
void JoinMaintenanceThread() {
  if (Thread().thread.joinable()) Thread().thread.join();
}

int CheckCalibStatus() {
  std::array<std::uint8_t, 16> status{};
  Device().GetNVRam(kCalibStatusAddress, 16, status.data());
  // Each mode owns four bytes, flag then count, low byte first. For example, 48 bits at 600 dpi
  // gives 1, so the flag is in bytes 4 and 5 and the count in 6 and 7.
  const int pair = (img.bits > 16 ? 0 : 2) + (img.resolution > 300 ? 1 : 0);
  const int flag = status[4 * pair] | status[4 * pair + 1] << 8;
  const int count = status[4 * pair + 2] | status[4 * pair + 3] << 8;
  if (flag != 0) return 1;
  return count != 0 ? kInterrupted : kNeverCalibrated;
}

int InformationAddress(std::uint16_t selector) {
  switch (selector) {
    case 7: return kScanCountAddress;
    case 9: return kJamCountAddress;
    case 10: return kFatalCountAddress;
    default: return -1;
  }
}

namespace {

// Toggles bit 7 when the range ends below 41: with length 4, address 8 becomes 136 and address 40
// stays. Reads and writes share this mapping, so a value is read back from where it was written.
// Callers must filter out the -1 of InformationAddress first.
int Flipped(int address, int length) { return address + length < 41 ? address ^ 0x80 : address; }

}  // namespace

int RequestReadInformation(int address, std::uint8_t* out) {
  if (!IsDeviceReady()) return 0;
  return Device().GetNVRam(static_cast<std::uint16_t>(Flipped(address, 4)), 4, out) == 1 ? kAck : kNak;
}

int RequestWriteInformation(int address, const std::uint8_t* in) {
  if (!IsDeviceReady()) return 0;
  return Device().SetNVRam(static_cast<std::uint16_t>(Flipped(address, 4)), 4, in) == 1 ? kAck : kNak;
}

}  // namespace sheet
