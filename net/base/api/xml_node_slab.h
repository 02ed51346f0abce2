// Where a node list keeps its links. Walking a list from end to end touches each link once; links that lie side by
// side, in blocks of their own list, share cache lines, where links allocated one by one between the nodes that they
// point to cost a miss each once a tree outgrows the cache. A slab serves one list, of one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace net {

// Slots of one size, taken from blocks that double in size up to a bound. A freed slot is reused first. Once no slot
// is in use the blocks go back to the heap, so an emptied list holds no memory.
class NodeSlab {
 public:
  NodeSlab() = default;
  NodeSlab(const NodeSlab&) = delete;
  NodeSlab& operator=(const NodeSlab&) = delete;
  ~NodeSlab() { Release(); }

  // `size` is the same on every call while any slot is in use.
  void* Take(std::size_t size);
  void Give(void* slot) noexcept;

 private:
  struct Block;
  struct Free {
    Free* next;
  };
  static constexpr std::uint32_t kFirstBlockSlots = 4;
  static constexpr std::uint32_t kLargestBlockSlots = 256;

  void Grow(std::size_t size);
  void Release() noexcept;

  Block* blocks_ = nullptr;
  Free* free_ = nullptr;
  std::uint32_t inUse_ = 0;
  std::uint32_t nextSlots_ = kFirstBlockSlots;
};

// Lets a standard container take its single elements from a slab; arrays, which a list never asks for, come from the
// heap.
template <class T>
class NodeSlabAllocator {
 public:
  using value_type = T;

  explicit NodeSlabAllocator(NodeSlab& slab) noexcept : slab_(&slab) {}
  template <class U>
  NodeSlabAllocator(const NodeSlabAllocator<U>& other) noexcept : slab_(other.slab_) {}  // NOLINT: a rebind

  T* allocate(std::size_t count) {
    static_assert(alignof(T) <= alignof(std::max_align_t) && sizeof(T) >= sizeof(void*));
    return count == 1 ? static_cast<T*>(slab_->Take(sizeof(T))) : std::allocator<T>().allocate(count);
  }
  void deallocate(T* item, std::size_t count) noexcept {
    if (count == 1) {
      slab_->Give(item);
    } else {
      std::allocator<T>().deallocate(item, count);
    }
  }

  template <class U>
  bool operator==(const NodeSlabAllocator<U>& other) const noexcept {
    return slab_ == other.slab_;
  }

 private:
  template <class U>
  friend class NodeSlabAllocator;
  NodeSlab* slab_;
};

}  // namespace net
