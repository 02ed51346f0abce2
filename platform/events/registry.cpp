/*
 * Keeps the list of running programs as socket names in the user's runtime folder, with no copy in
 * memory. Add binds a socket and publishes its name; Connect reaches a program by name and deletes
 * the name if nobody listens there; RunningPrograms probes each name that parses through Connect.
 * Links by process id lead from a process to its entry, and ProgramNamed turns what is read back
 * into a program.
 */
#include "platform/events/registry.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/events/api/apple_event.h"

namespace platform {
namespace registry {
namespace {

// Both numbers are padded to a fixed width, so a name has 33 characters: signature 0x61626364 with
// serial 1 gives program-61626364-0000000000000001.
std::string NameOf(const RunningProgram& program) {
  char name[40];
  std::snprintf(name, sizeof name, "program-%08" PRIx32 "-%016" PRIx64, program.signature,
                static_cast<std::uint64_t>(program.serial));
  return name;
}

std::optional<RunningProgram> ProgramNamed(const std::string& name) {
  OSType signature = 0;
  std::uint64_t serial = 0;
  if (std::sscanf(name.c_str(), "program-%8" SCNx32 "-%16" SCNx64, &signature, &serial) != 2) return std::nullopt;
  const RunningProgram program{ProcessSerialNumber{serial}, signature};
  // Formatting the result again rejects what sscanf lets through, such as trailing text or missing
  // padding: program-1-2 parses, but is not the name that NameOf gives.
  return NameOf(program) == name ? std::optional(program) : std::nullopt;
}

}  // namespace

Descriptor OpenFolder() { return Descriptor(open(FolderPath(Folder::kRuntime).c_str(), O_PATH | O_CLOEXEC)); }

Descriptor NewSocket() { return Descriptor(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// An address holds about a hundred bytes, so it goes by way of the folder's descriptor.
bool Attach(decltype(connect)* call, const Descriptor& socket, const Descriptor& folder, const std::string& name) {
  sockaddr_un address{.sun_family = AF_UNIX};
  std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder.Get(), name.c_str());
  return call(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

Result<Listing> Add(OSType signature) {
  Listing listing{.program = {.signature = signature}, .socket = NewSocket()};
  // The random serial keeps two programs of one signature apart; with equal names, the rename
  // below would silently replace the earlier entry.
  if (getentropy(&listing.program.serial, sizeof listing.program.serial) != 0) return {.error = kIoError};

  // The name appears only once the socket listens; before that, others would take it for a dead program's.
  const Descriptor folder = OpenFolder();
  const std::string name = NameOf(listing.program);
  const std::string draft = "." + name;
  if (!Attach(bind, listing.socket, folder, draft) || listen(listing.socket.Get(), SOMAXCONN) != 0 ||
      renameat(folder.Get(), draft.c_str(), folder.Get(), name.c_str()) != 0) {
    return {.error = kIoError};
  }
  return {std::move(listing)};
}

Result<Descriptor> Connect(const RunningProgram& program) {
  const Descriptor folder = OpenFolder();
  const std::string name = NameOf(program);
  Descriptor socket = NewSocket();
  if (Attach(connect, socket, folder, name)) {
    if (PeerIsThisUser(socket.Get())) return {std::move(socket)};
  } else if (errno == EAGAIN) {
    // The listener's queue is full, so the program is alive and its name must stay.
    return {.error = kReceiverBusy};
  } else if (errno == ECONNREFUSED) {
    // The name outlived its listener, so whoever finds it first removes it.
    unlinkat(folder.Get(), name.c_str(), 0);
  }
  return {.error = kProcessNotFound};
}

void NoteProcess(int processId, const RunningProgram& program) {
  const Descriptor folder = OpenFolder();
  const std::string link = "pid-" + std::to_string(processId);
  const std::string draft = "." + link + "-" + std::to_string(getpid());
  // symlinkat fails on an existing name, so a leftover draft goes first; the rename then replaces
  // an old link in one step.
  unlinkat(folder.Get(), draft.c_str(), 0);
  if (symlinkat(NameOf(program).c_str(), folder.Get(), draft.c_str()) != 0 ||
      renameat(folder.Get(), draft.c_str(), folder.Get(), link.c_str()) != 0) {
    unlinkat(folder.Get(), draft.c_str(), 0);
  }
}

std::optional<RunningProgram> ProgramOfSocket(int socket) {
  sockaddr_un address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sun_family != AF_UNIX) {
    return std::nullopt;
  }
  // Bound as ".program-..." in the folder and renamed once it listened.
  std::string name(address.sun_path, strnlen(address.sun_path, sizeof address.sun_path));
  // Without a slash, rfind gives npos and adding 1 wraps to 0, which keeps the whole name.
  name = name.substr(name.rfind('/') + 1);
  if (name.starts_with('.')) name.erase(0, 1);
  return ProgramNamed(name);
}

std::optional<RunningProgram> ProgramOfProcess(int processId) {
  const Descriptor folder = OpenFolder();
  char target[64] = {};
  const std::string link = "pid-" + std::to_string(processId);
  // readlinkat writes no terminator, so the length comes from its result.
  const ssize_t size = readlinkat(folder.Get(), link.c_str(), target, sizeof target - 1);
  if (size <= 0) return std::nullopt;
  return ProgramNamed(std::string(target, static_cast<std::size_t>(size)));
}

bool PeerIsThisUser(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

}  // namespace registry

std::vector<RunningProgram> RunningPrograms() {
  std::vector<RunningProgram> programs;
  for (const std::string& name : *ListFolder(FolderPath(Folder::kRuntime))) {
    const auto program = registry::ProgramNamed(name);
    // A busy program counts as running. The probing connection closes without sending anything,
    // and names that refuse disappear along the way.
    if (program && registry::Connect(*program).error != kProcessNotFound) programs.push_back(*program);
  }
  return programs;
}

}  // namespace platform
