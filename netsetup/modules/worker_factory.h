#pragma once

// A module makes and deletes its workers through these; a failure in either leaves as the module's own exception.

#include <utility>

#include "net/base/api/exception.h"
#include "netsetup/engine/api/module.h"

template <class Worker, class... Arguments>
IOVModInstanceIF* NewWorker(net::Site factory, Arguments&&... arguments) try {
  return new Worker(std::forward<Arguments>(arguments)...);
} catch (...) {
  net::ConvertAtBorder(factory);
}

inline void DeleteWorker(IOVModInstanceIF* worker, net::Site factory) try { delete worker; } catch (...) {
  net::ConvertAtBorder(factory);
}
