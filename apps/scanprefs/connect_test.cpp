#include "apps/scanprefs/connect_test.h"

#include <cstring>
#include <utility>

#include "platform/core/api/clock.h"
#include "platform/core/api/user_cancel.h"
#include "scan/driver/api/errors.h"

#include "apps/scanprefs/records.h"
#include "platform/events/api/run_loop.h"

namespace {

constexpr std::int16_t kOptionTexts = 10002;
constexpr std::int16_t kInterfaceTexts = 10003;
constexpr std::int16_t kLocalHeadlines = 10005;
constexpr std::int16_t kTestTexts = 10006;
constexpr std::uint16_t kFeeder = 0x4000;
constexpr std::uint16_t kTransparencyUnit = 0x8000;
constexpr std::uint32_t kUsageKeepOpen = 0;
constexpr std::uint32_t kUsageTest = 2;
// How often an abort is given again while the test's thread is still in the driver.
constexpr auto kAbortRound = std::chrono::milliseconds(10);
// How long a cleaning or calibration run may go on before the program stops waiting for it.
constexpr auto kLongestRun = std::chrono::minutes(10);

std::string OptionText(std::uint16_t support) {
  return ProgramString(kOptionTexts, (support & kFeeder) ? 1 : (support & kTransparencyUnit) ? 2 : 3);
}

}  // namespace

CConnectTestThread::CConnectTestThread(ConnectTestOwner* owner, std::shared_ptr<IDevControl> device, RegInfo reg,
                                       bool network, bool keepOpen, bool oldProtocolAllowed)
    : owner_(owner),
      device_(std::move(device)),
      reg_(reg),
      network_(network),
      keepOpen_(keepOpen),
      oldProtocolAllowed_(oldProtocolAllowed),
      main_(platform::RunLoop::Current()) {}

CConnectTestThread::~CConnectTestThread() {
  if (thread_.joinable()) thread_.join();
  if (reAbort_) platform::ClearUserCancel();
}

void CConnectTestThread::Start() {
  thread_ = std::thread([this] {
    Run();
    finished_ = true;
  });
}

std::string CConnectTestThread::HostText() const {
  return std::string(text_.data(), strnlen(text_.data(), text_.size()));
}

void CConnectTestThread::Report(std::function<void()> task) { main_->Post(std::move(task)); }

// The owner hears of the end once, whether the test ran, was broken off before it began, or both.
void CConnectTestThread::End() {
  if (ended_.exchange(true)) return;
  Report([owner = owner_, network = network_] { owner->TestThreadEnd(network); });
}

void CConnectTestThread::Run() {
  started_ = true;
  if (!owner_ || !device_ || aborted_) return End();
  text_.fill('\0');
  const auto finish = [this] {
    const std::uint32_t word = aborted_ ? kWordConnectError : device_->GetLastError();
    Report([owner = owner_, word] { owner->SetOpenErrMessage(word); });
    End();
  };
  if (network_) Report([owner = owner_] { owner->SetBreakEnabled(true); });
  if (!device_->Init(&reg_, text_.data(), keepOpen_ ? kUsageKeepOpen : kUsageTest)) {
    const bool oldProtocol = !keepOpen_ && device_->GetLastError() == kWordOldProtocol;
    if (!oldProtocol) return finish();
    // Without the user's leave the scanner is only named as one of the older protocol; with it the test goes on.
    if (!std::exchange(oldProtocolAllowed_, false)) {
      device_->Open();
      device_->SetProtocolOldError();
      return finish();
    }
  }
  if (!network_) Report([owner = owner_] { owner->SetBreakEnabled(true); });
  if (!aborted_ && device_->Open()) {
    std::uint32_t status = 0;
    device_->GetScannerStatus(0, &status);
    if (!keepOpen_) device_->Close();
  }
  finish();
}

void CConnectTestThread::Abort() {
  aborted_ = true;
  device_->Abort();
  device_->SetConnectError();
  owner_->SetOpenErrMessage(kWordConnectError);
  // Not begun: it never will, and its end is reported here.
  if (!started_) return End();
  // The driver breaks off only a transfer that has begun. An abort that comes while the thread sets the driver up is
  // lost, and the test would go on until a silent scanner's time-out. So it is given again until the thread has left
  // the driver. A connect that waits for an answer has no transfer yet that an abort could reach: the user's cancel
  // ends that wait, and every later one, until the thread is out of the driver; then the next operation may wait again.
  if (reAbort_) return;
  platform::RequestUserCancel();
  reAbort_ = std::make_unique<platform::Timer>(kAbortRound, kAbortRound, [this] {
    if (!finished_) return device_->Abort();
    platform::ClearUserCancel();
    reAbort_.reset();
  });
}

