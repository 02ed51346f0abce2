/*
 * Turns Qt's key events into event records and back. DescribeKey looks a key up among the named
 * ones first and otherwise takes the character that the key prints; QtKeyOf goes the other way
 * through the same tables. A record's message carries the key code above the character's byte, and
 * a character that does not fit there travels in `unicode`.
 */
#include "platform/ui/keys.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

struct NamedKey {
  int key;
  std::uint8_t character;
};
// Searched from the front in both directions, so order counts: Tab stands before Backtab, and
// kTabChar therefore turns back into Tab.
constexpr NamedKey kNamedKeys[] = {
    {Qt::Key_Home, kHomeChar},           {Qt::Key_Enter, kEnterChar},   {Qt::Key_End, kEndChar},
    {Qt::Key_Backspace, kBackspaceChar}, {Qt::Key_Tab, kTabChar},       {Qt::Key_Backtab, kTabChar},
    {Qt::Key_Return, kReturnChar},       {Qt::Key_Escape, kEscapeChar}, {Qt::Key_Left, kLeftArrowChar},
    {Qt::Key_Right, kRightArrowChar},    {Qt::Key_Up, kUpArrowChar},    {Qt::Key_Down, kDownArrowChar},
    {Qt::Key_Delete, kDeleteChar},       {Qt::Key_PageUp, kPageUpChar}, {Qt::Key_PageDown, kPageDownChar},
};

constexpr std::pair<Qt::KeyboardModifier, std::uint16_t> kModifiers[] = {
    {Qt::ControlModifier, kCommandKey}, {Qt::ShiftModifier, kShiftKey}, {Qt::AltModifier, kOptionKey}};

// Callers know two key codes by value: those that switch a Japanese keyboard's input mode.
constexpr std::uint8_t kAlphanumericKeyCode = 0x66;
constexpr std::uint8_t kKanaKeyCode = 0x68;

bool IsInputModeKey(std::uint8_t code) { return code == kAlphanumericKeyCode || code == kKanaKeyCode; }

// Any other key whose scan code happens to equal one of the two input mode codes reports 0, so
// that it is not taken for such a key.
std::uint8_t KeyCodeOf(const QKeyEvent& key) {
  if (key.key() == Qt::Key_Eisu_toggle) return kAlphanumericKeyCode;
  if (key.key() == Qt::Key_Hiragana_Katakana) return kKanaKeyCode;
  const auto code = static_cast<std::uint8_t>(key.nativeScanCode());
  return IsInputModeKey(code) ? 0 : code;
}

char32_t PrintedCharacter(const QKeyEvent& key) {
  const QList<uint> text = key.text().toUcs4();
  if (!text.isEmpty() && QChar::isPrint(text.front())) return text.front();
  // With Control held the text is a control character or empty, while the key still names what the layout prints.
  if (key.key() < Qt::Key_Space || key.key() >= Qt::Key_Escape) return 0;
  // Qt names a letter key by its capital: Control with A gives 0x41, which becomes "a" unless
  // Shift is down.
  const auto character = static_cast<char32_t>(key.key());
  return key.modifiers().testFlag(Qt::ShiftModifier) ? character : QChar::toLower(character);
}

}  // namespace

std::uint16_t ModifiersOf(Qt::KeyboardModifiers modifiers) {
  std::uint16_t bits = 0;
  for (const auto& [modifier, bit] : kModifiers) {
    if (modifiers.testFlag(modifier)) bits |= bit;
  }
  return bits;
}

Qt::KeyboardModifiers QtModifiersOf(const EventRecord& event) {
  Qt::KeyboardModifiers modifiers;
  for (const auto& [modifier, bit] : kModifiers) modifiers.setFlag(modifier, event.modifiers & bit);
  return modifiers;
}

// The record is filled in even where the answer is false. Only a key without a name sets
// `unicode`.
bool DescribeKey(const QKeyEvent& key, EventRecord& event) {
  std::uint8_t character = 0;
  if (const auto* named = std::ranges::find(kNamedKeys, key.key(), &NamedKey::key); named != std::end(kNamedKeys)) {
    character = named->character;
  } else {
    event.unicode = PrintedCharacter(key);
    character = event.unicode < 0x80 ? static_cast<std::uint8_t>(event.unicode) : std::uint8_t{kWideChar};
  }
  // Code 0x26 with the character "a" gives 0x2661.
  event.message = KeyCodeOf(key) << 8 | character;
  event.modifiers = ModifiersOf(key.modifiers());
  const bool pressed = key.type() == QEvent::KeyPress;
  // X sends a release between repeats, although the key stays down.
  if (!pressed && key.isAutoRepeat()) return false;
  event.what = !pressed ? kKeyUp : key.isAutoRepeat() ? kAutoKey : kKeyDown;
  // An input mode key prints nothing, but still makes an event.
  return character != 0 || IsInputModeKey(event.KeyCode());
}

QKeyEvent QtKeyOf(const EventRecord& event) {
  const QEvent::Type type = event.what == kKeyUp ? QEvent::KeyRelease : QEvent::KeyPress;
  const bool repeats = event.what == kAutoKey;
  const auto* named = std::ranges::find(kNamedKeys, event.Character(), &NamedKey::character);
  if (named != std::end(kNamedKeys)) return {type, named->key, QtModifiersOf(event), QString(), repeats};

  // A filter may have replaced the character in the message.
  const char32_t character = event.Character() == kWideChar ? event.unicode : event.Character();
  // Command stands for Qt's Control, under which a key carries no printed text. The key itself
  // goes back to its capital, as Qt names it: 0x61 to 0x41.
  const QString text = event.modifiers & kCommandKey ? QString() : QString::fromUcs4(&character, 1);
  return {type, static_cast<int>(QChar::toUpper(character)), QtModifiersOf(event), text, repeats};
}

}  // namespace platform
