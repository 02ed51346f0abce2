#pragma once

#include <functional>
#include <memory>

namespace platform {

enum class PowerEvent { kWillSleep, kHasWoken };

// Tells of the system's sleep and wake on the creating thread's run loop, for as long as it lives.
// Its own callback must not destroy it.
class PowerObserver {
 public:
  explicit PowerObserver(std::function<void(PowerEvent)> onEvent);
  ~PowerObserver();

  // False on a system without a system bus, where no notice ever comes.
  bool IsRegistered() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
