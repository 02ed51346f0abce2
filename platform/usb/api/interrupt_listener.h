// Reports from an interrupt pipe, delivered on a run loop. A library of its own, platform_usb_interrupts, so that the
// rest of the USB layer needs no run loop.
#pragma once

#include <memory>
#include <thread>

#include "platform/usb/api/usb.h"

namespace platform::usb {

// Keeps a read outstanding until it is destroyed or the read fails; a failure is the last thing reported.
class InterruptListener {
 public:
  using Completion = std::function<void(Status status, std::span<const std::uint8_t> report)>;

  // `completion` runs on the calling thread's run loop. The interface must stay open while the listener exists.
  InterruptListener(Interface& interface, const Endpoint& pipe, Completion completion);
  // Destroy it on the same thread; its own completion may. Reports that are still on their way are dropped.
  ~InterruptListener();

 private:
  struct Mailbox;
  std::unique_ptr<Mailbox> mailbox_;
  std::jthread reader_;
};

}  // namespace platform::usb
