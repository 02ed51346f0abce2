// Any sequence of host exchanges, with any buffer lengths, against the film scanner's interpreter and the simulated
// device. Input: operations of one letter each, those of every host exchange target (writes, reads of up to 64 KiB,
// ACK and CAN) and
//   'i'             closes the interpreter and starts it again, as the button listener when the next byte is odd
#include <cstdint>

#include "fuzz/support/host_script.h"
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
  fuzz::ScriptReader script({data, size});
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
