// A scanner's replies to the firmware inquiry, as the token client reads them: acknowledgement, reply headers with
// their parameters, and data blocks of any announced length.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/core/api/clock.h"
#include "update/devices/api/scanner_transport.h"
#include "update/devices/api/wxci2.h"

namespace {

// Hands out the input as the scanner's bytes; what is written goes nowhere.
class Replies : public update::Interface {
 public:
  explicit Replies(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  void Close() override {}
  std::int16_t Write(std::span<const std::uint8_t>) override { return update::kTransportOk; }
  std::int16_t Read(std::span<std::uint8_t> buffer) override {
    if (bytes_.size() < buffer.size()) return update::kUsbReadFailed;
    std::copy_n(bytes_.begin(), buffer.size(), buffer.begin());
    bytes_ = bytes_.subspan(buffer.size());
    return update::kTransportOk;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Busy replies are asked again after 100 ms; the fuzzer need not sit those out.
  platform::SetClockSpeed(1000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Replies transport({data, size});
  update::WXCI2Scanner scanner(transport);
  (void)scanner.Open();
  (void)scanner.Version();
  (void)scanner.Close();
  (void)update::WXCI2Scanner::ParseInfoData(platform::Bytes(data, data + size));
  return 0;
}
