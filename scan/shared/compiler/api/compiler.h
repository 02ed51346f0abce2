// Turns the readable form of a model's data files into their binary formats. scan/shared/README.md has the syntax.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace hrd {

class CompileError : public std::runtime_error {
 public:
  CompileError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int Line() const { return line_; }

 private:
  int line_;
};

// Each throws CompileError.
std::vector<std::uint8_t> CompileDescription(std::string_view text);
std::vector<std::uint8_t> CompileIdentifiers(std::string_view text);
std::vector<std::uint8_t> CompileNetworkIdentifiers(std::string_view text);
std::vector<std::uint8_t> CompileVersion(std::string_view text);

}  // namespace hrd
