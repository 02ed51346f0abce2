#pragma once

#include <cstdint>
#include <span>

#include "platform/core/api/layouts.h"

#include "platform/ui/api/event_record.h"

namespace platform {

// The desktop has no menu bar of its own, so these 'MENU's of the current resource chain appear along the top of each
// main window that the program shows from now on: every Qt::Window that has a layout. An item's key is only shown;
// acting on it is the program's business. Does not start the window system.
OSErr SetMenuBar(std::span<const std::int16_t> menuIds);

// A choice from the menu bar arrives as a mouse-down. This gives its menu id in the high 16 bits and its item,
// counted from 1, in the low ones; 0 for every other event.
inline std::uint32_t MenuChoice(const EventRecord& event) { return event.what == kMouseDown ? event.message : 0; }

// Pops a menu up with its item `under` (from 1) under `where` on the screen, and the item `marked` checked (0 for
// none), until a choice or a click elsewhere. Gives the item chosen, or 0. Unattended, 0 at once.
std::int16_t PopUpMenuSelect(const MenuLayout& menu, Point where, std::int16_t under, std::int16_t marked = 0);

}  // namespace platform
