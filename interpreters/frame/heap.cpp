/*
 * Hands out zeroed blocks and notes them in a fixed table, from which ClearMemory frees and counts
 * those not given back. Freeing a block empties its slot, and SetPointer fills empty slots before
 * it uses new ones.
 */
#include "interpreters/frame/api/heap.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

namespace interpreter {
namespace {

std::array<void*, kTrackedBlocks> glpAllocatePointer;
std::size_t gdwAllocIndex = 0;  // No slot from here on has been used.

std::span<void*> UsedSlots() { return std::span(glpAllocatePointer).first(gdwAllocIndex); }

}  // namespace

void* HeapAlloc(std::size_t size) {
  // For size 0 calloc may answer null, which callers would take for exhausted memory, so at least
  // one byte is requested.
  void* block = std::calloc(std::max<std::size_t>(size, 1), 1);
  SetPointer(block);
  return block;
}

void HeapFree(void* block) {
  ClearPointer(block);
  std::free(block);
}

void SetPointer(void* block) {
  if (!block || gdwAllocIndex == kTrackedBlocks) return;
  const auto slots = UsedSlots();
  if (const auto empty = std::ranges::find(slots, nullptr); empty != slots.end()) {
    *empty = block;
  } else {
    glpAllocatePointer[gdwAllocIndex++] = block;
  }
}

void ClearPointer(void* block) { std::ranges::replace(UsedSlots(), block, nullptr); }

void Init() {
  std::ranges::fill(UsedSlots(), nullptr);
  gdwAllocIndex = 0;
}

void ClearMemory() {
  gdwMemoryLeakNum = 0;
  for (void* block : UsedSlots()) {
    if (block) ++gdwMemoryLeakNum;
    std::free(block);
  }
  // Emptying the table keeps a second ClearMemory from freeing the same blocks again.
  Init();
}

HeapBlock::HeapBlock(std::size_t size) : bytes_(static_cast<std::uint8_t*>(HeapAlloc(size))), size_(size) {
  if (!bytes_) throw std::bad_alloc();
}

}  // namespace interpreter
