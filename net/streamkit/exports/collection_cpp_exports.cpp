// The four collection functions under their C++ names as well, now with pointer-sized handles. This file must not
// see the plain declarations of api/netstreamkit.h, whose names these share.
#include <cstdint>

#include "net/streamkit/exports/boundary.h"
#include "platform/core/api/export.h"

namespace net {
std::intptr_t GetDeviceInfoCollection(std::intptr_t stream);
std::intptr_t FindFirst(std::intptr_t collection);
std::intptr_t FindNext(std::intptr_t collection);
void Clean(std::intptr_t collection);
}  // namespace net

#define OLVEX_CPP_EXPORT __attribute__((visibility("default")))

OLVEX_CPP_EXPORT std::intptr_t OVGetDeviceInfoCollection(std::intptr_t stream) {
  return platform::ExportGuard(net::Failed, [&] { return net::GetDeviceInfoCollection(stream); });
}
OLVEX_CPP_EXPORT std::intptr_t OVFindFirst(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { return net::FindFirst(collection); });
}
OLVEX_CPP_EXPORT std::intptr_t OVFindNext(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { return net::FindNext(collection); });
}
OLVEX_CPP_EXPORT void OVClean(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { net::Clean(collection); });
}
