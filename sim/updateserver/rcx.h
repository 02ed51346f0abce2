// The firmware description files that the server hands out zipped, written as the updater reads them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sim::update {

struct RcxSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// The two header lines, then each section and its keys as KEY="value", every line ended by CR LF. A binary part
// follows a form feed.
std::string RcxText(const std::vector<RcxSection>& sections, const std::optional<std::string>& binary = std::nullopt);

}  // namespace sim::update
