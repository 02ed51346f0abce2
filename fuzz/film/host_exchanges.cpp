// Any sequence of host exchanges, with any buffer lengths, against the film scanner's interpreter and the simulated
// device. Input: operations of one letter each.
//   'w' N bytes...  writes the next N bytes (fewer at the end)
//   'r' H L         reads into a buffer of H * 256 + L bytes (at most 64 KiB)
//   'a'             writes a single ACK, 'c' a single CAN
//   'i'             closes the interpreter and starts it again, as the button listener when the next byte is odd
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"
#include "tests/support/api/folders.h"

namespace {

struct Rig {
  sim::FilmScanner scanner;
  test::InterpreterHost host{test::Component("InterpreterFilm.bundle"), test::PipesTo(scanner.Pipes())};
  Rig() { host.KeepLoaded(); }
};

Rig& TheRig() {
  static Rig* rig = [] {
    platform::SetClockSpeed(10000);
    return new Rig;
  }();
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Rig& rig = TheRig();
  std::span<const std::uint8_t> in(data, size);
  const auto next = [&]() -> std::uint8_t {
    if (in.empty()) return 0;
    const std::uint8_t byte = in.front();
    in = in.subspan(1);
    return byte;
  };
  rig.host.Init();
  for (int operations = 0; !in.empty() && operations < 64; ++operations) {
    switch (next()) {
      case 'w': {
        const std::size_t wanted = next();
        const std::size_t length = std::min(wanted, in.size());
        rig.host.Write(in.first(length));
        in = in.subspan(length);
        break;
      }
      case 'r': {
        const std::size_t high = next();
        const std::size_t length = high << 8 | next();
        std::vector<std::uint8_t> buffer(length);
        rig.host.ReadInto(buffer);
        break;
      }
      case 'a': rig.host.Write({0x06}); break;
      case 'c': rig.host.Write({0x18}); break;
      case 'i':
        rig.host.Close();
        rig.host.Init((next() & 1) != 0 ? test::InterpreterHost::Role::kButtonListener
                                        : test::InterpreterHost::Role::kDriver);
        break;
      default: break;
    }
    rig.host.UsbError();
    rig.host.InterpreterError();
  }
  rig.host.Close();
  return 0;
}
