// The tables that the build lays out beside the framework, read as the tests need them: the English texts, and the
// pictures and movies of the resource map.
#pragma once

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

namespace window_test {

// One text of the strings table: its id, then its value.
inline const std::regex kStringEntry(R"re(<s id="([^"]+)">([^<]*)</s>)re");

// The entries of one of the shipped tables, by the pattern of one entry: id, then value, with the XML entities of the
// value decoded.
inline std::map<std::string, std::string> TableEntries(const std::string& path, const std::regex& entry) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::map<std::string, std::string> found;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), entry); it != std::sregex_iterator(); ++it) {
    std::string value = (*it)[2];
    for (const auto& [from, to] :
         {std::pair{"&apos;", "'"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
      for (std::size_t at; (at = value.find(from)) != std::string::npos;) value.replace(at, std::strlen(from), to);
    found[(*it)[1]] = value;
  }
  return found;
}

}  // namespace window_test
