// The syntax that all the readable data files share: `name[first..last] = row; row`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hrd {

// One number or quoted text. The conversions throw CompileError when it is not what the field needs.
struct Value {
  std::string text;
  bool quoted = false;
  int line = 0;

  // Signed or unsigned, decimal or hexadecimal, as long as it fits `bytes`.
  std::uint32_t Integer(std::size_t bytes) const;
  // A decimal fraction, stored as the nearest whole multiple of 1 / `scale`.
  std::int32_t Scaled(double scale) const;
  const std::string& Text(std::size_t maxLength) const;
};

using Row = std::vector<Value>;

struct Assignment {
  struct Range {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
  };

  std::string name;
  std::optional<Range> range;  // None: every element.
  std::vector<Row> rows;
  int line = 0;

  // The values of all rows, of which there must be `count`.
  Row Values(std::size_t count) const;
  const Value& Single() const;
  [[noreturn]] void Fail(const std::string& message) const;
};

std::vector<Assignment> ParseAssignments(std::string_view text);

}  // namespace hrd