CCleaningCalibrationThread::CCleaningCalibrationThread(std::function<void(std::uint32_t)> ended,
                                                       std::shared_ptr<IDevControl> device, std::uint32_t mode)
    : ended_(std::move(ended)), device_(std::move(device)), mode_(mode), main_(platform::RunLoop::Current()) {}

CCleaningCalibrationThread::~CCleaningCalibrationThread() {
  if (thread_.joinable()) thread_.join();
}

void CCleaningCalibrationThread::Start() {
  thread_ = std::thread([this] {
    const std::uint32_t word = Run(device_.get(), mode_);
    main_->Post([ended = ended_, word] { ended(word); });
  });
}

// A run that the scanner does not start ends with the driver's word. A driver that answers false and says nothing of
// it does not serve the run, as a driver answers every selector that it lacks: the scanner has no such run to offer.
// A run takes a scanner about a minute; one that still goes on after kLongestRun has hung, and is left to the person
// with the word that it still goes on, which no other end of a run gives.
std::uint32_t CCleaningCalibrationThread::Run(IDevControl* device, std::uint32_t mode) {
  if (!device) return kWordMaintenanceFailed;
  try {
    const bool started = device->DoScannerMaintenance(mode);
    std::uint32_t word = device->GetLastError();
    if (!started) {
      if (word == kWordSuccess) return kWordUnserved;
      return word == kWordRunGoesOn ? kWordMaintenanceFailed : word;
    }
    if (word != kWordSuccess) return word;
    const platform::Deadline deadline(kLongestRun);
    do {
      platform::SleepFor(std::chrono::milliseconds(100));
      device->DoScannerMaintenance(2);
      word = device->GetLastError();
    } while (word == kWordRunGoesOn && !deadline.Passed());
    return word;
  } catch (...) {
    return kWordMaintenanceFailed;
  }
}

TestMessage GetErrMsgString(std::uint32_t word, std::uint16_t optionSupport, std::string_view hostText,
                            std::string_view modelName) {
  const auto item = [](int n) { return ProgramString(kTestTexts, n); };
  const std::string host(hostText);
  switch (word) {
    case kPMNoError:
    case kPMErrNotReady:
      return {1, item(1) + "\r\r" + ProgramString(kAlertTextsList, 1) + " " + std::string(modelName) + "\r" +
                     ProgramString(kAlertTextsList, 2) + " " + OptionText(optionSupport)};
    case kPMErrDeviceMissing: return {3, ProgramString(kAlertTextsList, 9)};
    case kPMErrMemory: return {3, item(2)};
    case kPMErrGeneral:
    case kPMErrBadReplyHeader: return {3, item(13)};
    case kPMErrInUse:
    case kPMErrInUseLocally:
    case kPMErrInUseLocally2: return {2, item(9)};
    case kPMErrNetFailure:
    case kPMErrNetClosed:
    case kPMErrNetUnreachable: return {3, item(14)};
    case kPMErrNetTimeOut: return {3, item(5)};
    case kPMErrUnexpectedReply:
    case kPMErrBadLength:
    case kPMErrNoLines:
    case kPMErrConnectionLost: return {3, item(15)};
    case kPMErrServerNewer: return {3, item(6)};
    case kPMErrServerOlder: return {3, item(7)};
    case kPMErrInUseByHost:
    case kPMErrInUseByHost2:
    case kPMErrInUseByHost3:
    case kPMErrInUseByHost4: return {2, item(8) + host};
    case kPMErrReservedByHost: return {3, item(8) + host};
    case kPMErrServerHasNoScanner: return {3, item(16)};
    case kPMErrAccessDenied: return {2, item(11)};
    case kPMErrServerRefused: return {3, item(10)};
    default: return {3, item(12)};
  }
}

std::string LocalTestText(bool succeeded, std::int32_t interfaceType, std::uint16_t optionSupport) {
  const std::string interfaceText = !succeeded ? ProgramString(kInterfaceTexts, 4)
                                    : interfaceType >= 1 && interfaceType <= 3
                                        ? ProgramString(kInterfaceTexts, interfaceType)
                                        : std::string();
  return ProgramString(kLocalHeadlines, succeeded ? 1 : 2) + "\r\r" + ProgramString(kAlertTextsList, 3) + " " +
         interfaceText + "\r" + ProgramString(kAlertTextsList, 2) + " " +
         (succeeded ? OptionText(optionSupport) : ProgramString(kOptionTexts, 4));
}
