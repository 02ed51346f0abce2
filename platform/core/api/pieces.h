// A text cut at each of one separator character.
#pragma once

#include <string_view>
#include <vector>

namespace platform {

// Every piece between separators, empty ones too, and the piece after the last one: "a..b" gives "a", "", "b", and a
// text without the separator gives itself. The pieces look into `text`, which must outlive them.
inline std::vector<std::string_view> Pieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace platform
