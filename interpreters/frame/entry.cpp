// The exports of every interpreter that is built on the frame.
#include <exception>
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

class InterpreterInf {
 public:
  bool Read(MutableBytes buffer) { return Scanner->ProcessCommand(buffer); }
  bool Write(MutableBytes buffer) { return Scanner->ProcessCommand(buffer); }
};

std::unique_ptr<InterpreterInf> Interpreter;

template <class Step>
bool Guarded(Step step) {
  try {
    return step();
  } catch (const std::exception&) {
    gInterpreterErrorCode = kInterpreterNoMemory;
    return false;
  }
}

MutableBytes HostBuffer(std::uint8_t* buffer, std::uint32_t length) { return {buffer, buffer ? length : 0}; }

}  // namespace

OLVEX_EXPORT bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) {
  INTClose();
  if (!read || !write) return false;
  Init();
  g_lpPmddRead = read;
  g_lpPmddWrite = write;
  const bool ready = Guarded([&] {
    Interpreter = std::make_unique<InterpreterInf>();
    USBDriver = std::make_unique<CUSBDriver>(userData);
    Scanner = MakeScanner(*USBDriver);
    USD = std::make_unique<CUSD>(*USBDriver);
    return USD->InitializeScanner();
  });
  if (!ready) INTClose();
  return ready;
}

OLVEX_EXPORT void INTClose() {
  Interpreter.reset();
  Scanner.reset();
  USD.reset();
  USBDriver.reset();
  CleanUp();
}

OLVEX_EXPORT bool INTRead(std::uint8_t* buffer, std::uint32_t length) {
  return Interpreter && Guarded([&] { return Interpreter->Read(HostBuffer(buffer, length)); });
}

OLVEX_EXPORT bool INTWrite(std::uint8_t* buffer, std::uint32_t length) {
  return Interpreter && Guarded([&] { return Interpreter->Write(HostBuffer(buffer, length)); });
}

OLVEX_EXPORT std::int32_t INTCheckPowerSavingFlag() { return 1; }

OLVEX_EXPORT std::int16_t INTGetUSBError() { return USBDriver ? USBDriver->TakeError() : 0; }

OLVEX_EXPORT std::int32_t INTGetInterpreterError() { return std::exchange(gInterpreterErrorCode, kInterpreterNoError); }

OLVEX_EXPORT std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback) {
  g_lpPreBufferRead = callback;
  return static_cast<std::int32_t>(whole_subscan_num);
}
