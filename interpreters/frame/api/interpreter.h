// The interface of an interpreter plug-in, which makes a scanner without the
// command protocol look like one that has it. The host writes commands and
// reads replies through the plug-in, and the plug-in reaches the device through
// the host's callbacks. One caller at a time.
#pragma once

#include <cstdint>

// Moves exactly `length` bytes on the bulk pipe. May leave a USB error code in
// `usbError`.
using PmddReadWriteProc = bool (*)(std::uint8_t* buffer, std::uint32_t length, void* userData, std::int16_t* usbError);

struct PmddDeviceRequest {
  std::uint8_t bmRequestType;
  std::uint8_t bRequest;
  std::uint16_t wValue;
  std::uint16_t wIndex;
  std::uint16_t wLength;
  void* pData;
  std::uint32_t wLenDone;
};

// Sends a control request on `pipe` (0 is the default endpoint); answers 1 when
// it completed.
using PmddControlProc = std::int16_t (*)(std::uint8_t pipe, PmddDeviceRequest* request, void* userData);

// Told how many image lines the plug-in is about to read; answers false to stop
// the scan.
using PreBufferReadFunc = bool (*)(std::int32_t lines);

enum InterpreterError : std::int32_t {
  kInterpreterNoError = 0,
  kInterpreterNoMemory = 1,
  kInterpreterCancelled = 2,  // the PreBufferReadFunc asked to stop
  kInterpreterBusy = 3,       // the device stayed busy with something else for as long as it was asked
};

// The exports. Hosts bind them by name: decltype(&INTRead) is the type. A
// plug-in has INTInit or, when its device needs control requests, INTInitEx;
// the driver passes no user data.
extern "C" {
bool INTInit(PmddReadWriteProc read, PmddReadWriteProc write, void* userData);
bool INTInitEx(PmddReadWriteProc read, PmddReadWriteProc write, PmddControlProc control, void* userData);
void INTClose();
bool INTRead(std::uint8_t* buffer, std::uint32_t length);
bool INTWrite(std::uint8_t* buffer, std::uint32_t length);
std::int32_t INTCheckPowerSavingFlag();
// Both answer the last error and clear it.
std::int16_t INTGetUSBError();
std::int32_t INTGetInterpreterError();
// Answers the number of lines of the current scan area.
std::int32_t INTSetPreBufferReadFunc(PreBufferReadFunc callback);
}
