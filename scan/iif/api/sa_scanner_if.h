// ScanStation's hold on the interface object, through which it lists the data sources it can drive.
#pragma once

#include "platform/core/api/resources.h"
#include "scan/iif/api/iif.h"

class CSAScannerIF {
 public:
  CSAScannerIF() = default;
  // With `asApplication`, Open() makes the object that reaches its sources through the source manager.
  explicit CSAScannerIF(bool asApplication) : asApplication_(asApplication) {}
  CSAScannerIF(const CSAScannerIF&) = delete;
  CSAScannerIF& operator=(const CSAScannerIF&) = delete;
  ~CSAScannerIF();

  bool Open();
  // Deletes the object; a second Close(), or the destructor after one, does nothing.
  bool Close();

  // Without an object, these answer 0, false or -1 and leave the outputs alone. The resource file that was current
  // when this was made is current during each call.
  IFError GetLastError();
  bool CreateDataSourceList(bool ownScannersOnly, bool standAloneOnly);
  std::int32_t GetDataSourceNum();
  void GetProductName(std::int32_t index, char* productName);
  void GetDSFileName(std::int32_t index, char* fileName);
  void GetModelName(const char* productName, char* modelName);
  std::int16_t GetDataSourceIndex(const char* productName);

  // Remembers the current resource file, and makes it current again.
  void SaveResource() { saved_ = platform::CurResFile(); }
  void RestoreResource() { platform::UseResFile(saved_); }

 private:
  IIF* object_ = nullptr;
  bool asApplication_ = false;
  platform::ResFileRef saved_ = platform::kNoResFile;
  platform::ResFileRef own_ = platform::CurResFile();
};
