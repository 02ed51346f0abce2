// The serial flash behind the chip's flash controller, whose 16-bit registers lie in device memory.
#include <algorithm>
#include <vector>

#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/shims.h"

namespace sheet {
namespace {

constexpr std::uint32_t kController = 0x03000000;
// Byte offsets from kController. The registers are two bytes each, so a list of words written at
// one offset runs on into the registers after it.
constexpr std::uint16_t kMode = 0x0, kOption = 0x2, kStart = 0x4, kStatusReg = 0x6, kDescriptor = 0x8, kData = 0xE;
constexpr std::uint16_t kReceiveDone = 1;
constexpr std::uint32_t kFlashWaitMs = 60000;
constexpr std::uint32_t kChunk = 32;

}  // namespace

// Words go out low byte first, so 0x0802 is sent as 02 08. Several registers can be set in one
// transfer by listing their values in order of offset.
int CDevice::FlashWrite(std::uint16_t offset, std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint16_t word : words) {
    bytes.push_back(static_cast<std::uint8_t>(word));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return asic_->WriteDramData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), kController + offset);
}

// Gives 1 once the bit is set, and 0 when a read fails or 60 seconds pass. The unsigned
// subtraction keeps the elapsed time right even when the tick count wraps around.
int CDevice::FlashWait(std::uint16_t bit) {
  const std::uint32_t start = GetTickCount();
  while (true) {
    std::uint8_t status[2] = {};
    if (asic_->ReadDramData(status, 2, kController + kStatusReg) != 1) return 0;
    if (((status[0] | status[1] << 8) & bit) != 0) return 1;
    if (GetTickCount() - start > kFlashWaitMs) return 0;
  }
}

int CDevice::SPI_Init() {
  if (FlashWrite(kMode, {4}) != 1) return 0;
  return FlashWrite(kOption, {1});
}

int CDevice::SFlash_RDID() {
  if (FlashWrite(kDescriptor, {0x0802, 0x9F9F, 0x9F9F}) != 1 || FlashWrite(kStart, {0x0010}) != 1 ||
      FlashWait(kReceiveDone) != 1 || FlashWrite(kStatusReg, {1}) != 1) {
    return 0;
  }
  // The maker and device codes only have to be there. They are not printed: the interpreter runs inside a host, whose
  // standard output may carry its own data.
  std::uint8_t id[6] = {};
  // Three reads of the same data register, two bytes each, fill the six bytes.
  for (int i = 0; i < 3; ++i) {
    if (asic_->ReadDramData(id + 2 * i, 2, kController + kData) != 1) return 0;
  }
  return (id[0] | id[1] | id[2] | id[3] | id[4] | id[5]) != 0 ? 1 : 0;
}

// Reads in chunks of at most 32 bytes: a length of 100 takes 32, 32, 32 and 4. Data moves in
// 16-bit words, so the length has to be even. On failure the chunks already read stay in the
// buffer.
int CDevice::SFlash_Read(std::uint32_t address, std::uint8_t* buffer, std::uint32_t length) {
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t chunk = std::min(kChunk, length - done);
    const std::uint32_t at = address + done;
    // One transfer fills four registers in a row: the receive-done bit for the status, the word
    // count less one, the low 16 address bits and the high 8. For 32 bytes at 0x012340 the last
    // three are 0x200F, 0x2340 and 0x0301.
    if (FlashWrite(kStatusReg,
                   {1, static_cast<std::uint16_t>(0x2000 + (chunk / 2 - 1)), static_cast<std::uint16_t>(at & 0xFFFF),
                    static_cast<std::uint16_t>(0x0300 + ((at >> 16) & 0xFF))}) != 1 ||
        FlashWrite(kStart, {0x0810}) != 1 || FlashWait(kReceiveDone) != 1) {
      return 0;
    }
    // Each word occupies a 16-byte slot of which only the first two bytes carry data, so a 32-byte
    // chunk needs 256 bytes here.
    std::vector<std::uint8_t> slots(chunk / 2 * 16);
    if (asic_->ReadDramData(slots.data(), static_cast<std::uint32_t>(slots.size()), kController + kData) != 1) {
      return 0;
    }
    for (std::uint32_t i = 0; i < chunk / 2; ++i) {
      buffer[done + 2 * i] = slots[16 * i];
      buffer[done + 2 * i + 1] = slots[16 * i + 1];
    }
    done += chunk;
  }
  return FlashWrite(kStatusReg, {1});
}

}  // namespace sheet

