#include "platform/core/api/handle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform {
namespace {

// A handle points to the first member.
struct Block {
  char* data;
  std::size_t size;
};

// Sizes above this come from a negative or overflowed count, and are refused without asking the allocator.
constexpr std::size_t kLargestBlock = std::size_t{1} << 39;

Block* BlockOf(Handle handle) { return reinterpret_cast<Block*>(handle); }

// An empty block still has an address.
std::size_t Allocation(std::size_t size) { return std::max<std::size_t>(size, 1); }

}  // namespace

Handle NewHandle(std::size_t size) noexcept {
  if (size > kLargestBlock) return nullptr;
  char* data = static_cast<char*>(std::calloc(Allocation(size), 1));
  if (!data) return nullptr;
  if (Block* block = new (std::nothrow) Block{data, size}) return &block->data;
  std::free(data);
  return nullptr;
}

Handle NewHandleFrom(std::span<const std::uint8_t> bytes) noexcept {
  const Handle handle = NewHandle(bytes.size());
  if (handle) std::ranges::copy(bytes, HandleBytes(handle).begin());
  return handle;
}

void DisposeHandle(Handle handle) noexcept {
  if (!handle) return;
  std::free(*handle);
  delete BlockOf(handle);
}

std::size_t GetHandleSize(Handle handle) noexcept { return handle ? BlockOf(handle)->size : 0; }

bool SetHandleSize(Handle handle, std::size_t size) noexcept {
  if (!handle || size > kLargestBlock) return false;
  Block& block = *BlockOf(handle);
  char* data = static_cast<char*>(std::realloc(block.data, Allocation(size)));
  if (!data) return false;
  if (size > block.size) std::memset(data + block.size, 0, size - block.size);
  block = {data, size};
  return true;
}

}  // namespace platform
