// The shape of a binary property list's bytes, looked at before libplist builds its tree. libplist builds and frees
// that tree by recursion, and copies an object at each place that refers to it, so a few megabytes of nested arrays
// overflow the stack, and a list of a few hundred bytes whose arrays each name the next one twice unfolds into
// billions of nodes. A list from a server or a file is refused here unless its tree stays within the depth that the
// conversion takes and within a number of nodes.
#pragma once

#include <cstdint>

#include "platform/core/api/bytes.h"

namespace platform {

struct ShapeBounds {
  int deepestNesting;       // Levels below the root: a scalar in an array in the root dictionary lies at 2.
  std::uint64_t mostNodes;  // Nodes of the unfolded tree of a binary list.
};

// Whether the bytes are a binary list that unfolds within the bounds. One whose objects cannot be followed (a
// reference past the objects, an offset past the table, a loop) does not, nor one with a value that libplist would
// hand on bent or cut, or that the XML form could not carry: a 16-byte integer past 64 bits, unsigned integers past
// 2^63-1 beside negative ones, a date past the
// 32-bit seconds that libplist hands on or within the second before 2001, a string with a zero, half a surrogate pair
// or a character that XML 1.0 has not.
struct BinaryFacts {
  bool negative = false;     // An integer below zero.
  bool bigUnsigned = false;  // An unsigned integer past 2^63-1, of sixteen bytes.
};
bool HasTameShape(ByteSpan bytes, ShapeBounds bounds, BinaryFacts* facts = nullptr);

// Whether the bytes are a binary list rather than XML.
bool IsBinaryList(ByteSpan bytes);

}  // namespace platform
