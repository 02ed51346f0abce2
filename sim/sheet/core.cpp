/*
 * Answers vendor requests and bulk transfers from the chip's registers and memories, and turns
 * register writes into paper movement and image lines. Settings gather in chip_ until a nonzero
 * write to the go register starts a move or, with the scanning bit set, a scan that is kept in
 * run_. A set-up request has to announce each bulk transfer, and In or Out then works it off
 * through transfer_. Image lines are made only when In runs out of bytes, so the paper and the
 * line counter advance as the host reads. The reporting registers are worked out when they are
 * asked for.
 */
#include "sim/sheet/core.h"

#include <algorithm>
#include <utility>

#include "sim/sheet/factory.h"

namespace sim::sheet {
namespace {

// The value of a vendor request says what it is about.
constexpr std::uint16_t kSetUpTransfer = 0x82, kWrite = 0x83, kReadMemory = 0x84, kLatchKeys = 0x89, kReadKeys = 0x8A,
                        kSetClock = 0x8C, kAbortRead = 0x8D, kRead = 0x8E;
constexpr std::uint16_t kSpeed = 0x0B, kLinkStatus = 0x1C, kRegisters = 0x22;
constexpr std::uint16_t kLockMemory = 0xE000, kUnlockMemory = 0xE060, kMemoryWrite = 0xE100, kMemoryRead = 0xE200;
constexpr std::size_t kLargestRequest = 64, kMemoryPage = 16;

constexpr std::uint32_t kGammaAt = 0x01000000, kScratchAt = 0x01100000, kFlashAt = 0x03000000, kMemoryAt = 0x10000000;
constexpr std::uint32_t kDummyLength = 4, kLargestFlashTransfer = 256;

constexpr std::uint8_t kJam = 0x08, kNoPaper = 0x40;
constexpr std::uint8_t kMoving = 0x01, kDataReady = 0x10, kSetUp = 0x80;

// An address below kFlashAt wraps around to a huge difference, so one comparison checks both ends.
// 0x0300000E still passes and 0x03000010 does not. Odd addresses fail because the flash registers
// are 16 bits wide.
bool IsFlash(std::uint32_t address) { return address - kFlashAt <= Flash::kDataRegister && address % 2 == 0; }

}  // namespace

Core::Core(const SheetScannerConfig& config)
    : memory(FactoryMemory(config)), flash(FactoryFlash(config), *this, record), config_(config) {}

// Registers, the run and the permission to write memory are lost here, while the contents of
// memory and flash stay as they are.
void Core::PowerUp() {
  chip_ = {};
  run_.reset();
  flash.Reset();
  setUp_ = memoryWritable_ = false;
  movingRequests_ = 0;
  fedSinceClear_ = 0;
}

bool Core::Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data) {
  // The request number depends on the length: 4 for more than one byte, 12 for exactly one. As
  // empty data is refused here, ControlIn can take an empty reply as a sign that nothing matched.
  const bool wellFormed =
      request.request == (data.size() > 1 ? 4 : 12) && !data.empty() && data.size() <= kLargestRequest;
  if (wellFormed && request.requestType == 0xC1) return ControlIn(request.value, request.index, data);
  if (wellFormed && request.requestType == 0x41) return ControlOut(request.value, request.index, data);
  // Hosts clear the pipes' halts with a standard request when they leave.
  if (request.requestType == 0x02 && request.request == 1) return true;
  return Complain("a malformed request with value " + Hex(request.value));
}

bool Core::ControlIn(std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data) {
  const auto low = static_cast<std::uint8_t>(index), high = static_cast<std::uint8_t>(index >> 8);
  std::string name;
  Bytes reply;
  // The low byte of the index selects registers and the high byte the first one. One byte of the
  // reply is the closing mark from ReadRegisters, so index 0x4122 with two bytes returns register
  // 65 and the mark.
  if (value == kRead && low == kRegisters && high + data.size() - 1 <= chip_.registers.size()) {
    name = "registers " + Hex(high);
    reply = ReadRegisters(high, data.size() - 1);
  } else if (value == kRead && index == kSpeed) {
    name = "speed";
    reply = {static_cast<std::uint8_t>(config_.highSpeed ? 0 : 0x08)};
  } else if (value == kRead && index == kLinkStatus) {
    name = "status";
    reply = {0};
  } else if (value == kReadKeys) {
    name = "keys";
    // The two lowest bits change places and are then inverted, so a pressed key reads as 0.
    // Latched keys of 1 give 0xFD, and none give 0xFF.
    reply = {static_cast<std::uint8_t>(~((latchedKeys_ & 1) << 1 | (latchedKeys_ & 2) >> 1))};
  } else if (value == kReadMemory && index - low == kMemoryRead) {
    name = "memory " + Hex(low);
    for (std::size_t i = 0; i < data.size(); ++i) reply.push_back(memory[(low + i) % memory.size()]);
  }
  // Catches an unknown read, whose reply is still empty, as well as a known one that was asked for
  // with the wrong length.
  if (reply.size() != data.size()) return Complain("no such read: value " + Hex(value) + ", index " + Hex(index));
  if (filter) filter(name, reply);
  if (reply.size() != data.size()) return false;
  std::ranges::copy(reply, data.begin());
  return true;
}

