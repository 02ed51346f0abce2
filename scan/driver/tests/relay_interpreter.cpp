// An interpreter that passes every byte on, and treats each long read as reading ahead.
#include <utility>

#include "interpreters/frame/api/interpreter.h"
#include "platform/core/api/export.h"

namespace {

PmddReadWriteProc readPipe = nullptr;
PmddReadWriteProc writePipe = nullptr;
PreBufferReadFunc readingAhead = nullptr;
InterpreterError error = kInterpreterNoError;
std::int16_t usbError = 0;

}  // namespace

OLVEX_EXPORT bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  readPipe = read;
  writePipe = write;
  return userData == nullptr;
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  if (!readPipe(buffer, length, nullptr, &usbError)) return false;
  if (length < 1000 || !readingAhead || readingAhead(50)) return true;
  error = kInterpreterCancelled;
  return false;
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return writePipe(buffer, length, nullptr, &usbError);
}

OLVEX_EXPORT std::int32_t INTGetInterpreterError() { return std::exchange(error, kInterpreterNoError); }

OLVEX_EXPORT std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback) {
  readingAhead = callback;
  return 0;
}
