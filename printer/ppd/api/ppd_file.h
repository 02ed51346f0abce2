// A print queue's PPD, parsed by libcups from one bounded read of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/api/bytes.h"

struct ppd_file_s;

namespace printer::ppd {

// The text of the PPD at `path`, unpacked when it is gzip-compressed: at most `mostBytes` as it lies and as it
// unpacks. None when it cannot be read, is empty or passes the bound; one that unpacks past it, or not whole, is
// logged as damaged.
std::optional<platform::Bytes> ReadPpdText(const std::string& path, std::uint64_t mostBytes);

class PpdFile {
 public:
  // The PPD at `path`; none when it cannot be read, is empty, is larger than `mostBytes` or does not parse.
  static std::optional<PpdFile> Open(const std::string& path, std::uint64_t mostBytes);

  // The value of the first attribute of that name; none when there is no such attribute or it has no value.
  std::optional<std::string> Attribute(const char* name);

 private:
  struct Close {
    void operator()(ppd_file_s* ppd) const;
  };

  explicit PpdFile(ppd_file_s* ppd) : ppd_(ppd) {}

  std::unique_ptr<ppd_file_s, Close> ppd_;
};

}  // namespace printer::ppd
