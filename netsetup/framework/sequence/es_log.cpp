/*
 * Turns printf-style arguments into a string and passes finished lines to the debug logger, the
 * trace or both; a null logger is skipped.
 */
#include "netsetup/framework/sequence/es_log.h"

#include <cstdarg>
#include <cstdio>

#include "netsetup/base/api/trace.h"

namespace es {

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list copy;
  // Measuring uses up an argument list, so the first pass runs on a copy and the second on the
  // original.
  va_copy(copy, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A negative length, meaning a formatting error, gives an empty text.
  std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  return text;
}

void WriteError(COVDebugLogger* logger, const char* unit, int line, const std::string& text) {
  if (logger) {
    const bool enabled = logger->IsEnableLog();
    logger->SetEnableLog(true);
    logger->WriteLogEx(unit, line, text.c_str());
    logger->SetEnableLog(enabled);
  }
  COVTrace::OutputDebug(kTraceCategory, unit, line, 0, "%s", text.c_str());
}

void WriteInfo(COVDebugLogger* logger, const char* unit, int line, const std::string& text) {
  if (logger && logger->IsEnableLog()) logger->WriteLogEx(unit, line, text.c_str());
}

}  // namespace es
