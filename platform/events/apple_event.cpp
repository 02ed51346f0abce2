/*
 * Converts values to typed descriptors and back, and sends events to other running programs. Both
 * forms of sending look the target up in a list of programs fetched for that call, then share one
 * path that connects, sends and, if a reply is wanted, waits for it on the same connection. The
 * first step that fails ends the call with its error.
 */
#include "platform/events/api/apple_event.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/events/registry.h"
#include "platform/events/wire.h"

namespace platform {
namespace {

constexpr OSType kLongType = 'long';
constexpr OSType kSpecType = 'fss ';

// The value that `read` makes of exactly the bytes of a descriptor of that type.
template <class Read>
auto Decoded(const AEDesc& descriptor, OSType type, Read read) {
  // The read comes first and is judged afterwards: too few bytes show as an overrun, left-over
  // bytes as not being at the end. A 'long' of 5 bytes thus gives nothing.
  ByteReader in(descriptor.data);
  const auto value = std::invoke(read, in);
  return descriptor.type == type && in.AtEnd() && !in.Overran() ? std::optional(value) : std::nullopt;
}

bool WaitUntilReadable(int socket, Duration timeout) {
  // Fixed once, so that a signal does not restart the wait: interrupted after 20 of 60 seconds,
  // poll is called again with 40.
  const Deadline deadline(timeout);
  pollfd readable{.fd = socket, .events = POLLIN};
  int ready = 0;
  do ready = poll(&readable, 1, RealMilliseconds(deadline.Remaining()));
  while (ready < 0 && errno == EINTR);
  // A hang-up also counts as ready, which leaves it to the receive to report.
  return ready > 0;
}

OSErr SendTo(const std::optional<RunningProgram>& target, const AppleEvent& event, AppleEvent* reply,
             Duration timeout) {
  if (!target) return kProcessNotFound;
  const auto connection = registry::Connect(*target);
  if (!connection) return connection.error;
  const OSErr sent = wire::Send(connection->Get(), event);
  if (sent != kNoErr || !reply) return sent;

  if (!WaitUntilReadable(connection->Get(), timeout)) return kEventTimedOut;
  // From here on the caller's reply is overwritten, even when receiving fails; the earlier returns
  // leave it untouched.
  auto answer = wire::Receive(connection->Get());
  *reply = std::move(answer.value);
  return answer.error;
}

template <class Key>
std::optional<RunningProgram> FindRunning(Key key, Key RunningProgram::*field) {
  const std::vector<RunningProgram> programs = RunningPrograms();
  // The first match wins, and is copied out because the list is local.
  const auto found = std::ranges::find(programs, key, field);
  return found != programs.end() ? std::optional(*found) : std::nullopt;
}

}  // namespace

AEDesc AEDesc::Long(std::int32_t value) { return {kLongType, ByteWriter().I32(value).Take()}; }

AEDesc AEDesc::Spec(const FSSpec& spec) {
  ByteWriter out;
  WriteFSSpec(out, spec);
  return {kSpecType, out.Take()};
}

std::optional<std::int32_t> AEDesc::AsLong() const { return Decoded(*this, kLongType, &ByteReader::I32); }

std::optional<FSSpec> AEDesc::AsSpec() const { return Decoded(*this, kSpecType, ReadFSSpec); }

const AEDesc* AppleEvent::Find(OSType keyword) const {
  const auto found = parameters.find(keyword);
  // Points into the event's own map, so it is valid only while that entry exists.
  return found != parameters.end() ? &found->second : nullptr;
}

OSErr AppleEvent::ErrorNumber() const {
  const AEDesc* error = Find(kErrorNumber);
  // An 'errn' of another type or size reads as 0, like a missing one.
  return static_cast<OSErr>(error ? error->AsLong().value_or(kNoErr) : kNoErr);
}

std::optional<RunningProgram> FindRunningProgram(OSType signature) {
  return FindRunning(signature, &RunningProgram::signature);
}

OSErr SendAppleEvent(ProcessSerialNumber target, const AppleEvent& event, AppleEvent* reply, Duration timeout) {
  return SendTo(FindRunning(target, &RunningProgram::serial), event, reply, timeout);
}

OSErr SendAppleEvent(OSType signature, const AppleEvent& event, AppleEvent* reply, Duration timeout) {
  return SendTo(FindRunningProgram(signature), event, reply, timeout);
}

}  // namespace platform
