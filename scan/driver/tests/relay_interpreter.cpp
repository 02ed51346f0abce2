// An interpreter that passes every byte on, and treats each long read as reading ahead.
#include <utility>

#include "interpreters/frame/api/interpreter.h"
#include "platform/core/api/export.h"

namespace {

// INTInit must store both pipes before INTRead or INTWrite runs, since these call straight through
// them.
PmddReadWriteProc readPipe = nullptr;
PmddReadWriteProc writePipe = nullptr;
PreBufferReadFunc readingAhead = nullptr;
InterpreterError error = kInterpreterNoError;
std::int16_t usbError = 0;

}  // namespace

OLVEX_EXPORT bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  return platform::ExportGuard(false, [&]() -> bool {
    readPipe = read;
    writePipe = write;
    // A userData that is not null makes the start fail, although the pipes are stored by then.
    return userData == nullptr;
  });
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool {
    if (!readPipe(buffer, length, nullptr, &usbError)) return false;
    // A read of 1000 bytes or more also asks the callback, if one is set. When that returns false
    // the read fails as cancelled, even though its bytes have arrived.
    if (length < 1000 || !readingAhead || readingAhead(50)) return true;
    error = kInterpreterCancelled;
    return false;
  });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(false, [&]() -> bool { return writePipe(buffer, length, nullptr, &usbError); });
}

OLVEX_EXPORT std::int32_t INTGetInterpreterError() {
  // Fetching the error clears it, so a cancel is reported once.
  return platform::ExportGuard(std::int32_t{1},
                               [&]() -> std::int32_t { return std::exchange(error, kInterpreterNoError); });
}

OLVEX_EXPORT std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback) {
  return platform::ExportGuard(std::int32_t{0}, [&]() -> std::int32_t {
    readingAhead = callback;
    return 0;
  });
}
