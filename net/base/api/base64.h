#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "net/base/api/stream.h"

// The stream operations read all of `in`. They open a closed stream, and close it again.
class COVBase64 {
 public:
  // Lines of 76 characters; CR LF follows each full line, and the text as a whole.
  static void Encode(IOVStream* in, IOVStream* out);
  // The same text, of bytes already in memory.
  static std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> bytes);

  // False, with nothing written, for a byte other than the alphabet, '=', CR and LF. A null `out` only checks.
  static bool Decode(IOVStream* in, IOVStream* out);
  // The same, of text already in memory: the bytes, or nothing for text that is no Base64.
  static std::optional<std::vector<std::uint8_t>> Decode(std::span<const std::uint8_t> text);
};
