// Resizable blocks of memory that one bundle may allocate and another, or a host, may free.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

// `*handle` is the block. It moves only when it is resized, so there is nothing to lock.
using Handle = char**;

namespace platform {

using ::Handle;

// Zero-filled; null when memory is short. A size of 0 succeeds.
Handle NewHandle(std::size_t size) noexcept;
Handle NewHandleFrom(std::span<const std::uint8_t> bytes) noexcept;

// Accepts null.
void DisposeHandle(Handle handle) noexcept;

// 0 for null.
std::size_t GetHandleSize(Handle handle) noexcept;

// Added bytes are zero. On failure the block stays as it was.
[[nodiscard]] bool SetHandleSize(Handle handle, std::size_t size) noexcept;

// Empty for null.
inline std::span<std::uint8_t> HandleBytes(Handle handle) noexcept {
  if (!handle) return {};
  return {reinterpret_cast<std::uint8_t*>(*handle), GetHandleSize(handle)};
}

class OwnedHandle {
 public:
  OwnedHandle() = default;
  explicit OwnedHandle(Handle handle) : handle_(handle) {}
  OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.Release()) {}
  OwnedHandle& operator=(OwnedHandle other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~OwnedHandle() { DisposeHandle(handle_); }

  explicit operator bool() const { return handle_ != nullptr; }
  Handle Get() const { return handle_; }
  std::span<std::uint8_t> Bytes() const { return HandleBytes(handle_); }
  [[nodiscard]] Handle Release() { return std::exchange(handle_, nullptr); }

 private:
  Handle handle_ = nullptr;
};

}  // namespace platform
