// The exit codes that started programs hand back, and whether an installer of the outside engine is to be driven.
#include <unistd.h>

#include "install/actions/api/install_act.h"
#include "install/actions/api/util.h"
#include "install/actions/shared_file.h"
#include "install/script/api/inf_walk.h"
#include "platform/core/api/folders.h"

namespace install::actions {
namespace {

constexpr std::uint32_t kDrivingBits = 0xF;
// An installer's answer: one key.
constexpr std::size_t kExitCodeFileMostBytes = 64 << 10;
constexpr std::uint32_t kDriveTypeOnly = 0x1;

std::string SharedTemporary(const char* name) {
  return platform::FolderPath(platform::Folder::kSharedTemporary) + "/" + name;
}

}  // namespace

bool NCInstallAct::IsNeedEmulateVise(std::uint32_t executedStateFlag, bool alreadyExecute) {
  if (alreadyExecute || executedStateFlag == kNotGiven) return false;
  if ((executedStateFlag & kDrivingBits) == 0) return true;
  return (executedStateFlag & kDriveTypeOnly) != 0;
}

bool NCInstallAct::isOptionExitCode(std::int32_t& exitCode) const {
  if (!basic_) return false;
  std::string value;
  if (!CCommonUtil::IsCommandLineOption(basic_->arguments, "BVEX:", kOptionPrefix, &value, false)) return false;
  exitCode = static_cast<std::int32_t>(script::CInfWalkList::hatol(value));
  return true;
}

std::int32_t NCInstallAct::getExitCode() const {
  std::int32_t code = 0;
  if (isOptionExitCode(code)) return code;
  // Whoever may write the shared folder could leave this file; only ours or root's is believed.
  const int fd = OpenTrustedFile(SharedTemporary(".olvextempBV"));
  if (fd < 0) return 0;
  script::CInfWalk reader;
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  std::u16string field;
  if (reader.OpenInfFileA(opened.c_str(), 0, script::kDefaultCStringEncoding) &&
      reader.FindFirstLine(u"ReturnValue", u"ExitCode") && reader.GetStringField(1, field)) {
    code = static_cast<std::int32_t>(script::CInfWalk::hatol(field));
  }
  reader.CloseInfFile();
  ::close(fd);
  return code;
}

std::int32_t NCInstallAct::getPlistExitCode() const {
  std::int32_t code = 0;
  if (isOptionExitCode(code)) return code;
  const std::optional<std::string> bytes =
      ReadTrustedFile(SharedTemporary("olvextempBV.plist"), kExitCodeFileMostBytes);
  if (!bytes) return 0;
  const platform::Result<PropertyList> list =
      PropertyList::Parse(platform::ByteSpan(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (list.error != platform::kNoErr) return 0;
  if (const std::string* text = list.value.Find<std::string>("ReturnCode")) {
    return static_cast<std::int32_t>(script::CInfWalkList::hatol(*text));
  }
  if (const std::int64_t* number = list.value.Find<std::int64_t>("ReturnCode"))
    return static_cast<std::int32_t>(*number);
  return 0;
}

}  // namespace install::actions
