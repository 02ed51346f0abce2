// What a stage that holds a page asks of the scanner object that it serves: the next rows, memory, and whether the
// user has cancelled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "scan/core/api/errors.h"

// The size of the bands that the engine reads for itself.
inline constexpr std::uint32_t kBandBytes = 64 * 1024;

struct BandIo {
  using Memory = std::unique_ptr<std::uint8_t[]>;

  // Makes at least one and at most `rows` rows of `rowBytes` at `target`, and tells how many.
  std::function<ScErrCode(std::uint8_t* target, std::uint32_t rowBytes, std::uint32_t& rows)> read;
  // Null when memory is short.
  std::function<Memory(std::size_t size)> allocate;
  std::function<bool()> aborted;
};
