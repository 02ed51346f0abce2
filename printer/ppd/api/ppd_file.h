// A print queue's PPD, parsed by libcups from one bounded read of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct ppd_file_s;

namespace printer::ppd {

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
