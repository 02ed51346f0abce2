// Olvex Research: hears the updater's registration notice and keeps what it was told, for the research programme.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/distributed_notice.h"
#include "platform/events/api/run_loop.h"

namespace {

constexpr std::string_view kRegistrationDidFinish = "com.olvex.IJPrinter.Ocrp.userRegistrationDidFinishNotification";
volatile std::sig_atomic_t ending = 0;

bool Keep(const std::string& path, const platform::PropertyList& notice) {
  return platform::SaveFileAtomically(path, notice.ToXml(), 0600);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "--record") {
    std::fprintf(stderr, "usage: %s --record FILE\n", argv[0]);
    return 2;
  }
  const std::string record = argv[2];
  std::signal(SIGTERM, [](int) { ending = 1; });
  std::signal(SIGINT, [](int) { ending = 1; });
  platform::DistributedNoticeObserver observer(std::string(kRegistrationDidFinish),
                                               [&](const platform::PropertyList& notice) {
                                                 if (!Keep(record, notice)) {
                                                   std::fprintf(stderr, "the notice could not be kept\n");
                                                 }
                                               });
  if (!observer.IsListening()) {
    std::fprintf(stderr, "cannot listen for the registration notice\n");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  const auto loop = platform::RunLoop::Current();
  while (!ending) loop->RunOnce(std::chrono::milliseconds(200));
  return 0;
}
