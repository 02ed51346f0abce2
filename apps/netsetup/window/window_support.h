// Small pieces that the window controller's parts share: dictionaries merged and trimmed, results read, and the
// framework's button states applied.
#pragma once

#include <QColor>
#include <cstdint>
#include <optional>

#include "platform/core/api/property_list.h"

class COVEFW;
class QLabel;
class QPushButton;

namespace netsetup {

class OVEasyNIFList;

// The chosen device's entry, read under the list's lock; an empty dictionary without a choice.
platform::PropertyList SelectedEntry(OVEasyNIFList& list);

// Later entries replace earlier ones of the same key.
void MergeEntries(platform::PropertyList& into, const platform::PropertyList& from);
// Every key of `keys` gone from `from`.
void RemoveKeysOf(platform::PropertyList& from, const platform::PropertyList& keys);
// An integer entry, if there is one.
std::optional<std::int64_t> IntegerEntry(const platform::PropertyList& info, const char* key);
// "Result" of a completion's user info; `missing` when it has none.
std::int64_t ResultOf(const platform::PropertyList& info, std::int64_t missing = -1);

void SetTextColour(QLabel* label, const QColor& colour);

// What the framework allows of a button on the current page.
inline constexpr int kButtonHidden = -1;
inline constexpr int kButtonDisabled = 0;
inline constexpr int kButtonEnabled = 1;
enum class ButtonEvent { kNext, kBack, kChange, kCancel, kSkip };
// The framework answers whether the event is active; whether the current screen has it at all (else the button is
// hidden) is its sequence manager's.
int ButtonState(const COVEFW& core, ButtonEvent event);
void ApplyButtonState(QPushButton* button, int state);

}  // namespace netsetup
