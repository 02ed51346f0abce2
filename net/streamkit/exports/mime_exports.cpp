// The MIME functions: each checks its handle and hands the call on.
#include <new>

#include "net/streamkit/api/netstreamkit.h"
#include "net/streamkit/exports/boundary.h"
#include "net/streamkit/mime/mime_utility.h"
#include "platform/core/api/export.h"

namespace {

COVMIMEUtil* Util(void* handle) { return static_cast<COVMIMEUtil*>(handle); }

}  // namespace

// Without memory for a handle the caller gets none: every function accepts a null handle.
OLVEX_EXPORT void* OVCreateMIMEUtil() {
  return platform::ExportGuard(net::Failed, [] { return new COVMIMEUtil; });
}

OLVEX_EXPORT void OVDeleteMIMEUtil(void* handle) {
  return platform::ExportGuard(net::Failed, [&] { delete Util(handle); });
}

OLVEX_EXPORT int OVMIMEAdd(void* handle, char* id, char* data, int length) {
  return platform::ExportGuard(net::Failed,
                               [&] { return handle ? Util(handle)->Add(id, data, length) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT int OVMIMEGetCount(void* handle) {
  return platform::ExportGuard(net::Failed, [&] { return handle ? Util(handle)->GetCount() : net::kMimeInvalidParam; });
}

OLVEX_EXPORT char* OVMIMEGetIDName(void* handle, int index) {
  return platform::ExportGuard(net::Failed,
                               [&] { return handle ? const_cast<char*>(Util(handle)->GetIDName(index)) : nullptr; });
}

OLVEX_EXPORT int OVMIMEGetData(void* handle, char* id, char** data, int* length) {
  return platform::ExportGuard(
      net::Failed, [&] { return handle ? Util(handle)->GetData(id, data, length) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT int OVMIMEDelete(void* handle, char* id) {
  return platform::ExportGuard(net::Failed, [&] { return handle ? Util(handle)->Delete(id) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT void OVMIMEClear(void* handle) {
  return platform::ExportGuard(net::Failed, [&] {
    if (handle) Util(handle)->Clear();
  });
}

OLVEX_EXPORT int OVMIMEEncode(void* handle, char** text, int* length) {
  return platform::ExportGuard(net::Failed,
                               [&] { return handle ? Util(handle)->Encode(text, length) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT int OVMIMEDecode(void* handle, char* text) {
  return platform::ExportGuard(net::Failed,
                               [&] { return handle ? Util(handle)->Decode(text) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT int OVMIMESplitData(void* handle, char* in, char** xml, int* xmlLength, char** mime, int* mimeLength) {
  return platform::ExportGuard(net::Failed, [&] {
    return handle ? Util(handle)->SplitData(in, xml, xmlLength, mime, mimeLength) : net::kMimeInvalidParam;
  });
}

OLVEX_EXPORT int OVMIMEJoinData(void* handle, char* xml, char* mime, char** out, int* length) {
  return platform::ExportGuard(
      net::Failed, [&] { return handle ? Util(handle)->JoinData(xml, mime, out, length) : net::kMimeInvalidParam; });
}

OLVEX_EXPORT void OVMIMEDeleteBuffer(void* handle, char** buffer) {
  return platform::ExportGuard(net::Failed, [&] {
    if (handle) Util(handle)->DeleteBuffer(buffer);
  });
}
