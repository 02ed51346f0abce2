#include <atomic>
#include <exception>
#include <utility>

#include "companions/transports/port.h"
#include "platform/core/api/export.h"
#include "scan/devpipe/api/transport.h"

namespace transport {
namespace {

constexpr std::int16_t kDone = 0;
constexpr std::int16_t kFailed = -1;

// A plain pointer stays valid while the process exits, when DevPipe may still ask for a close. A cancel reads it
// from another thread.
std::atomic<Port*> g_port = nullptr;

// Also runs when the bundle is unloaded.
[[gnu::destructor]] void Close() { delete g_port.exchange(nullptr); }

bool Serve(std::int32_t selector, void* first, std::intptr_t second) {
  if (selector == kClose) {
    Close();
    return true;
  }
  if (selector == kCancel) {
    if (Port* const port = g_port) port->Cancel();
    return true;
  }
  if (!g_port) g_port = new Port;
  if (selector == kOpen) return OpenPort(*g_port.load(), first, second);
  if ((selector != kRead && selector != kWrite) || !first || second < 0) return false;
  const std::span bytes(static_cast<std::uint8_t*>(first), second);
  Port& port = *g_port;
  return selector == kRead ? port.Read(bytes) : port.Write(bytes);
}

}  // namespace
}  // namespace transport

OLVEX_EXPORT std::int16_t GetDDFunc(std::int32_t selector, void* first, std::intptr_t second) {
  return platform::ExportGuard(transport::kFailed, [&] {
    return transport::Serve(selector, first, second) ? transport::kDone : transport::kFailed;
  });
}
