// The exports of every interpreter that is built on the frame.
#include <memory>
#include <utility>

#include "interpreters/frame/api/frame.h"
#include "interpreters/frame/api/heap.h"
#include "platform/core/api/export.h"

using namespace interpreter;

namespace {

// In this order, an engine that is still there when the plug-in is unloaded goes before its pipes.
std::unique_ptr<CUSBDriver> USBDriver;
std::unique_ptr<CUSD> USD;
std::unique_ptr<CommandEngine> Scanner;

// INTRead and INTWrite test only this object's pointer before they reach through it to Scanner.
// The two must therefore come and go together, which Start and Close see to.
class InterpreterInf {
 public:
  bool Read(MutableBytes buffer) { return Scanner->ProcessCommand(buffer); }
  bool Write(MutableBytes buffer) { return Scanner->ProcessCommand(buffer); }
};

std::unique_ptr<InterpreterInf> Interpreter;

// The engines throw only for want of memory.
bool OutOfMemory(platform::Thrown) {
  gInterpreterErrorCode = kInterpreterNoMemory;
  return false;
}

// The engine and USD refer to the driver, so they go before it. CleanUp comes last: a HeapBlock
// destroyed after it would free its memory a second time.
void Close() {
  Interpreter.reset();
  Scanner.reset();
  USD.reset();
  USBDriver.reset();
  CleanUp();
}

bool Start(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  Close();
  if (!read || !write) return false;
  Init();
  // The callbacks must be in place before MakeScanner and InitializeScanner, since every bulk
  // transfer goes through these two pointers.
  g_lpPmddRead = read;
  g_lpPmddWrite = write;
  Interpreter = std::make_unique<InterpreterInf>();
  USBDriver = std::make_unique<CUSBDriver>(userData);
  Scanner = MakeScanner(*USBDriver);
  USD = std::make_unique<CUSD>(*USBDriver);
  return USD->InitializeScanner();
}

// A null buffer becomes an empty span whatever length the host gives, so the engine never sees a
// length without memory behind it.
MutableBytes HostBuffer(std::uint8_t* buffer, std::uint32_t length) { return {buffer, buffer ? length : 0}; }

}  // namespace

OLVEX_EXPORT bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  return platform::ExportGuard(OutOfMemory, [&] {
    // The inner guard turns an exception from Start into false, so that Close still runs on a
    // half-built set of objects. The error code outlives Close, and the host can still ask for it.
    const bool ready = platform::ExportGuard(OutOfMemory, [&] { return Start(read, write, userData); });
    if (!ready) Close();
    return ready;
  });
}

OLVEX_EXPORT void INTClose() { platform::ExportGuard(Close); }

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(OutOfMemory,
                               [&] { return Interpreter && Interpreter->Read(HostBuffer(buffer, length)); });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return platform::ExportGuard(OutOfMemory,
                               [&] { return Interpreter && Interpreter->Write(HostBuffer(buffer, length)); });
}

OLVEX_EXPORT std::int32_t INTCheckPowerSavingFlag() {
  return platform::ExportGuard(std::int32_t{1}, [] { return std::int32_t{1}; });
}

// The error is kept in the driver object, so the answer is 0 once Close has destroyed that.
OLVEX_EXPORT std::int16_t INTGetUSBError() {
  return platform::ExportGuard(std::int16_t{0}, [] { return USBDriver ? USBDriver->TakeError() : std::int16_t{0}; });
}

OLVEX_EXPORT std::int32_t INTGetInterpreterError() {
  return platform::ExportGuard(kInterpreterNoMemory,
                               [] { return std::exchange(gInterpreterErrorCode, kInterpreterNoError); });
}

// Neither Start nor Close touches this pointer, so it can be set before INTInit.
OLVEX_EXPORT std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback) {
  return platform::ExportGuard(std::int32_t{0}, [&] {
    g_lpPreBufferRead = callback;
    return static_cast<std::int32_t>(whole_subscan_num);
  });
}
