#include "net/base/api/pxp_object.h"

#include <cstdlib>
#include <new>

namespace {

void* Allocate(std::size_t size) {
  if (void* const memory = std::malloc(size > 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* PXP_Object::operator new(std::size_t size) { return Allocate(size); }
void* PXP_Object::operator new[](std::size_t size) { return Allocate(size); }
void PXP_Object::operator delete(void* memory) noexcept { std::free(memory); }
void PXP_Object::operator delete[](void* memory) noexcept { std::free(memory); }

void* operator new(std::size_t size, PXP_Mem*) { return Allocate(size); }
void* operator new[](std::size_t size, PXP_Mem*) { return Allocate(size); }
void operator delete(void* memory, PXP_Mem*) noexcept { std::free(memory); }
void operator delete[](void* memory, PXP_Mem*) noexcept { std::free(memory); }
