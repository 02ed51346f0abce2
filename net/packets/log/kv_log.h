// The library's diagnostic log: entry and exit lines of operations, and error lines.
#pragma once

#include <Poco/Any.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include <string>

#include "net/packets/api/kvg.h"

namespace kvg {

class CKVLog {
 public:
  static Poco::Logger& Get();
  static KVERR Enable(Poco::Message::Priority priority, const std::string& fileName, int sizeKb);
  static KVERR Disable();
  static KVERR Flush();
  // Writes what is queued, ends the writer thread and frees the logger's channel; the next use makes the log afresh,
  // switched off. For the end of the code that holds the library, when no thread may log any more.
  static void Release();
};

// Writes the entry line at construction and the exit line ("name:result" in hexadecimal) at destruction.
class CKVScopedLogFunc {
 public:
  CKVScopedLogFunc(std::string name, const KVERR& result, bool flush = false);
  // The entry line carries `extra` after the name; the exit line has the name alone.
  CKVScopedLogFunc(std::string name, const std::string& extra, const KVERR& result, bool flush = false);
  virtual ~CKVScopedLogFunc();

 private:
  std::string name_;
  const KVERR& result_;
  bool flush_;
};

// Error lines: "operation:code " followed by the format, filled by Poco::format.
void _information_f1(Poco::Logger& logger, const std::string& format, const Poco::Any& a);
void _error_f2(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b);
void _error_f3(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c);
void _error_f4(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d);
void _error_f5(Poco::Logger& logger, const std::string& format, const Poco::Any& a, const Poco::Any& b,
               const Poco::Any& c, const Poco::Any& d, const Poco::Any& e);

// The common case: an error line of one operation with its code and up to three further values.
void LogError(const char* operation, KVERR code, const std::string& message);
template <class... Values>
void LogError(const char* operation, KVERR code, const std::string& message, const Values&... values) {
  Poco::Logger& logger = CKVLog::Get();
  if (!logger.error()) return;
  const std::string format = "%s:%x " + message;
  if constexpr (sizeof...(Values) == 1) {
    _error_f3(logger, format, std::string(operation), static_cast<unsigned>(code), values...);
  } else if constexpr (sizeof...(Values) == 2) {
    _error_f4(logger, format, std::string(operation), static_cast<unsigned>(code), values...);
  } else {
    _error_f5(logger, format, std::string(operation), static_cast<unsigned>(code), values...);
  }
}

}  // namespace kvg
