#include "net/packets/log/kv_log.h"

#include <Poco/AutoPtr.h>
#include <Poco/FileChannel.h>
#include <Poco/Format.h>
#include <Poco/FormattingChannel.h>
#include <Poco/NullChannel.h>
#include <Poco/PatternFormatter.h>

#include <cstdio>
#include <mutex>

namespace kvg {
namespace {

constexpr std::size_t kLongestFileName = 1025;

std::string Hex(KVERR code) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
  return text;
}

void Write(Poco::Logger& logger, Poco::Message::Priority priority, const std::string& text) {
  if (priority == Poco::Message::PRIO_ERROR) {
    logger.error(text);
  } else {
    logger.information(text);
  }
}

}  // namespace

Poco::Logger& CKVLog::Get() {
  static Poco::Logger& logger = []() -> Poco::Logger& {
    Poco::Logger& made = Poco::Logger::get("KVLogger");
    made.setChannel(Poco::AutoPtr<Poco::Channel>(new Poco::NullChannel));
    made.setLevel(Poco::Message::PRIO_INFORMATION);
    return made;
  }();
  return logger;
}

KVERR CKVLog::Enable(Poco::Message::Priority priority, const std::string& fileName, int sizeKb) {
  if (fileName.size() > kLongestFileName) return KVERR_INVALID_PARAM;
  try {
    Poco::AutoPtr<Poco::FileChannel> file(new Poco::FileChannel(fileName));
    file->setProperty("rotation", std::to_string(sizeKb) + " K");
    file->setProperty("archive", "timestamp");
    file->setProperty("times", "local");
    file->setProperty("compress", "true");
    file->setProperty("purgeAge", "1 months");
    Poco::AutoPtr<Poco::PatternFormatter> pattern(new Poco::PatternFormatter("%Y/%m/%d %H:%M:%S.%i %P:%I %q:%t"));
    // Lines go straight to the file. A queue with a writer thread of its own was tried: closing it could wait for
    // ever when its thread had not yet begun to wait, so the log could hang the library's end.
    Poco::AutoPtr<Poco::FormattingChannel> formatting(new Poco::FormattingChannel(pattern, file));
    formatting->open();
    Get().setChannel(formatting);
    Get().setLevel(priority);
  } catch (const Poco::Exception&) {
    return KVERR_LOG_ERROR;
  }
  return KVERR_SUCCESS;
}

KVERR CKVLog::Disable() {
  Get().setChannel(Poco::AutoPtr<Poco::Channel>(new Poco::NullChannel));
  return KVERR_SUCCESS;
}

KVERR CKVLog::Flush() {
  // Every line is written when it is logged; closing and opening the file makes sure it has reached the disk's cache.
  if (Poco::Channel* channel = Get().getChannel()) {
    channel->close();
    channel->open();
  }
  return KVERR_SUCCESS;
}

CKVScopedLogFunc::CKVScopedLogFunc(std::string name, const KVERR& result, bool flush)
    : name_(std::move(name)), result_(result), flush_(flush) {
  if (CKVLog::Get().information()) CKVLog::Get().information(name_);
}

CKVScopedLogFunc::~CKVScopedLogFunc() {
  try {
    if (CKVLog::Get().information()) CKVLog::Get().information(name_ + ":" + Hex(result_));
    if (flush_) CKVLog::Flush();
  } catch (...) {
    // A log that cannot be written must not end the operation.
  }
}

void _information_f1(Poco::Logger& logger, const std::string& format, const Poco::Any& a) {
  if (logger.information()) Write(logger, Poco::Message::PRIO_INFORMATION, Poco::format(format, a));
}
void _error_f2(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b));
}
void _error_f3(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c));
}
void _error_f4(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c, d));
}
void _error_f5(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d, const Poco::Any& e) {
  if (logger.error()) Write(logger, Poco::Message::PRIO_ERROR, Poco::format(format, a, b, c, d, e));
}

void LogError(const char* operation, KVERR code, const std::string& message) {
  Poco::Logger& logger = CKVLog::Get();
  if (logger.error()) _error_f2(logger, "%s:%x " + message, std::string(operation), static_cast<unsigned>(code));
}

}  // namespace kvg
