#include "platform/core/api/file_type.h"

#include <magic.h>

#include <memory>

namespace platform {

std::optional<std::string> DescribeFileContents(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // A cookie holds the loaded database and is not safe to share between threads, so each call makes its own.
  const std::unique_ptr<magic_set, decltype(&magic_close)> cookie(magic_open(MAGIC_ERROR | MAGIC_NO_CHECK_COMPRESS),
                                                                  magic_close);
  if (!cookie || magic_load(cookie.get(), nullptr) != 0) return std::nullopt;
  const char* text = magic_file(cookie.get(), path.c_str());
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace platform
