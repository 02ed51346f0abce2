// The connection test: the driver is set up, the scanner opened, asked its status and closed, on a thread of its own.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "apps/scanprefs/device_control.h"
#include "platform/events/api/run_loop.h"

// What the test reports to the window. The end arrives on the thread that started the test.
class ConnectTestOwner {
 public:
  virtual void SetOpenErrMessage(std::uint32_t word) = 0;
  virtual void SetBreakEnabled(bool enable) = 0;
  virtual void TestThreadEnd(bool network) = 0;

 protected:
  ~ConnectTestOwner() = default;
};

class CConnectTestThread {
 public:
  // The device object stays the owner's, and must outlive the thread's end report.
  // `oldProtocolAllowed` is the user's leave, given once, to go on with a scanner that needs the older protocol.
  CConnectTestThread(ConnectTestOwner* owner, std::shared_ptr<IDevControl> device, RegInfo reg, bool network,
                     bool keepOpen, bool oldProtocolAllowed = false);
  ~CConnectTestThread();

  void Start();
  // Breaks the test off: it ends with the connect-error word, and reports its end once in any case. Call it on the
  // thread that started the test, whose loop then repeats the driver's abort until the test's thread has finished.
  void Abort();
  // The text that the driver filled in, such as the host that holds a network scanner.
  std::string HostText() const;

 private:
  void Run();
  // Hands a report to the owner on its own thread.
  void Report(std::function<void()> task);
  void End();

  ConnectTestOwner* owner_;
  std::shared_ptr<IDevControl> device_;
  RegInfo reg_;
  bool network_;
  bool keepOpen_;
  bool oldProtocolAllowed_;
  std::array<char, 256> text_{};
  std::shared_ptr<platform::RunLoop> main_;
  std::atomic<bool> started_ = false;
  std::atomic<bool> aborted_ = false;
  std::atomic<bool> ended_ = false;
  std::atomic<bool> finished_ = false;  // the thread has left the driver for good
  std::unique_ptr<platform::Timer> reAbort_;
  std::thread thread_;
};

// A cleaning or calibration run: started, then asked about ten times a second until it no longer goes on. Its result
// word reaches the owner's SetOpenErrMessage, then its end, on the owner's thread.
class CCleaningCalibrationThread {
 public:
  CCleaningCalibrationThread(std::function<void(std::uint32_t)> ended, std::shared_ptr<IDevControl> device,
                             std::uint32_t mode);
  ~CCleaningCalibrationThread();
  void Start();

  // The run's result word; public for tests.
  static std::uint32_t Run(IDevControl* device, std::uint32_t mode);

 private:
  std::function<void(std::uint32_t)> ended_;
  std::shared_ptr<IDevControl> device_;
  std::uint32_t mode_;
  std::shared_ptr<platform::RunLoop> main_;
  std::thread thread_;
};

// The message and its level (1 reached, 2 refused or a condition, 3 unreachable) for a test's result word.
struct TestMessage {
  std::uint16_t level;
  std::string text;
};
TestMessage GetErrMsgString(std::uint32_t word, std::uint16_t optionSupport, std::string_view hostText,
                            std::string_view modelName);
// The local test's result text.
std::string LocalTestText(bool succeeded, std::int32_t interfaceType, std::uint16_t optionSupport);
