// The first of the scanner layers that correct a whole frame: the frame is scanned into a work file, a library writes
// the corrected frame into another, and the caller's bands are served from that. Here the library is fringe
// correction; the layers above follow the same course.
#pragma once

#include <memory>
#include <string>

#include "scan/core/multipass/libraries.h"
#include "scan/core/scanner/scanner.h"
#include "scan/driver/api/work_file.h"

enum class FCFileType { kInput, kOutput };

class CFCScanner : public CScanner {
 public:
  ~CFCScanner() override;

  ScErrCode Init(const RegInfo* reg, char* message) override;
  ScErrCode OpenScanner(HardwareInfo* hw) override;
  ScErrCode DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) override;
  ScErrCode DoEndTransfer(ScErrCode code, bool done) override;

  // The frame check that a run of frames makes before it starts. `possible` tells whether the library takes it.
  virtual ScErrCode CheckResourceAndFrameSizeForFC(CExScanPara* para, ScErrCode* problem, bool* possible);
  virtual ScErrCode GetFrameSizeForFC(CExScanPara* para, IMGSIZE* size, bool* possible);

  static ScErrCode ConvertFCErrorCode(std::int32_t result);
  static ScErrCode GetFCFilmTypeValue(OptionType option, FilmType film, std::int32_t* value);
  static ScErrCode GetFCBitDepthValue(std::uint32_t depth, std::int32_t* value);

 protected:
  ScErrCode BuildScanParameter(PMScanParameter* request) override;
  ScErrCode AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) override;

  virtual ScErrCode AcquireAllImageDataAndFCProcessing(PMScanParameter* request);
  virtual ScErrCode FCScan(const std::string& path, PMScanParameter* request);
  virtual ScErrCode GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned,
                                    void* buffer, std::uint32_t size, PMImageInfo* info);
  // A work file's colon path.
  ScErrCode GetFileName(std::string& path, FCFileType type);
  virtual ScErrCode DeleteFCWorkFile();
  // The input work file as DeleteFCWorkFile removes it, and the corrected one.
  void RemoveFCWorkFiles();

  // The way of the multi-pass layers: a pass into a work file of whole rows, and the path of a named work file.
  ScErrCode ScanPass(const std::string& path, PMScanParameter* request, PMProgressProc progress);
  ScErrCode WorkFilePath(std::string& path, const char* name);
  // A frame's sizes in a work file of `bits` a pixel, scanned at the resolution that the scanner offers for the
  // request's; the frame's resize resolution becomes that one, which `scanned` holds.
  ScErrCode WorkFrameSize(CExScanPara& para, IMGSIZE& size, std::uint16_t bits, PM_ResoInfo& scanned);
  bool IsFCAvailable() const { return fcAvailable_; }
  bool IsFCWanted() const { return fcWanted_; }
  void SetFCWanted(bool wanted) { fcWanted_ = wanted; }
  // From the request of the current frame.
  bool IsFCFrame(const CScanPara& para) const;

  std::unique_ptr<CFile> fcFile_;

 private:
  std::unique_ptr<CFringe> fringe_;
  bool fcRunOpen_ = false;
  bool fcWanted_ = false;
  bool fcAvailable_ = false;
  std::uint32_t fcRowsDelivered_ = 0;
  DriverRequest fcRequested_, fcCorrection_;
};

// The caller's own progress callback, for a fringe-corrected scan that shows no window of the engine's.
extern PMProgressProc g_pProgressCallback;
