#include <new>

#include "net/base/api/xml_node_slab.h"

namespace net {

// A block's header keeps the block before it; the slots follow, aligned as the heap aligns.
struct NodeSlab::Block {
  Block* previous;
};

namespace {

constexpr std::size_t kHeader =
    (sizeof(void*) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

}  // namespace

void* NodeSlab::Take(std::size_t size) {
  if (!free_) Grow(size);
  Free* const slot = free_;
  free_ = slot->next;
  ++inUse_;
  return slot;
}

void NodeSlab::Give(void* slot) noexcept {
  if (--inUse_ == 0) return Release();
  free_ = ::new (slot) Free{free_};
}

// The new block's slots go onto the free list in address order, so that appending fills it from its start.
void NodeSlab::Grow(std::size_t size) {
  const std::uint32_t slots = nextSlots_;
  auto* const memory = static_cast<std::byte*>(::operator new(kHeader + size * slots));
  blocks_ = ::new (memory) Block{blocks_};
  std::byte* const first = memory + kHeader;
  Free* next = free_;
  for (std::uint32_t i = slots; i-- > 0;) next = ::new (first + i * size) Free{next};
  free_ = next;
  if (nextSlots_ < kLargestBlockSlots) nextSlots_ *= 2;
}

void NodeSlab::Release() noexcept {
  while (blocks_) {
    Block* const previous = blocks_->previous;
    ::operator delete(blocks_);
    blocks_ = previous;
  }
  free_ = nullptr;
  inUse_ = 0;
  nextSlots_ = kFirstBlockSlots;
}

}  // namespace net
