/*
 * Builds the whole description in one string; the binary part is appended by its length, so zero
 * bytes in it survive.
 */
#include "sim/updateserver/rcx.h"

namespace sim::update {

std::string RcxText(const std::vector<RcxSection>& sections, const std::optional<std::string>& binary) {
  std::string text = "RCX\r\nMARUT OLVEX OlvexNet Form\r\n";
  for (const RcxSection& section : sections) {
    text += "[" + section.name + "]\r\n";
    for (const auto& [key, value] : section.keys) text += key + "=\"" + value + "\"\r\n";
  }
  if (binary) text += '\f' + *binary;
  return text;
}

}  // namespace sim::update
