// Which keys the plug-in's edit boxes take. One rule set for each kind of box; a blocked key beeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tone {

enum class BoxKind {
  kNumber,  // a level or image-control value: four characters, a minus sign first
  kGamma,   // d.dd
  kRGB,     // three digits
  kName,    // a curve name of up to `limit` bytes; copy, cut and paste by the command key
};

struct BoxState {
  std::string_view text;
  std::size_t selectionStart = 0;
  std::size_t selectionEnd = 0;
  std::size_t limit = 32;          // names only
  std::size_t clipboardBytes = 0;  // names only: the text on the clipboard
  bool clipboardHasText = false;
};

struct KeyVerdict {
  bool pass;
  bool beep;
  bool operator==(const KeyVerdict&) const = default;
};

inline constexpr std::uint16_t kCommandModifier = 0x0100;

// `imageSettingsFlag` is the numeric boxes' shared flag: when set, it lets one leading minus sign through and is
// cleared.
KeyVerdict FilterKey(BoxKind kind, const BoxState& box, std::uint16_t character, std::uint16_t modifiers,
                     std::int32_t* imageSettingsFlag = nullptr);

}  // namespace tone
