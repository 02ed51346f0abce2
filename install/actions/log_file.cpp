#include "install/actions/api/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace install::actions {
namespace {

using Text = CLogFile::Text;

std::atomic<bool> g_Logging{false};
// Keeps the mark of a new file ahead of every record when two threads log at once.
std::mutex g_creating;

const std::string& Or(Text text) {
  static const std::string kEmpty;
  return text ? *text : kEmpty;
}

// Sized by the text itself: "%f" of a large double runs to hundreds of digits.
std::string Printed(const char* format, auto... values) {
  const int length = std::snprintf(nullptr, 0, format, values...);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, values...);
  text.pop_back();
  return text;
}

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return text;
}

void Value(Text className, Text function, Text label, const std::string& value) {
  CLogFile::WriteLogInfoLv1(className, function, kGoingValue, Or(label) + ":" + value);
}

void Returned(Text className, Text function, const std::string& value) {
  CLogFile::WriteLogInfoLv1(className, function, kGoingOut, "Rtn:" + value);
}

}  // namespace

void CLogFile::SetLogging(bool on) { g_Logging = on; }
bool CLogFile::IsLogging() { return g_Logging; }

int CLogFile::GetLogFileHandle() {
  if (!g_Logging) return -1;
  const std::string preferences = platform::FolderPath(platform::Folder::kPreferences);
  if (preferences.empty()) return -1;
  const std::string folder = preferences + "/OLVEX";
  ::mkdir(folder.c_str(), 0777);
  const std::string path = folder + "/olsetup.log";
  std::lock_guard hold(g_creating);
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    static constexpr char kMark[] = "\xEF\xBB\xBF";
    if (::write(fd, kMark, 3) != 3) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST) return -1;
  // Only a regular file is written: a pipe in its place would hang the installer, and a device is not even opened.
  struct stat info {};
  const platform::Result<int> opened =
      platform::OpenItem(AT_FDCWD, path, O_RDWR | O_APPEND, platform::ItemKind::kFile, info);
  return opened ? *opened : -1;
}

void CLogFile::WriteLogMsgLv1(Text text) {
  if (!g_Logging) return;
  const int fd = GetLogFileHandle();
  if (fd < 0) return;
  if (text) {
    const std::string record = Now() + " " + *text + "\r";
    // One write, so that a record lands whole at the end whoever else appends.
    [[maybe_unused]] const ssize_t written = ::write(fd, record.data(), record.size());
  }
  ::close(fd);
}

void CLogFile::AddFunctionGoingType(std::string& text, FunctionGoingT going) {
  switch (going) {
    case kGoingIn: text += "IN "; break;
    case kGoingOut: text += "OUT "; break;
    case kGoingValue: text += " "; break;
    case kGoingInOut: text += "IN OUT"; break;
    default: break;
  }
}

void CLogFile::WriteLogInfoLv1(Text className, Text function, FunctionGoingT going, Text text) {
  if (!g_Logging) return;
  std::string message;
  AddFunctionGoingType(message, going);
  if (className) message += "ClassName:" + *className + "  ";
  if (function) message += "FunctionName:" + *function + "  ";
  if (text) message += *text;
  WriteLogMsgLv1(message);
}

void CLogFile::WriteLogNSStringLv1(Text className, Text function, Text label, Text text) {
  Value(className, function, label, Or(text));
}
void CLogFile::WriteLogDescriptionLv1(Text className, Text function, Text label, Text description) {
  Value(className, function, label, Or(description));
}
void CLogFile::WriteLogBoolLv1(Text className, Text function, Text label, bool value) {
  Value(className, function, label, value ? "TRUE" : "FALSE");
}
void CLogFile::WriteLogLongLv1(Text className, Text function, Text label, std::int32_t value) {
  Value(className, function, label, Printed("%" PRId32, value));
}
void CLogFile::WriteLogULongLv1(Text className, Text function, Text label, std::uint32_t value) {
  Value(className, function, label, Printed("0x%" PRIX32, value));
}
void CLogFile::WriteLogDoubleLv1(Text className, Text function, Text label, double value) {
  Value(className, function, label, Printed("%f", value));
}
void CLogFile::WriteLogFloatLv1(Text className, Text function, Text label, float value) {
  WriteLogDoubleLv1(className, function, label, static_cast<double>(value));
}
void CLogFile::WriteLogNSRectLv1(Text className, Text function, Text label, const LogRect* rect) {
  const LogRect shown = rect ? *rect : LogRect{};
  Value(className, function, label, Printed("{%f, %f, %f, %f}", shown.x, shown.y, shown.width, shown.height));
}
void CLogFile::WriteLogInfoRtnNSDictionaryLv1(Text className, Text function, Text description) {
  Returned(className, function, Or(description));
}
void CLogFile::WriteLogInfoRtnBoolLv1(Text className, Text function, bool value) {
  Returned(className, function, value ? "TRUE" : "FALSE");
}
void CLogFile::WriteLogInfoRtnLongLv1(Text className, Text function, std::int32_t value) {
  Returned(className, function, Printed("%" PRId32, value));
}
void CLogFile::WriteLogInfoRtnULongLv1(Text className, Text function, std::uint32_t value) {
  Returned(className, function, Printed("0x%" PRIX32, value));
}
void CLogFile::WriteLogInfoRtnDoubleLv1(Text className, Text function, double value) {
  Returned(className, function, Printed("%f", value));
}
void CLogFile::WriteLogInfoRtnNoValueLv1(Text className, Text function) {
  WriteLogInfoLv1(className, function, kGoingOut, std::nullopt);
}

}  // namespace install::actions