bool Core::ControlOut(std::uint16_t value, std::uint16_t index, ByteSpan data) {
  switch (value) {
    case kWrite:
      if (index != 0) return WriteMemory(index, data);
      if (data.size() % 2 != 0) return Complain("a register without a value");
      // The pairs take effect in order, so a single request can set up registers and start the
      // motor with its last pair, but settings that come after the go register are too late for
      // that start.
      for (std::size_t i = 0; i < data.size(); i += 2) WriteRegister(data[i], data[i + 1]);
      return true;
    case kSetUpTransfer: return BeginTransfer(index != 0, data);
    case kAbortRead:
      ++record.abortedReads;
      transfer_ = {};
      return true;
    // Latching empties keys, so a press shows up in one latch only. Reading returns the same
    // latched value until the next latch.
    case kLatchKeys: latchedKeys_ = std::exchange(keys, 0); return true;
    case kSetClock: return true;
    default: return Complain("no such write: value " + Hex(value));
  }
}

const Chip& Core::Observed() {
  chip_.Set(kPaperStatus, (paper.Felt() ? 0 : kNoPaper) | (paper.jammed ? kJam : 0));
  chip_.Set(kStatus, (setUp_ ? kSetUp : 0) | (run_ ? kDataReady : 0) | (movingRequests_ > 0 ? kMoving : 0));
  chip_.Set(kWordsReady, run_ ? run_->scan.Summary().pixels : 0);
  // fedSinceClear_ is in 1/1200 inch, and the top three bits of the step type say how often a full
  // step is halved. One inch, 1200 units, gives 600 steps for type 0 and 1200 for type 1.
  const std::int64_t steps = fedSinceClear_ * (1 << (chip_[kScanStepType] >> 5)) / 2;
  // Backward counts wrap around within 21 bits, so one step back reads as 0x1FFFFF.
  chip_.Set(kStepCounter, static_cast<std::uint32_t>(chip_[kCountBackwards] ? -steps : steps) & 0x1FFFFF);
  if (!run_) return chip_;

  // The line counter stops when the trailing edge passes the paper sensor. With the distance that the host has set
  // between the two sensors, it then adds up to the rest of the sheet.
  std::int64_t count = std::int64_t{run_->linesMade} * run_->scan.Planes();
  if (paper.sheet && !paper.Felt()) {
    // A colour scan counts each line once per plane. With 3000 lines of sheet left from the first
    // line, three planes and 600 in kLinesAfterEdge, the counter stops at 9000 - 600 = 8400.
    const std::int64_t lines = paper.sheet->HeightAt(run_->scan.Summary().feedResolution) - run_->firstLine;
    count = std::max<std::int64_t>(lines * run_->scan.Planes() - chip_[kLinesAfterEdge], 0);
  }
  chip_.Set(kLineCounter, static_cast<std::uint32_t>(count));
  return chip_;
}

Bytes Core::ReadRegisters(std::uint8_t first, std::size_t count) {
  // This is a view of the registers as they stand before the count below is handed on, so the
  // reply still shows the motor's earlier state.
  const ByteSpan values = ByteSpan(Observed().registers).subspan(first, count);
  // Only reads that cover the status register touch the count. With a stalled motor it is left
  // alone, so the moving bit stays set.
  if (first <= kStatus.first && first + count > kStatus.first && !motorStalled) Lasts(movingRequests_);
  return WireWriter().Put(values).U8(0x55).Take();
}

