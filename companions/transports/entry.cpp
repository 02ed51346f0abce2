#include <exception>

#include "companions/transports/port.h"
#include "scan/devpipe/api/transport.h"

namespace transport {
namespace {

constexpr std::int16_t kDone = 0;
constexpr std::int16_t kFailed = -1;

// One per loaded bundle; unloading closes it.
Port g_port;

bool Serve(std::int32_t selector, void* first, std::intptr_t second) {
  if (selector == kOpen) return OpenPort(g_port, first, second);
  if (selector == kClose) {
    g_port.Close();
    return true;
  }
  if ((selector != kRead && selector != kWrite) || !first || second < 0) return false;
  const std::span bytes(static_cast<std::uint8_t*>(first), second);
  return selector == kRead ? g_port.Read(bytes) : g_port.Write(bytes);
}

}  // namespace
}  // namespace transport

OLVEX_EXPORT std::int16_t GetDDFunc(std::int32_t selector, void* first, std::intptr_t second) try {
  return transport::Serve(selector, first, second) ? transport::kDone : transport::kFailed;
} catch (const std::exception&) {
  return transport::kFailed;
}
