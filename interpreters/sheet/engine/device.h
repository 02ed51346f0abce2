// The device engine: brings the scanner up, keeps its counters and records in non-volatile memory, and reads its
// keys, paper sensor and status. It owns the USB link and the two chips.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interpreters/sheet/engine/chips.h"
#include "interpreters/sheet/engine/usb.h"
#include "interpreters/sheet/setting/setting.h"

namespace sheet {

// A scan window.
struct IMGDEF {
  std::int32_t source = 0;
  std::int32_t bits = 0;
  std::int32_t resolution = 0;
  std::int32_t subResolution = 0;
  std::int32_t xOffset = 0;
  std::int32_t yOffset = 0;
  std::int64_t pixels = 0;
  std::int64_t bytesPerLine = 0;
  std::int64_t lines = 0;
  std::int16_t reserved1 = 1;
  std::int16_t dropout = 0;
  std::int32_t reserved2 = 0;
  std::int32_t reserved3 = 0;
  std::int32_t motorStart = 0;
  std::int32_t motorEnd = 0;
  std::uint32_t flags = 0;
  const std::int32_t* stagger = nullptr;
  std::int32_t staggerCount = 0;
};

// Window flags.
inline constexpr std::uint32_t kStillScan = 1U << 6, kUseStagger = 1U << 8, kReadPerBlock = 1U << 9,
                               kDoubleLines = 1U << 11, kGreyFromAll = 1U << 19, kBlackAndWhite = 1U << 21,
                               kNoSideEdge = 1U << 23;

// What the engine's operations give besides 1 and 0.
enum EngineResult : int {
  kDeviceGone = 0xE003,
  kStopFailed = 0xE00B,
  kInterrupted = 0xE100,
  kNoPaper = 0xE107,
  kSheetEnded = 0xE10D,
  kNeverCalibrated = 0xE116,
  kBadScanSetting = 0xE120,
  kFlashReadFailed = 0xE11A,
  kGoneAfterFlash = 0xE101,
  kCacheWriteFailed = 0xE117,
};

// Non-volatile addresses.
inline constexpr int kScanCountAddress = 48, kJamCountAddress = 52, kFatalCountAddress = 56, kFatalRecordAddress = 60,
                     kCalibStatusAddress = 96, kSerialAddress = 112, kFlashVersionAddress = 134;

class CDevice : public CSetting {
 public:
  CDevice();
  ~CDevice() override;

  int SetUsbBulkRead(PmddReadWriteProc read) { return usb_->SetUsbBulkRead(read), 1; }
  int SetUsbBulkWrite(PmddReadWriteProc write) { return usb_->SetUsbBulkWrite(write), 1; }
  int SetUsbControlPipe(PmddControlProc control) { return usb_->SetUsbControlPipe(control), 1; }
  int SetUserData(void* userData) { return usb_->SetUserData(userData), 1; }

  int InitializeDriver(const char* settingText, unsigned length);
  int InitializeScanner();
  int CheckPowerOn();
  int GetFlashVersion();
  bool FlashHasLightTimes() const { return flashLightTimes_; }
  int FlashBank() const { return flashBank_; }

  int SetWatchDog(int on);
  int MotorLock(std::uint8_t on);
  int MotorPower(int on);
  int FlashPower(int on);
  int LedBlinkSwitch(int on);
  int Do_toggle() { return asic_->Do_toggle(); }

  int SetNVRam(std::uint16_t address, std::uint16_t length, const std::uint8_t* data);
  int GetNVRam(std::uint16_t address, std::uint16_t length, std::uint8_t* data);
  // A 32-bit little-endian counter in non-volatile memory; false when its read fails.
  bool ReadCounter(int address, std::uint32_t& value);
  int WriteCounter(int address, std::uint32_t value);

  int SetFatalError(int value);
  int IsFatalError() const { return fatal_; }
  int IncreaseFatalCount();
  int CheckKeyStatus(std::uint8_t* keys);

