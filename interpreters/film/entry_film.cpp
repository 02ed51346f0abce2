// The film scanner's engine behind the frame's exports.
#include "interpreters/film/engine.h"

namespace interpreter {

std::unique_ptr<CommandEngine> MakeScanner(CUSBDriver& usb) { return std::make_unique<film::cScanner>(usb); }

}  // namespace interpreter
