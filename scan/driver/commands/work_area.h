#pragma once

#include <string>

#include "scan/driver/api/work_file.h"

namespace PMDD {

// The driver's things in the work folder: the file that holds a measured feeder page, and the scan-data folder. The
// user may have chosen the folder, so nothing else in it is ever touched.
class WorkArea {
 public:
  WorkArea() = default;
  WorkArea(const WorkArea&) = delete;
  WorkArea& operator=(const WorkArea&) = delete;
  ~WorkArea() { Clean(); }

  // Both name the folder as a colon path. A previous folder is cleaned, and removed if that leaves it empty.
  bool Set(const char* path, const char* folder);
  bool IsSet() const { return !pagePath_.empty(); }

  const char* Folder() const { return folder_.c_str(); }
  const char* PagePath() const { return pagePath_.c_str(); }
  CFile& PageFile() { return pageFile_; }
  void DiscardPage();

 private:
  void Clean();

  std::string folder_;
  std::string pagePath_;
  CFile pageFile_;
};

}  // namespace PMDD
