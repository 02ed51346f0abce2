// The exports of the front end.
#include <memory>
#include <new>

#include "interpreters/front/front.h"
#include "platform/core/api/export.h"

namespace {

// Null before INTInit and after INTClose; the exports that need the host test it first.
std::unique_ptr<front::CCmdHost> g_pCmdHost;

}  // namespace

OLVEX_EXPORT bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  return platform::ExportGuard(false, [&]() -> bool {
    // A repeated call replaces the host, and with it any exchange in progress and the registered
    // callback. If memory runs out, the pointer becomes null and the call returns false.
    g_pCmdHost.reset(new (std::nothrow) front::CCmdHost(read, write, userData));
    return g_pCmdHost != nullptr;
  });
}

OLVEX_EXPORT void INTClose() {
  platform::ExportGuard([&] { g_pCmdHost.reset(); });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  // Null and empty buffers stop here, so CCmdHost can look at the first byte without a test of its
  // own.
  return platform::ExportGuard(
      false, [&]() -> bool { return g_pCmdHost && buffer && length != 0 && g_pCmdHost->Write(buffer, length); });
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(
      false, [&]() -> bool { return g_pCmdHost && buffer && length != 0 && g_pCmdHost->Read(buffer, length); });
}

OLVEX_EXPORT std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback) {
  return platform::ExportGuard(std::int32_t{0}, [&]() -> std::int32_t {
    if (!g_pCmdHost) return 0;
    // A null callback turns the calls off, since the host tests the pointer before each use.
    g_pCmdHost->preBufferRead = callback;
    return 1;
  });
}

OLVEX_EXPORT std::int32_t INTGetInterpreterError() {
  // Reading the error does not clear it; the host resets it when a cancel is carried out.
  return platform::ExportGuard(std::int32_t{kInterpreterNoMemory},
                               [&]() -> std::int32_t { return g_pCmdHost ? g_pCmdHost->error : 1; });
}

OLVEX_EXPORT std::int16_t INTGetUSBError() {
  return platform::ExportGuard(std::int16_t{0}, [&]() -> std::int16_t { return 0; });
}

OLVEX_EXPORT std::int32_t INTCheckPowerSavingFlag() {
  return platform::ExportGuard(std::int32_t{1}, [&]() -> std::int32_t { return 1; });
}
