// What an IS peer sends: the greeting, the job's acknowledgements, data replies and events, read through the
// transport from the far end of a socket pair.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "update/devices/api/scanner_transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)update::ParseIsHeader({data, size});
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
  // The peer's bytes all wait in the pair before the transport reads; then the peer stops writing.
  const std::size_t sent = std::min<std::size_t>(size, 100'000);
  const ssize_t written = sent ? write(ends[1], data, sent) : 0;
  shutdown(ends[1], SHUT_WR);
  if (written >= 0) {
    update::ISInterface transport;
    transport.SetTimeout(1);
    if (transport.OpenWithSocket(ends[0]) == update::kTransportOk) {
      std::uint8_t reply[64];
      (void)transport.Read(reply);
      transport.Close();
    }
  } else {
    close(ends[0]);
  }
  close(ends[1]);
  return 0;
}
