// A loopback update server of the tests' own, in a private network with an interface up, and the devices,
// information and install services the engine is handed.
#pragma once

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/events/api/run_loop.h"
#include "tests/support/api/network.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/notifications.h"

namespace update::testing {

struct Reply {
  int status = 200;
  std::string body;
  std::string fileName;         // sent as the reply's file name when set
  std::int64_t announced = -1;  // a length announced in place of the body's own: larger, the body is cut short
  std::map<std::string, std::string> headers;  // sent as they stand
};

// How a hostile server spoils a reply that it would send: its well-formed body under a status that is no success
// (a redirection to a page of its own, "not modified", errors, a part of the file that nobody asked for), or under a
// success but cut short.
struct Spoiling {
  const char* what;
  int status;
  bool cut = false;
};
inline const Spoiling kSpoilings[] = {{"301", 301}, {"302", 302}, {"304", 304}, {"404", 404},
                                      {"500", 500}, {"503", 503}, {"206", 206}, {"200 cut short", 200, true}};
// Where a spoiled redirection points: a path of the same server, which must never be asked.
inline constexpr std::string_view kMovedPath = "/moved";
// The code that a spoiled reply of a list, a file or a download fails with, when the fetch's own failure is told.
int FetchFailureCode(const Spoiling& spoiling);

// Answers by the request's path and query; anything else is a 404 page.
class FakeServer {
 public:
  FakeServer();
  ~FakeServer();
  std::string Base() const;  // "http://127.0.0.1:PORT"
  void Set(const std::string& pathAndQuery, Reply reply);
  // Called for a request before the table; a reply it gives wins.
  void SetHook(std::function<std::optional<Reply>(const std::string&)> hook);
  // Answers the path with what it would have had, spoiled so; none, the reply as it stands.
  void Spoil(const std::string& pathAndQuery, std::optional<Spoiling> spoiling);
  // Whether a request went to a spoiled redirection's target.
  bool FollowedAnyRedirection() const;
  // Holds each request that `held` picks, in place of the hook, until the gate that this gives is opened; the server
  // opens every gate as it goes, so that a test that ends early leaves no handler waiting.
  std::shared_ptr<std::atomic<bool>> Hold(std::function<bool(const std::string&)> held);
  std::vector<std::string> Requests() const;
  // The client's address and port of each request, in the same order: one per connection.
  std::vector<std::string> Peers() const;

 private:
  class Handler;
  class Factory;
  // What the handlers share with the server. A connection that the server took in just before it ended may still be
  // answered after it has gone, so the handlers hold this themselves.
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  unsigned short port_ = 0;
};

class Devices : public DeviceFacts {
 public:
  std::optional<std::vector<std::string>> models;
  std::optional<std::vector<std::string>> RegistrationModelList() override { return models; }
  std::optional<std::vector<std::string>> PrinterModelList() override { return models; }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
};

class Information : public InformationFacts {
 public:
  std::optional<std::string> CountryCode() override { return "DE"; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return false; }
};

// Records every privileged step and answers as told; verification passes for paths not listed as bad.
class Services : public InstallServices {
 public:
  std::vector<PrivilegedStep> steps;
  int answer = kAuthorizationOk;
  std::function<int(const PrivilegedStep&)> perform;  // does the step when set
  std::vector<std::string> badSignatures;
  std::vector<std::string> opened;
  std::optional<std::string> mountPoint;  // what a disk image "holds"
  int mountFailure = kUnpacked;           // why an image gives nothing, when it does not unpack
  bool unpacks = false;                   // archives are unpacked for real, else none unpacks
  int unpackFailure = kUnpacked;          // what unpacking an archive answers instead, when it is not kUnpacked
  std::string unpackLeft;                 // an application that such a failed unpacking left beside the archive
  // Members of signed packages by the package's file name: the member's name and its bytes.
  std::map<std::string, std::pair<std::string, std::string>> members;
  int alerts = 0;
  Verification Verify(const std::string& path) override;
  int ShowAuthenticAlert(const std::string&, const std::string&) override { return ++alerts, 1000; }
  int RunPrivileged(const PrivilegedStep& step) override;
  void ReleaseAuthorization() override {}
  int ExtractArchive(const std::string& archive, const std::string& folder) override;
  bool ListArchive(const std::string&) override { return true; }
  std::optional<std::string> MountImage(const std::string& image) override;
  std::optional<std::string> MountImageWithFailure(const std::string& image, int& failure) override {
    failure = mountFailure;
    return mountFailure == kUnpacked ? MountImage(image) : std::nullopt;
  }
  void EjectImage(const std::string& mountPoint) override;
  bool Open(const std::string& path, bool) override { return opened.push_back(path), true; }
  int installerStatus = kInstallerInstalled;  // how the installer ends with a package
  std::optional<int> OpenAndWait(const std::string& path) override { return opened.push_back(path), installerStatus; }
  std::optional<std::string> MemberWithBytes(const std::string& archive, const std::string& bytes) override;
};

// A private network with an interface up, the main loop, and the facts set. Writes the setting file that points
// the engine at the server before anything reads it.
class Engine {
 public:
  Engine();
  ~Engine();
  FakeServer& Server() { return *server_; }
  // Runs the main loop until the condition holds; false after that many seconds of real time, however fast the clock
  // runs.
  bool RunUntil(const std::function<bool()>& done, int seconds = 20);
  std::shared_ptr<platform::RunLoop> loop;
  Devices devices;
  Information information;
  Services services;

 private:
  std::unique_ptr<FakeServer> server_;
};

// Records the engine's notifications by name, in order.
class Recorder {
 public:
  explicit Recorder(const std::vector<std::string_view>& names);
  std::vector<Notification> seen;
  std::size_t Count(std::string_view name) const;

 private:
  ObserverSet observers_;
};

}  // namespace update::testing
