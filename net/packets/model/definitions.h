// What the three codecs share in reading their sections of the packet definitions.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "net/base/api/pxp_parser.h"
#include "net/packets/api/kvg.h"

namespace kvg {

// The whole text read as a number the way strtol reads it (sign, white space, "0x" for base 16); an empty text
// is 0. Nothing when characters are left over or the value lies outside [minimum, maximum].
std::optional<std::int64_t> ParseWhole(const std::string& text, int base, std::int64_t minimum, std::int64_t maximum);

// Walks one protocol section from just after its start tag to its end tag. `start` is given each element's name
// and depth (1 directly inside the section); `end` each element's depth as it closes. A start that answers
// KVERR_PROTOCOL_FORMAT is logged as an unknown element. Parser failures and document events fail the section.
KVERR ReadSection(PXP_Parser& parser, const std::function<KVERR(const std::string& name, int depth)>& start,
                  const std::function<void(int depth)>& end);

// Calls `each` with every attribute of the current start tag, stopping at the first failure.
KVERR ForEachAttribute(PXP_Parser& parser,
                       const std::function<KVERR(const std::string& name, const std::string& value)>& each);

// Logs the refusal of one attribute, "NAME:%s, VALUE:%s", and gives KVERR_PROTOCOL_FORMAT.
KVERR RefuseAttribute(const char* operation, const std::string& name, const std::string& value);

// Logs the refusal of an element for what it lacks, `message` as it stands, and gives KVERR_PROTOCOL_FORMAT.
KVERR RefuseElement(const char* operation, const char* message);

// Logs the refusal of a definition whose name is taken, "NAME ALREADY EXISTS!", and gives KVERR_PROTOCOL_FORMAT.
KVERR RefuseRepeat(const char* operation, const std::string& name);

// Logs that a packet was asked for by a command name that no definition has, and gives KVERR_INVALID_PARAM.
KVERR RefuseCommand(const std::string& command);

// The definition of a command name, from a codec's map of them; nothing, and the refusal logged, when it has none.
template <class Definitions>
const typename Definitions::mapped_type* FindCommand(const Definitions& definitions, const std::string& command) {
  const auto found = definitions.find(command);
  if (found != definitions.end()) return &found->second;
  RefuseCommand(command);
  return nullptr;
}

}  // namespace kvg
