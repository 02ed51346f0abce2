// A TWAIN application that scans without the source's window, so that the source shows its own progress window on
// the display that it is given; the progress window test presses Cancel there. It prints how the transfer ended:
// "done", "cancelled", or "failed" with the condition code. A second argument sets the resolution, in dots per inch.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "companions/scan/api/host.h"

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: progress_host SOURCE [DPI]\n");
    return 2;
  }
  twain::Host host("Progress host");
  if (!host.Open(argv[1])) {
    std::printf("not opened\n");
    return 1;
  }
  if (!host.Set(CAP_INDICATORS, twain::Value::Flag(true))) {
    std::printf("no progress window\n");
    return 1;
  }
  for (const TW_UINT16 id : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) {
    if (argc == 3 && !host.Set(id, twain::Value::Real(std::atof(argv[2])))) {
      std::printf("no resolution of %s\n", argv[2]);
      return 1;
    }
  }
  const auto limit = std::chrono::steady_clock::now() + 120s;
  if (!host.Enable(false) ||
      host.WaitForMessage([&] { return std::chrono::steady_clock::now() > limit; }) != MSG_XFERREADY) {
    std::printf("no transfer\n");
    return 1;
  }
  const twain::Outcome outcome =
      host.TransferBands([](const TW_IMAGEMEMXFER&, std::span<std::uint8_t>) { return true; });
  if (outcome.code == TWRC_XFERDONE) {
    std::printf("done\n");
  } else if (outcome.code == TWRC_CANCEL) {
    std::printf("cancelled\n");
  } else {
    std::printf("failed %u\n", unsigned{outcome.condition});
  }
  std::fflush(stdout);
  return 0;
}
