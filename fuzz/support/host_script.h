// The language of the interpreters' host exchange targets, and of the seeds that are written for them. Operations are
// one letter each:
//   'w' N bytes...  writes the next N bytes (fewer at the end)
//   'r' H L         reads into a buffer of H * 256 + L bytes
//   'a'             writes a single ACK, 'c' a single CAN
// Each target gives the other letters a meaning of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace fuzz {

// A seed, written one operation at a time.
struct HostScript {
  std::vector<std::uint8_t> bytes;

  HostScript& Write(const std::vector<std::uint8_t>& data) {
    bytes.push_back('w');
    bytes.push_back(static_cast<std::uint8_t>(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    return *this;
  }
  HostScript& Read(std::uint16_t length) {
    bytes.insert(bytes.end(), {'r', static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    return *this;
  }
  HostScript& Op(std::uint8_t op) {
    bytes.push_back(op);
    return *this;
  }
};

// Writes a seed into a file of its own, after the bytes that a target reads before the script, if any.
inline void SaveHostScript(const std::filesystem::path& file, const HostScript& script, std::string_view prefix = {}) {
  std::ofstream out(file, std::ios::binary);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(script.bytes.data()), static_cast<std::streamsize>(script.bytes.size()));
}

// An input as it is read: a byte past the end reads as 0.
class ScriptReader {
 public:
  explicit ScriptReader(std::span<const std::uint8_t> in) : in_(in) {}

  bool AtEnd() const { return in_.empty(); }
  std::uint8_t Next() {
    if (in_.empty()) return 0;
    const std::uint8_t byte = in_.front();
    in_ = in_.subspan(1);
    return byte;
  }
  // The next `wanted` bytes, or as many as are left.
  std::span<const std::uint8_t> Take(std::size_t wanted) {
    const std::span<const std::uint8_t> taken = in_.first(std::min(wanted, in_.size()));
    in_ = in_.subspan(taken.size());
    return taken;
  }

 private:
  std::span<const std::uint8_t> in_;
};

// Plays at most 64 operations of `script` on an interpreter that `host` (a test::InterpreterHost) has started. A
// letter that is none of the common ones goes to `other`, which reads what follows it from the script. After each
// operation the errors that the interpreter and its transport report are asked for, as a host would.
template <class Host>
void PlayHostScript(Host& host, ScriptReader& script,
                    const std::function<void(std::uint8_t op, ScriptReader& script)>& other) {
  for (int operations = 0; !script.AtEnd() && operations < 64; ++operations) {
    switch (const std::uint8_t op = script.Next()) {
      case 'w': host.Write(script.Take(script.Next())); break;
      case 'r': {
        const std::size_t high = script.Next();
        std::vector<std::uint8_t> buffer(high << 8 | script.Next());
        host.ReadInto(buffer);
        break;
      }
      case 'a': host.Write({0x06}); break;
      case 'c': host.Write({0x18}); break;
      default: other(op, script); break;
    }
    host.UsbError();
    host.InterpreterError();
  }
}

}  // namespace fuzz
