// A hostile scan server of either protocol: whatever it says, the network driver neither crashes nor hangs, holds no
// more than a block, and never reports lines that it has not written.
#include "fuzz/network/is_records.h"
#include "platform/core/api/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // No wait of the driver's may hold the fuzzer up; replies never come late here.
  static const bool fast = (platform::SetClockSpeed(1e5), true);
  if (size == 0 || !fast) return 0;
  const fuzz::NetPlan plan(data[0]);
  const platform::ByteSpan rest(data + 1, size - 1);
  if (plan.is) {
    fuzz::IsConnection connection(fuzz::ReplayedDriver(rest), 1);
    fuzz::RunNetworkSession(plan, connection.Client());
    return 0;
  }
  platform::ByteReader in(rest);
  fuzz::RunNetworkSession(plan, fuzz::NtClientOf({[&](std::span<std::uint8_t> bytes) {
                            in.CopyTo(bytes);
                            return !in.Overran();
                          }}));
  return 0;
}