  // Paper.
  int IsAdfSensorReady();
  int IsPaperJam();
  int SetPaperJam(int jam, int);
  int IsScanPaperJam() const { return paperJam_; }
  int InitAdfMotorSensor() { return asic_->WriteReg(13, 0); }
  int SetPaperFeedingStatus(unsigned state) { return asic_->WriteReg(229, static_cast<std::uint8_t>(state)); }
  int GetPaperFeedingStatus();

  int WriteSetting(const char* section);

  // Scanning (scan.cpp).
  int SetScanParam(const IMGDEF* window);
  int SetScanPos(IMGDEF* window);
  int WriteScanSetting(int source, int bits, int resolution, std::uint32_t flags);
  int SDRamPreSetting(const IMGDEF& window);
  int SetBWThreshold(std::uint8_t threshold);
  int StartScan(unsigned);
  int StopScan(unsigned);
  int ArrangeRead(std::uint8_t* buffer, int bytes);
  int CISReArrange(std::uint8_t* data, int bytes);
  int SetMultiExposure(int red, int green, int blue);
  int PixelClock() const;
  int MotorUnitClock() const;
  const IMGDEF& Requested() const { return requested_; }
  const IMGDEF& Working() const { return working_; }
  // The host's bytes per delivered line.
  std::int64_t& HostLineBytes() { return hostLineBytes_; }

  // Motor (motor.cpp).
  int ReadMotorUnitCount(int index);
  int ClearMotorCount();
  int MoveCarriage(int length, int wait, unsigned flags, int pps, int fullStep);
  int InitialMotorStatus();
  int DownloadScanSlope(IMGDEF& window);
  int SetHome(int, int enable);
  int EjectPaper(int length, int wait, unsigned flags, int pps);
  int EjectPapeWithDocDetect(int length, int wait, unsigned flags, int pps);
  int CheckTotalScanCounterForJam(int checkPaper);
  int CleanCIS(int length, int wait, unsigned flags, int pps, int fullStep);
  int CleanScanBar(std::uint16_t* passes);

  // Gamma (gamma.cpp).
  int InitializeGammaMap(int channel, float gamma);
  int SetUserMap(const std::uint8_t* table, int channel);
  int SetGamma(float gamma);
  int WriteMap();

  // Shading (shading.cpp, flash.cpp).
  int DoCalibration(unsigned full);
  int LoadShadingDataFromFlash(unsigned resolution);
  int UpdateShadingTable();
  int LoadShadingDataFromFile();
  int StoreShadingData2File(bool high);
  int CheckShadingDataExist();
  void DeleteColorCalibrationFile();
  void DeleteGrayCalibrationFile();
  void DeleteCalibrationFile();
  std::string CacheBase();
  static std::string CacheFile(const std::string& base, bool high, char channel);
  int& Calibrating() { return calibratingFlag_; }
  int SPI_Init();
  int SFlash_RDID();
  int SFlash_Read(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length);
  int SFlash_Command(std::uint16_t doubled);
  int SFlash_ChkWIP();
  int SFlash_SectorErase(std::uint32_t address);
  int SFlash_Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length);
  int StoreShadingData2Flash(const std::uint8_t* data, std::uint32_t bytes, std::uint32_t address);
  int UpdateCalibStatus();
  int SetFlashVersion();
  int DownloadStillScanSlope();
  int LampOff(int off);

  int& LoadPaperPolls() { return loadPaperPolls_; }
  int& CalibrationRun() { return calibrationRun_; }
  std::uint8_t& BWThreshold() { return threshold_; }
  CGL122& Asic() { return *asic_; }
  CWM8196& Afe() { return *afe_; }
  CUsb& Usb() { return *usb_; }

 private:
  // Register 65 bit 7: the device has been set up since it was powered.
  static constexpr std::uint8_t kSetUp = 0x80, kMotorBusy = 0x01;
  int ReadAllRegisters();
  void WaitWhileMotorBusy();
  // `settle`: milliseconds between stopping the engine and resetting the motor.
  void StopEngine(int settle);

