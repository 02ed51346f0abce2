/*
 * Moving hands the descriptor from one owner to the next, and the last one closes it; a negative
 * value means none is held.
 */
#pragma once

#include <unistd.h>

#include <utility>

namespace platform {

// Owns a file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  // The swap leaves the old descriptor in `other`, whose destructor closes it; moving onto itself
  // keeps it.
  Descriptor& operator=(Descriptor other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  ~Descriptor() {
    if (descriptor_ >= 0) close(descriptor_);
  }

  explicit operator bool() const { return descriptor_ >= 0; }
  int Get() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

}  // namespace platform
