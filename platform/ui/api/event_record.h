// One event of the window system. Plain data: using it needs no library.
#pragma once

#include <cstdint>

#include "platform/core/api/types.h"

namespace platform {

class Dialog;
using DialogRef = Dialog*;

enum EventKind : std::uint16_t {
  kNullEvent = 0,
  kMouseDown = 1,
  kMouseUp = 2,
  kKeyDown = 3,
  kKeyUp = 4,
  kAutoKey = 5,
  kUpdateEvent = 6,
  kActivateEvent = 8,
  kHighLevelEvent = 23,  // An event of another program waits for ProcessAppleEvent.
};

using EventMask = std::uint16_t;
constexpr EventMask MaskOf(EventKind kind) { return kind == kHighLevelEvent ? 0x0400 : 1 << kind; }
constexpr EventMask kKeyEvents = MaskOf(kKeyDown) | MaskOf(kKeyUp) | MaskOf(kAutoKey);
constexpr EventMask kEveryEvent = 0xFFFF;

// Bits of EventRecord::modifiers.
constexpr std::uint16_t kActiveFlag = 0x0001;       // Of an activate event: the window came to the front.
constexpr std::uint16_t kDoubleClickFlag = 0x0002;  // Of a mouse-down: the second of a double click.
constexpr std::uint16_t kCommandKey = 0x0100;       // The keyboard's Control key.
constexpr std::uint16_t kShiftKey = 0x0200;
constexpr std::uint16_t kOptionKey = 0x0800;  // The keyboard's Alt key.

// Character codes of the keys that print nothing.
enum KeyCharacter : std::uint8_t {
  kHomeChar = 1,
  kEnterChar = 3,
  kEndChar = 4,
  kBackspaceChar = 8,
  kTabChar = 9,
  kPageUpChar = 11,
  kPageDownChar = 12,
  kReturnChar = 13,
  kEscapeChar = 27,
  kLeftArrowChar = 28,
  kRightArrowChar = 29,
  kUpArrowChar = 30,
  kDownArrowChar = 31,
  kDeleteChar = 127,
  kWideChar = 255,  // Stands for any character beyond ASCII.
};

// The part of a window that a mouse-down hit, where it is not the contents.
constexpr std::uint8_t kInGoAway = 6;

struct EventRecord {
  EventKind what = kNullEvent;
  // Keys: the character in bits 0-7, the key code in bits 8-15. A mouse-down in the menu bar: see MenuChoice.
  std::uint32_t message = 0;
  std::uint32_t when = 0;  // Ticks.
  Point where{};           // The mouse, in screen coordinates.
  std::uint16_t modifiers = 0;
  DialogRef dialog = nullptr;  // Whose event it is; null for every other window.
  char32_t unicode = 0;        // The character of a key that prints one.
  std::uint8_t part = 0;       // Of a mouse-down: kInGoAway for the window's close button, else 0.

  bool IsKeyPress() const { return what == kKeyDown || what == kAutoKey; }
  // As the current keyboard layout gives it for the key, whether or not the command key is held.
  std::uint8_t Character() const { return message & 0xFF; }
  std::uint8_t KeyCode() const { return (message >> 8) & 0xFF; }
};

}  // namespace platform
