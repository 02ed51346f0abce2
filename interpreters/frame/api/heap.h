// Memory for pictures: zero-filled blocks that the frame keeps track of, so that none outlives INTClose.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace interpreter {

inline constexpr std::size_t kTrackedBlocks = 10240;  // Further ones are handed out untracked.

// How many blocks the last ClearMemory had to free.
inline std::uint32_t gdwMemoryLeakNum = 0;

// Null when memory is exhausted.
void* HeapAlloc(std::size_t size);
void HeapFree(void* block);
inline void* VirtualAlloc(std::size_t size) { return HeapAlloc(size); }
inline void VirtualFree(void* block) { HeapFree(block); }

void SetPointer(void* block);
void ClearPointer(void* block);

void Init();         // Forgets every block.
void ClearMemory();  // Frees every block.
inline void CleanUp() { ClearMemory(); }

// Owns one block. Unlike a vector's, its pages cost nothing until they are written.
class HeapBlock {
 public:
  HeapBlock() = default;
  // Throws std::bad_alloc.
  explicit HeapBlock(std::size_t size);

  std::span<std::uint8_t> Span() const { return {bytes_.get(), bytes_ ? size_ : 0}; }

 private:
  struct Free {
    void operator()(std::uint8_t* block) const { HeapFree(block); }
  };

  std::unique_ptr<std::uint8_t, Free> bytes_;
  std::size_t size_ = 0;
};

}  // namespace interpreter