namespace sheet {
namespace {

constexpr std::uint16_t kTransmitDone = 2;

}  // namespace

// Sends a single command byte, which the caller passes repeated in both halves of the word. The
// transmit-done bit is written back to the status register afterwards, as the reads do with
// receive-done.
int CDevice::SFlash_Command(std::uint16_t doubled) {
  if (FlashWrite(0x8, {0}) != 1 || FlashWrite(0xE, {doubled}) != 1 || FlashWrite(0x4, {0x0020}) != 1 ||
      FlashWait(kTransmitDone) != 1) {
    return 0;
  }
  return FlashWrite(0x6, {2});
}

// Asks the flash for its status anew on each round, until bit 0 is clear. A 0 means a failed
// transfer or 60 seconds without that, so callers can't take it for a finished operation.
int CDevice::SFlash_ChkWIP() {
  const std::uint32_t start = GetTickCount();
  while (true) {
    if (FlashWrite(0x8, {0x0800, 0x0505, 0x0505}) != 1 || FlashWrite(0x4, {0x0010}) != 1 || FlashWait(1) != 1 ||
        FlashWrite(0x6, {1}) != 1) {
      return 0;
    }
    std::uint8_t status[2] = {};
    if (asic_->ReadDramData(status, 2, 0x03000000 + 0xE) != 1) return 0;
    if ((status[0] & 1) == 0) return 1;
    if (GetTickCount() - start > 60000) return 0;
  }
}

// Returns 1 only after SFlash_ChkWIP has seen the flash become idle, so the closing command is not
// sent while the erase is still running.
int CDevice::SFlash_SectorErase(std::uint32_t address) {
  if (SFlash_Command(0x0606) != 1) return 0;
  // Every address byte is repeated in both halves of its word: 0x012345 is sent as 0x0101, 0x2323
  // and 0x4545.
  const auto doubled = [&](int shift) { return static_cast<std::uint16_t>(((address >> shift) & 0xFF) * 0x0101); };
  if (FlashWrite(0x8, {0x0802, 0xD8D8, 0xD8D8}) != 1 || FlashWrite(0xE, {doubled(16), doubled(8), doubled(0)}) != 1 ||
      FlashWrite(0x4, {0x0020}) != 1 || FlashWait(kTransmitDone) != 1 || FlashWrite(0x6, {2}) != 1 ||
      SFlash_ChkWIP() != 1) {
    return 0;
  }
  return SFlash_Command(0x0404);
}

// Every chunk is bracketed by its own pair of commands. As in SFlash_Read, the length has to be
// even, and a failure leaves the earlier chunks written.
int CDevice::SFlash_Write(std::uint32_t address, const std::uint8_t* data, std::uint32_t length) {
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t chunk = std::min<std::uint32_t>(32, length - done);
    const std::uint32_t at = address + done;
    SFlash_Command(0x0606);
    // Same layout as when reading, 16 bytes for each word; the unused 14 are sent as zeros.
    std::vector<std::uint8_t> slots(chunk * 8, 0);
    for (std::uint32_t i = 0; i < chunk / 2; ++i) {
      slots[16 * i] = data[done + 2 * i];
      slots[16 * i + 1] = data[done + 2 * i + 1];
    }
    // The data and the descriptor are in place before the start word is given. That last list also
    // repeats the mode and option values of SPI_Init, because the three registers are adjacent.
    if (asic_->WriteDramData(slots.data(), static_cast<std::uint32_t>(slots.size()), 0x03000000 + 0xE) != 1 ||
        FlashWrite(0x8, {static_cast<std::uint16_t>(0x2000 + (chunk / 2 - 1)), static_cast<std::uint16_t>(at & 0xFFFF),
                         static_cast<std::uint16_t>(0x0200 + ((at >> 16) & 0xFF))}) != 1 ||
        FlashWrite(0x0, {4, 1, 0x0820}) != 1 || FlashWait(kTransmitDone) != 1 || FlashWrite(0x6, {2}) != 1) {
      return 0;
    }
    if (SFlash_Command(0x0404) != 1) return 0;
    done += chunk;
  }
  return 1;
}

}  // namespace sheet
