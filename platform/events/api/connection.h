// Named connections between the programs of one user: a server registers a name, and a client calls a method of it
// with a property list as the argument and gets a property list, or nothing, as the answer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/clock.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/types.h"
#include "platform/events/api/apple_event.h"  // the results of a call

namespace platform {

// A name is 1 to 48 bytes, any bytes. Longer or empty names are refused with kBadParameter.
constexpr std::size_t kLongestConnectionName = 48;
bool IsConnectionName(std::string_view name);

struct ConnectionPeer {
  pid_t processId = 0;
  uid_t userId = 0;
};

// Serves calls on the creating thread's run loop, one at a time, for as long as it lives. Destroy it on that thread.
class ConnectionServer {
 public:
  // What a served method answers: a value, or nil.
  using Handler = std::function<std::optional<PropertyList>(std::string_view method, const PropertyList& argument,
                                                            const ConnectionPeer& caller)>;
  // Whom to answer. A refused caller is hung up on without an answer. By default only this user is answered.
  using PeerCheck = std::function<bool(const ConnectionPeer& caller)>;

  // kBadParameter for a bad name, kDuplicateName when a running server holds it; a name left by a server that has
  // ended is taken over.
  static Result<std::unique_ptr<ConnectionServer>> Register(std::string_view name, Handler handler,
                                                            PeerCheck accept = {});
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  const std::string& Name() const;

 private:
  struct State;
  explicit ConnectionServer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Calls `method` of the server registered under `name` and waits up to `timeout` of the platform clock for its
// answer: the value, or nullopt for nil. kProcessNotFound when no server has that name, kReceiverBusy when too many
// calls wait for it, kEventTimedOut when it did not answer in time, kConnectionLost when it hung up without answering,
// kBadParameter for a bad name or a call that does not fit one packet (64 KB).
constexpr Duration kDefaultCallTimeout = std::chrono::seconds(60);
Result<std::optional<PropertyList>> CallConnection(std::string_view name, std::string_view method,
                                                   const PropertyList& argument,
                                                   Duration timeout = kDefaultCallTimeout);

}  // namespace platform
