// Samples inside a line of bytes, which need not be aligned.
#pragma once

#include <cstdint>
#include <cstring>

namespace PMDD {

template <class Sample>
Sample LoadSample(const std::uint8_t* line, std::size_t index) {
  Sample sample;
  std::memcpy(&sample, line + index * sizeof sample, sizeof sample);
  return sample;
}

template <class Sample>
void StoreSample(std::uint8_t* line, std::size_t index, Sample sample) {
  std::memcpy(line + index * sizeof sample, &sample, sizeof sample);
}

}  // namespace PMDD
