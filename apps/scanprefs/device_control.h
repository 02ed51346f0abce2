// How the settings utility reaches a scanner: through the driver bundle of its data source, while it holds that data
// source open so that no scanning program takes the scanner meanwhile.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/core/api/bundle.h"
#include "platform/twain/api/twain.h"
#include "scan/driver/api/errors.h"
#include "scan/driver/api/pmdd.h"
#include "scan/shared/api/reg_info.h"

// The driver's error words that this program produces or reads.
enum DriverWord : std::uint32_t {
  kWordSuccess = kPMNoError,
  kWordNoDriver = kPMErrDeviceMissing,
  kWordMaintenanceFailed = kPMErrRefused,
  kWordRunGoesOn = kPMErrNotReady,
  kWordUnserved = kPMErrUnsupported,  // a run that the driver does not serve
  kWordConnectError = kPMErrNetTimeOut,
  kWordOldProtocol = kPMErrServerNewer,
};

enum ConnectType : std::uint32_t { kConnectLocal = 0, kConnectNetwork = 1 };

// Counter and timer results.
enum DevStatus : std::uint16_t { kDevDone = 0, kDevNotAvailable = 1, kDevCallFailed = 2, kDevNoEntry = 3 };

struct SUSavParam {
  std::uint32_t current;
  std::uint32_t lowest;
  std::uint32_t highest;
};

class IDevControl {
 public:
  virtual ~IDevControl() = default;

  virtual bool Load(ConnectType type) = 0;
  virtual bool Init(RegInfo* reg, char* text, std::uint32_t usage) = 0;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  virtual std::uint16_t GetOptionSupport() = 0;
  virtual bool GetScannerStatus(std::uint32_t option, std::uint32_t* status) = 0;
  virtual std::uint32_t GetLastError() const = 0;
  virtual std::int32_t GetInterfaceType() = 0;
  virtual bool GetProductName(char* out) = 0;
  virtual void SetConnectError() = 0;
  virtual void Abort() {}
  virtual bool Cancel() = 0;
  virtual void SetProtocolOldError() = 0;
  virtual std::uint16_t Get_Total_Counter(std::uint32_t*) { return kDevNotAvailable; }
  virtual std::uint16_t Get_PickRoller_Counter(std::uint32_t*) { return kDevNotAvailable; }
  virtual std::uint16_t Reset_PickRoller() { return kDevNotAvailable; }
  virtual std::uint16_t Get_SepPad_Counter(std::uint32_t*) { return kDevNotAvailable; }
  virtual std::uint16_t Reset_SepPad() { return kDevNotAvailable; }
  virtual std::uint16_t Get_FBTotal_Counter(std::uint32_t*, std::uint16_t) { return kDevNotAvailable; }
  virtual std::uint16_t Get_PickRoller_Supported(std::uint8_t*, std::uint16_t) { return kDevNotAvailable; }
  virtual std::uint16_t Get_ADFTotalCounter_Supported(std::uint8_t*, std::uint16_t) { return kDevNotAvailable; }
  virtual std::uint16_t Get_FBTotalCounter_Supported(std::uint8_t*, std::uint16_t) { return kDevNotAvailable; }
  // Mode 0 and 1 start the two maintenance runs, 2 asks whether the run goes on.
  virtual bool DoScannerMaintenance(std::uint32_t) { return false; }
  // A second connection beside the open one, and a lock byte for drivers that want one; nothing here needs them.
  virtual bool SubOpen() { return false; }
  virtual void SubClose() {}
  virtual bool SetThreadLock(std::uint8_t) { return false; }
  virtual std::uint16_t GetPowerOffTime(std::uint32_t*) { return kDevNotAvailable; }
  virtual std::uint16_t SetPowerOffTime(std::uint32_t) { return kDevNotAvailable; }
  virtual std::uint16_t GetSleepTime(SUSavParam*) { return kDevNotAvailable; }
  virtual std::uint16_t SetSleepTime(std::uint32_t) { return kDevNotAvailable; }
  virtual std::uint16_t GetErPSupportInfo(bool*) { return kDevNotAvailable; }
  virtual void SettingUtlLockDS(bool) {}
  virtual bool HasScannerFunction(std::uint32_t, std::uint32_t*) { return false; }

  // Set by the owner when it holds the data source open: the data source has set the driver up itself.
  bool heldOpen = false;
};

class CDevControl : public IDevControl {
 public:
  ~CDevControl() override;

