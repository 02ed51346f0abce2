// What every object of the screen-sequence engine shares: its results, its last error, its ids and its root interface.
#pragma once

#include <cstdint>

#include "net/base/api/string.h"

class COVDebugLogger;

// The result of an engine operation; also thrown inside the engine as a plain value.
enum _ES_RESULT : std::int32_t {
  ES_RESULT_SUCCESS = 0,
  ES_RESULT_NOT_FOUND = 1,        // an event or screen id not found while running
  ES_RESULT_NO_OBJECT = 2,        // no manager, no current screen or no start screen
  ES_RESULT_INVALID_PARAM = 4,    // a parameter refused, a conflicting id, an unlisted sequence or device family
  ES_RESULT_FILE_NOT_FOUND = 12,  // the definition file is missing
  ES_RESULT_INVALID_FORMAT = 14,  // the definition document breaks its format
  ES_RESULT_INCONSISTENT = 15,    // inside information is inconsistent
  ES_RESULT_ALLOCATION = 16,      // no definition stream, or an allocation failed
  ES_RESULT_FAILED = 18,          // any failure at a public engine operation
};

// The engine's last error.
enum _ES_ERROR : std::int32_t {
  ES_ERROR_SUCCESS = 0,
  ES_ERROR_NOT_FOUND = 1001,
  ES_ERROR_PROC_EXCEPTION = 1002,
  ES_ERROR_FAILED = 1003,
};

using ES_SCREEN_ID = int;
using ES_EVENT_ID = int;
inline constexpr int ES_INVALID_ID = -1;

// The root of the engine's objects. They are made with new and end with Destroy().
class IESObjectIF {
 public:
  virtual COVString GetClassName() const = 0;
  virtual COVString GetInstanceName() const = 0;
  virtual void SetInstanceName(const char* name) = 0;
  virtual void SetDebugLogger(COVDebugLogger* logger) = 0;
  virtual void Destroy() = 0;
  virtual ~IESObjectIF() = default;
};

// Ends an object that a list holds as a pointer to constant.
inline void ESDestroyObject(const IESObjectIF* object) {
  if (object) const_cast<IESObjectIF*>(object)->Destroy();
}
