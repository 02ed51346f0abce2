/*
 * Plays the scanner's side of the protocol, from decoding a command block to sending the packets
 * of a scan. Execute looks the block up in a table of operations, which answer with a status and
 * data or wait for data from the host. A scan needs three steps in order: the settings are
 * written, ApplySettings checks them, and Start takes them up. From then on ContinueImage makes
 * the packets, drawing sheets from the stack until the scan ends or fails. A lasting fault
 * outlives the scan and shows in later answers.
 */
#include "sim/feeder/core.h"

#include <algorithm>
#include <utility>

namespace sim::feeder {
namespace {

constexpr std::size_t kBlockSize = 16, kMemorySize = 192, kWorkingMemorySize = 256, kModelCodeAt = 160;
constexpr std::uint32_t kBlockMark = 0x400;
constexpr std::uint8_t kStatus = 18, kControl = 20, kRead = 40, kWrite = 42;
constexpr std::uint32_t kRefused = 0x22, kAborted = 289;
constexpr std::size_t kOneSidedCount = 12, kDuplexCount = 16, kJamCount = 20, kSheetCount = 36;

// Makes 16 bytes. The two state bytes change their meaning with the sender: SendStatus gives the
// paper path's state in both, PacketStatus the sides and lines of the packet, and Abort the number
// of lines still to drain in the second.
Bytes Status(std::uint32_t code, std::uint8_t flags, bool busy, std::uint8_t state0, std::uint8_t state1,
             std::uint32_t lines = 0) {
  return WireWriter().U32(code).U8(flags).U8(0).U8(busy).U8(0).U8(state0).U8(state1).U16(0).U32(lines).Take();
}

// Takes the 45 words of the 180-byte block without judging them; Objection does that afterwards.
FeederScan ParseSettings(ByteSpan block) {
  std::array<std::uint32_t, 45> values;
  auto in = WireReader(block);
  for (std::uint32_t& value : values) value = in.U32();
  return {.duplex = (values[0] & 0x08) != 0,
          .continuous = (values[0] & 0x10) != 0,
          .resolutionX = values[22],
          .resolutionY = values[23],
          .left = values[24],
          .width = values[26],
          .pageLines = values[27],
          .lineBytes = values[16],
          .bitsPerPixel = values[19],
          .threshold = values[43],
          .values = values};
}

// Gives the reason for turning settings down, or nothing when they will do. Its limits also keep
// the later arithmetic on sizes within 32 bits.
std::optional<std::string> Objection(const FeederScan& scan) {
  // Leaves 100, 200, 300, 400 and 600.
  const auto offered = [](std::uint32_t dpi) { return dpi % 100 == 0 && dpi >= 100 && dpi <= 600 && dpi != 500; };
  if (!offered(scan.resolutionX) || !offered(scan.resolutionY)) return "no such resolution";
  if (scan.bitsPerPixel != 1 && scan.bitsPerPixel != 8 && scan.bitsPerPixel != 24) return "no such pixel format";
  if (scan.width == 0 || scan.pageLines == 0) return "an empty area";
  // The sensor is a little wider than the paper, for the padding of the lines.
  if (std::uint64_t{scan.left} + scan.width > scan.resolutionX * 17 / 2 + 32 ||
      scan.pageLines > scan.resolutionY * 37) {
    // At 300 dpi the limits are 300 * 17 / 2 + 32 = 2582 pixels across and 300 * 37 = 11100 lines.
    return "an area beyond the largest sheet";
  }
  // Compares bits, not bytes, so that a line ending within a byte cannot pass by rounding: at 1
  // bit, 2560 pixels need exactly 320 bytes, while 2550 pixels fit no length.
  if (scan.lineBytes % 4 != 0 || scan.lineBytes * std::uint64_t{8} != scan.width * scan.bitsPerPixel) {
    return "lines that are not whole words, or not as long as their pixels";
  }
  return std::nullopt;
}

GreyMix ParseGreyMix(ByteSpan block) {
  GreyMix mix;
  auto in = WireReader(block);
  in.Seek(36);
  for (std::uint32_t& weight : mix.weights) weight = in.U32();
  in.Seek(68);
  // Shifting a 32-bit value by 32 or more is undefined, so a larger number from the host is cut to
  // 31.
  mix.shift = std::min(in.U32(), 31u);
  return mix;
}

}  // namespace

// One row of the command table. A block must match opcode, sub-code and, unless it is kAnyLength,
// the length; `run` then answers it. Being nested in Core gives the handlers access to its private
// members.
struct Core::Operation {
  static constexpr std::uint32_t kAnyLength = ~0u;

