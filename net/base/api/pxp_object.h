// Where the pull parser's memory comes from: the C heap, through these operators alone, so that a program can tell
// the parser's memory from its own.
#pragma once

#include <cstddef>
#include <type_traits>

// A tag for the allocator to use. There is one allocator, so it is always null.
struct PXP_Mem;

// The base of every class of the parser.
class PXP_Object {
 public:
  virtual ~PXP_Object() = default;

  static void* operator new(std::size_t size);
  static void* operator new[](std::size_t size);
  static void operator delete(void* memory) noexcept;
  static void operator delete[](void* memory) noexcept;
};

// For what is not a PXP_Object: new (static_cast<PXP_Mem*>(nullptr)) char[n].
void* operator new(std::size_t size, PXP_Mem* tag);
void* operator new[](std::size_t size, PXP_Mem* tag);
void operator delete(void* memory, PXP_Mem* tag) noexcept;
void operator delete[](void* memory, PXP_Mem* tag) noexcept;

// Gives back what one of the operators above gave; null does nothing. An object of a class without a destructor of
// its own may also be an array.
template <class T>
void PXPDELETE(T* memory) {
  if constexpr (std::is_base_of_v<PXP_Object, T>) {
    delete memory;
  } else {
    static_assert(std::is_trivially_destructible_v<T>);
    ::operator delete[](static_cast<void*>(memory), static_cast<PXP_Mem*>(nullptr));
  }
}
