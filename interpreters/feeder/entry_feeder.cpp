// The frame's hooks for the feeder: the engine, and a device that needs nothing before the first command.
#include "interpreters/feeder/scanner.h"

namespace interpreter {

std::unique_ptr<CommandEngine> MakeScanner(CUSBDriver& usb) { return std::make_unique<feeder::cScanner>(usb); }

bool CUSD::InitializeScanner() { return true; }

}  // namespace interpreter
