// The list of running programs: one listening socket for each, in a folder that is private to the user.
#pragma once

#include <sys/socket.h>

#include <string>

#include "platform/core/api/descriptor.h"
#include "platform/events/api/programs.h"

namespace platform::registry {

// How a launched program is handed the socket under which it is already listed.
constexpr int kInheritedSocket = 3;
constexpr char kInheritedSocketVariable[] = "OLVEX_EVENT_SOCKET";

struct Listing {
  RunningProgram program;
  Descriptor socket;  // The program is listed for as long as some process holds this.
};

Result<Listing> Add(OSType signature);

// kProcessNotFound or kReceiverBusy on failure. The connection does not block.
Result<Descriptor> Connect(const RunningProgram& program);

bool PeerIsThisUser(int socket);

// The user's private runtime folder, a non-blocking packet socket, and bind or connect to a name in that folder.
Descriptor OpenFolder();
Descriptor NewSocket();
bool Attach(decltype(connect)* call, const Descriptor& socket, const Descriptor& folder, const std::string& name);

}  // namespace platform::registry
