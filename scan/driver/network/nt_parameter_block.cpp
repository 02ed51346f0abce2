// The NT parameter block: the ESC settings of one scan in one packet, and its flush before the start.
#include <algorithm>

#include "scan/driver/network/nt_client.h"

namespace PMDD {
namespace {

constexpr std::size_t kHeaderBytes = 12;
constexpr std::uint8_t kParameterRequest = 0x02;
constexpr std::uint8_t kBlockStatusReply = 0x82;
constexpr std::size_t kStatusBytes = 8;
constexpr std::size_t kTableBytes = 256;

// Where one ESC command's parameters lie in the block, and the bit that says they are there.
struct Field {
  std::uint8_t letter;
  std::uint16_t bytes;
  std::uint8_t flagOffset;
  std::uint8_t flagBit;
  std::uint16_t offset;
};

// Each row gives letter, parameter bytes, flag byte, flag bit and offset. 'C' with the parameter 2
// sets bit 1 of byte 12 and stores 2 in byte 21.
constexpr Field kFields[] = {
    {'A', 8, 16, 2, 58}, {'B', 1, 14, 0, 36}, {'C', 1, 12, 1, 21}, {'D', 1, 12, 0, 20}, {'H', 2, 16, 1, 56},
    {'K', 1, 12, 2, 22}, {'L', 1, 13, 0, 28}, {'M', 1, 14, 2, 38}, {'N', 1, 15, 3, 47}, {'Q', 1, 13, 2, 30},
    {'R', 4, 16, 0, 52}, {'Z', 1, 13, 1, 29}, {'d', 1, 15, 1, 45}, {'g', 1, 15, 0, 44}, {'m', 9, 16, 3, 66},
    {'s', 1, 14, 1, 37}, {'t', 1, 14, 3, 39},
};

// The gamma tables, by selector.
struct Table {
  char selector;
  std::uint8_t flagBit;
  std::uint16_t offset;
};
// The tables lie end to end, 256 bytes each: 164, 420, 676, 932. The last one ends at 1188, which
// is kBytes, so another table would need a larger block.
constexpr Table kTables[] = {{'R', 0, 164}, {'G', 1, 420}, {'B', 2, 676}, {'M', 3, 932}};
constexpr std::uint8_t kTableFlags = 18;

}  // namespace

void NtParameterBlock::Clear() {
  block_.fill(0);
  // The header has just been zeroed too, so the next Register must write it again.
  headerWritten_ = false;
}

bool NtParameterBlock::IsBuffered(std::uint8_t letter) {
  // 'z' has no row in kFields because its place depends on the selector in its first parameter
  // byte.
  return letter == 'z' || std::ranges::find(kFields, letter, &Field::letter) != std::end(kFields);
}

std::uint32_t NtParameterBlock::Register(std::uint8_t letter, ByteSpan parameters) {
  if (!IsBuffered(letter)) return net::kUnsupportedCommand;
  // Written with the first buffered command, before its parameters are checked. The length counts
  // what follows the header: 1188 - 12 = 1176.
  if (!headerWritten_) {
    platform::ByteWriter header;
    header.U8('N').U8('T').U8(kParameterRequest).U8(0).U8(0).U8(kHeaderBytes);
    header.U32(kBytes - kHeaderBytes).U16(0);
    std::ranges::copy(header.Written(), block_.begin());
    headerWritten_ = true;
  }
  if (letter == 'z') {
    if (parameters.size() != kTableBytes + 1) return net::kWrongParameter;
    // Clearing bit 0x20 turns 'r' (0x72) into 'R' (0x52).
    const char selector = static_cast<char>(parameters[0] & ~0x20);  // either case
    const auto table = std::ranges::find(kTables, selector, &Table::selector);
    if (table == std::end(kTables)) return net::kWrongParameter;
    block_[kTableFlags] |= 1 << table->flagBit;
    std::ranges::copy(parameters.subspan(1), block_.begin() + table->offset);
    return net::kOk;
  }
  // The search cannot miss: IsBuffered has found the letter, and 'z' has returned above.
  const Field& field = *std::ranges::find(kFields, letter, &Field::letter);
  if (parameters.size() != field.bytes) return net::kWrongParameter;
  // Set only after the size check, so refused parameters leave flag and field as they were. A
  // repeated command overwrites its field.
  block_[field.flagOffset] |= 1 << field.flagBit;
  std::ranges::copy(parameters, block_.begin() + field.offset);
  return net::kOk;
}

std::uint32_t NetClient::SendBufferingCommandToScanner() {
  if (const std::uint32_t result = BytesToMarden(parameters_.Bytes()); result != net::kOk) return result;
  Header header;
  if (const std::uint32_t result = AwaitPacket(kBlockStatusReply, false, header); result != net::kOk) return result;
  // The length is checked before the payload is read, since exactly eight bytes are taken from the
  // pipe next.
  if (header.length != kStatusBytes) return OutOfStep(net::kWrongLength);
  std::array<std::uint8_t, kStatusBytes> refused{};
  if (const std::uint32_t result = BytesFromMarden(refused); result != net::kOk) return result;
  // One nonzero byte among the eight is enough to reject the block as a whole.
  return std::ranges::all_of(refused, [](std::uint8_t byte) { return byte == 0; }) ? net::kOk : net::kBlockRejected;
}

}  // namespace PMDD
