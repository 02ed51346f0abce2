/*
 * Sends administrator steps to a separate elevated helper process and returns its results. One
 * shared object holds the child and a socket to it. The first step starts the helper, later steps
 * reuse it, and it stays until it is released or an exchange with it fails. Each exchange is one
 * request followed by one reply, under a mutex, so a reply belongs to the request just sent.
 */
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/admin/api/admin.h"
#include "platform/admin/wire.h"
#include "platform/core/api/descriptor.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/child_process.h"

namespace platform::admin {
namespace {

constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorized = 127;

bool WriteAll(int descriptor, ByteSpan bytes) {
  while (!bytes.empty()) {
    // A helper that has ended makes this fail, and does not end the program.
    const ssize_t written = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool ReadAll(int descriptor, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t got = ::read(descriptor, bytes.data(), bytes.size());
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the stream, so a reply cut short counts as a failure even when some of
    // its bytes came.
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

std::optional<int> ReadReply(int descriptor) {
  std::uint8_t reply[wire::kReplySize];
  if (!ReadAll(descriptor, reply)) return std::nullopt;
  return wire::ParseReply(reply);
}

class Authorization {
 public:
  static Authorization& Shared() {
    // Never deleted, so no destructor runs at exit; the socket closes with the process, and the
    // helper then reads the end of its input.
    static Authorization& shared = *new Authorization;
    return shared;
  }

  int Run(const Step& step) {
    // Held through the start and the whole exchange, so a release waits for a running step to
    // finish.
    const std::lock_guard lock(mutex_);
    if (!helper_) {
      if (const int started = Start(); started != kOk) return started;
    }
    const Bytes request = wire::EncodeRequest(step);
    std::optional<int> result;
    if (WriteAll(helperEnd_.Get(), request)) result = ReadReply(helperEnd_.Get());
    if (!result) {
      // The helper is gone: whatever it was doing, the rights went with it.
      Stop();
      return kNoAuthorization;
    }
    return *result;
  }

  void Release() {
    const std::lock_guard lock(mutex_);
    Stop();
  }

 private:
  int Start() {
    // One stream socket is the helper's standard input and output.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return kNoAuthorization;
    Descriptor ours(ends[0]), theirs(ends[1]);

    const std::string helper = FolderPath(Folder::kInstallation) + "/bin/olvex-admin-helper";
    const char* elevate = std::getenv("OLVEX_ELEVATE");
    const bool standIn = elevate != nullptr && *elevate != '\0';
    ChildProcess::Options options;
    options.input = theirs.Get();
    options.output = theirs.Get();
    auto child =
        ChildProcess::Start({standIn ? std::string(elevate) : "pkexec", helper, "--root", TargetRoot()}, options);
    if (!child) return kNoAuthorization;
    // With this copy left open, the read below would never see the stream end if the helper exits
    // without a reply.
    theirs = Descriptor();

    const std::optional<int> ready = ReadReply(ours.Get());
    // An empty result also differs from kOk. A helper that exits with 2 before replying gives
    // kNoAuthorization, while an exit with 126 gives kCanceled.
    if (ready != kOk) {
      const auto status = child->Wait(std::chrono::seconds(10));
      if (!status) child->Kill();
      if (status && status->exited && status->code == kPkexecDismissed) return kCanceled;
      if (status && status->exited && status->code == kPkexecNotAuthorized) return kDenied;
      return kNoAuthorization;
    }
    // Stored only after the helper has reported ready, so a failed start leaves this empty and the
    // next step tries again.
    helper_ = std::move(*child);
    helperEnd_ = std::move(ours);
    return kOk;
  }

  void Stop() {
    if (!helper_) return;
    // Its input ends, and so does it.
    helperEnd_ = Descriptor();
    if (!helper_.Wait(std::chrono::seconds(10))) helper_.Kill();
    helper_ = ChildProcess();
  }

  std::mutex mutex_;
  ChildProcess helper_;
  Descriptor helperEnd_;
};

}  // namespace

int Run(const Step& step) { return Authorization::Shared().Run(step); }

void ReleaseAuthorization() { Authorization::Shared().Release(); }

std::string TargetRoot() {
  const char* home = std::getenv("OLVEX_HOME");
  // An empty value counts as unset. With "/tmp/x" the root is "/tmp/x/root".
  if (home == nullptr || *home == '\0') return "/";
  // The helper acts only on a root that already holds the installation's two folders: they are made with it.
  const std::string root = std::string(home) + "/root";
  std::error_code ignored;
  for (const char* folder : {"/Applications", "/Library"}) std::filesystem::create_directories(root + folder, ignored);
  return root;
}

std::string InstalledPath(std::string_view path) { return InstalledPathBelow(TargetRoot(), path); }

}  // namespace platform::admin
