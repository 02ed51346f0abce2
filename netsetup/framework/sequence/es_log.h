// How the engine writes its lines. An error or a warning goes to the debug log, with logging switched on for that
// one line, and to the trace; an information line goes to the debug log alone, as its own switch allows.
#pragma once

#include <string>

#include "net/base/api/string.h"

class COVDebugLogger;

namespace es {

inline constexpr const char* kTraceCategory = "ES-SEQUENCE";

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
void WriteError(COVDebugLogger* logger, const char* unit, int line, const std::string& text);
void WriteInfo(COVDebugLogger* logger, const char* unit, int line, const std::string& text);

// A null text of a caller shown as the empty text.
inline const char* Text(const char* text) { return text ? text : ""; }
inline const char* Text(const COVString& text) { return text; }

}  // namespace es

#define ES_LOG_ERROR(logger, unit, ...) ::es::WriteError((logger), (unit), __LINE__, ::es::Format(__VA_ARGS__))
#define ES_LOG_INFO(logger, unit, ...) ::es::WriteInfo((logger), (unit), __LINE__, ::es::Format(__VA_ARGS__))
