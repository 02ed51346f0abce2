// Processes: this program's own path, the running applications and programs, starting tools with an argument
// vector (as the logged-in user, or with administrator rights), their status and output, and the front process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"

namespace install::actions {

struct ProcessSerialNumber {
  std::uint32_t highLongOfPSN = 0;
  std::uint32_t lowLongOfPSN = 0;
  bool operator==(const ProcessSerialNumber&) const = default;
};

class CProcessUtil {
 public:
  using Arguments = std::vector<std::string>;
  static bool CompareAppPath(const std::string& a, const std::string& b);
  static bool IsCurrentExecPath(const std::string& path);
  static bool GetNSDictionaryToProcessSerialNumber(const platform::PropertyList& application, ProcessSerialNumber& psn);
  static Arguments GetArgumentsWithoutPSN(const Arguments& arguments);
  static bool IsRootUser();
  static bool IsLoginUserAdmin();
  static std::optional<Arguments> GetLoginUserArgument(const std::string& tool, const Arguments& arguments);
  static std::int32_t OpenWithTerminal(const std::string& tool, const Arguments& arguments, std::string* errorText,
                                       bool launchOnly, std::string* outputText, bool asLoginUser);
  static bool LaunchRootUser(const std::string* tool, const Arguments& arguments, const Arguments* extra);
  static bool IsProcessVisible(const platform::PropertyList& application);
  static bool IsCurrentExecPSN(const ProcessSerialNumber& psn);
  static bool IsMatchIdentifierToProcessSN(const ProcessSerialNumber& psn, const std::string& identifier);
  static bool GetProcessSNMatchIdentifierTo(ProcessSerialNumber& psn, const std::string& identifier);
  static std::optional<std::vector<pid_t>> GetAllProcessID();
  static std::optional<std::vector<std::string>> GetAllProcessPath();
  static bool IsExistProcessIncNoApp(const std::string& path);
  static bool IsExistProcess(const std::string& path, bool bringToFront);
  static bool IsFrontCurrentProcess();
  static std::int32_t SetFrontCurrentProcess();
  static bool SetFrontProcess(const platform::PropertyList& application, bool force, bool wait);
  static bool IsExecTerminal(const std::string& path);
};

}  // namespace install::actions
