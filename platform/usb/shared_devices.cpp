// The devices that other processes emulate.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <optional>
#include <sstream>

#include "platform/usb/wire.h"

namespace platform::usb {
namespace {

using wire::Socket;
using wire::Topic;

std::vector<std::string> OtherServers() {
  const char* variable = std::getenv(wire::kServersVariable);
  std::istringstream list(variable ? variable : "");
  std::vector<std::string> names;
  for (std::string name; std::getline(list, name, ':');) {
    if (!wire::IsOwnServer(name)) names.push_back(name);
  }
  return names;
}

// A server answers at once, since its devices never wait; but once a question has gone out its answer must be read
// whole, or the connection falls out of step and what the device gave is lost. So even a caller that would not wait
// at all, polling, gives the server this long; one that waits longer gives it all of its own time. The pipe loop starts
// no attempt once the caller's time has passed, so this stretches a transfer's whole by no more than itself, once.
constexpr std::chrono::seconds kLeastAnswerTime(1);
// How long an answer that is on its way is still awaited after a cancel: an honest server's comes at once, and keeps
// the connection for the transfers that follow; a silent server's never does, and costs the connection.
constexpr std::chrono::milliseconds kCancelGrace(100);
// How often a wait for another thread's attempt looks whether this one has been cancelled.
constexpr std::chrono::milliseconds kTurnSlice(10);

std::optional<Transfer> Ask(const Socket& socket, const wire::Question& question, const Deadline& deadline,
                            ByteSpan data = {}) {
  return socket && socket.SendQuestion(question, deadline) && socket.Send(data, deadline)
             ? socket.ReceiveAnswer(deadline)
             : std::nullopt;
}

// One attempt at a time on a connection. Another thread's attempt that waits out a silent server holds it meanwhile,
// so taking a turn is bounded too (by a condition variable: the thread sanitizer does not see a timed mutex's waits).
class Turns {
 public:
  // The connection for one attempt, given back however that attempt ends.
  class Turn {
   public:
    explicit Turn(Turns& turns) : turns_(turns) {}
    ~Turn() { turns_.Give(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    Turns& turns_;
  };

  // Nothing once the deadline has passed or `givenUp` answers true, while another attempt still holds the connection.
  std::optional<Turn> Take(const Deadline& deadline, const std::function<bool()>& givenUp) {
    std::unique_lock lock(mutex_);
    while (taken_) {
      if (deadline.Passed() || givenUp()) return std::nullopt;
      freed_.wait_for(lock, std::min<Duration>(RealDuration(deadline.Remaining()), kTurnSlice));
    }
    taken_ = true;
    return std::optional<Turn>(std::in_place, *this);
  }

 private:
  void Give() {
    {
      const std::lock_guard lock(mutex_);
      taken_ = false;
    }
    freed_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  bool taken_ = false;
};

class SharedLink : public PolledLink {
 public:
  explicit SharedLink(Socket socket) : socket_(std::move(socket)) {
    socket_.GiveUpWhen([this] { return GivenUp(); });
  }

  Transfer Attempt(const Request& request, std::span<std::uint8_t> data, Duration within) override {
    const Deadline turnDeadline(std::max(within, Duration(kLeastAnswerTime)));
    const auto turn = turns_.Take(turnDeadline, [&] { return request.UsesPipe() && Cancelled(request); });
    if (!turn) return {request.UsesPipe() && Cancelled(request) ? Status::kCancelled : Status::kTimeout};
    // However long the turn took to come, the question that now goes out gives its answer the least time too.
    const Deadline deadline(std::max(turnDeadline.Remaining(), Duration(kLeastAnswerTime)));
    const Asking asking(*this, request);
    return AttemptInTurn(request, data, deadline);
  }

 private:
  // The attempt whose turn it is, which the socket's waits heed, for as long as it runs. One that an exception ends may
  // have left its question or its answer halfway, so the connection goes with it.
  class Asking {
   public:
    Asking(SharedLink& link, const Request& request) : link_(link) {
      link_.asking_ = &request;
      link_.grace_.reset();
    }
    ~Asking() {
      if (std::uncaught_exceptions() > exceptions_) link_.socket_.Shutdown();
      link_.asking_ = nullptr;
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

   private:
    SharedLink& link_;
    const int exceptions_ = std::uncaught_exceptions();
  };

  Transfer AttemptInTurn(const Request& request, std::span<std::uint8_t> data, const Deadline& deadline) {
    // Answers carry no number, so bytes that wait before a question is asked answer none of ours: a second answer to
    // an earlier question, or more data than it announced. Taken for this question's answer they would hand the
    // caller what the device said to another, so the connection, out of step, is given up. An extra answer that
    // comes only after the next question has gone out cannot be told from that question's own, which then
    // waits here and ends the connection.
    if (socket_.HasUnread()) {
      socket_.Shutdown();
      return {Status::kNoDevice};
    }
    data = data.first(std::min(data.size(), wire::kMaxData));
    const auto answer =
        Ask(socket_, {.topic = Topic::kAttempt, .request = request, .length = static_cast<std::uint32_t>(data.size())},
            deadline, request.Receives() ? ByteSpan() : data);
    if (answer && answer->length <= data.size() &&
        (!request.Receives() || socket_.Receive(data.first(answer->length), deadline))) {
      return *answer;
    }
    // Whatever the server still sends would be taken for the answer to the next question.
    socket_.Shutdown();
    if (grace_ && grace_->Passed()) return {Status::kCancelled};
    return {deadline.Passed() ? Status::kTimeout : Status::kNoDevice};
  }

  // Whether the wait of the attempt in turn is to end: a pipe transfer that has been cancelled, once the grace for an
  // answer on its way has passed.
  bool GivenUp() {
    if (!asking_ || !asking_->UsesPipe() || !Cancelled(*asking_)) return false;
    if (!grace_) grace_.emplace(kCancelGrace);
    return grace_->Passed();
  }

  Turns turns_;
  Socket socket_;
  // Only the thread whose turn it is reads and writes these.
  const Request* asking_ = nullptr;
  std::optional<Deadline> grace_;
};

}  // namespace

std::vector<DeviceInfo> ListSharedDevices() {
  std::vector<DeviceInfo> devices;
  // Each server has its own time, so that one that does not answer costs the others nothing.
  for (const std::string& server : OtherServers()) {
    const Deadline deadline(kSetUpTimeout);
    const Socket socket = Socket::Connect(server, deadline);
    const auto answer = Ask(socket, {.topic = Topic::kList}, deadline);
    if (!answer || answer->length > wire::kMaxListBytes) continue;
    Bytes list(answer->length);
    if (socket.Receive(list, deadline)) std::ranges::move(wire::DecodeDevices(list), std::back_inserter(devices));
  }
  return devices;
}

std::unique_ptr<Link> OpenSharedDevice(std::uint32_t location) {
  for (const std::string& server : OtherServers()) {
    const Deadline deadline(kSetUpTimeout);
    Socket socket = Socket::Connect(server, deadline);
    const auto answer = Ask(socket, {.topic = Topic::kOpen, .location = location}, deadline);
    if (answer && answer->status == Status::kOk) return std::make_unique<SharedLink>(std::move(socket));
  }
  return nullptr;
}

}  // namespace platform::usb
