// The scan set-up and the lamp test are not built yet: both fail, so that no scan starts on settings that nobody
// programmed. Each definition moves to the device side when it is written there.
#include "interpreters/film/device/api/device.h"

namespace film::device {

bool Init_Scanning(cScanner&, std::uint8_t) { return false; }
bool Lamp_Test(cScanner&, std::uint8_t, int, std::span<std::uint8_t>) { return false; }

}  // namespace film::device
