// Starts when the device answers ACK, and then sends every exchange to it. The byte 'M' asks for too much memory.
#include <new>

#include "interpreters/frame/api/frame.h"

namespace interpreter {
namespace {

class Echo : public CommandEngine {
 public:
  explicit Echo(CUSBDriver& usb) : usb_(usb) {}

  bool ProcessCommand(MutableBytes buffer) override {
    if (!buffer.empty() && buffer[0] == 'M') throw std::bad_alloc();
    whole_subscan_num = static_cast<std::int64_t>(buffer.size());
    return usb_.SendData(buffer);
  }

 private:
  CUSBDriver& usb_;
};

}  // namespace

std::unique_ptr<CommandEngine> MakeScanner(CUSBDriver& usb) { return std::make_unique<Echo>(usb); }

bool CUSD::InitializeScanner() {
  std::uint8_t answer = 0;
  return USBRead({&answer, 1}) && answer == kAck;
}

}  // namespace interpreter