void Core::WriteRegister(std::uint8_t number, std::uint8_t value) {
  // The value is stored first because the reactions below look at the chip as it is after the
  // write.
  chip_.registers[number] = value;
  if (number == kPower.first) setUp_ = true;
  // Other bits share this register, so rewriting it with the scanning bit still set does not
  // disturb a run.
  if (number == kScanning.number && !chip_[kScanning]) run_.reset();
  if (number == kClearCounter.number && chip_[kClearCounter]) fedSinceClear_ = 0;
  // The second data register triggers the write to the front end, so the address and the high byte
  // have to be in place before it.
  if (number == kFrontEndData.first + 1) {
    chip_.frontEnd[chip_[kFrontEndAddress]] = static_cast<std::uint16_t>(chip_[kFrontEndData]);
  }
  if (number == kGo.first && value != 0) chip_[kScanning] ? StartScan() : Move();
}

bool Core::WriteMemory(std::uint16_t index, ByteSpan data) {
  if (index == kUnlockMemory || index == kLockMemory) {
    memoryWritable_ = index == kUnlockMemory;
    return true;
  }
  const std::size_t address = index % memory.size();
  if ((index & 0xFF00) != kMemoryWrite) return Complain("no such write: index " + Hex(index));
  if (!memoryWritable_) return Complain("the non-volatile memory is locked");
  // A write may fill a page to its end but not go on into the next: from byte 12 of a page, 4
  // bytes fit (12 + 4 = 16) and 5 do not.
  if (address % kMemoryPage + data.size() > kMemoryPage)
    return Complain("a write across a page of non-volatile memory");
  std::ranges::copy(data, memory.begin() + static_cast<std::ptrdiff_t>(address));
  return true;
}

// The whole range has to lie within one memory, or the result is empty. A length of zero also
// gives an empty result, which BeginTransfer refuses.
std::span<std::uint8_t> Core::TablesAt(std::uint32_t address, std::size_t length) {
  for (const auto& [start, bytes] : {std::pair(kGammaAt, std::span(chip_.gamma)), {kMemoryAt, chip_.memory}}) {
    if (address >= start && address - start + length <= bytes.size()) return bytes.subspan(address - start, length);
  }
  return {};
}

bool Core::BeginTransfer(bool write, ByteSpan setup) {
  if (transfer_.remaining > 0) Complain("a transfer at " + Hex(transfer_.address) + " was left unfinished");
  // Cleared before the checks, so that a refused set-up leaves no earlier transfer in force.
  transfer_ = {};
  auto in = WireReader(setup);
  const std::uint32_t address = in.U32(), length = in.U32();
  if (in.Overran() || !in.AtEnd()) return Complain("a malformed transfer set-up");

  Transfer transfer{write, address, length};
  // Four bytes to the scratch address or from the start of the gamma tables are only counted. Such
  // a read returns zeros, not gamma entries.
  if (length == kDummyLength && address == (write ? kScratchAt : kGammaAt)) {
    ++(write ? record.dummyWrites : record.dummyReads);
    if (!write) transfer.bytes.resize(length);
  } else if (IsFlash(address) && length <= kLargestFlashTransfer) {
    // The flash is read at set-up, and In merely hands these bytes out later.
    if (!write) transfer.bytes = flash.Read(address - kFlashAt, length);
  } else if (write || address != kMemoryAt) {
    const auto tables = TablesAt(address, length);
    if (tables.empty()) return Complain("a transfer outside the memories, at " + Hex(address));
    if (!write) transfer.bytes.assign(tables.begin(), tables.end());
  }
  transfer_ = std::move(transfer);
  return true;
}

bool Core::Out(ByteSpan bytes) {
  if (!transfer_.write || bytes.size() > transfer_.remaining) return Complain("data that no transfer was set up for");
  transfer_.bytes.insert(transfer_.bytes.end(), bytes.begin(), bytes.end());
  transfer_.remaining -= static_cast<std::uint32_t>(bytes.size());
  if (transfer_.remaining > 0) return true;

  // Nothing is stored until the last byte has come, so an abandoned transfer changes neither
  // tables nor flash.
  const Transfer done = std::exchange(transfer_, {});
  if (IsFlash(done.address)) {
    flash.Write(done.address - kFlashAt, done.bytes, chip_[kFlashPower] && chip_[kFlashPowerPin]);
  } else if (done.address != kScratchAt) {
    // BeginTransfer has already found room for this address and length, so the span cannot be
    // empty.
    std::ranges::copy(done.bytes, TablesAt(done.address, done.bytes.size()).begin());
  }
  return true;
}

bool Core::SendingImage() const {
  // Calibration lines are the ones that are taken standing still or over the whole sensor.
  return !transfer_.write && transfer_.address == kMemoryAt && run_ && run_->scan.Summary().moving &&
         run_->scan.Summary().firstPixel > 0;
}

