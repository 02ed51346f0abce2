#include "update/engine/tests/fixture.h"

#include <Poco/Net/HTTPServerParams.h>
#include <Poco/URI.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/waiting.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"

namespace update::testing {

struct FakeServer::State {
  mutable std::mutex mutex;
  std::condition_variable idle;
  bool ended = false;  // once set, a request is answered without the tables or the hook, which are the case's
  int handling = 0;    // requests being answered; the server waits for these before it goes
  std::map<std::string, Reply> replies;
  std::map<std::string, Spoiling> spoiled;
  std::function<std::optional<Reply>(const std::string&)> hook;
  std::vector<std::shared_ptr<std::atomic<bool>>> gates;
  std::vector<std::string> requests;
  std::vector<std::string> peers;
};

class FakeServer::Handler : public Poco::Net::HTTPRequestHandler {
 public:
  explicit Handler(std::shared_ptr<State> state) : state_(std::move(state)) {}
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
    const std::string target = request.getURI();
    Reply reply{.status = 404, .body = "<html>Not here</html>", .fileName = {}};
    std::function<std::optional<Reply>(const std::string&)> hook;
    bool counted = false;
    {
      const std::lock_guard lock(state_->mutex);
      if (state_->ended) {
        reply = {.status = 503, .body = "<html>Gone</html>", .fileName = {}};
      } else {
        counted = true;
        ++state_->handling;
        state_->requests.push_back(target);
        state_->peers.push_back(request.clientAddress().toString());
        hook = state_->hook;
        if (const auto found = state_->replies.find(target); found != state_->replies.end()) reply = found->second;
      }
    }
    const Handled handled(counted ? state_.get() : nullptr);
    if (hook) {
      if (auto hooked = hook(target)) reply = *hooked;
    }
    std::optional<Spoiling> spoiling;
    {
      const std::lock_guard lock(state_->mutex);
      if (const auto found = state_->spoiled.find(target); found != state_->spoiled.end() && counted)
        spoiling = found->second;
    }
    if (spoiling) {
      reply.status = spoiling->status;
      if (spoiling->status >= 300 && spoiling->status < 400)
        reply.headers["Location"] = std::string(kMovedPath) + target;
      if (spoiling->status == 206)
        reply.headers["Content-Range"] = "bytes 0-" + std::to_string(std::max<std::size_t>(reply.body.size(), 1) - 1) +
                                         "/" + std::to_string(reply.body.size() * 2 + 1);
      if (spoiling->cut) reply.announced = static_cast<std::int64_t>(reply.body.size()) * 2 + 100;
      // A reply that has no body by its status must not leave one on a connection kept for the next.
      if (spoiling->status == 304) response.setKeepAlive(false);
    }
    response.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status));
    for (const auto& [name, value] : reply.headers) response.set(name, value);
    if (!reply.fileName.empty()) response.set("Content-Disposition", "attachment; filename=\"" + reply.fileName + "\"");
    response.setContentLength(
        static_cast<std::streamsize>(reply.announced >= 0 ? reply.announced : std::int64_t(reply.body.size())));
    if (reply.announced >= 0) response.setKeepAlive(false);
    response.send() << reply.body;
  }

 private:
  // Counts the request out once it is answered.
  class Handled {
   public:
    explicit Handled(State* counted) : counted_(counted) {}
    ~Handled() {
      if (!counted_) return;
      const std::lock_guard lock(counted_->mutex);
      if (--counted_->handling == 0) counted_->idle.notify_all();
    }
    Handled(const Handled&) = delete;
    Handled& operator=(const Handled&) = delete;

   private:
    State* counted_;
  };

  std::shared_ptr<State> state_;
};

class FakeServer::Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  explicit Factory(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new Handler(state_);
  }

 private:
  std::shared_ptr<State> state_;
};

FakeServer::FakeServer() : state_(std::make_shared<State>()) {
  Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
  port_ = socket.address().port();
  server_ = std::make_unique<Poco::Net::HTTPServer>(new Factory(state_), socket, new Poco::Net::HTTPServerParams);
  server_->start();
}

// Stopping the server ends its connections but waits for no handler, and one may yet begin on a request read just
// before: that one finds the server ended and answers without the case's tables or hook.
FakeServer::~FakeServer() {
  server_->stopAll(true);
  std::unique_lock lock(state_->mutex);
  state_->ended = true;
  state_->hook = nullptr;
  for (const auto& gate : state_->gates) *gate = true;
  state_->idle.wait(lock, [this] { return state_->handling == 0; });
}

std::string FakeServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeServer::Set(const std::string& pathAndQuery, Reply reply) {
  const std::lock_guard lock(state_->mutex);
  state_->replies[pathAndQuery] = std::move(reply);
}

void FakeServer::SetHook(std::function<std::optional<Reply>(const std::string&)> hook) {
  const std::lock_guard lock(state_->mutex);
  state_->hook = std::move(hook);
}

