// Between Qt's key events and event records.
#pragma once

#include <QKeyEvent>
#include <cstdint>

#include "platform/ui/api/event_record.h"

namespace platform {

std::uint16_t ModifiersOf(Qt::KeyboardModifiers modifiers);
Qt::KeyboardModifiers QtModifiersOf(const EventRecord& event);

// Fills in the kind, the message, the modifiers and the character; false for a key that makes no event.
bool DescribeKey(const QKeyEvent& key, EventRecord& event);

QKeyEvent QtKeyOf(const EventRecord& event);

}  // namespace platform
