// MBC correction of documents on the flatbed or in the feeder: one 16-bit colour pass into a work file, the MBC
// library writes the corrected page (within the mask of a tilted page), and the bands are served from that through
// the infrared layer's look-up tables and colour matrix.
#pragma once

#include "scan/core/multipass/ice_scanner.h"

enum class VBIFileType : std::uint32_t { kInput, kOutput, kMask };

class CVBIScanner : public CICEScanner {
 public:
  ~CVBIScanner() override;

  ScErrCode Init(const RegInfo* reg, char* message) override;
  ScErrCode OpenScanner(HardwareInfo* hw) override;
  ScErrCode DoSetupTransfer(const CScanPara* para, TW_IMAGEINFO* info) override;
  ScErrCode DoEndTransfer(ScErrCode code, bool done) override;
  ScErrCode SetAllFrameInformation(CScanPara* first, bool estimate) override;

  bool IsVBINeeded() const { return vbiWanted_; }
  // Decides from the request, and clears the request's flag where MBC cannot be had.
  ScErrCode SetIsVBINeeded(CScanPara* para);
  ScErrCode SetIsVBINeeded(const CScanPara* para);

  static ScErrCode ConvertVBIErrorCode(std::int32_t result);
  static ScErrCode GetVBIBitDepthValue(std::uint32_t depth, std::int32_t* value);
  static std::uint32_t GetBitDepthForVBI() { return kPMDepth16; }

 protected:
  ScErrCode BuildScanParameter(PMScanParameter* request) override;
  ScErrCode AcquireImageData(void* buffer, std::uint32_t size, PMImageInfo* info) override;
  ScErrCode GetDataFromFile(const std::string& path, PMScanParameter* requested, PMScanParameter* scanned, void* buffer,
                            std::uint32_t size, PMImageInfo* info) override;
  ScErrCode MakeMaskFile(const std::string& path) override;

  virtual ScErrCode AcquireAllImageDataAndVBIProcessing(PMScanParameter* request);
  virtual ScErrCode VBIScan(const std::string& path, PMScanParameter* request);
  ScErrCode GetFileName(std::string& path, VBIFileType type);
  virtual ScErrCode GetFrameSizeForVBI(CExScanPara* para, IMGSIZE* size, VBIFileType type);
  virtual ScErrCode CheckFrameForVBI(CScanPara* first, ScErrCode* problem);
  virtual ScErrCode CheckResourceAndFrameSizeForVBI(CExScanPara* para, ScErrCode* problem);
  virtual ScErrCode DeleteVBIWorkFile();

 private:
  bool Wants(const CScanPara& para) const;

  std::unique_ptr<CVBI> vbi_;
  bool vbiRunOpen_ = false;
  bool vbiWanted_ = false;
  std::uint32_t vbiRowsDelivered_ = 0;
  DriverRequest vbiRequest_;
  std::unique_ptr<CFile> vbiFile_;
};
