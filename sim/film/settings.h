// The parameter blocks that only set registers. Each gets a block of the right size, and may refuse it.
#pragma once

#include "platform/core/api/bytes.h"
#include "sim/film/registers.h"

namespace sim::film {

bool SetLamps(Registers& registers, platform::ByteReader& in);
bool SetFrontEnd(Registers& registers, platform::ByteReader& in);
bool SetSensorMode(Registers& registers, platform::ByteReader& in);
bool SetLineTimes(Registers& registers, platform::ByteReader& in);
bool SetLampTimes(Registers& registers, platform::ByteReader& in);
bool SetWindow(Registers& registers, platform::ByteReader& in);
bool SetShadingOffsets(Registers& registers, platform::ByteReader& in);
bool SetShadingTargets(Registers& registers, platform::ByteReader& in);
bool SetCurve(Registers& registers, platform::ByteReader& in);
bool SetDualLight(Registers& registers, platform::ByteReader& in);
bool SetMotion(Registers& registers, platform::ByteReader& in);

}  // namespace sim::film
