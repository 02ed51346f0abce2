// Parameters of the unsharp mask: how strongly it sharpens, and in which band of tones.
#pragma once

#include <cstdint>

#include "imaging/filters/api/filter_kit.h"
#include "scan/driver/api/records.h"

// `wBaseNoise` is the band's four levels in thousandths of full scale, `wBlur` the gain.
using tagREVISE_BASE_PARMS = PM_ReviseBaseParam;

// One channel's band: it rises from a to b and falls from c to d.
struct tagTHRESHOLD_INFO {
  std::uint16_t a, b, c, d;

  bool operator==(const tagTHRESHOLD_INFO&) const = default;
};

// The scanner's band as a screen of that gamma shows it. Writes nothing for a null pointer or a gamma of 0.
void MakeReviseParmsForLUT(std::int16_t filmKind, double gamma, std::int16_t dropOut, const std::uint8_t* lutR,
                           const std::uint8_t* lutG, const std::uint8_t* lutB, const tagREVISE_BASE_PARMS* base,
                           tagREVISE_PARMS* out);

// The band from built-in thresholds (`row` 0 or 1) and the scan's tone tables. `imageKind` is 0 for colour negatives,
// 3 for monochrome ones, and positive otherwise.
void MakeRevisePamrs(tagREVISE_PARMS* out, std::int16_t row, std::int16_t imageKind, double gamma, std::int16_t dropOut,
                     const std::uint8_t* lutR, const std::uint8_t* lutG, const std::uint8_t* lutB);

// Keeps the rising edge (mode bit 0) clear of white and the falling edge (bit 1) clear of black.
void AllignThInfo(tagTHRESHOLD_INFO* info, std::uint8_t mode);

std::uint16_t GetMaxValueIn4Params(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);
std::uint16_t GetMinValueIn4Params(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d);

// The default setting for a resolution. `kind` is 0 for negatives, 2 for reflective documents, else positive film;
// `level` is 0 for weak and 2 for strong.
bool SetUSMParms(tagFILTER_SETTING* out, std::uint32_t resolution, std::int16_t kind, std::int16_t tableSet,
                 std::int32_t level);
