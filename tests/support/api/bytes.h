// Bytes for a test's scripted replies and expectations.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/core/api/bytes.h"

namespace test {

// The bytes of a text, one for each character.
inline platform::Bytes BytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The parts, one after the other.
inline platform::Bytes Joined(std::initializer_list<platform::Bytes> parts) {
  platform::Bytes all;
  for (const platform::Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

}  // namespace test
