// The registers and memories of the controller chip and of the analog front end.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace sim::sheet {

// A number that is spread over registers, most significant first.
struct Field {
  std::uint8_t first, count = 1;
};

// The number is an index into Chip::registers, so kReverse is the bit 0x04 of register 2.
struct Bit {
  std::uint8_t number, mask;
};

inline constexpr Bit kScanning{1, 0x01}, kNoLeadIn{1, 0x02}, kShading{1, 0x20}, kReverse{2, 0x04}, kMotorRuns{2, 0x10},
    kLightsOn{3, 0x10}, kSixteenBits{4, 0x40}, kOneBit{4, 0x80}, kGamma{5, 0x08}, kFineShading{6, 0x08},
    kCountBackwards{9, 0x08}, kClearCounter{13, 0x04}, kTrueGrey{135, 0x04}, kFlashPower{166, 0x01},
    kFlashPowerPin{167, 0x01};

inline constexpr Field kFormat{4}, kPower{6}, kGo{15}, kLightsStart{25}, kLineCount{37, 3}, kDoubleResolution{44, 2},
    kThreshold{46}, kWindowStart{48, 2}, kWindowEnd{50, 2}, kFirstElement{52}, kLinePeriod{56, 2}, kFrontEndData{58, 2},
    kSteps{61, 3}, kPaperStatus{64}, kStatus{65}, kWordsReady{66, 3}, kStepCounter{72, 3}, kLineCounter{75, 3},
    kFrontEndAddress{81}, kScanStepType{96}, kMoveStepType{99}, kRampSteps{106}, kLinesAfterEdge{146, 2},
    kFeedRate{149, 3}, kRampScale{157};

// Light 0 ends in registers 16 and 17, light 1 in 18 and 19, and light 2 in 20 and 21.
constexpr Field LightEnd(int light) { return {static_cast<std::uint8_t>(16 + 2 * light), 2}; }
constexpr Field ShadingPage(int channel) { return {static_cast<std::uint8_t>(208 + channel)}; }

struct Chip {
  static constexpr std::uint32_t kGammaEntries = 256, kMemorySize = 0x40000;

  bool operator[](Bit bit) const { return registers[bit.number] & bit.mask; }

  // Each further register shifts the earlier ones up by eight bits: 1, 2 and 3 in registers 72 to
  // 74 make kStepCounter read 0x010203.
  std::uint32_t operator[](Field field) const {
    std::uint32_t value = 0;
    for (int i = 0; i < field.count; ++i) value = value << 8 | registers[field.first + i];
    return value;
  }

  // Fills the field from its last register backwards, least significant byte first. What does not
  // fit is dropped without notice: 0x12345 in a field of two registers leaves 0x2345.
  void Set(Field field, std::uint32_t value) {
    for (int i = field.count; i-- > 0; value >>= 8) registers[field.first + i] = static_cast<std::uint8_t>(value);
  }

  std::array<std::uint8_t, 256> registers{};
  // The index is the value of kFrontEndAddress, a single register, so 256 entries cover every
  // address it can hold.
  std::array<std::uint16_t, 256> frontEnd{};
  // Both hold little-endian words.
  std::vector<std::uint8_t> gamma = std::vector<std::uint8_t>(3 * 2 * kGammaEntries);
  std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kMemorySize);
};

}  // namespace sim::sheet