std::size_t Core::In(std::span<std::uint8_t> buffer) {
  if (transfer_.write) return 0;
  buffer = buffer.first(std::min<std::size_t>(buffer.size(), transfer_.remaining));
  std::size_t count = buffer.size();
  if (transfer_.address == kMemoryAt) {
    count = SendImage(buffer);
  } else {
    // Counting back from the end finds the next unsent byte: with 36 of 100 bytes remaining, the
    // copy starts at byte 64.
    std::copy_n(transfer_.bytes.end() - transfer_.remaining, count, buffer.begin());
  }
  transfer_.remaining -= static_cast<std::uint32_t>(count);
  return count;
}

std::size_t Core::SendImage(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (run_ && filled < buffer.size()) {
    // A new run has an empty line and nothing sent, so this also makes the first line. The rest of
    // a line stays in run_ and goes out with the next call, even in another transfer.
    if (run_->sent == run_->line.size()) {
      // After the last line the loop ends with a short count.
      if (run_->linesMade == run_->scan.Summary().lines) break;
      MakeLine();
    }
    const std::size_t count = std::min(buffer.size() - filled, run_->line.size() - run_->sent);
    std::copy_n(run_->line.data() + run_->sent, count, buffer.data() + filled);
    run_->sent += count;
    filled += count;
  }
  return filled;
}

void Core::Move() {
  // The ramp counts twice, for speeding up and slowing down. 10 ramp steps with a scale register
  // of 4 give 20 << 2 = 80 steps.
  const std::int64_t ramps = 2 * chip_[kRampSteps] << (chip_[kRampScale] >> 1 & 7);
  // A full step is 1/600 inch.
  const std::int64_t length = 2 * (chip_[kSteps] + ramps) >> (chip_[kMoveStepType] >> 5);
  const std::int64_t distance = chip_[kReverse] ? -length : length;
  record.moves.push_back(static_cast<int>(distance / 2));
  movingRequests_ = 2;
  // A stalled motor still has its move recorded and reports that it is moving, but neither the
  // step counter nor the paper advances.
  if (motorStalled) return;
  fedSinceClear_ += distance;
  if (!paper.sheet || paper.jammed) return;
  paper.position += distance;
  if (paper.position < paper.Length()) return;
  // Takes the sheet away, clears a jam and puts the position back to the lead, ready for the next
  // sheet.
  paper = {};
  ++record.sheetsEjected;
}

void Core::StartScan() {
  // The old run ends even if the new start is refused.
  run_.reset();
  if (const auto objection = Scan::Objection(chip_)) return void(Complain("a start with " + *objection));
  run_.emplace(Run{Scan(chip_, brightness, config_.darkBacking)});
  const SheetScan& scan = record.scans.emplace_back(run_->scan.Summary());
  // A moving scan waits for the leading edge, and then lets all but one of the lines that it was told of go by.
  const std::int64_t here = paper.position * scan.feedResolution / PaperPath::kUnitsPerInch;
  // From position -192 at 300 lines per inch, here is -48. A moving scan told of 31 lines starts
  // at 0 + 31 - 1 = 30, while one standing still reads line -48, ahead of the sheet.
  run_->firstLine = scan.moving ? std::max<std::int64_t>(here, 0) + std::max(chip_[kSteps], 1u) - 1 : here;
}

void Core::MakeLine() {
  const SheetScan& scan = run_->scan.Summary();
  const auto placeOf = [&](std::int64_t line) { return line * PaperPath::kUnitsPerInch / scan.feedResolution; };
  std::int64_t line = run_->firstLine;
  if (scan.moving) {
    line += run_->linesMade;
    // The difference of two rounded places keeps rounding from adding up. At 900 lines per inch
    // the first lines feed 1, 1 and 2 units, which is exactly 4 for three lines.
    fedSinceClear_ += placeOf(line + 1) - placeOf(line);
    if (paper.sheet && jamLine && line >= *jamLine) {
      paper.jammed = true;
      jamLine.reset();
    }
    if (paper.jammed) {
      // A jammed sheet stays put, so the same line is read again and again while the motor's steps
      // and the lines still count.
      line = paper.position * scan.feedResolution / PaperPath::kUnitsPerInch;
    } else if (paper.sheet) {
      // The line has now passed the sensor, hence one more. Reaching the end of the sheet does not
      // eject it; only Move does that.
      paper.position = placeOf(line + 1);
    }
  }
  run_->line = run_->scan.Line(paper.sheet.value_or(Page()), line);
  run_->sent = 0;
  ++run_->linesMade;
}

}  // namespace sim::sheet
