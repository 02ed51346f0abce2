/*
 * Plays the film scanner's command set over a single pipe. Execute looks up the two-byte command
 * in one table, greets it where the table says so, collects its parameters and runs its action,
 * which changes the registers or queues a reply. A start freezes the current registers and
 * carriage place into a pass; ContinueImage then draws the picture from it piece by piece. EndPass
 * closes the pass and moves the carriage, either after the last line or as soon as the host sends
 * another command.
 */
#include "sim/film/core.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "sim/film/settings.h"

namespace sim::film {
namespace {

constexpr std::uint8_t kEsc = 0x1B, kRs = 0x1E, kAck = 0x06, kNak = 0x15;
// The size includes the checksum byte, which leaves 65536 bytes for the code itself.
constexpr std::uint32_t kLargestFirmware = 65537, kCarriageRegister = 0x37F844;
// A little beyond the end of the glass.
constexpr std::int64_t kCarriageTravel = 22000;

enum Space : std::uint8_t { kCurves = 2, kToneTables = 3, kRamps = 5, kShading = 6, kEvents = 7, kService = 9 };
constexpr std::uint32_t kToneTablesAt = 0x021FFC00, kRampsAt = 0x2010000, kShadingAt = 0x2011000;

struct Descriptor {
  std::uint8_t space;
  std::uint32_t address, length;
};

// The eight parameter bytes of RS 83 and RS 84: 1 + 4 + 3. Braces guarantee that the reads happen
// from left to right.
Descriptor ParseDescriptor(ByteSpan bytes) {
  auto in = WireReader(bytes);
  return {in.U8(), in.U32(), in.U24()};
}

// The whole glass in 8-bit colour at 200 dpi, with a straight curve.
Bytes DefaultParameters() {
  // Has to come to 42 bytes, the size that RS 57 stores and the host therefore expects back from
  // RS 53.
  auto out = WireWriter();
  out.U32(200).U32(200).U32(0).U32(0).U32(1696).U32(2340);
  out.U8(0x13).U8(8).U8(0).U8(0).U8(0).U8(3).Fill(3).U8(128).Fill(5).U8(100).U8(100).U8(0);
  return out.Take();
}

// How the lamps did when the device last measured them: 9800 units of time give level 226 at gain 22.
Bytes LampReport() { return WireWriter().Fill(3).U16(9800).U8(1).U8(1).Fill(3).U8(100).U8(22).U8(226).Take(); }

// Counts on past 255 to 0, as the bytes wrap.
Bytes Ramp(std::size_t count, std::uint8_t first) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

}  // namespace

// One row of the command table. The templates wrap members and setters into plain function
// pointers, so that the table can be a constant.
struct Core::Command {
  enum Greeting { kSilent, kAcknowledged };
  using Action = void (*)(Core&, ByteSpan);

  template <void (Core::*kMember)(ByteSpan)>
  static void Call(Core& core, ByteSpan block) {
    (core.*kMember)(block);
  }
  // The setter reads the block into the registers and says whether it was acceptable. An
  // acknowledged command with parameters thus gets two answers: one to its code, one to its block.
  template <bool (*kSetter)(Registers&, platform::ByteReader&)>
  static void Set(Core& core, ByteSpan block) {
    auto in = WireReader(block);
    core.Answer(kSetter(core.registers, in));
  }
  // Takes over the whole block, whose length the table fixes. The constructor gives the fields the
  // same lengths, so Tell sends equally many bytes before and after the first write.
  template <Bytes Core::*kKept>
  static void Keep(Core& core, ByteSpan block) {
    (core.*kKept).assign(block.begin(), block.end());
    core.Answer(true);
  }
  template <Bytes Core::*kKept>
  static void Tell(Core& core, ByteSpan) {
    core.Reply(core.*kKept);
  }
  // For commands that are finished once they have been acknowledged.
  static void Nothing(Core&, ByteSpan) {}

