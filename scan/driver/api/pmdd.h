// The scanner driver as the scan engine and the settings utility see it:
// DevCommand's exports and the interface of its one driver object.
#pragma once

#include <cstdint>

#include "platform/core/api/handle.h"
#include "scan/driver/api/errors.h"
#include "scan/driver/api/hardware_info.h"
#include "scan/driver/api/records.h"

struct RegInfo;

inline constexpr char kDevCommandBundleName[] = "DevCommand.bundle";
inline constexpr char kDevCommandBundleId[] = "com.olvex.scan.devcl";

// An operation that answers false leaves its reason for IPMGetLastError. Before
// IPMInit has succeeded every operation answers false or 0.
class IPmdd {
 public:
  virtual ~IPmdd() = default;

  virtual bool IPMSetPreviewStatus(bool preview) = 0;
  // `address` (256 bytes) receives the name of a network scanner.
  virtual bool IPMInit(RegInfo* reg, std::uint32_t* interfaceType, char* address) = 0;
  virtual void IPMExit() = 0;
  // These two interrupt a network exchange and may be called from another
  // thread.
  virtual void IPMAbort() = 0;
  virtual bool IPMCancelNetworkInit() = 0;

  // `info` must stay valid until the scanner is closed; null selects the
  // driver's own record.
  virtual bool IPMOpenScanner(HardwareInfo* info) = 0;
  virtual bool IPMCloseScanner() = 0;
  virtual bool IPMReset() = 0;
  virtual std::uint32_t IPMGetLastError() = 0;

  // `status` receives one of the kPMStatus codes.
  virtual bool IPMGetScannerStatus(OptionType option, std::uint32_t* status) = 0;
  virtual bool IPMGetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) = 0;
  // When the page was measured by scanning it, `byEnd` is set and `scanSize` is
  // its size in pixels.
  virtual bool IPMGetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd,
                               DETECTED_PAPER_SIZE* scanSize) = 0;
  virtual bool IPMGetPossibleMaxPaperSize(OptionType option, DETECTED_PAPER_SIZE* size) = 0;

  // Arms a page; the first IPMAcquireImage starts it.
  virtual bool IPMInitAcquire(PMScanParameter* param, PMProgressProc progress) = 0;
  // Arms the measuring scan of IPMGetPaperSize.
  virtual bool IPMInitAcquire2(PMScanParameter* param, bool detect, PMProgressProc progress) = 0;
  // Fills `buffer` with as many whole lines as fit.
  virtual bool IPMAcquireImage(void* buffer, std::uint32_t size, PMImageInfo* info) = 0;
  virtual bool IPMAbortScan() = 0;

  virtual bool IPMSelectOption(OptionType option) = 0;
  virtual bool IPMEject() = 0;
  virtual bool IPMFeed() = 0;

  virtual bool IPMSetFocus(std::int32_t position) = 0;
  virtual bool IPMSetAutoFocus(PMAFParameter* area) = 0;
  virtual bool IPMStartAutoFocus(std::int32_t* position) = 0;
  virtual bool IPMGetFocus(std::int32_t* position, PMAFParameter* area) = 0;

  // `value` and `event` point to 32-bit words; an event is one of the kPMEvent
  // codes.
  virtual bool IPMSetEventStatus(std::uint16_t kind, void* value) = 0;
  virtual bool IPMGetEventStatus(std::uint16_t kind, void* event) = 0;

  // Answered from the hardware description, without device traffic.
  virtual bool IPMGetResolution(PM_ResoInfo* in, PM_ResoInfo* out, ScanSpeedType speed) = 0;
  virtual bool IPMGetMoireParam(std::uint32_t resolution, DescreeningLevel level, PM_MoireParam* out) = 0;
  virtual bool IPMGetUSMParam(std::uint32_t resolution, USMLevel level, FilmType film, PM_USMParam* out,
                              OptionType option, BLCLevel backlight) = 0;
  virtual bool IPMGetReviseParam(FilmType film, PM_ReviseBaseParam* out, OptionType option) = 0;
  virtual bool IPMGetColorSmoothingParam(PM_ClrSmoothParam* out) = 0;
  virtual bool IPMGetDustRemoveParam(DustRemoveLevel level, FilmType film, PM_DustRemoveParam* out) = 0;
  virtual bool IPMGetGrainReductionParam(std::uint32_t resolution, GrainReductionLevel level,
                                         PM_GrainReductionParam* out) = 0;
  virtual bool IPMGetDICEResolution(PM_DICEResolution* in, PM_DICEResolution* out, ScanSpeedType speed) = 0;

  virtual bool IPMGetHolderType(std::uint16_t* type) = 0;
  // Blocks of `count` 16-bit values that stay the driver's; null when the model
  // has none.
  virtual platform::Handle IPMGetHolderTypeEnum(std::uint16_t* count) = 0;
  virtual platform::Handle IPMGetFilmSizeEnum(std::uint16_t* count) = 0;

  // Reads the driver's own record (see IPMOpenScanner). A null `buffer` asks
  // for the size.
  virtual bool IPMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer) = 0;
  virtual bool IPMGetClipCtlParam(PM_ClipCtlParm* out) = 0;
  // Both name the work folder as a colon path; `path` holds at most 255
  // characters.
  virtual bool IPMSetWorkArea(const char* path, const char* folder) = 0;
  virtual std::uint32_t IPMGetDDEParaID() = 0;
  virtual bool IPMOCRPaperCheck() = 0;
  virtual bool IPMGetPaperStatus(OptionType option, std::uint32_t* status) = 0;
  virtual bool IPMResetMaintenanceCount(EMaintenanceCount counter) = 0;
  virtual bool IPMGetMaintenanceCount(EMaintenanceCount counter, std::uint32_t* count) = 0;
  virtual bool IPMCaptureScanner(bool capture) = 0;
  virtual bool IPMGetRGBCompositeRatio(ScanSpeedType speed, PM_RGBCompositeRatio* out) = 0;

  // No scanner of this driver has these; they answer false.
  virtual bool IPMDoScannerMaintenance(EScannerMaintenanceMode mode) = 0;
  virtual bool IPMSubOpenScanner() = 0;
  virtual void IPMSubCloseScanner() = 0;
  virtual bool IPMThreadLock(bool lock) = 0;

  virtual bool IPMIsMoreData() = 0;
  virtual bool IPMIsSingleThreadScan() = 0;
};

// Selectors of PMSUInterface. `data` is a 32-bit word unless said otherwise.
enum PMSUSelector : std::uint32_t {
  kPMSUInit = 0,  // data: PMSUInitArguments
  kPMSUOpen = 1,
  kPMSUClose = 2,
  kPMSUGetStatus = 3,  // option: an OptionType
  kPMSUGetLastError = 4,
  kPMSUExit = 5,
  kPMSUAbort = 6,
  kPMSUResetRollerCount = 7,
  kPMSUResetPadCount = 8,
  kPMSUGetTotalCount = 9,
  kPMSUGetRollerCount = 10,
  kPMSUGetPadCount = 11,
  kPMSUCancelNetworkInit = 18,
};

struct PMSUInitArguments {
  RegInfo* reg;
  std::uint32_t* interfaceType;
  char* address;
};

// DevCommand's exports. Hosts bind them by name: decltype(&PMQueryInterface) is
// the type.
extern "C" {
IPmdd* PMQueryInterface();
bool PMQueryHwInfo(QueryHwInfo kind, std::int32_t* size, void* buffer);
bool PMSUInterface(std::uint32_t selector, std::int32_t option, void* data);
}
