// What the engine keeps on disk for a model: where its work files go, and its maintenance counters.
#pragma once

#include <cstdint>
#include <string>

#include "scan/core/api/errors.h"
#include "scan/imageproc/api/preferences.h"
#include "scan/shared/api/reg_info.h"

class CSetting {
 public:
  virtual ~CSetting() = default;

  virtual bool Init(const RegInfo* reg);

  // The work folder, created when it is missing, as a colon path. `path` ends in a colon, so that a file's name can be
  // appended; `folder` does not. After false, GetFMErr may hold a reason to show.
  virtual bool GetWorkArea(std::uint32_t modelId, std::string& path, std::string* folder = nullptr);
  ScErrCode GetFMErr() const { return workAreaError_; }

  // Where the item with this colon path lies or would lie; 0 when that cannot be told.
  virtual std::uint64_t GetDiskFreeSpace(const char* path);
  // Memory and disk are never refused in advance.
  virtual std::uint64_t GetAvailableMemory() { return UINT32_MAX; }
  virtual bool CheckDiskSpace(double /*bytes*/) { return true; }

  virtual OSErr GetMaintenanceInfo(std::uint32_t modelId, MaintenanceInfoType type, std::uint32_t& value);
  virtual OSErr SetMaintenanceInfo(std::uint32_t modelId, MaintenanceInfoType type, std::uint32_t value);

 private:
  RegInfo reg_{};
  ScErrCode workAreaError_ = kScOk;
};
