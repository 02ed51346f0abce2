// Small text helpers that the file set's sources share.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace install::script {

inline char FoldedByte(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

inline bool SameCaseless(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return FoldedByte(x) == FoldedByte(y); });
}

// Where `needle` first stands in `text` from `from` on, without regard to case; npos when nowhere.
inline std::size_t FindCaseless(std::string_view text, std::string_view needle, std::size_t from = 0) {
  if (needle.empty() || needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (SameCaseless(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// The language columns in the order they are tried; columns not set are left out.
inline std::vector<std::size_t> LanguageColumns(const std::uint32_t (&fields)[4]) {
  std::vector<std::size_t> columns;
  for (std::uint32_t column : fields) {
    if (column != 0) columns.push_back(column);
  }
  return columns;
}

}  // namespace install::script
