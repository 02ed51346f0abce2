// Whatever a scanner says, the driver neither crashes nor hangs, and never reports lines that it has not written.
#include "fuzz/driver/session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0) fuzz::RunSession(fuzz::Plan(data[0]), test::Replaying({data + 1, size - 1}));
  return 0;
}
