#include "companions/scan/terminal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/core/api/user_cancel.h"

namespace terminal {
namespace {

int shownPercent = -1;

}  // namespace

void HoldStandardStreams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // Read-only, so that what is written there fails as on the closed stream; the lowest free number is this one.
    const int held = open("/dev/null", O_RDONLY);
    if (held >= 0 && held != stream) close(held);
  }
}

void CatchInterrupts() {
  // However many come, the scan ends once and in good order: a signal to the whole process group, as from `timeout`,
  // reaches olvex-scan once directly and once more from olvex-sim. The cancel reaches the waits of a scanner that is
  // still being opened, which no progress callback can stop.
  platform::CancelOnStopSignals();

  // A closed pipe and a file beyond the size limit make the write fail, which is told and leaves no draft, instead of
  // ending the program on the spot. A handler, unlike ignoring, does not pass on to the programs it starts.
  struct sigaction failWrite {};
  failWrite.sa_handler = [](int) {};
  failWrite.sa_flags = SA_RESTART;
  for (const int signal : {SIGPIPE, SIGXFSZ}) sigaction(signal, &failWrite, nullptr);
}

bool Interrupted() { return platform::UserCancelRequested(); }

void ShowProgress(int page, int percent) {
  if (percent == shownPercent || !isatty(STDERR_FILENO)) return;
  shownPercent = percent;
  dprintf(STDERR_FILENO, "\rScanning page %d: %3d %%", page, percent);
}

void ClearProgress() {
  if (shownPercent >= 0) dprintf(STDERR_FILENO, "\r\033[K");
  shownPercent = -1;
}

// Only the stream is replaced, not the descriptor, so the report of a crash still gets out.
HeldAlerts::HeldAlerts() : held_(open_memstream(&text_, &size_)) {
  if (held_) stderr = held_;
}

HeldAlerts::~HeldAlerts() {
  if (!held_) return;
  stderr = real_;
  std::fclose(held_);
  std::fwrite(text_, 1, size_, stderr);
  std::free(text_);
}

void HeldAlerts::Drop() {
  if (held_ && std::fflush(held_) == 0) std::rewind(held_);
}

std::string HeldAlerts::TakeFirst() {
  if (!held_ || std::fflush(held_) != 0) return {};
  const std::string all(text_, size_), prefix = std::string(program_invocation_short_name) + ": ";
  const std::size_t start = all.find(prefix);
  if (start == std::string::npos) return {};
  std::rewind(held_);

  const std::size_t first = start + prefix.size();
  return all.substr(first, all.find('\n', first) - first);
}

}  // namespace terminal
