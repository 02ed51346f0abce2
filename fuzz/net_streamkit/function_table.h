// The request reader that the stream targets share: the packet library started and the function table loaded, once
// for the whole run.
#pragma once

#include <cstdlib>

#include "net/streamkit/function/function_table.h"
#include "net/streamkit/stream/stream_api.h"

namespace fuzz {

inline COVFunction& LoadedFunctionTable() {
  static const bool started = net::AcquirePacketLibrary();
  if (!started) std::abort();
  static COVFunction table;
  static const bool loaded = (table.SetDocument(), true);
  (void)loaded;
  return table;
}

}  // namespace fuzz
