// A driver whose every answer a test chooses. gmock's defaults answer false and 0.
#pragma once

#include <gmock/gmock.h>

#include "scan/driver/api/pmdd.h"

namespace test {

// Stands in for the driver wherever an IPmdd is taken. Because each method is marked as an
// override, a changed signature in the interface stops the build here. A call that a test has not
// prepared reads as a refusal, so each step that should succeed needs its own action returning
// true.
class MockPmdd : public IPmdd {
 public:
  MOCK_METHOD(bool, IPMSetPreviewStatus, (bool), (override));
  MOCK_METHOD(bool, IPMInit, (RegInfo*, std::uint32_t*, char*), (override));
  MOCK_METHOD(void, IPMExit, (), (override));
  MOCK_METHOD(void, IPMAbort, (), (override));
  MOCK_METHOD(bool, IPMCancelNetworkInit, (), (override));
  MOCK_METHOD(bool, IPMOpenScanner, (HardwareInfo*), (override));
  MOCK_METHOD(bool, IPMCloseScanner, (), (override));
  MOCK_METHOD(bool, IPMReset, (), (override));
  // Stays 0 unless a test sets it, so a test that makes a call fail should choose the matching
  // error here as well.
  MOCK_METHOD(std::uint32_t, IPMGetLastError, (), (override));
  // Returning true does not write the status; the action must also fill the pointer, as with the
  // other methods that answer through one.
  MOCK_METHOD(bool, IPMGetScannerStatus, (OptionType, std::uint32_t*), (override));
  MOCK_METHOD(bool, IPMGetCurrentMaxSize, (OptionType, std::uint32_t*, std::uint32_t*), (override));
  MOCK_METHOD(bool, IPMGetPaperSize, (OptionType, DETECTED_PAPER_SIZE*, bool*, DETECTED_PAPER_SIZE*), (override));
  MOCK_METHOD(bool, IPMGetPossibleMaxPaperSize, (OptionType, DETECTED_PAPER_SIZE*), (override));
  MOCK_METHOD(bool, IPMInitAcquire, (PMScanParameter*, PMProgressProc), (override));
  // The progress procedure is argument 2 here but argument 1 in IPMInitAcquire, which matters to
  // an action that picks it by index.
  MOCK_METHOD(bool, IPMInitAcquire2, (PMScanParameter*, bool, PMProgressProc), (override));
  // The buffer is a void pointer, so gmock's ready-made actions for filling arguments cannot write
  // to it; use a lambda that casts it.
  MOCK_METHOD(bool, IPMAcquireImage, (void*, std::uint32_t, PMImageInfo*), (override));
  MOCK_METHOD(bool, IPMAbortScan, (), (override));
  MOCK_METHOD(bool, IPMSelectOption, (OptionType), (override));
  MOCK_METHOD(bool, IPMEject, (), (override));
  MOCK_METHOD(bool, IPMFeed, (), (override));
  MOCK_METHOD(bool, IPMSetFocus, (std::int32_t), (override));
  MOCK_METHOD(bool, IPMSetAutoFocus, (PMAFParameter*), (override));
  MOCK_METHOD(bool, IPMStartAutoFocus, (std::int32_t*), (override));
  MOCK_METHOD(bool, IPMGetFocus, (std::int32_t*, PMAFParameter*), (override));
  MOCK_METHOD(bool, IPMSetEventStatus, (std::uint16_t, void*), (override));
  MOCK_METHOD(bool, IPMGetEventStatus, (std::uint16_t, void*), (override));
  // The first two arguments have the same type, so the compiler will not notice an action that
  // fills them in the wrong order.
  MOCK_METHOD(bool, IPMGetResolution, (PM_ResoInfo*, PM_ResoInfo*, ScanSpeedType), (override));
  MOCK_METHOD(bool, IPMGetMoireParam, (std::uint32_t, DescreeningLevel, PM_MoireParam*), (override));
  MOCK_METHOD(bool, IPMGetUSMParam, (std::uint32_t, USMLevel, FilmType, PM_USMParam*, OptionType, BLCLevel),
              (override));
  MOCK_METHOD(bool, IPMGetReviseParam, (FilmType, PM_ReviseBaseParam*, OptionType), (override));
  MOCK_METHOD(bool, IPMGetColorSmoothingParam, (PM_ClrSmoothParam*), (override));
  MOCK_METHOD(bool, IPMGetDustRemoveParam, (DustRemoveLevel, FilmType, PM_DustRemoveParam*), (override));
  MOCK_METHOD(bool, IPMGetGrainReductionParam, (std::uint32_t, GrainReductionLevel, PM_GrainReductionParam*),
              (override));
  MOCK_METHOD(bool, IPMGetDICEResolution, (PM_DICEResolution*, PM_DICEResolution*, ScanSpeedType), (override));
  MOCK_METHOD(bool, IPMGetHolderType, (std::uint16_t*), (override));
  MOCK_METHOD(platform::Handle, IPMGetHolderTypeEnum, (std::uint16_t*), (override));
  MOCK_METHOD(platform::Handle, IPMGetFilmSizeEnum, (std::uint16_t*), (override));
  MOCK_METHOD(bool, IPMQueryHwInfo, (QueryHwInfo, std::int32_t*, void*), (override));
  MOCK_METHOD(bool, IPMGetClipCtlParam, (PM_ClipCtlParm*), (override));
  // For C strings gmock compares a plain expected value by pointer; use StrEq to compare the text.
  MOCK_METHOD(bool, IPMSetWorkArea, (const char*, const char*), (override));
  MOCK_METHOD(std::uint32_t, IPMGetDDEParaID, (), (override));
  MOCK_METHOD(bool, IPMOCRPaperCheck, (), (override));
  MOCK_METHOD(bool, IPMGetPaperStatus, (OptionType, std::uint32_t*), (override));
  MOCK_METHOD(bool, IPMResetMaintenanceCount, (EMaintenanceCount), (override));
  MOCK_METHOD(bool, IPMGetMaintenanceCount, (EMaintenanceCount, std::uint32_t*), (override));
  MOCK_METHOD(bool, IPMCaptureScanner, (bool), (override));
  MOCK_METHOD(bool, IPMGetRGBCompositeRatio, (ScanSpeedType, PM_RGBCompositeRatio*), (override));
  MOCK_METHOD(bool, IPMDoScannerMaintenance, (EScannerMaintenanceMode), (override));
  MOCK_METHOD(bool, IPMSubOpenScanner, (), (override));
  MOCK_METHOD(void, IPMSubCloseScanner, (), (override));
  MOCK_METHOD(bool, IPMThreadLock, (bool), (override));
  // The default of false says that no data is left, so a test that wants several blocks has to
  // return true for as long as they last.
  MOCK_METHOD(bool, IPMIsMoreData, (), (override));
  MOCK_METHOD(bool, IPMIsSingleThreadScan, (), (override));
};

}  // namespace test
