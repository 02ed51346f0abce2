// The border of the framework's queries and forwarding setters: whatever fails inside is dropped (a library
// exception destroyed) and the query answers its fallback, so that a caller asking a question never meets an
// exception.
#pragma once

#include "net/base/api/exception.h"

namespace ovefw {

template <class T, class Body>
T QueryBorder(T fallback, Body body) {
  try {
    return body();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  } catch (...) {
  }
  return fallback;
}

template <class Body>
void QueryBorder(Body body) {
  try {
    body();
  } catch (EOVException* thrown) {
    thrown->Destroy();
  } catch (...) {
  }
}

}  // namespace ovefw
