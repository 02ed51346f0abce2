/*
 * Decides whether an edit box takes a key and whether a refused key beeps. FilterKey picks the
 * rule by the kind of box, and the rule looks at the text and selection as they are before the key
 * acts. A selection makes room, since the key replaces it. No state is kept here; the one thing
 * changed is the caller's minus flag.
 */
#include "imaging/tone/widgets/key_filter.h"

namespace tone {
namespace {

constexpr KeyVerdict kPass{true, false};
constexpr KeyVerdict kBlock{false, true};
constexpr KeyVerdict kQuietBlock{false, false};

bool IsEditingKey(std::uint16_t key) { return key == 8 || (key >= 28 && key <= 31) || key == 127; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

KeyVerdict Number(const BoxState& box, std::uint16_t character, std::int32_t* flag) {
  const auto c = static_cast<std::int8_t>(character & 0xFF);
  if (IsDigit(c) || c == '-') {
    const bool nothingSelected = box.selectionStart == box.selectionEnd;
    if (box.text.size() > 3 && nothingSelected) return kBlock;
    if (IsDigit(c)) return kPass;
    if (box.selectionStart != 0) return kBlock;
    // An armed flag admits a minus before an existing number, such as "12" with the caret at 0,
    // and is used up by it. The next minus needs an empty box or a selection from the start.
    if (flag && *flag != 0) {
      *flag = 0;
      return kPass;
    }
    return box.text.empty() || box.selectionEnd != 0 ? kPass : kBlock;
  }
  return IsEditingKey(character) ? kPass : kBlock;
}

KeyVerdict Gamma(const BoxState& box, std::uint16_t character) {
  const int c = character;
  if (IsDigit(c) || c == '.') {
    if (box.text.size() > 3 && box.selectionStart == box.selectionEnd) return kBlock;
    if (c == '.' && box.text.find('.') != std::string_view::npos) return kBlock;
    return kPass;
  }
  return IsEditingKey(character) ? kPass : kBlock;
}

KeyVerdict RGB(const BoxState& box, std::uint16_t character) {
  if (IsDigit(character)) {
    return box.text.size() > 2 && box.selectionStart == box.selectionEnd ? kBlock : kPass;
  }
  return IsEditingKey(character) ? kPass : kBlock;
}

KeyVerdict Name(const BoxState& box, std::uint16_t character, std::uint16_t modifiers) {
  if (character == 3 || character == 13 || character == 27) return kQuietBlock;
  if (IsEditingKey(character)) return kPass;
  const bool command = (modifiers & kCommandModifier) != 0;
  if (command && (character == 'C' || character == 'X' || character == 'c' || character == 'x')) return kPass;
  std::size_t extra = 0;
  if (command && (character == 'V' || character == 'v')) {
    // One is taken off because the test below already leaves room for one byte. With 30 of 32
    // bytes used and nothing selected, pasting 2 gives 31 and passes; pasting 3 gives 32 and is
    // blocked.
    extra = box.clipboardHasText && box.clipboardBytes > 0 ? box.clipboardBytes - 1 : 0;
  }
  const std::size_t selected = box.selectionEnd > box.selectionStart ? box.selectionEnd - box.selectionStart : 0;
  // The selection is added to the limit, not taken from the length, so the unsigned arithmetic
  // cannot wrap below zero.
  return box.text.size() + extra >= box.limit + selected ? kBlock : kPass;
}

}  // namespace

KeyVerdict FilterKey(BoxKind kind, const BoxState& box, std::uint16_t character, std::uint16_t modifiers,
                     std::int32_t* imageSettingsFlag) {
  switch (kind) {
    case BoxKind::kNumber: return Number(box, character, imageSettingsFlag);
    case BoxKind::kGamma: return Gamma(box, character);
    case BoxKind::kRGB: return RGB(box, character);
    case BoxKind::kName: return Name(box, character, modifiers);
  }
  return kBlock;
}

}  // namespace tone
