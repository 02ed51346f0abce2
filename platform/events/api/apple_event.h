// Typed events with replies between the programs of one user.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/types.h"
#include "platform/events/api/programs.h"

namespace platform {

constexpr OSErr kWrongDescriptorType = -1700;
constexpr OSErr kDescriptorNotFound = -1701;
constexpr OSErr kEventNotHandled = -1708;
constexpr OSErr kEventTimedOut = -1712;
constexpr OSErr kConnectionLost = -609;
constexpr OSErr kReceiverBusy = -917;  // Too many events are waiting for the receiver.

constexpr OSType kListType = 'list';
constexpr OSType kDirectObject = '----';
constexpr OSType kErrorNumber = 'errn';  // Of a reply: the handler's result, when that is not 0.

// A typed value: bytes, or for the type 'list' other values.
struct AEDesc {
  static AEDesc Of(OSType type, std::span<const std::uint8_t> bytes) { return {type, {bytes.begin(), bytes.end()}}; }
  static AEDesc List(std::vector<AEDesc> items) { return {kListType, {}, std::move(items)}; }
  static AEDesc Long(std::int32_t value);  // 'long'
  static AEDesc Spec(const FSSpec& spec);  // 'fss '

  // Nothing for a value of another type or size.
  std::optional<std::int32_t> AsLong() const;
  std::optional<FSSpec> AsSpec() const;

  bool operator==(const AEDesc&) const = default;

  OSType type = 'null';
  std::vector<std::uint8_t> data;
  std::vector<AEDesc> items;
};

struct AppleEvent {
  const AEDesc* Find(OSType keyword) const;
  // The 'errn' of a reply; 0 without one.
  OSErr ErrorNumber() const;

  bool operator==(const AppleEvent&) const = default;

  OSType eventClass = 0;
  OSType eventId = 0;
  std::map<OSType, AEDesc> parameters;
};

// Sending works on any thread. With `reply` it waits for one, running no loop meanwhile; without, it returns at once.
// The result tells of the delivery; what the handler answered is the reply's ErrorNumber. -50 for an event above
// 64 KB.
constexpr Duration kDefaultReplyTimeout = std::chrono::seconds(60);
OSErr SendAppleEvent(ProcessSerialNumber target, const AppleEvent& event, AppleEvent* reply = nullptr,
                     Duration timeout = kDefaultReplyTimeout);
OSErr SendAppleEvent(OSType signature, const AppleEvent& event, AppleEvent* reply = nullptr,
                     Duration timeout = kDefaultReplyTimeout);

// Receiving belongs to one thread, the first to call ListenForEvents.

// Lists this program under `signature` until it ends. Its events then arrive while the thread's run loop runs, and
// wait for ProcessAppleEvent. Further calls do nothing.
OSErr ListenForEvents(OSType signature);

using AppleEventHandler = std::function<OSErr(const AppleEvent& event, AppleEvent& reply)>;
// Replaces the handler of that class and id; an empty one removes it.
void InstallAppleEventHandler(OSType eventClass, OSType eventId, AppleEventHandler handler);

// From now on each event that arrives is handed to its handler by the receiving thread's loop at once, for programs
// whose loop is not this platform's event pump (a plain Qt program).
void DispatchAppleEventsOnArrival();

bool IsAppleEventWaiting();
// Hands the oldest waiting event to its handler, replies if the sender asked, and gives the handler's result.
OSErr ProcessAppleEvent();

}  // namespace platform