  std::unique_ptr<CUsb> usb_;
  std::unique_ptr<CGL122> asic_;
  std::unique_ptr<CWM8196> afe_;
  bool flashLightTimes_ = false;
  int flashBank_ = 0;
  int fatal_ = 0;
  int paperJam_ = 0;
  int loadPaperPolls_ = 0;
  int calibrationRun_ = 0;
  std::uint8_t threshold_ = 128;

  // Scan state.
  int DoStartScan();
  int DoStopScan();
  int SetScanType(const IMGDEF& window);
  int SetScanWindow(IMGDEF& window);
  int SetDummyLine(const IMGDEF& window);
  int WaitDataReady(int milliseconds);
  int ReadScanPlus(std::uint8_t* buffer, std::int64_t bytes, std::int64_t& got);
  int AdfRead(std::uint8_t* buffer, std::int64_t bytes, std::int64_t& lines);
  int SideEdge(int resolution) const;
  int FlashWait(std::uint16_t bit);
  // Waits while the motor moves, for at most the move's duration and a margin; false when it never stopped.
  int ScanSpeed() const;
  bool WaitForMotor(std::int64_t steps, int pps, bool untilPaperGone);
  int FeedMove(int length, int wait, unsigned flags, int pps, int fullStep, bool setDirection, bool eject);
  int FlashWrite(std::uint16_t offset, std::initializer_list<std::uint16_t> words);

  // Calibration (calibration.cpp).
  struct CalibInfo {
    bool lineShading = false, pixelDark = false, pixelGain = false;
    int opticalBlack[3] = {};
    int lineDark[3] = {}, lineGain[3] = {};
    int offset[3] = {}, gain[3] = {};
  };
  int Measure(std::int64_t lines, bool interleave = true);
  int MeasureMode();
  int AutoAdjustCISLightTime(CalibInfo& info);
  int AfeCalibration(CalibInfo& info);
  int DarkShading(CalibInfo& info);
  int WhiteShading(CalibInfo& info);
  void SetTimes(int red, int green, int blue);
  int SendCodes(const CalibInfo& info);
  int DownloadPlanes(const std::vector<std::uint16_t>& planes);
  std::vector<std::uint16_t> Planes() const;
  std::uint16_t Unity() const { return (asic_->Reg(6) & 0x08) != 0 ? 0x4000 : 0x2000; }
  std::vector<std::uint16_t> result_;  // per pixel: red dark, red gain, green dark, green gain, blue dark, blue gain
  std::uint16_t lightTimes_[2][6] = {};

  IMGDEF requested_, working_;
  std::int64_t hostLineBytes_ = 0;
  int nesting_ = 0;
  bool scanning_ = false;
  bool calibrating_ = false;
  bool imageEnded_ = false;
  bool edgeSeen_ = false;
  std::int64_t linesRead_ = 0, endLine_ = 0, linesToCome_ = 0, finalLines_ = 0;
  std::uint64_t bytesExpected_ = 0;
  bool firstRead_ = true;
  bool constantMove_ = false;

 public:
  // Set by every ejection; the command layer clears it at a scan's start.
  bool ejected_ = false;

 private:
  std::uint32_t planeAddress_[3] = {};
  std::int64_t scanBufferSize_ = 0;
  std::vector<std::uint8_t> work_;

  // Gamma.
  std::vector<std::uint8_t> userMaps_ = std::vector<std::uint8_t>(3 * 256);
  std::vector<std::uint16_t> gammaMaps_ = std::vector<std::uint16_t>(3 * 65536);
  bool gammaPrepared_ = false;

  // Shading, per resolution (0: 300 dpi, 1: 600 dpi).
  std::vector<std::uint16_t> shading_[2];
  // The cache files of the current device, what the last look for the mode's files found, and per resolution whether
  // its files have been read or written since the interpreter was loaded.
  std::string cacheBase_;
  int presence_ = 0;
  bool fileCache_[2] = {};
  int LoadShading();
  bool ColourFilePresent(int channel) const;
  int GreyChannel() const;
  int calibratingFlag_ = 0;
};

}  // namespace sheet
