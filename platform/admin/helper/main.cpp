// olvex-admin-helper: runs the fixed steps that installing needs with administrator rights, one request at a time
// on its standard input, until that ends. pkexec starts it; it trusts nothing of its caller but the requests, which
// it checks itself.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/admin/helper/steps.h"
#include "platform/admin/helper/told.h"
#include "platform/admin/wire.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"

namespace {

using namespace platform::admin;

bool ReadAll(std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t got = ::read(STDIN_FILENO, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

bool Reply(int result) {
  const platform::Bytes reply = wire::EncodeReply(result);
  std::span<const std::uint8_t> left(reply);
  while (!left.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, left.data(), left.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    left = left.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

// Where the helper's notes go: the errors that its caller gave it, whatever they are (a pipe left full, a terminal
// held, a file on a file system of the caller's that never answers a write), so that they never hold the helper, and
// with it the installation's lock, in the middle of a step. A note goes into a pipe of the helper's own without
// waiting, and what that pipe does not take at once is left out; a thread of its own passes the notes on, and it alone
// waits for whoever takes them.
class Notes {
 public:
  // How long the end of the helper waits for the last notes to be taken.
  static constexpr platform::Duration kDrainAtEnd = std::chrono::seconds(2);

  Notes() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    platform::Descriptor write(ends[1]);
    // The thread may outlive this object at the helper's end: what it shares is its own, the read end included.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
      if (::fcntl(write.Get(), F_SETFL, O_NONBLOCK) != 0) throw std::system_error(errno, std::generic_category());
      std::thread([read = ends[0], ended] { PassOn(read, *ended); }).detach();
    } catch (const std::system_error&) {
      ::close(ends[0]);
      return;
    }
    write_ = std::move(write);
    ended_ = std::move(ended);
  }
  ~Notes() {
    if (!write_) return;
    std::fflush(stderr);
    write_ = platform::Descriptor();
    const platform::Deadline deadline(kDrainAtEnd);
    while (!*ended_ && !deadline.Passed()) platform::SleepFor(std::chrono::milliseconds(10));
  }
  Notes(const Notes&) = delete;
  Notes& operator=(const Notes&) = delete;

  static ssize_t Write(void* cookie, const char* data, std::size_t size) {
    const Notes& notes = *static_cast<const Notes*>(cookie);
    if (notes.write_) static_cast<void>(::write(notes.write_.Get(), data, size));
    return static_cast<ssize_t>(size);
  }

 private:
  static void PassOn(int read, std::atomic<bool>& ended) {
    char chunk[1 << 14];
    while (true) {
      const ssize_t got = ::read(read, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      // What the caller's errors refuse is left out; the notes after it still go.
      for (ssize_t done = 0; done < got;) {
        const ssize_t written = ::write(STDERR_FILENO, chunk + done, static_cast<std::size_t>(got - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += written;
      }
    }
    ::close(read);
    ended = true;
  }

  platform::Descriptor write_;
  std::shared_ptr<std::atomic<bool>> ended_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--root") != 0) {
    static constexpr char kUsage[] = "usage: olvex-admin-helper --root FOLDER\n";
    static_cast<void>(::write(STDERR_FILENO, kUsage, sizeof kUsage - 1));
    return 2;
  }
  ::umask(022);
  // A caller that went away makes the reply fail, not the helper die before it removes its copies.
  ::signal(SIGPIPE, SIG_IGN);
  // Nor does the terminal of the caller's session stop it, by its suspend character or because its notes are written
  // there from a job in the background: a stop would hold it, and the installation's lock, in the middle of a step.
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU}) ::signal(stop, SIG_IGN);
  static Notes notes;
  if (FILE* written =
          ::fopencookie(&notes, "w", {.read = nullptr, .write = Notes::Write, .seek = nullptr, .close = nullptr})) {
    ::setvbuf(written, nullptr, _IOLBF, BUFSIZ);
    stderr = written;
  }
  Steps steps(argv[2]);
  if (!steps.Ready()) return 2;
  if (!Reply(kOk)) return 1;
  while (true) {
    std::uint8_t header[wire::kHeaderSize];
    if (!ReadAll(header)) return 0;
    const auto length = wire::BodyLength(header);
    // A stream that has lost its frames cannot be trusted further.
    if (!length) return 1;
    std::vector<std::uint8_t> body(*length);
    if (!ReadAll(body)) return 1;
    const auto step = wire::ParseBody(body);
    if (!Reply(step ? steps.Run(*step) : Tell(kBadRequest, "a request that is no step was refused"))) return 1;
  }
}
