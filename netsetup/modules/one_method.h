#pragma once

// The call of a worker that answers one method name: it runs that method, refuses any other name with the name it
// was given, and lets every failure leave as the module's own exception.

#include "net/base/api/exception.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/module.h"

template <class Worker>
void CallOneMethod(Worker& worker, void (Worker::*method)(COVModuleInstance*, COVModuleParamCollection*),
                   const char* name, COVModuleInstance* instance, COVModuleParamCollection* params,
                   net::Site unit) try {
  if (!instance || !params) net::Throw<EOVNullObjectException>(unit);
  const COVString called = params->GetMethodName();
  if (called != name) net::Throw<EOVUnsupportedException>(unit, static_cast<const char*>(called));
  (worker.*method)(instance, params);
} catch (...) {
  net::ConvertAtBorder(unit);
}
