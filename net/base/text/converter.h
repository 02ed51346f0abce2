#pragma once

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace net {

// One direction of the C library's iconv.
class Converter {
 public:
  Converter(const char* from, const char* to) : descriptor_(iconv_open(to, from)) {}
  Converter(const Converter&) = delete;
  ~Converter() {
    if (IsOpen()) iconv_close(descriptor_);
  }

  // A whole text, with its closing shift sequence. Where the input cannot be converted, `skip` bytes of it are dropped;
  // with 0, the conversion fails.
  std::optional<std::string> Convert(std::string_view text, std::size_t skip = 0);

 private:
  bool IsOpen() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t descriptor_;
};

}  // namespace net
