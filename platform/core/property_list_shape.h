// The shape of a property list's bytes, looked at before libplist builds its tree. libplist builds and frees that
// tree by recursion, and copies an object of a binary list at each place that refers to it, so a few megabytes of
// nested arrays overflow the stack, and a binary list of a few hundred bytes whose arrays each name the next one twice
// unfolds into billions of nodes. A list from a server or a file is refused here unless its tree stays within the
// depth that the conversion takes and, for a binary list, within a number of nodes.
#pragma once

#include <cstdint>

#include "platform/core/api/bytes.h"

namespace platform {

struct ShapeBounds {
  int deepestNesting;       // Levels below the root: a scalar in an array in the root dictionary lies at 2.
  std::uint64_t mostNodes;  // Nodes of the unfolded tree of a binary list.
};

// Whether the bytes, as XML or as a binary list, unfold within the bounds. A binary list whose objects cannot be
// followed (a reference past the objects, an offset past the table, a loop) does not, nor one with a value that
// libplist would hand on bent or cut: a 16-byte integer past 64 signed bits, a date past the seconds that a date
// holds, or a string with a zero or half a surrogate pair in it.
bool HasTameShape(ByteSpan bytes, ShapeBounds bounds);

// Whether the bytes are a binary list rather than XML.
bool IsBinaryList(ByteSpan bytes);

}  // namespace platform
