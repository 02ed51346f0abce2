// What olvex-scan tells the user when the source fails a scan.
#pragma once

#include <string_view>

#include "platform/twain/api/twain.h"

// The sentence for the condition code of a failed scan; one general sentence for any code without its own.
std::string_view ConditionSentence(TW_UINT16 condition);
