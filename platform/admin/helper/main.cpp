// olvex-admin-helper: runs the fixed steps that installing needs with administrator rights, one request at a time
// on its standard input, until that ends. pkexec starts it; it trusts nothing of its caller but the requests, which
// it checks itself.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/admin/helper/steps.h"
#include "platform/admin/wire.h"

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--root") != 0) {
    static constexpr char kUsage[] = "usage: olvex-admin-helper --root FOLDER\n";
    static_cast<void>(::write(STDERR_FILENO, kUsage, sizeof kUsage - 1));
    return 2;
  }
  ::umask(022);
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
    if (!Reply(step ? steps.Run(*step) : kBadRequest)) return 1;
  }
}
