// The list of running programs: one listening socket for each, in a folder that is private to the user.
#pragma once

#include <sys/socket.h>

#include <optional>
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

// Which listed program a process is: a link "pid-PID" to the program's name. A link left by an ended process points
// to a socket that refuses, so it misleads nobody; a later process of the same id replaces it.
void NoteProcess(int processId, const RunningProgram& program);
// The program listed under a listening socket's own address.
std::optional<RunningProgram> ProgramOfSocket(int socket);
std::optional<RunningProgram> ProgramOfProcess(int processId);

// The user's private runtime folder, a non-blocking packet socket, and bind or connect to a name in that folder.
Descriptor OpenFolder();
Descriptor NewSocket();
bool Attach(decltype(connect)* call, const Descriptor& socket, const Descriptor& folder, const std::string& name);

}  // namespace platform::registry
