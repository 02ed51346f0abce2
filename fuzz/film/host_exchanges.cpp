// Any sequence of host exchanges, with any buffer lengths, against the film scanner's interpreter and the simulated
// device. Input: operations of one letter each, those of every host exchange target (writes, reads of up to 64 KiB,
// ACK and CAN) and
//   'i'             closes the interpreter and starts it again, as the button listener when the next byte is odd
#include <cstdint>
#include <span>

#include "fuzz/support/host_script.h"
#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/film/api/film_scanner.h"
#include "tests/support/api/folders.h"

namespace {

// A few bytes of input can ask for the whole glass at the highest resolution, which the simulated device takes seconds
// to render and which teaches the search nothing that a small scan does not. So each input may read this much from the
// device; after that its reads fail, as they would from a scanner that has been unplugged.
constexpr std::size_t kDeviceBytesPerInput = std::size_t{4} << 20;

test::DevicePipes Rationed(test::DevicePipes pipes, std::size_t& left) {
  pipes.read = [read = std::move(pipes.read), &left](std::span<std::uint8_t> bytes) {
    if (bytes.size() > left) return false;
    left -= bytes.size();
    return read(bytes);
  };
  return pipes;
}

struct Rig {
  sim::FilmScanner scanner;
  std::size_t deviceBytesLeft = 0;
  test::InterpreterHost host{test::Component("InterpreterFilm.bundle"),
                             Rationed(test::PipesTo(scanner.Pipes()), deviceBytesLeft)};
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
  fuzz::ScriptReader script({data, size});
  rig.deviceBytesLeft = kDeviceBytesPerInput;
  rig.host.Init();
  fuzz::PlayHostScript(rig.host, script, [&](std::uint8_t op, fuzz::ScriptReader& rest) {
    if (op != 'i') return;
    rig.host.Close();
    rig.host.Init((rest.Next() & 1) != 0 ? test::InterpreterHost::Role::kButtonListener
                                         : test::InterpreterHost::Role::kDriver);
  });
  rig.host.Close();
  return 0;
}
