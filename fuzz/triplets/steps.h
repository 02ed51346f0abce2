// The step language of the triplets fuzz target, and a writer of it for the seeds. An input is one byte that picks
// the host's name (a multiple of four names the suite's own application), then steps of one byte each, most of them
// followed by bytes of their own. The writer spells only the steps that a real host sends; the target reads any byte.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "scan/twain/api/ol_twain.h"

namespace fuzz::triplets {

// The standard capabilities that shape a scan.
inline constexpr TW_UINT16 kCapabilities[] = {
    CAP_XFERCOUNT,    CAP_FEEDERENABLED, CAP_DUPLEXENABLED, CAP_FEEDPAGE,        CAP_CLEARPAGE,       CAP_INDICATORS,
    ICAP_PIXELTYPE,   ICAP_BITDEPTH,     ICAP_UNITS,        ICAP_FRAMES,         ICAP_SUPPORTEDSIZES, ICAP_XRESOLUTION,
    ICAP_YRESOLUTION, ICAP_XSCALING,     ICAP_YSCALING,     ICAP_ORIENTATION,    ICAP_HALFTONES,      ICAP_FILTER,
    ICAP_PIXELFLAVOR, ICAP_CONTRAST,     ICAP_LIGHTPATH,    ICAP_AUTOMATICDESKEW};

// A step's low four bits; the high ones are its variant.
enum Step : std::uint8_t {
  kShowOrHide = 0,  // 0x10-0x30 enable the source, else disable it
  kPending = 1,     // 0x10 ends a transfer, else resets the pending ones
  kEnableAndTransfer = 2,
  kTransfer = 3,       // then how: multiple of 4 a native picture, else (how / 4 + 1) bands into a buffer whose
                       // size follows, in a byte for how % 4 == 1 and in two (little end first) otherwise
  kOpenOrClose = 4,    // high bits set open the source, else close it
  kDisturb = 5,        // then what: % 8 == 0 a fault (what / 8 % 8) at the line that follows, 1 the button,
                       // 2 a cleared jam, 3 a replug, else a turn of the run loop
  kAnyTriplet = 6,     // 6 to 8
  kAnyContainer = 9,   // 9 and 10
  kSetPlausibly = 11,  // 11 to 15: a capability, a value and (for frames) four sides
};

// A seed, written one step at a time.
class Writer {
 public:
  explicit Writer(bool ownApplication) { bytes_.push_back(ownApplication ? 0 : 1); }

  Writer& Enable() { return Put({kShowOrHide | 0x10}); }
  Writer& Disable() { return Put({kShowOrHide}); }
  Writer& EndTransfer() { return Put({kPending | 0x10}); }
  Writer& ResetPending() { return Put({kPending}); }
  Writer& Open() { return Put({kOpenOrClose | 0x10}); }
  Writer& Close() { return Put({kOpenOrClose}); }
  Writer& Native() { return Put({kTransfer, 0}); }
  // As many as 64 bands into a buffer of `size` bytes.
  Writer& Memory(std::uint16_t size, std::uint8_t bands) {
    return Put({kTransfer, static_cast<std::uint8_t>((bands - 1) % 64 * 4 + 2), static_cast<std::uint8_t>(size),
                static_cast<std::uint8_t>(size >> 8)});
  }
  Writer& Fault(std::uint8_t fault, std::uint8_t line) {
    return Put({kDisturb, static_cast<std::uint8_t>(fault % 8 * 8), line});
  }
  Writer& PressButton() { return Put({kDisturb, 1}); }
  Writer& ClearJam() { return Put({kDisturb, 2}); }
  Writer& Replug() { return Put({kDisturb, 3}); }
  Writer& Wait() { return Put({kDisturb, 4}); }

  // Offers `number` in every type; the capability takes the one that it has.
  Writer& Set(TW_UINT16 capability, std::uint8_t number) {
    return Put({kSetPlausibly, 1, Index(capability), 0, number});
  }
  // A frame in units of 1/256 of the current unit, from 0 to 239/256 on each side.
  Writer& SetFrame(std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
    const auto side = [](std::uint8_t at) { return static_cast<std::uint8_t>(at + 16); };
    return Put({kSetPlausibly, 1, Index(ICAP_FRAMES), 0, 0, side(left), side(top), side(right), side(bottom)});
  }

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  static std::uint8_t Index(TW_UINT16 capability) {
    for (std::size_t i = 0; i < std::size(kCapabilities); ++i) {
      if (kCapabilities[i] == capability) return static_cast<std::uint8_t>(i);
    }
    return 0;
  }

  Writer& Put(std::initializer_list<std::uint8_t> step) {
    bytes_.insert(bytes_.end(), step);
    return *this;
  }

  std::vector<std::uint8_t> bytes_;
};

}  // namespace fuzz::triplets
