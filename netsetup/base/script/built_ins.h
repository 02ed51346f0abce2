// The functions that every script has, ahead of its collection's scripts and its host's functions.
#pragma once

#include "netsetup/base/api/script.h"

namespace script {

// Thrown by a built-in for a wrong number of arguments, and for a result beyond the size limit.
struct ArgumentCountError {};
struct LimitError {};

struct BuiltIn {
  const char* name;
  void (*run)(COVScriptParams& args);
};

// Null when no built-in has that name (case counts).
const BuiltIn* FindBuiltIn(const char* name);

}  // namespace script
