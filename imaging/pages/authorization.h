// Whether this user may write a file, worked out from its owner, group and mode the way the system itself would,
// except that user id 0 has no rights beyond those of its class.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/api/fsspec.h"

namespace pages {

inline constexpr std::int16_t kShellFailed = 10000;

class CShellScriptSupport {
 public:
  // The command's output: at most 24,576 bytes, up to its first zero byte.
  std::int16_t RunScript(const char* command, std::string& output);
};

enum OwnershipInfo : std::uint8_t { kOwner = 0, kGroup = 1, kOther = 2 };

class CAuthorizationChecker {
 public:
  std::int16_t GetUserID(std::uint32_t* id);
  std::int16_t GetGroupIDList(std::vector<std::uint32_t>& ids);
  // Access: read 4, write 2, execute 1, of the one class that applies.
  std::int16_t GetFileOwnershipAndPermission(const FSSpec& file, OwnershipInfo* ownership, std::uint8_t* access);
  std::int16_t HasWriteAuthorization(const FSSpec& file, bool& allowed);

 private:
  CShellScriptSupport shell_;
};

}  // namespace pages
