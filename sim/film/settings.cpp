/*
 * Decodes parameter blocks into the simulated registers, one function per block. Fields are read
 * strictly in wire order, because every read moves the reader on, and Skip passes over bytes that
 * change nothing here. The functions share no state but the registers, and each writes to one
 * group of them. Lamps, front end, sensor mode and curve can refuse a block by returning false;
 * the rest accept any values.
 */
#include "sim/film/settings.h"

#include <algorithm>

#include "sim/film/sensor.h"

namespace sim::film {

using platform::ByteReader;

// Switching one kind of light on switches the others off.
bool SetLamps(Registers& registers, ByteReader& in) {
  Lamps& lamps = registers.lamps;
  switch (in.U8()) {
    case 0: lamps.main = false; break;
    case 1: lamps = {.main = true}; break;
    case 2: lamps = {.film = true}; break;
    case 3: lamps.film = false; break;
    case 4:
    case 6: lamps = {.infrared = true}; break;
    case 5:
    case 7: lamps.infrared = false; break;
    case 8: lamps = {.front = true}; break;
    case 9: lamps.front = false; break;
    // Only this code lights both glass lamps. Codes 0 and 9 put out one and leave the other, so 10
    // followed by 0 keeps the front lamp lit.
    case 10: lamps = {.main = true, .front = true}; break;
    case 11: lamps.main = lamps.front = false; break;
    default: return false;
  }
  return true;
}

bool SetFrontEnd(Registers& registers, ByteReader& in) {
  // Filled aside and stored only after the gain check, so a refused block leaves the old front end
  // in force.
  FrontEnd frontEnd;
  for (auto& offset : frontEnd.offsets) offset = in.U16();
  in.Skip(2);
  in.CopyTo(frontEnd.gains);
  if (std::ranges::max(frontEnd.gains) > 63) return false;
  registers.frontEnd = frontEnd;
  return true;
}

bool SetSensorMode(Registers& registers, ByteReader& in) {
  const std::uint8_t drive = in.U8();
  // The top bit is the slow clock and the rest the mode: 0x85 is mode 5 on the slow clock.
  registers.timing.sensorMode = drive & 0x7F;
  registers.timing.slowClock = drive & 0x80;
  return registers.timing.sensorMode < kSensorModes;
}

bool SetLineTimes(Registers& registers, ByteReader& in) {
  registers.timing.line = in.U24();
  for (auto& start : registers.timing.colorStarts) start = in.U24();
  return true;
}

bool SetLampTimes(Registers& registers, ByteReader& in) {
  registers.timing.mainLamp = in.U24();
  registers.timing.frontLamp = in.U24();
  registers.timing.filmLamp = in.U24();
  return true;
}

bool SetWindow(Registers& registers, ByteReader& in) {
  Processing& settings = registers.processing;
  const auto setShifts = [](ShadingFormat& format, std::uint8_t shifts) {
    format.whiteShift = std::min(shifts >> 4, 8);
    format.blackReduction = std::min(shifts & 0xF, 8);
  };
  settings.firstPixel = in.U16();
  settings.endPixel = in.U16();
  settings.lines = in.U32();
  const std::uint8_t format = in.U8();
  settings.reduction = format >> 4;
  settings.depthCode = format & 0xF;
  settings.strideLines = in.U8();
  settings.strideSteps = in.U8();
  const std::uint8_t shading = in.U8();
  settings.shaded = shading & 0x80;
  settings.shading[0].blackBits = 8 - (shading & 3);
  // Takes bits 4 and 5, as shifts bind tighter than &. 0x83 gives the first format 5 black bits
  // and the second 8.
  settings.shading[1].blackBits = 8 - (shading >> 4 & 3);
  settings.picture = in.U8() & 0x80;
  in.Skip(2);
  setShifts(settings.shading[0], in.U8());
  settings.threshold = in.U8();
  const std::uint8_t motion = in.U8();
  settings.moves = motion & 0x80;
  settings.returnsHome = motion & 0x20;
  settings.linesPerRead = in.U16();
  in.Skip(1);
  setShifts(settings.shading[1], in.U8());
  return true;
}

bool SetShadingOffsets(Registers& registers, ByteReader& in) {
  Processing& settings = registers.processing;
  for (auto& offset : settings.shading[0].whiteOffsets) offset = in.U16();
  // A braced list is evaluated left to right, so the first word sent lands in the first member.
  for (auto& pair : settings.blackOffsets) pair = {in.U16(), in.U16()};
  for (auto& offset : settings.shading[1].whiteOffsets) offset = in.U16();
  return true;
}

bool SetShadingTargets(Registers& registers, ByteReader& in) {
  for (auto& target : registers.processing.shading[0].targets) target = in.U16();
  in.Skip(2 * kChannels);
  for (auto& target : registers.processing.shading[1].targets) target = in.U16();
  return true;
}

bool SetCurve(Registers& registers, ByteReader& in) {
  Processing& settings = registers.processing;
  settings.curve = in.U8();
  in.CopyTo(settings.boosts);
  return settings.curve <= 2 && std::ranges::max(settings.boosts) <= 2;
}

bool SetDualLight(Registers& registers, ByteReader& in) {
  registers.processing.dualLight = in.U8() != 0;
  return true;
}

bool SetMotion(Registers& registers, ByteReader& in) {
  constexpr std::uint8_t kWithoutRamps = 0x08, kBackwards = 0x20;
  Motion& motion = registers.motion;
  motion.steps = in.U32();
  motion.skip = in.U16();
  // Ramp lengths are sent less one, 0x01FF for 512 steps, so no value sent means zero; only the
  // mode flag switches the ramps off.
  motion.rampUp = in.U16() + 1;
  motion.rampDown = in.U16() + 1;
  const std::uint8_t mode = in.U8();
  if (mode & kWithoutRamps) motion.rampUp = motion.rampDown = 0;
  motion.backwards = mode & kBackwards;
  return true;
}

}  // namespace sim::film
