// Reads the input as the helper reads its standard input, and checks every path of each request as the helper
// would before acting; nothing is acted on.
#include <cstdlib>

#include "platform/admin/helper/steps.h"
#include "platform/admin/wire.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static admin::Steps steps("/");
  ByteSpan input(data, size);
  while (input.size() >= admin::wire::kHeaderSize) {
    const auto length = admin::wire::BodyLength(input.first(admin::wire::kHeaderSize));
    if (!length) break;
    input = input.subspan(admin::wire::kHeaderSize);
    if (*length > input.size()) break;
    const auto step = admin::wire::ParseBody(input.first(*length));
    input = input.subspan(*length);
    if (!step) continue;
    // What was read can be written again, to the same bytes.
    const Bytes again = admin::wire::EncodeRequest(*step);
    const auto reread = admin::wire::ParseBody(ByteSpan(again).subspan(admin::wire::kHeaderSize));
    if (!reread || reread->path != step->path || reread->argument != step->argument) std::abort();
    for (const std::string* path : {&step->path, &step->target}) {
      const std::string writable = steps.Writable(*path);
      if (!writable.empty() && !admin::IsPlainPath(writable)) std::abort();
    }
    static_cast<void>(admin::ApplyMode(step->argument, 0644, false));
  }
  return 0;
}