  static void Nothing(Core& core, const Block&) { core.SendStatus(); }
  static void SendZeros(Core& core, const Block& block) {
    core.SendStatus();
    core.Reply(Bytes(block.length));
  }
  // The table holds plain function pointers, which can carry no data; making the record's member a
  // template argument gives each kept block a function of its own.
  template <Bytes FeederRecord::*kTable>
  static void Keep(Core& core, const Block& block) {
    core.Receive(block, core.record.*kTable);
  }

  std::uint8_t opcode, sub;
  std::uint32_t length;
  void (*run)(Core&, const Block&);
  bool evenWhenBusy = false;
};

// Null for an unknown block and also for a known one with the wrong length, so Execute refuses
// both alike.
const Core::Operation* Core::Find(const Block& block) {
  using O = Operation;
  static constexpr Operation kOperations[] = {
      {kStatus, 2, 0, O::Nothing},
      {kControl, 5, 0, [](Core& core, const Block&) { core.ApplySettings(); }},
      {kControl, 6, 0,
       [](Core& core, const Block&) {
         core.Stop();
         // Execute does not ask about busyBlocks for a row marked to run even when busy, so it is
         // asked here: the scan stops in either case, and the status only tells whether the device
         // is busy.
         core.SendStatus(0, Lasts(core.busyBlocks));
       },
       true},
      {kControl, 7, 0, [](Core& core, const Block&) { core.Abort(); }, true},
      // A program has opened or closed the device.
      {kControl, 45, 0, O::Nothing},
      {kControl, 46, 0, O::Nothing},

      {kRead, 1, 28,
       [](Core& core, const Block&) {
         core.SendStatus();
         // 8 + 4 + 16 bytes make up the 28 of this row.
         core.Reply(WireWriter().Fill(8).U32(core.config_.firmwareVersion).Fill(16).Take());
       }},
      {kRead, 4, O::kAnyLength, [](Core& core, const Block& block) { core.Start(block); }},
      {kRead, 16, O::kAnyLength, [](Core& core, const Block& block) { core.ReadMemory(block, core.memory); }},
      {kRead, 41, O::kAnyLength, [](Core& core, const Block& block) { core.ReadMemory(block, core.workingMemory); }},
      {kRead, 48, 1, [](Core& core, const Block&) { core.Reply({std::exchange(core.buttonPressed, false)}); }, true},
      // The sensors need no correction of scale or skew.
      {kRead, 50, 8, O::SendZeros},
      {kRead, 51, 8, O::SendZeros},

      {kWrite, 9, 180, [](Core& core, const Block& block) { core.Receive(block, core.settingsBlock_); }},
      {kWrite, 12, 3072, O::Keep<&FeederRecord::gammaTables>},
      {kWrite, 13, 52, O::Keep<&FeederRecord::colorMatrix>},
      {kWrite, 16, O::kAnyLength, [](Core& core, const Block& block) { core.WriteMemory(block, core.memory); }},
      {kWrite, 40, 72,
       [](Core& core, const Block& block) {
         // Receive would only store the bytes; here they are also parsed into mix_, which
         // DrawSheet hands to each sheet that it begins.
         core.SendStatus();
         core.Expect(block.length, [&core](ByteSpan bytes) {
           core.record.greyParameters.assign(bytes.begin(), bytes.end());
           core.mix_ = ParseGreyMix(bytes);
         });
       }},
      {kWrite, 41, O::kAnyLength, [](Core& core, const Block& block) { core.WriteMemory(block, core.workingMemory); }},
      {kWrite, 44, 1,
       [](Core& core, const Block& block) {
         core.SendStatus();
         // The byte has no effect but must still be taken in, or it would be read as the beginning
         // of the next block.
         core.Expect(block.length, [](ByteSpan) {});
       }},
  };
  const auto found = std::ranges::find_if(kOperations, [&](const Operation& operation) {
    return operation.opcode == block.opcode && operation.sub == block.sub &&
           (operation.length == block.length || operation.length == O::kAnyLength);
  });
  return found == std::end(kOperations) ? nullptr : found;
}

Core::Core(const FeederScannerConfig& config)
    : StreamCore(kBlockSize),
      memory(WireWriter().Fill(kModelCodeAt).Text(config.modelCode, kMemorySize - kModelCodeAt).Take()),
      workingMemory(kWorkingMemorySize),
      config_(config) {}

// The memory with its counters is left alone, as are the paper and a lasting fault. Settings are
// gone, so Start refuses until they have been written and applied again.
void Core::PowerUp() {
  workingMemory.assign(kWorkingMemorySize, 0);
  settingsBlock_.clear();
  settings_.reset();
  mix_ = {};
}

// Breaking off the exchange also ends a scan, and a sheet under way is lost.
void Core::Interrupt() {
  StreamCore::Interrupt();
  Stop();
}

void Core::Execute(ByteSpan bytes) {
  auto in = WireReader(bytes);
  const bool marked = in.U32() == kBlockMark;
  const auto byteOfWord = [&] { return static_cast<std::uint8_t>(in.U16()); };
  // The braces guarantee that the fields are read from left to right, which parentheses would not.
  // With the mark they take 4 + 2 + 2 + 4 + 4 = 16 bytes; opcode and sub-code keep the low byte of
  // their words, the parameter the low 16 bits.
  const Block block{byteOfWord(), byteOfWord(), static_cast<std::uint16_t>(in.U32()), in.U32()};
  commandName_ = std::to_string(block.opcode) + "/" + std::to_string(block.sub);
  // Recorded before any check, so refused blocks appear too.
  record.commands.push_back(commandName_);
  // Whatever block comes next ends an abort that hangs, even one that is then refused.
  if (state_ == State::kAborting) state_ = State::kIdle;

  const Operation* operation = marked ? Find(block) : nullptr;
  if (!operation) return Refuse("no such block");
  // The order matters: a block that may run when busy does not reach Lasts, and an unknown one has
  // been refused before, so neither is counted among those turned away.
  if (!operation->evenWhenBusy && Lasts(busyBlocks)) return SendStatus(0, true);
  operation->run(*this, block);
}

void Core::SendStatus(std::uint32_t code, bool busy) {
  constexpr std::uint8_t kCoverOpen = 0x01, kPaper = 0x02, kJammed = 0x04, kJamState = 4, kDoubleFeedState = 18;
  std::uint8_t sensors = stack.empty() ? 0 : kPaper, state = 0;
  // A fatal fault takes the place of any other code, even that of a refusal. The other lasting
  // faults leave the code alone and show in the sensors or the state.
  if (lasting == FeederFault::kFatal) code = static_cast<std::uint32_t>(*lasting);
  if (lasting == FeederFault::kCoverOpened) sensors |= kCoverOpen;
  if (lasting == FeederFault::kDoubleFeed) state = kDoubleFeedState;
  if (lasting == FeederFault::kJam) {
    sensors |= kJammed;
    state = kJamState;
  }
  Reply(Status(code, sensors, busy, state, state));
}

void Core::Refuse(const std::string& why) {
  Complain("refused " + commandName_ + ": " + why);
  SendStatus(kRefused);
}

void Core::Receive(const Block& block, Bytes& destination) {
  SendStatus();
  // The destination is held by reference until the data has come, so it must be something that
  // lives as long as the core. Until then it keeps its old content.
  Expect(block.length, [&destination](ByteSpan bytes) { destination.assign(bytes.begin(), bytes.end()); });
}

void Core::ReadMemory(const Block& block, const Bytes& source) {
  // The sum is taken as size_t, not in the 32 bits of the length. In the 192 bytes, 32 bytes from
  // 160 just fit and 33 are refused.
  if (std::size_t{block.parameter} + block.length > source.size()) return Refuse("outside the memory");
  SendStatus();
  const auto first = source.begin() + block.parameter;
  Reply(Bytes(first, first + block.length));
}

void Core::WriteMemory(const Block& block, Bytes& destination) {
  if (std::size_t{block.parameter} + block.length > destination.size()) return Refuse("outside the memory");
  SendStatus();
  // The block is captured by value, since the one that Execute made is gone when the data arrives.
  Expect(block.length,
         [&destination, block](ByteSpan bytes) { std::ranges::copy(bytes, destination.begin() + block.parameter); });
}

// Adds one to a 32-bit little-endian counter in the non-volatile memory, where the host can read
// it with 40/16.
void Core::Count(std::size_t address) {
  const auto counter = std::span(memory).subspan(address, 4);
  platform::ByteWriter(counter, std::endian::little).U32(WireReader(counter).U32() + 1);
}

void Core::ApplySettings() {
  // The running scan still uses settings_, for its next sheets and for an abort, so they may not
  // change under it.
  if (Scanning()) return Refuse("a scan is running");
  settings_ = ParseSettings(settingsBlock_);
  const auto objection = Objection(*settings_);
  if (!objection) return SendStatus();
  // Rejected settings must not stay, or Start would take them. Those accepted earlier are gone as
  // well.
  settings_.reset();
  Refuse(*objection);
}

void Core::Start(const Block& block) {
  if (Scanning()) return Refuse("a scan is running");
  if (!settings_) return Refuse("no settings");
  // The length is that of one side, also for a duplex scan. Objection's limits keep the product
  // below 342 million.
  if (block.length != settings_->pageLines * settings_->lineBytes) return Refuse("not the length of a page");
  record.scans.push_back(*settings_);
  state_ = State::kScanning;
  // No sheet is drawn yet: an empty feeder does not fail the start, but shows as paper out in
  // place of the first packet.
  mayDrawSheet_ = true;
  SendStatus();
}

// A sheet that was begun goes out unread.
void Core::Stop() {
  state_ = State::kIdle;
  sheet_.reset();
}

void Core::Abort() {
  // Has to be read before Stop, which drops the sheet. Without a sheet under way there is nothing
  // to drain.
  const auto pending = static_cast<std::uint8_t>(sheet_ ? config_.linesPendingAtAbort : 0);
  Stop();
  if (pending > 0) {
    // The host first learns how many lines are to come, then gets them as zeros, and after that
    // the status that the abort is finished.
    Reply(Status(0, 0, false, 0, pending));
    Reply(Bytes(pending * settings_->lineBytes));
  }
  if (hangsAtAbort) {
    // Leaves out that last status; ContinueImage then goes on telling the host that the abort is
    // under way.
    state_ = State::kAborting;
  } else {
    Reply(Status(kAborted, 0, false, 0, 0));
  }
}

bool Core::DrawSheet() {
  if (stack.empty()) return false;
  std::array<Page, 2> sides;
  // A duplex scan of three pages makes two sheets. The back of the second keeps the default Page,
  // which has no extent and so reads as white.
  for (int side = 0; side < (settings_->duplex ? 2 : 1) && !stack.empty(); ++side, stack.pop_front()) {
    sides[side] = stack.front();
  }
  sheet_.emplace(sides[0], sides[1], *settings_, mix_);
  // Without a continuous batch the first sheet is also the last, however many pages remain.
  mayDrawSheet_ = settings_->continuous;
  ++record.sheetsFed;
  Count(settings_->duplex ? kDuplexCount : kOneSidedCount);
  Count(kSheetCount);
  return true;
}

Bytes Core::PacketStatus(std::uint32_t error, Packet packet) {
  constexpr std::uint8_t kLastSheet = 0x80;
  // The flag is set as soon as the stack is empty, and so already on the packets of the last
  // sheet. The sheet's total of lines is 0 once Stop has dropped it.
  Bytes status =
      Status(error, stack.empty() ? kLastSheet : 0, false, packet.sides, packet.lines, sheet_ ? sheet_->Lines() : 0);
  // The filter sees the status alone, since ContinueImage adds the lines only afterwards.
  if (filter) filter("packet", status);
  return status;
}

Bytes Core::Fail(FeederFault fault) {
  using enum FeederFault;
  // A scan started while the paper is still jammed fails here again; the test keeps one jam from
  // being counted twice.
  if (fault == kJam && lasting != kJam) Count(kJamCount);
  // Misfeed, paper out and the stop key are left out: they end this scan only, and the next may
  // start at once.
  if (fault == kFatal || fault == kJam || fault == kDoubleFeed || fault == kCoverOpened) lasting = fault;
  Stop();
  return PacketStatus(static_cast<std::uint32_t>(fault), {});
}

void Core::ContinueImage(Bytes& piece) {
  if (state_ == State::kAborting) piece = Status(0, 0, false, 1, 0);
  // `piece` stays as it came when there is nothing to send. After the sheet of a scan that is not
  // continuous the state remains kScanning, so a new start is refused until a stop, an abort or an
  // interruption.
  if (!Scanning() || !(sheet_ || mayDrawSheet_)) return;
  // The lasting fault is tested first, so that no sheet is drawn in while it stands. A continuous
  // batch runs until the stack is empty and then ends with paper out.
  if (lasting || !(sheet_ || DrawSheet())) {
    piece = Fail(lasting.value_or(FeederFault::kPaperOut));
    return;
  }

  const bool doomed = planned && planned->afterSheets == 0;
  const std::uint32_t limit = doomed ? std::min(planned->line, sheet_->Lines() - 1) : sheet_->Lines();
  if (doomed && sheet_->FrontLinesSent() >= limit) {
    // Takes the plan away as it is used, so the fault strikes once.
    piece = Fail(std::exchange(planned, std::nullopt)->fault);
    return;
  }

  const Packet packet = sheet_->NextPacket(limit);
  // The status must come first in the piece; the lines are added behind it.
  piece = PacketStatus(0, packet);
  sheet_->AppendLines(packet, piece);
  if (!sheet_->Done()) return;
  sheet_.reset();
  // Counts a good sheet towards the planned fault. It cannot go below 0, since at 0 the sheet
  // fails before it is done.
  if (planned) --planned->afterSheets;
}

}  // namespace sim::feeder
