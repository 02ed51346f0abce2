// What the screen-sequence engine and the framework share: results, ids, the events the framework sends, and the root
// of the engine's objects.
#pragma once

#include <cstdint>
#include <map>

#include "net/base/api/string.h"

class COVDebugLogger;

// The result of the engine's operations, also thrown inside the engine as a plain value.
enum _ES_RESULT : std::int32_t {
  ES_RESULT_SUCCESS = 0,
  ES_RESULT_NOT_FOUND = 1,      // an event or screen id not found while running
  ES_RESULT_NO_STATE = 2,       // no manager, no current screen or no start screen
  ES_RESULT_INVALID_PARAM = 4,  // a refused parameter, a conflicting id, an unlisted sequence id or family
  ES_RESULT_NO_DEFINITION_FILE = 12,
  ES_RESULT_BAD_DOCUMENT = 14,  // the definition document breaks its format
  ES_RESULT_INCONSISTENT = 15,
  ES_RESULT_NO_STREAM = 16,  // no definition stream, or an allocation failed
  ES_RESULT_FAILED = 18,     // any failure at a public engine operation
};

// The engine's last error.
enum _ES_ERROR : std::int32_t {
  ES_ERROR_SUCCESS = 0,
  ES_ERROR_NOT_FOUND = 1001,
  ES_ERROR_PROCEDURE = 1002,  // a named procedure threw
  ES_ERROR_OTHER = 1003,
};

using ES_SCREEN_ID = int;
using ES_EVENT_ID = int;
inline constexpr int ES_INVALID_ID = -1;

// The screen events that the framework sends.
inline constexpr ES_EVENT_ID OVEFW_EVENT_NEXT = 0;
inline constexpr ES_EVENT_ID OVEFW_EVENT_BACK = 1;
inline constexpr ES_EVENT_ID OVEFW_EVENT_CHANGE = 2;
inline constexpr ES_EVENT_ID OVEFW_EVENT_CANCEL = 3;
inline constexpr ES_EVENT_ID OVEFW_EVENT_SKIP = 4;
inline constexpr ES_EVENT_ID OVEFW_EVENT_GUIDE_OPENING = 100;
inline constexpr ES_EVENT_ID OVEFW_EVENT_DIAGNOSIS = 101;
inline constexpr ES_EVENT_ID OVEFW_EVENT_DEVICELESS_SETUP = 102;
inline constexpr ES_EVENT_ID OVEFW_EVENT_WIRELESS_SETUP = 103;
inline constexpr ES_EVENT_ID OVEFW_EVENT_SETUP_AGAIN = 200;

// What the application sequence manager tells the engine about the sequence; the engine keeps a copy and hands it
// back when it asks for the definition stream and when it looks a procedure up.
using ESSequenceInfoMap = std::map<COVString, COVString>;

// The root of the engine's objects. They are made with new and released with Destroy().
class IESObjectIF {
 public:
  virtual COVString GetClassName() const = 0;
  virtual COVString GetInstanceName() const = 0;
  virtual void SetInstanceName(const char* name) = 0;
  virtual void SetDebugLogger(COVDebugLogger* logger) = 0;
  virtual void Destroy() = 0;
  virtual ~IESObjectIF() = default;
};