  bool Load(ConnectType type) override;
  bool Init(RegInfo* reg, char* text, std::uint32_t usage) override;
  bool Open() override;
  void Close() override;
  std::uint16_t GetOptionSupport() override;
  bool GetScannerStatus(std::uint32_t option, std::uint32_t* status) override;
  std::uint32_t GetLastError() const override { return lastError_; }
  std::int32_t GetInterfaceType() override;
  bool GetProductName(char* out) override;
  void SetConnectError() override { lastError_ = kWordConnectError; }
  void Abort() override;
  bool Cancel() override;
  void SetProtocolOldError() override { lastError_ = kWordOldProtocol; }
  std::uint16_t Get_Total_Counter(std::uint32_t* value) override { return Counter(kPMSUGetTotalCount, value); }
  std::uint16_t Get_PickRoller_Counter(std::uint32_t* value) override { return Counter(kPMSUGetRollerCount, value); }
  std::uint16_t Reset_PickRoller() override { return Reset(kPMSUResetRollerCount); }
  std::uint16_t Get_SepPad_Counter(std::uint32_t* value) override { return Counter(kPMSUGetPadCount, value); }
  std::uint16_t Reset_SepPad() override { return Reset(kPMSUResetPadCount); }
  std::uint16_t Get_FBTotal_Counter(std::uint32_t* value, std::uint16_t) override { return Counter(24, value); }
  std::uint16_t Get_PickRoller_Supported(std::uint8_t* flag, std::uint16_t index) override {
    return Supported(flag, index, 21);
  }
  std::uint16_t Get_ADFTotalCounter_Supported(std::uint8_t* flag, std::uint16_t index) override {
    return Supported(flag, index, 22);
  }
  std::uint16_t Get_FBTotalCounter_Supported(std::uint8_t* flag, std::uint16_t index) override {
    return Supported(flag, index, 23);
  }
  bool DoScannerMaintenance(std::uint32_t mode) override;
  bool SubOpen() override { return Call(kSubOpen, 0, nullptr, true); }
  void SubClose() override { Call(kSubClose, 0, nullptr, true); }
  bool SetThreadLock(std::uint8_t lock) override { return Call(kThreadLock, lock, nullptr, false); }
  std::uint16_t GetPowerOffTime(std::uint32_t* value) override { return Counter(kGetPowerOff, value); }
  std::uint16_t SetPowerOffTime(std::uint32_t value) override { return Write(kSetPowerOff, value); }
  std::uint16_t GetSleepTime(SUSavParam* sleep) override;
  std::uint16_t SetSleepTime(std::uint32_t value) override { return Write(kSetSleep, value); }
  std::uint16_t GetErPSupportInfo(bool* supported) override;
  void SettingUtlLockDS(bool lock) override { Call(kLockDS, lock, nullptr, false); }
  bool HasScannerFunction(std::uint32_t function, std::uint32_t* value) override;

  // The selectors of the timers and the support queries, which a driver may serve.
  enum : std::uint32_t {
    kSubOpen = 15,
    kSubClose = 16,
    kThreadLock = 17,
    kGetPowerOff = 19,
    kSetPowerOff = 20,
    kLockDS = 25,
    kErPSupport = 26,
    kHasFunction = 27,
    kGetSleep = 28,
    kSetSleep = 29,
  };

 private:
  std::uint16_t Write(std::uint32_t selector, std::uint32_t value);
  std::uint16_t Reset(std::uint32_t selector);
  std::uint16_t Supported(std::uint8_t* flag, std::uint16_t index, std::uint32_t selector);
  bool Call(std::uint32_t selector, std::int32_t option, void* data, bool refresh);
  std::uint16_t Counter(std::uint32_t selector, std::uint32_t* value);

  decltype(&PMSUInterface) suInterface_ = nullptr;
  decltype(&PMQueryHwInfo) queryHwInfo_ = nullptr;
  void (*bundleInitialize_)() = nullptr;
  void (*bundleTerminate_)() = nullptr;
  platform::BundlePtr driver_;
  platform::BundlePtr scanSource_;
  std::atomic<std::uint32_t> lastError_ = kWordSuccess;  // An abort on the window's thread sets it too.
  std::uint32_t openResult_ = 0;
};

// Holds a scanner's data source open through the source manager.
class TwainMutex {
 public:
  TwainMutex();
  ~TwainMutex();
  TwainMutex(const TwainMutex&) = delete;
  TwainMutex& operator=(const TwainMutex&) = delete;

  bool initialize(std::string_view productName);
  TW_UINT16 lockDS();
  TW_UINT16 unlockDS();
  bool IsLocked() const { return locked_; }
  // Whether the last lockDS failed because another connection has the data source open; any other failure is one of
  // the data source or its scanner, which could not be set up.
  bool HeldElsewhere() const { return heldElsewhere_; }

 private:
  bool getDsIdWithProductName(std::string_view name, TW_IDENTITY* identity);

  TW_IDENTITY application_{};
  TW_IDENTITY source_{};
  bool locked_ = false;
  bool heldElsewhere_ = false;
  bool managerOpen_ = false;
};

// Tells a driver that is loaded in this process to close and start afresh.
void ResetLoadedDriver();
// Tells the driver of the data source named `execName` to let its state go, after its data source did not open.
void FreeMemoryAtOpenDSError(std::string_view execName);
