// Discovery: each function checks its stream handle and hands the call on.
#include <cstdint>

#include "net/streamkit/api/netstreamkit.h"
#include "net/streamkit/exports/boundary.h"
#include "net/streamkit/probe/kv_probe.h"
#include "net/streamkit/stream/stream_api.h"
#include "platform/core/api/export.h"

namespace {

COVStreamAPI* Stream(void* handle) { return static_cast<COVStreamAPI*>(handle); }

}  // namespace

OLVEX_EXPORT std::intptr_t OVProbe(void* stream, OVProbeCallback callback, void* parameter) {
  return platform::ExportGuard(net::Failed, [&] {
    return stream ? reinterpret_cast<std::intptr_t>(Stream(stream)->Probe(callback, parameter)) : 0;
  });
}

OLVEX_EXPORT void OVStopProbe(void* stream) {
  return platform::ExportGuard(net::Failed, [&] {
    if (stream) Stream(stream)->StopProbe();
  });
}

OLVEX_EXPORT const char* converterror(std::uint32_t code) {
  return platform::ExportGuard(net::Failed, [&] { return kvg::util::converterror(static_cast<kvg::KVERR>(code)); });
}
