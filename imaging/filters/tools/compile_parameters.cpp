// olvex-ddeprm OUTPUT INPUT: compiles the document filters' parameter file from text.
//
// "sets ID..." begins a group of sets that share their blocks, "block N WORD..." gives one block, "#" a comment.

#include <array>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/api/bytes.h"

namespace {

using Words = std::vector<std::int16_t>;

constexpr std::size_t kHeaderBytes = 24;

struct Group {
  Words ids;
  std::array<Words, 9> blocks;
};

std::vector<Group> Parse(std::istream& file) {
  std::stringstream text;
  for (std::string line; std::getline(file, line);) text << line.substr(0, line.find('#')) << '\n';

  std::vector<Group> groups;
  for (std::string keyword; text >> keyword;) {
    Words words;
    for (std::int16_t word; text >> word;) words.push_back(word);
    text.clear();
    if (keyword == "sets") {
      groups.push_back({.ids = words});
    } else if (keyword == "block" && !groups.empty() && !words.empty()) {
      groups.back().blocks.at(words.front()).assign(words.begin() + 1, words.end());
    } else {
      throw std::runtime_error("unexpected \"" + keyword + '"');
    }
  }
  if (groups.empty()) throw std::runtime_error("no sets");
  return groups;
}

// Each group's headers are followed by its blocks. The last header points at the end of the file.
platform::Bytes Assemble(const std::vector<Group>& groups) {
  platform::ByteWriter out(std::endian::little);
  for (const Group& group : groups) {
    std::size_t end = out.Position() + group.ids.size() * kHeaderBytes;
    Words offsets;
    for (const Words& block : group.blocks) {
      offsets.push_back(block.empty() ? -1 : end);
      end += 2 * block.size();
    }
    if (end > INT16_MAX) throw std::runtime_error("too long");

    for (const std::int16_t& id : group.ids) {
      const std::size_t next = &id == &group.ids.back() ? end : out.Position() + kHeaderBytes;
      out.I16(id).I16(next).I16(0);
      for (const std::int16_t offset : offsets) out.I16(offset);
    }
    for (const Words& block : group.blocks) {
      for (const std::int16_t word : block) out.I16(word);
    }
  }
  return out.Take();
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 3) throw std::runtime_error("usage: olvex-ddeprm OUTPUT INPUT");
  std::ifstream input(argv[2]);
  const platform::Bytes bytes = Assemble(Parse(input));
  std::ofstream output(argv[1], std::ios::binary);
  if (!(output << platform::AsText(bytes)).flush()) throw std::runtime_error("cannot write the output");
} catch (const std::exception& error) {
  std::cerr << "olvex-ddeprm: " << error.what() << '\n';
  return 1;
}