  std::uint8_t prefix, code;
  Greeting greeting;
  std::size_t parameters;
  Action action;
  // Whether the command also works while no firmware is running.
  bool inBootLoader = false;
};

const Core::Command* Core::Find(ByteSpan bytes) {
  using C = Command;
  constexpr auto kSilent = C::kSilent, kAcked = C::kAcknowledged;
  // Must be static: Execute keeps a pointer to the row until the parameters have arrived.
  static constexpr Command kCommands[] = {
      {kEsc, 0x03, kSilent, 0, C::Call<&Core::SendStatus>, true},
      {kEsc, 0x06, kAcked, 4, C::Call<&Core::LoadFirmware>, true},
      {kEsc, 0x13, kSilent, 0, C::Call<&Core::SendIdentity>},
      {kEsc, 0x16, kAcked, 1,
       [](Core& core, ByteSpan mode) { core.Answer(core.firmwareRunning_ = core.firmwareLoaded_ && mode[0] == 0x80); },
       true},
      {kEsc, 0x25, kAcked, 3, C::Call<&Core::SendRegister>},
      {kEsc, 0x40, kAcked, 0, [](Core& core, ByteSpan) { core.Initialize(); }},

      {kRs, 0x01, kAcked, 12, C::Set<SetMotion>},
      {kRs, 0x05, kAcked, 0,
       [](Core& core, ByteSpan) {
         // The distance itself has no sign; the direction flag supplies it.
         const Motion& motion = core.registers.motion;
         core.Move(motion.backwards ? -motion.Distance() : motion.Distance());
       }},
      {kRs, 0x11, kAcked, 1, C::Set<SetSensorMode>},
      {kRs, 0x18, kAcked, 0, [](Core& core, ByteSpan) { core.GoHome(); }},
      {kRs, 0x21, kAcked, 26, C::Set<SetLineTimes>},
      {kRs, 0x22, kAcked, 12, C::Set<SetLampTimes>},
      {kRs, 0x25, kAcked, 1, C::Call<&Core::SelectMotor>},
      {kRs, 0x31, kAcked, 12, C::Set<SetFrontEnd>},
      {kRs, 0x41, kAcked, 22, C::Set<SetWindow>},
      {kRs, 0x42, kAcked, 24, C::Set<SetShadingOffsets>},
      {kRs, 0x43, kAcked, 18, C::Set<SetShadingTargets>},
      {kRs, 0x45, kAcked, 1,
       [](Core& core, ByteSpan code) {
         core.record.fatalCodes.push_back(code[0]);
         core.fatal = true;
         // The codes of the film unit's window, dark or partly blocked, mark the unit's fault in the front end's
         // status as well.
         constexpr std::uint8_t kDarkWindow = 0x01, kBlockedWindow = 0x20;
         if (code[0] == kDarkWindow || code[0] == kBlockedWindow) core.filmUnitFault = true;
         core.Answer(true);
       }},
      {kRs, 0x47, kSilent, 0, [](Core& core, ByteSpan) { core.Start(false); }},
      {kRs, 0x48, kSilent, 0, [](Core& core, ByteSpan) { core.Start(true); }},
      {kRs, 0x53, kSilent, 0, C::Tell<&Core::parameters_>},
      {kRs, 0x57, kAcked, 42, C::Keep<&Core::parameters_>},
      {kRs, 0x5A, kAcked, 4, C::Set<SetCurve>},
      {kRs, 0x65, kSilent, 0, [](Core& core, ByteSpan) { core.Reply({core.FrontEndStatus()}); }},
      // Is the preview's calibration at hand? It always is, so the host's request to make one changes nothing.
      {kRs, 0x68, kSilent, 0,
       [](Core& core, ByteSpan) {
         core.Reply({1});
         // The host follows up with one more byte, which would otherwise be taken for the start of
         // a command.
         core.Expect(1, [&core](ByteSpan) { core.Answer(true); });
       }},
      {kRs, 0x76, kSilent, 0, [](Core& core, ByteSpan) { core.Reply(Bytes(58)); }},
      {kRs, 0x77, kAcked, 0, C::Nothing},
      {kRs, 0x83, kAcked, 8, C::Call<&Core::ReadMemory>},
      {kRs, 0x84, kAcked, 8, C::Call<&Core::WriteMemory>},
      {kRs, 0x85, kSilent, 0, [](Core& core, ByteSpan) { core.Reply({std::exchange(core.button, 0)}); }},
      {kRs, 0x86, kSilent, 0, C::Call<&Core::SendPositions>},
      {kRs, 0x87, kAcked, 1, C::Call<&Core::SendOrigin>},
      {kRs, 0x88, kAcked, 18, C::Keep<&Core::filmOrigin_>},
      {kRs, 0x89, kSilent, 0, C::Tell<&Core::filmPosition_>},
      {kRs, 0x8A, kAcked, 4, C::Keep<&Core::filmPosition_>},
      {kRs, 0x92, kSilent, 0, C::Call<&Core::SendFrontEnd>},
      {kRs, 0x93, kAcked, 1, C::Call<&Core::SendFrontEnd>},
      {kRs, 0x94, kAcked, 2, C::Set<SetDualLight>},
      {kRs, 0x96, kAcked, 28, C::Keep<&Core::rowDistances_>},
      {kRs, 0x97, kSilent, 0, C::Tell<&Core::rowDistances_>},
      {kRs, 0x99, kAcked, 1, C::Keep<&Core::serviceByte_>},
      {kRs, 0x9A, kSilent, 0, C::Tell<&Core::serviceByte_>},
      {kRs, 0x9F, kSilent, 0, [](Core& core, ByteSpan) { core.Reply({0}); }},
      {kRs, 0xA1, kSilent, 0, C::Call<&Core::SendLampStatus>},
      {kRs, 0xA2, kAcked, 1,
       [](Core& core, ByteSpan code) {
         // Noted before the setter judges it, so refused codes are in the record too.
         core.record.lampCodes.push_back(code[0]);
         C::Set<SetLamps>(core, code);
       }},
      {kRs, 0xA8, kSilent, 0, [](Core& core, ByteSpan) { core.Reply(LampReport()); }},
      {kRs, 0xB0, kSilent, 0, C::Call<&Core::SendExposures>},
      {kRs, 0xCE, kAcked, 0, C::Nothing},
      {kRs, 0xD4, kAcked, 1, C::Call<&Core::SendDetectionImage>},
      {kRs, 0xD6, kAcked, 1, C::Call<&Core::SendPreviewShading>},
      {kRs, 0xDE, kAcked, 1, [](Core& core, ByteSpan) { core.Answer(true); }},
      {kRs, 0xE1, kAcked, 6,
       [](Core& core, ByteSpan setting) {
         core.record.counterSettings.emplace_back(setting.begin(), setting.end());
         // The first two bytes are the counter's number and the other four its value. RS E2
         // returns those four, or four zeros for a number never set.
         core.counters_[WireReader(setting).U16()].assign(setting.begin() + 2, setting.end());
         core.Answer(true);
       }},
      {kRs, 0xE2, kAcked, 2,
       [](Core& core, ByteSpan id) { core.Reply(core.counters_.try_emplace(WireReader(id).U16(), 4).first->second); }},
      {kRs, 0xFA, kAcked, 0, [](Core& core, ByteSpan) { core.carriage_ = 0; }},
  };
  const auto found =
      std::ranges::find_if(kCommands, [&](const Command& c) { return c.prefix == bytes[0] && c.code == bytes[1]; });
  return found == std::end(kCommands) ? nullptr : found;
}

Core::Core(const FilmScannerConfig& config)
    : StreamCore(2), scene{config}, filmOrigin_(18), filmPosition_(4), serviceByte_(1) {
  // Seven distances of four bytes make the 28 that RS 96 replaces.
  auto distances = WireWriter();
  for (int i = 0; i < 7; ++i) distances.U32(4000);
  rowDistances_ = distances.Take();
  // Named in full because a virtual call from a constructor cannot reach an override in a derived
  // class.
  Core::PowerUp();
}

// With needsFirmware set, only the table rows marked for the boot loader work until ESC 06 has
// loaded the code and ESC 16 has started it with 0x80.
void Core::PowerUp() {
  firmwareLoaded_ = firmwareRunning_ = !scene.config.needsFirmware;
  Initialize();
}

// Also the action of ESC 40. What the host stored with RS 88, 8A, 96, 99 and E1 survives, as does
// the service memory.
void Core::Initialize() {
  registers = {};
  parameters_ = DefaultParameters();
  fatal = filmUnitFault = false;
  GoHome();
}

void Core::Interrupt() {
  StreamCore::Interrupt();
  EndPass();
}

void Core::Execute(ByteSpan bytes) {
  // There is one pipe, so whatever the host asks ends the pass.
  EndPass();
  commandName_ = (bytes[0] == kEsc ? "ESC" : bytes[0] == kRs ? "RS" : Hex(bytes[0])) + " " + Hex(bytes[1]);
  // Comes before the lookup, so unknown commands are recorded as well. Answer uses the same name
  // later, when a parameter block is refused.
  record.commands.push_back(commandName_);
  const Command* command = Find(bytes);
  // A refusal here expects no parameters: whatever the host sends next is read as a new command.
  if (!command || !(firmwareRunning_ || command->inBootLoader)) return Answer(false);
  if (command->greeting == Command::kAcknowledged) Answer(true);
  Expect(command->parameters, [this, command](ByteSpan block) { command->action(*this, block); });
}

// The fault bit is laid over the value set from outside, so clearing the fault brings that value
// back unchanged.
std::uint8_t Core::FrontEndStatus() const {
  constexpr std::uint8_t kFilmUnitFault = 0x02;
  return frontEndStatus | (filmUnitFault ? kFilmUnitFault : 0);
}

void Core::Answer(bool accepted) {
  if (!accepted) Complain("refused " + commandName_);
  Reply({accepted ? kAck : kNak});
}

// Both counters are asked on every request, whatever the other bits are, so warming up and being
// busy run side by side. A ready device without the fast preview reports 0x10, followed by its
// option byte.
void Core::SendStatus(ByteSpan) {
  constexpr std::uint8_t kWarmingUp = 0x01, kFastPreview = 0x08, kRunning = 0x10, kBusy = 0x40, kFatal = 0x80;
  const int status = (Lasts(warmUpRequests) ? kWarmingUp : 0) | (scene.config.fastPreview ? kFastPreview : 0) |
                     (firmwareRunning_ ? kRunning : 0) | (Lasts(busyRequests) ? kBusy : 0) | (fatal ? kFatal : 0);
  Reply(WireWriter().U8(static_cast<std::uint8_t>(status)).Write(scene.config.option).Take());
}

void Core::SendIdentity(ByteSpan) {
  // Padded to fixed widths: 8 + 16 + 4 = 28 bytes.
  Reply(WireWriter().Text("OLVEX", 8, ' ').Text(scene.config.product, 16, ' ').Text("1.00").Take());
}

void Core::SendLampStatus(ByteSpan) {
  const Lamps& lamps = registers.lamps;
  // Bit 0 stands for either lamp of the glass, bit 1 for either light of the film unit.
  Reply({static_cast<std::uint8_t>((lamps.main || lamps.front ? 1 : 0) | (lamps.film || lamps.infrared ? 2 : 0))});
}

// Serves RS 92 and RS 93 alike; the parameter of the latter makes no difference.
void Core::SendFrontEnd(ByteSpan) {
  auto out = WireWriter();
  for (const std::uint16_t offset : registers.frontEnd.offsets) out.U16(offset);
  Reply(out.Fill(2).Put(registers.frontEnd.gains).U32(registers.timing.mainLamp).Fill(1).Take());
}

void Core::SendExposures(ByteSpan) {
  const Timing& timing = registers.timing;
  auto out = WireWriter();
  out.U32(timing.line).U32(timing.mainLamp).U32(timing.frontLamp).U32(timing.filmLamp);
  // Here each gain takes two bytes, while SendFrontEnd packs them into one.
  for (const std::uint8_t gain : registers.frontEnd.gains) out.U16(gain);
  for (const std::uint16_t offset : registers.frontEnd.offsets) out.U16(offset);
  Reply(out.Take());
}

// Two bytes are enough, as Move keeps both places within 0 to 22000.
void Core::SendPositions(ByteSpan) { Reply(WireWriter().Unsigned(carriage_, 2).Unsigned(filmLamp_, 2).Take()); }

void Core::SendRegister(ByteSpan address) {
  // Every other address reads as zero.
  Reply(WireWriter().U32(WireReader(address).U24() == kCarriageRegister ? carriage_ : 0).Take());
}

void Core::SendOrigin(ByteSpan unit) {
  // The replies differ in length: 10 bytes for unit 0, and the 18 bytes kept by RS 88 for any
  // other.
  Reply(unit[0] != 0 ? filmOrigin_ : WireWriter().U8(1).U8(0).I16(scene.config.originShift).Fill(6).Take());
}

// These two are for the service bench. They are small, and count upwards from 16 times the selector.
void Core::SendDetectionImage(ByteSpan selector) {
  constexpr std::uint8_t kWidth = 8, kLines = 4;
  // Selector 0 asks for the dimensions, any other for the picture: selector 1 gives bytes from 16
  // upwards.
  if (selector[0] != 0) return Reply(Ramp(kWidth * kLines * kChannels, selector[0] * 16));
  Reply(WireWriter().U16(kWidth).U16(kLines).U8(kChannels).U8(8).Fill(4).Take());
}

void Core::SendPreviewShading(ByteSpan selector) {
  constexpr std::uint8_t kPixels = 16;
  // Selector 1 gives one set of pixels, higher ones give two.
  if (selector[0] != 0) return Reply(Ramp(kPixels * kChannels * (selector[0] == 1 ? 1 : 2), selector[0] * 16));
  Reply(WireWriter().U16(kPixels).U8(kChannels).Fill(3).Take());
}

void Core::LoadFirmware(ByteSpan length) {
  const std::uint32_t size = WireReader(length).U32();
  // The old firmware is gone as soon as a load begins, even if the size is then refused. After a
  // good load the host still has to start it with ESC 16.
  firmwareLoaded_ = firmwareRunning_ = false;
  if (size == 0 || size > kLargestFirmware) return Answer(false);
  Expect(size, [this](ByteSpan code) {
    // The last byte must equal the low byte of the sum of all before it: F0 20 10 is good, as F0 +
    // 20 = 110. The size check above rules out an empty block, so there is a last byte.
    firmwareLoaded_ = static_cast<std::uint8_t>(std::accumulate(code.begin(), code.end() - 1, 0u)) == code.back();
    if (firmwareLoaded_) record.firmware.assign(code.begin(), code.end());
    Answer(firmwareLoaded_);
  });
}

std::span<std::uint8_t> Core::ToneTableAt(std::uint8_t space, std::uint32_t address, std::size_t length) {
  // An address below the tables wraps to a huge offset, which the channel check rejects.
  // 0x021FFD00 gives offset 256, the table of channel 1. Anything but one whole table yields an
  // empty span.
  const std::uint32_t offset = address - kToneTablesAt;
  if (space != kToneTables || length != 256 || offset % 256 != 0 || offset / 256 >= kChannels) return {};
  return registers.toneTables[offset / 256];
}

void Core::ReadMemory(ByteSpan descriptor) {
  const auto [space, address, length] = ParseDescriptor(descriptor);
  if (const auto table = ToneTableAt(space, address, length); !table.empty()) {
    return Reply(Bytes(table.begin(), table.end()));
  }
  auto out = WireWriter();
  if (space == kCurves && length == 8192) {
    // A straight line from 0 to 65535, with entry 2048 at 32775. The largest product still fits 32
    // bits. Curves written by the host are not kept, so this is what any read returns.
    for (std::uint32_t i = 0; i < 4096; ++i) out.Unsigned(i * 0xFFFF / 4095, 2);
  } else if (space == kService && length <= 0xFFFF) {
    for (std::uint32_t i = 0; i < length; ++i) {
      // Addresses never written read as zero, without being added to the map.
      const auto found = serviceMemory_.find(address + i);
      out.U8(found == serviceMemory_.end() ? 0 : found->second);
    }
  } else {
    // The host gets no data then, although the command itself has been acknowledged.
    Complain("a read of memory space " + std::to_string(space) + " at " + Hex(address));
  }
  Reply(out.Take());
}

void Core::WriteMemory(ByteSpan descriptor) {
  const Descriptor where = ParseDescriptor(descriptor);
  // The descriptor is captured by value because the data arrive after this call has returned.
  Expect(where.length, [this, where](ByteSpan bytes) { Answer(Store(where.space, where.address, bytes)); });
}

bool Core::Store(std::uint8_t space, std::uint32_t address, ByteSpan bytes) {
  auto in = WireReader(bytes);
  switch (space) {
    case kToneTables: {
      const auto table = ToneTableAt(space, address, bytes.size());
      // For an address that fits no table the span is empty: nothing is copied, and the host gets
      // a refusal.
      in.CopyTo(table);
      return !table.empty();
    }
    case kShading:
      // The table takes its length from the data, two bytes to an entry.
      registers.processing.shadingTable.resize(bytes.size() / 2);
      for (auto& entry : registers.processing.shadingTable) entry = in.U16();
      return address == kShadingAt;
    case kEvents:
      for (auto& event : registers.timing.events) event = in.U32();
      // Accepts only a block that fills the events exactly: a shorter one overruns the reader and
      // a longer one leaves bytes over.
      return address == 0 && in.AtEnd() && !in.Overran();
    case kService:
      if (bytes.size() > 0xFFFF) return false;
      for (const std::uint8_t byte : bytes) serviceMemory_[address++] = byte;
      return true;
    // The motor has no inertia, and the device makes its curves itself.
    case kRamps: return address == kRampsAt && !bytes.empty();
    case kCurves: return true;
    default: return false;
  }
}

void Core::SelectMotor(ByteSpan motor) {
  const auto wanted = static_cast<Motor>(motor[0]);
  // A number that matches no motor fails all the comparisons, and the earlier choice stays. The
  // film lamp's motor needs the film unit; a feeder does not count.
  const bool exists = wanted == Motor::kCarriage || ((wanted == Motor::kFilmLamp || wanted == Motor::kBoth) &&
                                                     scene.config.option == FilmScannerConfig::Option::kFilmUnit);
  if (exists) motor_ = wanted;
  Answer(exists);
}

void Core::Move(std::int64_t steps) {
  const auto move = [&](std::uint32_t& position) {
    // The sum is signed and 64 bits wide, so moving back past home gives a negative number instead
    // of wrapping: 100 - 150 is -50, which is clamped to 0 and reported.
    const std::int64_t wanted = position + steps;
    position = static_cast<std::uint32_t>(std::clamp<std::int64_t>(wanted, 0, kCarriageTravel));
    return position == wanted;
  };
  const bool clear = move(motor_ == Motor::kFilmLamp ? filmLamp_ : carriage_);
  if (motor_ == Motor::kBoth) move(filmLamp_);
  if (!clear) Complain("a carriage ran against its stop");
}

// Also selects the carriage's motor again, so the host has to choose the film lamp anew after
// every return.
void Core::GoHome() {
  carriage_ = filmLamp_ = 0;
  motor_ = Motor::kCarriage;
}

// A refused start gives the host no reply, only a complaint in the log, since neither start
// command is acknowledged.
void Core::Start(bool preview) {
  auto objection = Pass::Objection(registers, preview);
  if (preview && !scene.config.fastPreview) objection = "the fast preview, which is not offered";
  if (objection) return void(Complain("a start with " + *objection));
  pass_.emplace(scene, registers, PassStart{carriage_, motor_ == Motor::kFilmLamp, preview});
  record.passes.push_back(pass_->Summary());
}

void Core::ContinueImage(Bytes& piece) {
  if (!pass_) return;
  pass_->Next(piece);
  // Settles the carriage as soon as the last line is out, without waiting for another command.
  if (pass_->Done()) EndPass();
}

// Does nothing without a pass, so callers need not check. A pass cut short moves the carriage as
// far as a complete one, but is not marked as completed.
void Core::EndPass() {
  if (!pass_) return;
  // The record may have been cleared during the pass, which leaves no entry to mark.
  if (pass_->Done() && !record.passes.empty()) record.passes.back().completed = true;
  // No command can have changed the registers since the start.
  Processing& settings = registers.processing;
  // Going home takes precedence over the move.
  if (settings.returnsHome) {
    GoHome();
  } else if (settings.moves) {
    Move(registers.motion.Distance());
  }
  // Dual light holds for one pass; the host must ask for it with RS 94 before each.
  settings.dualLight = false;
  pass_.reset();
}

}  // namespace sim::film
