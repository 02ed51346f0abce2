// The receiving side of events: accepts connections, queues what they bring, and answers over them.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <list>
#include <string>

#include "platform/events/api/apple_event.h"
#include "platform/events/api/run_loop.h"
#include "platform/events/registry.h"
#include "platform/events/wire.h"

namespace platform {
namespace {

// The socket that the launcher made for this program. The variable names the launcher, so that a program further
// down, which only inherited the environment, does not mistake some other descriptor for it.
Descriptor InheritedSocket() {
  const char* launcher = std::getenv(registry::kInheritedSocketVariable);
  int listens = 0;
  ucred maker{};
  socklen_t flagSize = sizeof listens, makerSize = sizeof maker;
  if (!launcher || getsockopt(registry::kInheritedSocket, SOL_SOCKET, SO_ACCEPTCONN, &listens, &flagSize) != 0 ||
      getsockopt(registry::kInheritedSocket, SOL_SOCKET, SO_PEERCRED, &maker, &makerSize) != 0 || !listens ||
      std::to_string(maker.pid) != launcher) {
    return Descriptor();
  }
  fcntl(registry::kInheritedSocket, F_SETFD, FD_CLOEXEC);
  return Descriptor(registry::kInheritedSocket);
}

class Receiver {
 public:
  // Never destroyed: it ends with the process, which is also what takes the program off the list.
  static Receiver& Get() {
    static auto* const receiver = new Receiver;
    return *receiver;
  }

  OSErr Listen(OSType signature) {
    if (socket_) return kNoErr;
    socket_ = InheritedSocket();
    if (!socket_) {
      auto listing = registry::Add(signature);
      if (!listing) return listing.error;
      socket_ = std::move(listing->socket);
    }
    if (const auto program = registry::ProgramOfSocket(socket_.Get())) registry::NoteProcess(getpid(), *program);
    watch_.emplace(socket_.Get(), [this] { Accept(); });
    // The launch event is then waiting from the start, however slowly this program runs.
    Accept();
    return kNoErr;
  }

  void Install(OSType eventClass, OSType eventId, AppleEventHandler handler) {
    handlers_[{eventClass, eventId}] = std::move(handler);
  }

  bool IsWaiting() const { return !arrivals_.empty(); }

  void DispatchOnArrival() {
    dispatchOnArrival_ = true;
    ScheduleDispatch();
  }

  OSErr Process() {
    if (arrivals_.empty()) return kEventNotHandled;
    const auto [event, connection] = std::move(arrivals_.front());
    arrivals_.pop_front();

    AppleEvent reply{.eventClass = 'aevt', .eventId = 'ansr'};
    const auto found = handlers_.find({event.eventClass, event.eventId});
    // A copy, because a handler may replace itself.
    const AppleEventHandler handler = found != handlers_.end() ? found->second : nullptr;
    const OSErr result = handler ? handler(event, reply) : kEventNotHandled;
    if (result != kNoErr) reply.parameters[kErrorNumber] = AEDesc::Long(result);
    // A sender that wants no reply has hung up.
    wire::Send(connection.Get(), reply);
    return result;
  }

 private:
  struct Arrival {
    AppleEvent event;
    Descriptor connection;
  };

  // A sender that has connected and not yet spoken.
  struct Caller {
    Descriptor connection;
    std::optional<FileWatch> watch;
  };

  void Accept() {
    while (Descriptor connection{accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)}) {
      if (!registry::PeerIsThisUser(connection.Get())) continue;
      const auto caller = callers_.emplace(callers_.end());
      caller->connection = std::move(connection);
      caller->watch.emplace(caller->connection.Get(), [this] { ReadCallers(); });
    }
    ReadCallers();
  }

  // Always from the oldest, which keeps the events of one sender in order.
  void ReadCallers() {
    for (auto caller = callers_.begin(); caller != callers_.end();) {
      pollfd readable{.fd = caller->connection.Get(), .events = POLLIN};
      if (poll(&readable, 1, 0) <= 0) {
        ++caller;
        continue;
      }
      // No event comes from one that only looked whether this program runs.
      if (auto event = wire::Receive(readable.fd))
        arrivals_.push_back({std::move(*event), std::move(caller->connection)});
      caller = callers_.erase(caller);
    }
    ScheduleDispatch();
  }

  void ScheduleDispatch() {
    if (!dispatchOnArrival_ || arrivals_.empty()) return;
    RunLoop::Current()->Post([this] {
      while (IsWaiting()) Process();
    });
  }

  Descriptor socket_;
  std::optional<FileWatch> watch_;
  std::list<Caller> callers_;
  std::deque<Arrival> arrivals_;
  bool dispatchOnArrival_ = false;
  std::map<std::pair<OSType, OSType>, AppleEventHandler> handlers_;
};

}  // namespace

OSErr ListenForEvents(OSType signature) { return Receiver::Get().Listen(signature); }

void InstallAppleEventHandler(OSType eventClass, OSType eventId, AppleEventHandler handler) {
  Receiver::Get().Install(eventClass, eventId, std::move(handler));
}

void DispatchAppleEventsOnArrival() { Receiver::Get().DispatchOnArrival(); }

bool IsAppleEventWaiting() { return Receiver::Get().IsWaiting(); }

OSErr ProcessAppleEvent() { return Receiver::Get().Process(); }

}  // namespace platform
