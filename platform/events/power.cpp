#include "platform/events/api/power.h"

#include <systemd/sd-bus.h>

#include <optional>

#include "platform/events/api/run_loop.h"

namespace platform {
namespace {

// A bus that hangs must not hold up a scan.
constexpr std::uint64_t kBusTimeoutMicroseconds = 2'000'000;

}  // namespace

// The login manager announces both on the system bus, which vouches for the sender's name.
struct PowerObserver::State {
  ~State() {
    watch.reset();
    sd_bus_close_unref(bus);
  }

  bool Subscribe() {
    const auto onSignal = [](sd_bus_message* message, void* state, sd_bus_error*) {
      int sleeps = 0;
      // Anybody may address a signal to this connection alone; the real notice is a broadcast.
      if (!sd_bus_message_get_destination(message) && sd_bus_message_read(message, "b", &sleeps) > 0) {
        static_cast<State*>(state)->onEvent(sleeps ? PowerEvent::kWillSleep : PowerEvent::kHasWoken);
      }
      return 0;
    };
    return sd_bus_open_system(&bus) >= 0 && sd_bus_set_method_call_timeout(bus, kBusTimeoutMicroseconds) >= 0 &&
           sd_bus_match_signal(bus, nullptr, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "PrepareForSleep", onSignal, this) >= 0;
  }

  void Dispatch() {
    int result = 0;
    do result = sd_bus_process(bus, nullptr);
    while (result > 0);
    if (result < 0 || sd_bus_is_open(bus) <= 0) watch.reset();
  }

  std::function<void(PowerEvent)> onEvent;
  sd_bus* bus = nullptr;
  std::optional<FileWatch> watch;
};

PowerObserver::PowerObserver(std::function<void(PowerEvent)> onEvent) : state_(std::make_unique<State>()) {
  state_->onEvent = std::move(onEvent);
  if (!state_->Subscribe()) return;
  state_->watch.emplace(sd_bus_get_fd(state_->bus), [state = state_.get()] { state->Dispatch(); });
  state_->Dispatch();
}

PowerObserver::~PowerObserver() = default;

bool PowerObserver::IsRegistered() const { return state_->watch.has_value(); }

}  // namespace platform
