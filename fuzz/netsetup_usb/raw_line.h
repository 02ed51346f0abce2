// The form of a raw-line fuzz input: one byte for the size of the caller's reads, then the printer's transfers, each a
// big-endian 16-bit length and that many bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string RawLineInput(std::uint8_t readSize, const std::vector<std::string>& transfers) {
  std::string input(1, static_cast<char>(readSize));
  for (const std::string& transfer : transfers) {
    input += static_cast<char>(transfer.size() >> 8);
    input += static_cast<char>(transfer.size() & 0xFF);
    input += transfer;
  }
  return input;
}

}  // namespace fuzz
