// The command layer's state: which protocol command is in progress, its phase, the pending answer, and the status
// bytes of the replies. One per loaded interpreter.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/setting/default_setting.h"

namespace sheet {

inline constexpr std::uint8_t kAck = 0x06, kNak = 0x15, kBusy = 0x07, kStx = 0x02, kCan = 0x18, kEsc = 0x1B, kFs = 0x1C,
                              kFormFeed = 0x0C, kEm = 0x19;

// Maintenance states.
inline constexpr std::uint8_t kMaintenanceIdle = 0, kCleaningRequested = 1, kCalibrationRequested = 2,
                              kMaintenanceRunning = 0xFF, kMaintenanceFailed = 0xE0;

// The model name in the identity replies, 16 characters.
inline constexpr char kModelName[] = "OLVEX SS-105    ";

CDevice& Device();
CSystem& System();
// Every use of the engine is serialised through this lock: the host's calls and the maintenance thread's steps.
std::recursive_mutex& EngineLock();

extern int g_nWxIdCode;
extern int g_nLevelFlag;
extern int g_nResults;
extern std::uint8_t g_bySwCancelEvent;
extern std::uint64_t g_nBlockCounter;
extern std::int16_t g_bDummyRead;
extern std::atomic<std::uint8_t> g_nMaintenance;
extern std::uint32_t g_dwReadInfo;

extern std::uint8_t g_byStatus, g_byErrorCode, g_byMainStatus, g_byMainStatus2, g_byAdfStatus, g_byTpuStatus;
extern std::uint8_t g_ExtendStatus[42];

// The host's scan window and the block arithmetic.
extern IMGDEF img;
extern std::int64_t g_nTotalLines;
extern std::int64_t g_nUserScanLineBytes;
extern std::int64_t g_nPreFeedReadLines;
extern int m_nIsMonoScan;
extern int m_nMultiLineCounter;

// Status (replies.cpp).
int CheckPaperSensor();
int CheckPaperJam();
int CheckFatalError();
bool IsDeviceReady();
void RefreshHeaderStatus();
void FillExtendedStatus();
void InitialStatus();
// Replies, written into at most `length` bytes; each gives the bytes it wrote.
std::uint32_t ReplyEscI(std::uint8_t* out, std::uint32_t length, bool header);
std::uint32_t ReplyEsci(std::uint8_t* out, std::uint32_t length, bool header);
std::uint32_t ReplyEscF(std::uint8_t* out, std::uint32_t length);
std::uint32_t ReplyEscf(std::uint8_t* out, std::uint32_t length, bool header);
std::uint32_t ReplyFsI(std::uint8_t* out, std::uint32_t length);
std::uint32_t ReplyFsF(std::uint8_t* out, std::uint32_t length);

// Parameters and scans (scan_commands.cpp). Each parameter routine is given the bytes the host wrote.
int SetResolution(const std::uint8_t* data, std::uint32_t length);
int SetScanArea(const std::uint8_t* data, std::uint32_t length);
int SetScanColor(const std::uint8_t* data, std::uint32_t length);
int SetDataFormat(const std::uint8_t* data, std::uint32_t length);
int SetGammaCorrection(float gamma);
int DownloadGammaTable(const std::uint8_t* data, std::uint32_t length);
int SetScanThreshold(const std::uint8_t* data, std::uint32_t length);
int SetScanMode(const std::uint8_t* data, std::uint32_t length);
int SetLineCounter(const std::uint8_t* data, std::uint32_t length);
int SetScanParameter(const std::uint8_t* data, std::uint32_t length);
int StartScanStandard();
// The image block, followed by its status byte when `trailer` (the FS G blocks).
int ReadImageData(std::uint8_t* buffer, std::uint32_t length, bool trailer = true);
int StopScan();
int EjectPaper();
int AbortScanning();
std::int64_t GetLineCounter();
std::int64_t GetTotalLine();
std::int64_t GetByteCounter();
std::uint64_t FullBlocks();
std::int64_t LastBlockByteCounter();

// Maintenance and device information (maintenance.cpp).
int Initialize();
int RequestPushButtonStatus(std::uint8_t* button);
int LoadPaper();
int MaintenanceRequest(std::uint16_t parameter);
void StartMaintenanceThread();
void JoinMaintenanceThread();
int CheckCalibStatus();
int RequestReadInformation(int address, std::uint8_t* out);
int RequestWriteInformation(int address, const std::uint8_t* in);
// The address of a device-information selector, or -1.
int InformationAddress(std::uint16_t selector);

}  // namespace sheet
