// Small text and file helpers that the care plug-ins and the installer services share.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/api/files.h"

namespace care {

// `text` with every occurrence of `cut` taken out.
std::string CutStringFromString(std::string_view text, std::string_view cut);

// ---- The maker's words in a printer's name ----
// The callers take them out in different orders, and the order shows where one word ends inside another ("OLVEX
// Olvex_X"), so each keeps its own list.

// The host's device IDs, the plug-ins' status and redirect queries.
inline constexpr std::array<std::string_view, 4> kMakerWordsUpperFirst = {"OLVEX ", "OLVEX_", "Olvex ", "Olvex_"};
// The host's printer access, for the names that the printer I/O plug-in reports.
inline constexpr std::array<std::string_view, 4> kMakerWordsMixedFirst = {"Olvex ", "Olvex_", "OLVEX ", "OLVEX_"};
// A queue's full device ID from its driver description.
inline constexpr std::array<std::string_view, 1> kMakerWordUpper = {"OLVEX "};
// A queue's device ID from its full device ID.
inline constexpr std::array<std::string_view, 2> kMakerWordsWithBlank = {"Olvex ", "OLVEX "};

// `text` with every occurrence of each word removed, word by word in the list's order.
std::string RemoveMakerWords(std::string_view text, std::span<const std::string_view> words);

// True when nothing stands at `path` any more. A link there is removed itself, never what it points at.
bool RemoveFile(const std::string& path);

// Writes `contents` beside `path`, flushes it, gives it `mode` (or the mode of the user's file that it replaces) and
// renames it into place: the platform's one atomic writer.
using platform::SaveFileAtomically;

}  // namespace care