std::shared_ptr<std::atomic<bool>> FakeServer::Hold(std::function<bool(const std::string&)> held) {
  auto gate = std::make_shared<std::atomic<bool>>(false);
  SetHook([gate, held = std::move(held)](const std::string& target) -> std::optional<Reply> {
    if (held(target)) {
      while (!*gate) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  });
  const std::lock_guard lock(state_->mutex);
  state_->gates.push_back(gate);
  return gate;
}

void FakeServer::Spoil(const std::string& pathAndQuery, std::optional<Spoiling> spoiling) {
  const std::lock_guard lock(state_->mutex);
  if (spoiling) {
    state_->spoiled[pathAndQuery] = *spoiling;
  } else {
    state_->spoiled.erase(pathAndQuery);
  }
}

bool FakeServer::FollowedAnyRedirection() const {
  const std::lock_guard lock(state_->mutex);
  return std::ranges::any_of(state_->requests,
                             [](const std::string& target) { return target.starts_with(kMovedPath); });
}

int FetchFailureCode(const Spoiling& spoiling) {
  if (spoiling.cut) return failure::kCutShort;
  if (spoiling.status >= 300 && spoiling.status < 400 && spoiling.status != 304) return failure::kRedirected;
  return failure::kUnreachable;
}

std::vector<std::string> FakeServer::Requests() const {
  const std::lock_guard lock(state_->mutex);
  return state_->requests;
}

std::vector<std::string> FakeServer::Peers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->peers;
}

Verification Services::Verify(const std::string& path) {
  for (const std::string& bad : badSignatures) {
    if (path.ends_with(bad)) return {false, "the manifest's signature is not by a trusted key"};
  }
  return {true, ""};
}

std::optional<std::string> Services::MemberWithBytes(const std::string& archive, const std::string& bytes) {
  const auto found = members.find(LastComponent(archive));
  if (found == members.end() || found->second.second != bytes) return std::nullopt;
  return found->second.first;
}

int Services::RunPrivileged(const PrivilegedStep& step) {
  steps.push_back(step);
  if (answer != kAuthorizationOk) return answer;
  return perform ? perform(step) : kAuthorizationOk;
}

int Services::ExtractArchive(const std::string& archive, const std::string& folder) {
  if (unpackFailure != kUnpacked) {
    // As an archive damaged halfway leaves the members that came before the damage.
    if (!unpackLeft.empty())
      std::filesystem::create_directories(std::filesystem::path(folder) / unpackLeft / "Contents");
    return unpackFailure;
  }
  return unpacks && platform::archive::Extract(archive, folder) == platform::kNoErr ? kUnpacked : kUnpackFailed;
}

std::optional<std::string> Services::MountImage(const std::string&) { return mountPoint; }

void Services::EjectImage(const std::string& mountPoint) { RemoveTree(mountPoint); }

Engine::Engine() {
  // Once a process: the agent's worker thread, made by the first case that queues a request, stays in the
  // namespace it was made in, so every later case's server must be reachable from there.
  static const bool made = [] {
    test::EnterPrivateNetwork();
    return test::Run("ip link add va type veth peer name vb") == 0;
  }();
  // Up again each time, as a case of being offline takes them down.
  if (!made || test::Run("ip link set va up && ip link set vb up") != 0) {
    throw std::runtime_error("no interface could be brought up");
  }
  test::AwaitLinks({"va", "vb"});
  server_ = std::make_unique<FakeServer>();
  // The table of candidates is one a process: what an earlier case left in it is no business of this one.
  SoftwareTable::Shared().ResetForTests();
  const std::string setting = MachinePath(kSettingFile);
  std::filesystem::create_directories(std::filesystem::path(setting).parent_path());
  std::ofstream(setting) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                            "<key>ServerURLPathKey</key><string>"
                         << server_->Base() << "/dsc/du/01/DriverUpdateInfo?</string></dict></plist>";
  // Each engine's server has an address of its own, which an earlier case's reading of the file does not know.
  SettingModeManager::Shared().ReloadForTests();
  loop = platform::RunLoop::Current();
  SetMainLoop(loop);
  SetDeviceFacts(&devices);
  SetInformationFacts(&information);
  SetInstallServices(&services);
}

Engine::~Engine() {
  // The worker finishes what it runs before the server and the facts go.
  if (Worker* worker = ServerAccessAgent::Shared().CurrentWorker()) {
    ServerAccessAgent::Shared().CancelAllRequest();
    RunUntil([&] { return worker->NumOfRequests() == 0; });
  }
  server_.reset();
  SetInstallServices(nullptr);
  SetDeviceFacts(nullptr);
  SetInformationFacts(nullptr);
}

bool Engine::RunUntil(const std::function<bool()>& done, int seconds) {
  return test::RunUntil(done, std::chrono::seconds(seconds));
}

Recorder::Recorder(const std::vector<std::string_view>& names) {
  for (const std::string_view name : names) {
    observers_.Add(std::string(name), [this](const Notification& notification) { seen.push_back(notification); });
  }
}

std::size_t Recorder::Count(std::string_view name) const {
  std::size_t count = 0;
  for (const Notification& notification : seen) count += notification.name == name;
  return count;
}

}  // namespace update::testing
