// The framework's start-up check: the installed data files are there and the system is new enough. At shut-down it
// releases the program's single-instance lock file.
#pragma once

#include "net/base/api/string.h"
#include "netsetup/base/api/process_start_check.h"
#include "netsetup/framework/api/types.h"

class CEFWProcessCheck : public COVProcessStartCheck {
 public:
  CEFWProcessCheck() = default;
  virtual ~CEFWProcessCheck() = default;

  // 20 when data files are missing, else 21 when the system is too old, else 0. Null names are empty.
  virtual _OVEFW_RESULT StartCheck(const char* strStringsCustomDir, const char* strUICustomDir);
  virtual void End();
  virtual bool IsResourceFiles();
  virtual bool IsAvailableOSVersion();

  // The name of the single-instance lock file that End releases.
  static constexpr const char* kGuardName = "M-OLVEX_G-OlvexNet_A-Easy_V3";

 protected:
  // Marks every row still missing whose name exists right after `folder` (which ends in "/").
  virtual void checkExistFiles(const char* folder);
  virtual bool checkFindResourceFiles();

 private:
  // The strings or UI root: its language folder when one exists and differs from "Default", then "Default".
  void checkLocalizedRoot(const COVString& root);

  COVString m_strStringsCustomDir;
  COVString m_strUICustomDir;
};
