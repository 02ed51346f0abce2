#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>

// A lookup key of a few parts, put together in a buffer on the stack (on the heap when it is longer), so that the
// many lookups of a module's start cost no string of their own.
class KeyText {
 public:
  KeyText(std::initializer_list<std::string_view> parts) {
    for (const std::string_view part : parts) size_ += part.size();
    if (size_ >= sizeof small_) large_ = std::make_unique<char[]>(size_ + 1);
    char* end = Data();
    for (const std::string_view part : parts) end = std::copy(part.begin(), part.end(), end);
    *end = '\0';
  }
  KeyText(const KeyText&) = delete;
  KeyText& operator=(const KeyText&) = delete;

  std::string_view View() const { return {Data(), size_}; }
  const char* CString() const { return Data(); }

 private:
  char* Data() { return large_ ? large_.get() : small_; }
  const char* Data() const { return large_ ? large_.get() : small_; }

  std::size_t size_ = 0;
  std::unique_ptr<char[]> large_;
  char small_[128];
};
