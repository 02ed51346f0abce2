// Where the main window stood and which scanner it showed, for the user's next start.
#pragma once

#include <cstdint>

#include "platform/core/api/fsspec.h"
#include "platform/core/api/pascal_string.h"
#include "platform/core/api/resources.h"

struct UtilityRes {
  std::int16_t reserved;
  std::int16_t left;  // Global coordinates of the window.
  std::int16_t top;
  platform::PascalString<255> modelName;
};

inline constexpr std::size_t kUtilityResSize = 262;

class CSettingUtlPrefs {
 public:
  explicit CSettingUtlPrefs(const FSSpec& file) : spec_(file) {}
  ~CSettingUtlPrefs() { Close(); }
  CSettingUtlPrefs(const CSettingUtlPrefs&) = delete;
  CSettingUtlPrefs& operator=(const CSettingUtlPrefs&) = delete;

  bool Open();
  bool MakeOlRefFile();
  bool GetUtlityResInfo(UtilityRes* record) const;
  bool SetUtlityResInfo(const UtilityRes& record);
  void Close();

 private:
  FSSpec spec_;
  platform::ResFileRef refNum_ = platform::kNoResFile;
};

bool OlGetResUtilityInfo(const FSSpec& file, UtilityRes* record);
bool OlSetResUtilityInfo(const FSSpec& file, const UtilityRes& record);

// The record's file in the user's settings folder.
bool WindowStateFile(FSSpec* file);
