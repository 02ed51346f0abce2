// The exports that the push-button host calls.
#include <memory>

#include "platform/core/api/export.h"
#include "plugins/buttonwatch/button_watch.h"

namespace {

// Set only after Start succeeded, so a failed start leaves no listener, not even the earlier one.
std::unique_ptr<buttonwatch::CPushButtonWatch> gPushButtonWatch;

}  // namespace

OLVEX_EXPORT std::int32_t TWAINButtonPluginStart(const std::uint32_t* location, const std::uint32_t* fireWire,
                                                 const std::uint8_t* block, std::uint32_t reference) {
  return platform::ExportGuard(std::int32_t{-108}, [&]() -> std::int32_t {
    // A second start replaces the listener that runs, which would otherwise poll on unwatched.
    gPushButtonWatch.reset();
    const std::uint32_t usbLocation = location ? *location : 0;
    // The first word is the high half: {1, 2} gives 0x0000000100000002.
    const std::uint64_t guid = fireWire ? (std::uint64_t{fireWire[0]} << 32 | fireWire[1]) : 0;
    auto listener = std::make_unique<buttonwatch::CPushButtonWatch>(block, reference);
    const int result = listener->Start(usbLocation, guid);
    // Returning destroys the failed listener, which closes what it had opened. Codes are cut to 16
    // bits with their sign, so -50 stays -50.
    if (result != 0) return static_cast<std::int16_t>(result);
    gPushButtonWatch = std::move(listener);
    return 0;
  });
}

OLVEX_EXPORT std::int32_t TWAINButtonPluginStop() {
  return platform::ExportGuard(std::int32_t{-108}, [&]() -> std::int32_t {
    // Does nothing when no listener runs.
    gPushButtonWatch.reset();
    return 0;
  });
}
