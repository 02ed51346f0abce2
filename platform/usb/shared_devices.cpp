// The devices that other processes emulate.
#include <algorithm>
#include <cstdlib>
#include <mutex>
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

std::optional<Transfer> Ask(const Socket& socket, const wire::Question& question, ByteSpan data = {}) {
  return socket && socket.SendQuestion(question) && socket.Send(data) ? socket.ReceiveAnswer() : std::nullopt;
}

class SharedLink : public PolledLink {
 public:
  explicit SharedLink(Socket socket) : socket_(std::move(socket)) {}

  Transfer Attempt(const Request& request, std::span<std::uint8_t> data) override {
    const std::lock_guard lock(mutex_);
    data = data.first(std::min(data.size(), wire::kMaxData));
    const auto answer =
        Ask(socket_, {.topic = Topic::kAttempt, .request = request, .length = static_cast<std::uint32_t>(data.size())},
            request.Receives() ? ByteSpan() : data);
    if (answer && answer->length <= data.size() &&
        (!request.Receives() || socket_.Receive(data.first(answer->length)))) {
      return *answer;
    }
    socket_.Shutdown();
    return {Status::kNoDevice};
  }

 private:
  std::mutex mutex_;
  Socket socket_;
};

}  // namespace

std::vector<DeviceInfo> ListSharedDevices() {
  std::vector<DeviceInfo> devices;
  for (const std::string& server : OtherServers()) {
    const Socket socket = Socket::Connect(server);
    const auto answer = Ask(socket, {.topic = Topic::kList});
    Bytes list(answer ? answer->length : 0);
    if (socket.Receive(list)) std::ranges::move(wire::DecodeDevices(list), std::back_inserter(devices));
  }
  return devices;
}

std::unique_ptr<Link> OpenSharedDevice(std::uint32_t location) {
  for (const std::string& server : OtherServers()) {
    Socket socket = Socket::Connect(server);
    const auto answer = Ask(socket, {.topic = Topic::kOpen, .location = location});
    if (answer && answer->status == Status::kOk) return std::make_unique<SharedLink>(std::move(socket));
  }
  return nullptr;
}

}  // namespace platform::usb
