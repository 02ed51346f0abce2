// The engine's two records among a model's preferences. An object serves one operation: an accessor reads the record
// on first use, a setter changes it in memory, and Write stores it.
#pragma once

#include <cstdint>

#include "platform/core/api/bytes.h"
#include "scan/core/api/errors.h"
#include "scan/shared/api/prefs_base.h"

// A preference file that holds one record of a fixed size.
class CRecordPrefs : public CPrefsBase {
 public:
  OSErr Open() override;
  OSErr Close() override;
  OSErr Read() override;
  OSErr Write() override;
  OSErr Delete() override { return platform::kNoErr; }
  OSErr MakeMyFSSpec(FSSpec* file) override;
  OSErr GetMyFileName(unsigned char* name) override;

 protected:
  struct Format {
    OSType type;
    std::int16_t id;
    std::size_t size;
    std::int16_t fileNameIndex;  // Among the engine's preference names.
    bool createsFile;
  };

  CRecordPrefs(std::uint32_t modelId, const Format& format);
  ~CRecordPrefs() override;

  // Picks the record from the open file or from the bundle's defaults.
  virtual platform::Result<platform::Bytes> ChooseRecord() const = 0;
  OSErr EnsureRecord();

  platform::Bytes record_;  // In the machine's byte order; empty until it has been read.

 private:
  template <class Operation>
  OSErr WithOpenFile(Operation operation);

  Format format_;
};

// The scan preferences. Only the work area is the engine's; all else is carried along. A missing file is not created.
class CWXPrefs final : public CRecordPrefs {
 public:
  explicit CWXPrefs(std::uint32_t modelId);

  // Both fall back to the default work area.
  OSErr GetWorkAreaVolName(Str255* path);
  OSErr GetWorkAreaFSSpec(FSSpec* folder);

  OSErr SetWorkAreaVolName(const Str255& path);
  OSErr SetWorkAreaFSSpec(const FSSpec* folder);

 private:
  platform::Result<platform::Bytes> ChooseRecord() const override;
};

enum class MaintenanceInfoType : std::uint32_t { kPickRollerCount = 1 };

class CMaintenanceInfoPrefs final : public CRecordPrefs {
 public:
  explicit CMaintenanceInfoPrefs(std::uint32_t modelId);

  OSErr GetVersion(std::int32_t& version);
  OSErr GetMaintenanceInfo(MaintenanceInfoType type, std::uint32_t& value);
  OSErr SetMaintenanceInfo(MaintenanceInfoType type, std::uint32_t value);

 private:
  platform::Result<platform::Bytes> ChooseRecord() const override;
};

// The model's work area, tested. One that cannot be used is replaced in the preferences by the default. `problem` is
// then kScWorkAreaUnusable when that is no better, and kScWorkAreaMoved when it lies on another volume.
struct WorkArea {
  FSSpec folder{};
  ScErrCode problem = kScOk;
};
WorkArea FindWorkArea(std::uint32_t modelId);
