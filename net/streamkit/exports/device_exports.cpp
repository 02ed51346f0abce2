// The device, request and receive functions: each checks its stream handle and hands the call on.
#include <algorithm>

#include "net/streamkit/api/netstreamkit.h"
#include "net/streamkit/device/device_info.h"
#include "net/streamkit/exports/boundary.h"
#include "net/streamkit/stream/stream_api.h"
#include "platform/core/api/export.h"

namespace {

COVStreamAPI* Stream(void* handle) { return static_cast<COVStreamAPI*>(handle); }
COVDeviceInfoCollection* Collection(std::intptr_t handle) { return reinterpret_cast<COVDeviceInfoCollection*>(handle); }

}  // namespace

namespace net {

// The collection functions, shared by their plain names and by the C++ names that clients of old link against.
std::intptr_t GetDeviceInfoCollection(std::intptr_t stream) {
  return stream ? reinterpret_cast<std::intptr_t>(reinterpret_cast<COVStreamAPI*>(stream)->GetDeviceInfoCollection())
                : 0;
}
std::intptr_t FindFirst(std::intptr_t collection) { return collection ? Collection(collection)->FindFirst() : -16; }
std::intptr_t FindNext(std::intptr_t collection) { return collection ? Collection(collection)->FindNext() : -16; }
void Clean(std::intptr_t collection) {
  if (collection) Collection(collection)->Clean();
}

}  // namespace net

OLVEX_EXPORT std::intptr_t OVGetDeviceInfoCollection(std::intptr_t stream) {
  return platform::ExportGuard(net::Failed, [&] { return net::GetDeviceInfoCollection(stream); });
}
OLVEX_EXPORT std::intptr_t OVFindFirst(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { return net::FindFirst(collection); });
}
OLVEX_EXPORT std::intptr_t OVFindNext(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { return net::FindNext(collection); });
}
OLVEX_EXPORT void OVClean(std::intptr_t collection) {
  return platform::ExportGuard(net::Failed, [&] { net::Clean(collection); });
}

OLVEX_EXPORT std::intptr_t OVCreateDeviceHandle(void* stream, const char* address, const char* setting) {
  return platform::ExportGuard(net::Failed, [&] {
    return stream ? Stream(stream)->CreateDeviceHandle(address, setting) : net::kInvalidArgument;
  });
}

OLVEX_EXPORT int OVDeleteDeviceHandle(void* stream, std::intptr_t vh) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->DeleteDeviceHandle(vh) : net::kInvalidArgument; });
}

OLVEX_EXPORT int OVSetDeviceHandleSetting(void* stream, std::intptr_t vh, char* document) {
  return platform::ExportGuard(net::Failed, [&] {
    return stream ? Stream(stream)->SetDeviceHandleSetting(vh, document) : net::kInvalidArgument;
  });
}

OLVEX_EXPORT int OVGetDeviceHandleSetting(void* stream, std::intptr_t vh, char** document) {
  return platform::ExportGuard(net::Failed, [&] {
    return stream ? Stream(stream)->GetDeviceHandleSetting(vh, document) : net::kInvalidArgument;
  });
}

OLVEX_EXPORT bool OVGetDeviceCapability(void* stream, std::intptr_t vh, char** document) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream && Stream(stream)->GetDeviceCapability(vh, document); });
}

OLVEX_EXPORT int OVSendStream(void* stream, std::intptr_t vh, char* document) {
  return platform::ExportGuard(
      net::Failed, [&] { return stream ? Stream(stream)->SendStream(vh, document) : net::kInvalidArgument; });
}

OLVEX_EXPORT int OVRecvStream(void* stream, std::intptr_t vh, char** buffer, unsigned long size,
                              OVRecvCallback callback) {
  return platform::ExportGuard(net::Failed, [&] {
    const auto bounded = static_cast<std::uint32_t>(std::min<unsigned long>(size, UINT32_MAX));
    return stream ? Stream(stream)->RecvStream(vh, buffer, bounded, callback) : net::kInvalidArgument;
  });
}

OLVEX_EXPORT int OVSendRecvStream(void* stream, std::intptr_t vh, char* document, char** buffer,
                                  OVRecvCallback callback) {
  return platform::ExportGuard(net::Failed, [&] {
    return stream ? Stream(stream)->SendRecvStream(vh, document, buffer, callback) : net::kInvalidArgument;
  });
}

OLVEX_EXPORT int OVGetRecvStatus(void* stream, std::intptr_t vh) {
  return platform::ExportGuard(net::Failed, [&] { return stream ? Stream(stream)->GetRecvStatus(vh) : 0; });
}

OLVEX_EXPORT int OVGetRecvDataSize(void* stream, std::intptr_t vh) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->GetRecvDataSize(vh) : net::kInitFailure; });
}

OLVEX_EXPORT int OVRecvCancel(void* stream, std::intptr_t vh) {
  return platform::ExportGuard(net::Failed,
                               [&] { return stream ? Stream(stream)->RecvCancel(vh) : net::kInvalidArgument; });
}

OLVEX_EXPORT int OVDeleteBuffer(void* stream, std::intptr_t vh, char** buffer) {
  return platform::ExportGuard(
      net::Failed, [&] { return stream ? Stream(stream)->DeleteBuffer(vh, buffer) : net::kInvalidArgument; });
}
