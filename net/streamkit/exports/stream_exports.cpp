// The stream functions: each checks its stream handle and hands the call on.
#include <new>

#include "net/packets/api/kvg.h"
#include "net/streamkit/api/netstreamkit.h"
#include "net/streamkit/exports/boundary.h"
#include "net/streamkit/stream/stream_api.h"
#include "platform/core/api/export.h"

namespace {

COVStreamAPI* Stream(void* handle) { return static_cast<COVStreamAPI*>(handle); }

}  // namespace

// The packet library is static: its codecs and port type register when the bundle loads, and what it keeps from one
// start to the next (its log) goes when the bundle unloads, so that a client that loads it again and again does not
// gather one of each.
OLVEX_BUNDLE_LIFETIME(net::RegisterPacketProtocols, kvg::Unload);

OLVEX_EXPORT void* OVCreateStream() {
  return platform::ExportGuard(net::Failed, [&] { return new (std::nothrow) COVStreamAPI; });
}

OLVEX_EXPORT void OVDeleteStream(void* stream) {
  return platform::ExportGuard(net::Failed, [&] {
    // From a callback of the stream's own discovery or receives it would free what that thread runs on, or wait for
    // threads that wait for it: the stream stays.
    if (stream && Stream(stream)->InCallback()) return;
    delete Stream(stream);
  });
}

OLVEX_EXPORT int OVInitialize(void* stream, const char* text) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->Initialize(text) : net::kInvalidArgument; });
}

OLVEX_EXPORT int OVTerminate(void* stream) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->Terminate() : net::kInvalidArgument; });
}

OLVEX_EXPORT int OVSetProbeMode(void* stream, const char* document) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->SetProbeMode(document) : net::kInvalidArgument; });
}
