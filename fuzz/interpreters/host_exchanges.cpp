// Any sequence of host exchanges, with any buffer lengths, against one of the interpreters and its simulated device.
// The first byte picks the interpreter ('F' the feeder, 'R' the front end, anything else the sheet scanner); the rest
// are operations of one letter each, those of every host exchange target (writes, reads, ACK and CAN) and
//   's'             puts a sheet into the device, 'k' presses its keys
//   'i'             closes the interpreter and starts it again, at most kMostRestarts times an input
#include <cstdint>
#include <memory>
#include <span>

#include "fuzz/support/host_script.h"
#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/clock.h"
#include "sim/feeder/api/feeder_scanner.h"
#include "sim/scanner/api/scanner.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"

namespace {

// A start computes the interpreter's tables afresh, tens of milliseconds under the sanitizers, so that an input of
// nothing but restarts took seconds. A few restarts reach what many would.
constexpr int kMostRestarts = 4;

// One interpreter over its device. Further interpreters join by adding a rig.
class Rig {
 public:
  virtual ~Rig() = default;
  virtual test::InterpreterHost& Host() = 0;
  virtual void Insert() = 0;
  virtual void Keys(std::uint8_t keys) = 0;
};

class FeederRig : public Rig {
 public:
  FeederRig() { host_.KeepLoaded(); }
  test::InterpreterHost& Host() override { return host_; }
  void Insert() override { scanner_.LoadFeeder({sim::NoisePage(64, 40, 300)}); }
  void Keys(std::uint8_t) override { scanner_.PressButton(); }

 private:
  sim::FeederScanner scanner_;
  test::InterpreterHost host_{test::Component("InterpreterFeeder.bundle"), test::PipesTo(scanner_.Pipes())};
};

// The front end passes its traffic to a scanner that speaks the protocol itself.
class FrontRig : public Rig {
 public:
  FrontRig() { host_.KeepLoaded(); }
  test::InterpreterHost& Host() override { return host_; }
  void Insert() override { scanner_.PlaceOnGlass(sim::NoisePage(64, 40, 300)); }
  void Keys(std::uint8_t keys) override { scanner_.PressButton(static_cast<std::uint8_t>(keys & 3)); }

 private:
  test::DevicePipes Pipes() {
    return {.read =
                [this](std::span<std::uint8_t> buffer) {
                  std::size_t done = 0;
                  for (int tries = 0; done < buffer.size() && tries < 1000; ++tries)
                    done += scanner_.Read(buffer.subspan(done));
                  return done == buffer.size();
                },
            .write =
                [this](platform::ByteSpan bytes) {
                  scanner_.Write(bytes);
                  return true;
                },
            .control = [](PmddDeviceRequest&) { return false; }};
  }

  sim::Scanner scanner_;
  test::InterpreterHost host_{test::Component("InterpreterFront.bundle"), Pipes()};
};

class SheetRig : public Rig {
 public:
  SheetRig() { host_.KeepLoaded(); }
  test::InterpreterHost& Host() override { return host_; }
  void Insert() override { scanner_.InsertSheet(sim::CalibrationSheet()); }
  void Keys(std::uint8_t keys) override { scanner_.PressKeys(keys & 3); }

 private:
  sim::SheetScanner scanner_;
  test::InterpreterHost host_{test::Component("InterpreterSheet.bundle"), test::PipesTo(scanner_.Pipes())};
};

// One host at a time: the callbacks find it through a global. A change of interpreter replaces the rig, and closing
// an interpreter waits for its own threads, so none calls the host of the one before.
Rig& TheRig(std::uint8_t choice) {
  static std::unique_ptr<Rig> rig;
  static std::uint8_t current = 0;
  const std::uint8_t wanted = choice == 'F' || choice == 'R' ? choice : 'S';
  if (!rig || wanted != current) {
    platform::SetClockSpeed(10000);
    rig.reset();
    if (wanted == 'F') {
      rig = std::make_unique<FeederRig>();
    } else if (wanted == 'R') {
      rig = std::make_unique<FrontRig>();
    } else {
      rig = std::make_unique<SheetRig>();
    }
    current = wanted;
  }
  return *rig;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Rig& rig = TheRig(data[0]);
  test::InterpreterHost& host = rig.Host();
  fuzz::ScriptReader script({data + 1, size - 1});
  host.Init(test::InterpreterHost::Role::kButtonListener);
  int restarts = 0;
  fuzz::PlayHostScript(host, script, [&](std::uint8_t op, fuzz::ScriptReader& rest) {
    switch (op) {
      case 's': rig.Insert(); break;
      case 'k': rig.Keys(rest.Next()); break;
      case 'i':
        if (++restarts > kMostRestarts) break;
        host.Close();
        host.Init(test::InterpreterHost::Role::kButtonListener);
        break;
      default: break;
    }
  });
  host.Close();
  return 0;
}
