#pragma once

// A module makes and deletes its workers through these; a failure in either leaves as the module's own exception.

#include "net/base/api/exception.h"
#include "netsetup/engine/api/module.h"

template <class Worker>
IOVModInstanceIF* NewWorker(net::Site factory) try {
  return new Worker;
} catch (...) {
  net::ConvertAtBorder(factory);
}

inline void DeleteWorker(IOVModInstanceIF* worker, net::Site factory) try { delete worker; } catch (...) {
  net::ConvertAtBorder(factory);
}
