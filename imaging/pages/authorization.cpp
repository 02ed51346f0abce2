/*
 * Works out a user's access to a file by running the system's id command and setting its answer
 * against the file's owner, group and mode. HasWriteAuthorization takes its permission bits from
 * GetFileOwnershipAndPermission, which asks for the user id first and for the group list only when
 * the user is not the owner. A failure is handed up as a nonzero code, with the caller's results
 * untouched.
 */
#include "imaging/pages/authorization.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/api/files.h"

namespace pages {
namespace {

constexpr std::size_t kMostOutput = 24576;

// Stops at the first character that is no digit, so the newline that ends id's output is dropped:
// "501\n" gives 501.
std::uint32_t Decimal(std::string_view text) {
  std::uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

std::int16_t CShellScriptSupport::RunScript(const char* command, std::string& output) {
  std::FILE* pipe = popen(command, "re");
  if (!pipe) return kShellFailed;
  std::string buffer(kMostOutput + 1, '\0');
  const std::size_t count = std::fread(buffer.data(), 1, kMostOutput, pipe);
  pclose(pipe);
  buffer.resize(count);
  output = buffer.substr(0, buffer.find('\0'));
  return 0;
}

std::int16_t CAuthorizationChecker::GetUserID(std::uint32_t* id) {
  std::string output;
  if (const std::int16_t error = shell_.RunScript("id -u", output)) return error;
  // popen succeeds even when the shell cannot find the command, so empty output is what tells of
  // that failure.
  if (output.empty()) return kShellFailed;
  if (id) *id = Decimal(output);
  return 0;
}

std::int16_t CAuthorizationChecker::GetGroupIDList(std::vector<std::uint32_t>& ids) {
  std::string output;
  if (const std::int16_t error = shell_.RunScript("id -G", output)) return error;
  if (output.empty()) return kShellFailed;
  for (std::size_t start = 0;;) {
    const std::size_t space = output.find(' ', start);
    // At the last id `space` is npos, and substr cuts the huge count down to what is left.
    ids.push_back(Decimal(std::string_view(output).substr(start, space - start)));
    if (space == std::string::npos) return 0;
    start = space + 1;
  }
}

std::int16_t CAuthorizationChecker::GetFileOwnershipAndPermission(const FSSpec& file, OwnershipInfo* ownership,
                                                                  std::uint8_t* access) {
  std::uint32_t user = 0;
  if (const std::int16_t error = GetUserID(&user)) return error;
  const auto info = platform::GetItemInfo(file, platform::Links::kDontFollow);
  if (!info) return info.error;

  OwnershipInfo owner = kOther;
  if (info->owner == user) {
    owner = kOwner;
  } else {
    std::vector<std::uint32_t> groups;
    if (const std::int16_t error = GetGroupIDList(groups)) return error;
    for (const std::uint32_t group : groups) {
      if (group == info->group) owner = kGroup;
    }
  }
  // Just one class counts, the owner's before the group's: under mode 0460 the owner gets 4,
  // without write, though the group has 6.
  const unsigned shift = owner == kOwner ? 6 : owner == kGroup ? 3 : 0;
  if (ownership) *ownership = owner;
  if (access) *access = static_cast<std::uint8_t>((info->mode >> shift) & 7);
  return 0;
}

std::int16_t CAuthorizationChecker::HasWriteAuthorization(const FSSpec& file, bool& allowed) {
  std::uint8_t access = 0;
  if (const std::int16_t error = GetFileOwnershipAndPermission(file, nullptr, &access)) return error;
  allowed = (access & 2) != 0;
  return 0;
}

}  // namespace pages
