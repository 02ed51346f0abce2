// Storage of the parser that is allocated once, from the parser's own heap.
#pragma once

#include <cstddef>
#include <span>
#include <utility>

#include "net/base/api/pxp_object.h"

namespace pxp {

// A fixed number of records made with their class's operator new[], or of zeroed bytes.
template <class T>
class Table {
 public:
  Table() = default;
  explicit Table(std::size_t size) : items_(Make(size)), size_(size) {}
  Table(Table&& other) noexcept : items_(std::exchange(other.items_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  Table& operator=(Table&& other) noexcept {
    std::swap(items_, other.items_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~Table() { Free(items_); }

  T* data() const { return items_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t index) const { return items_[index]; }
  std::span<T> First(std::size_t count) const { return {items_, count}; }

 private:
  static T* Make(std::size_t size) {
    if constexpr (std::is_base_of_v<PXP_Object, T>) {
      return new T[size];
    } else {
      return new (static_cast<PXP_Mem*>(nullptr)) T[size]();
    }
  }
  static void Free(T* items) {
    if constexpr (std::is_base_of_v<PXP_Object, T>) {
      delete[] items;
    } else {
      PXPDELETE(items);
    }
  }

  T* items_ = nullptr;
  std::size_t size_ = 0;
};

// What a table of a parser that is set up again becomes: the old one, when it has the size wanted.
template <class T>
Table<T> Recycle(Table<T>* old, std::size_t size) {
  if (old && old->size() == size) return std::move(*old);
  return Table<T>(size);
}

}  // namespace pxp
