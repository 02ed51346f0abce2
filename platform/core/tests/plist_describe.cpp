// Prints how each file named on the command line reads as a property list, one line each, for the comparison with
// another reader: "refused", or the value in a form that says every type and byte. What is read must be written as
// XML and read back alike; where it is not, the line says so, and no other reader agrees with it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/api/property_list.h"

namespace {

using platform::PropertyList;

std::string Hex(std::string_view bytes) {
  std::string out;
  char digits[3];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    out += digits;
  }
  return out;
}

struct Describe {
  std::string operator()(const PropertyList::Dictionary& dictionary) const {
    std::string out = "{";
    for (const auto& [key, value] : dictionary) out += Hex(key) + ":" + std::visit(*this, value.Get()) + ",";
    return out + "}";
  }
  std::string operator()(const PropertyList::Array& array) const {
    std::string out = "[";
    for (const PropertyList& value : array) out += std::visit(*this, value.Get()) + ",";
    return out + "]";
  }
  std::string operator()(const std::string& text) const { return "s" + Hex(text); }
  std::string operator()(std::int64_t number) const { return "i" + std::to_string(number); }
  std::string operator()(std::uint64_t number) const { return "i" + std::to_string(number); }
  std::string operator()(double number) const {
    if (std::isnan(number)) return "rnan";
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    char text[20];
    std::snprintf(text, sizeof text, "r%016llx", static_cast<unsigned long long>(bits));
    return text;
  }
  std::string operator()(bool truth) const { return truth ? "t" : "f"; }
  std::string operator()(const platform::Bytes& data) const { return "x" + Hex(platform::AsText(data)); }
  std::string operator()(PropertyList::Date date) const { return "d" + std::to_string(date.secondsSince2001); }
};

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const auto read = PropertyList::Read(platform::FileRef(argv[i]), std::uint64_t{64} << 20);
    if (!read) {
      std::printf("refused\n");
      continue;
    }
    const std::string described = std::visit(Describe(), read->Get());
    const auto again = PropertyList::Parse(platform::AsBytes(read->ToXml()));
    if (!read->IsWritableAsXml() || !again || std::visit(Describe(), again->Get()) != described) {
      std::printf("not written back alike: %s\n", described.c_str());
    } else {
      std::printf("%s\n", described.c_str());
    }
  }
  return 0;
}
