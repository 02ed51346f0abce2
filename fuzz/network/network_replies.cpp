// A hostile NT scan server: whatever it says, the network driver neither crashes nor hangs, holds no more than a
// block, and never reports lines that it has not written.
#include "fuzz/network/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  platform::ByteReader in({data + 1, size - 1});
  fuzz::RunNetworkSession(fuzz::NetPlan(data[0]), {[&](std::span<std::uint8_t> bytes) {
                            in.CopyTo(bytes);
                            return !in.Overran();
                          }});
  return 0;
}
