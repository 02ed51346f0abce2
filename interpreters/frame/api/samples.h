// Between the bytes of a line, in which 16-bit samples are little-endian, and its samples.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

namespace interpreter {

// `bytes` holds at least as many samples as `samples`.
template <class Sample>
void LoadSamples(std::span<const std::uint8_t> bytes, std::span<Sample> samples) {
  if constexpr (sizeof(Sample) == 1 || std::endian::native == std::endian::little) {
    std::ranges::copy(bytes.first(samples.size_bytes()), reinterpret_cast<std::uint8_t*>(samples.data()));
  } else {
    for (std::size_t i = 0; i < samples.size(); ++i)
      samples[i] = static_cast<Sample>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
}

// `bytes` has room for all of `samples`.
template <class Sample>
void StoreSamples(std::span<const Sample> samples, std::span<std::uint8_t> bytes) {
  if constexpr (sizeof(Sample) == 1 || std::endian::native == std::endian::little) {
    std::copy_n(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size_bytes(),
                bytes.first(samples.size_bytes()).data());
  } else {
    for (std::size_t i = 0; i < samples.size_bytes(); ++i)
      bytes[i] = static_cast<std::uint8_t>(samples[i / 2] >> i % 2 * 8);
  }
}

}  // namespace interpreter
