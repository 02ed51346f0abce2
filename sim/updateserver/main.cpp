// olvex-update-server: the update-information server on loopback, over HTTPS with the test authority, answering the
// list queries and serving the files of one catalogue, with the maker's redirect service and research server beside
// it, and failing on request. It prints its port on the first line of standard output and runs until it is ended.
#include <Poco/Event.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "sim/updateserver/catalogue.h"
#include "sim/updateserver/options.h"

namespace {

namespace fs = std::filesystem;
using Poco::Net::HTTPResponse;
using Poco::Net::HTTPServerRequest;
using Poco::Net::HTTPServerResponse;

constexpr std::string_view kListPath = "/dsc/du/01/DriverUpdateInfo";
// The page that a client loads to learn whether the internet is reached at all.
constexpr std::string_view kInternetCheckPath = "/internet-check.html";
constexpr std::size_t kBlock = 64 * 1024;
// The pause after each block of a slow body, in milliseconds: about a megabyte a second.
constexpr long kSlowPause = 60;
// How long a stalled or silent exchange is held open at most, in milliseconds; the server's end lets it go earlier.
constexpr long kHeld = 10 * 60 * 1000;

using sim::update::Faults;

struct State {
  sim::update::Catalogue catalogue;
  Faults faults;
  std::string logPath;
  std::mutex mutex;
  std::set<std::string> failedOnce;
  Poco::Event stop{Poco::Event::EVENT_MANUALRESET};

  void Record(const std::string& line) {
    if (logPath.empty()) return;
    const std::lock_guard lock(mutex);
    std::ofstream(logPath, std::ios::app) << line << '\n';
  }
  bool FirstTime(const std::string& path) {
    const std::lock_guard lock(mutex);
    return failedOnce.insert(path).second;
  }
};

State* state = nullptr;

void SendError(HTTPServerResponse& response, HTTPResponse::HTTPStatus status) {
  response.setStatusAndReason(status);
  response.setContentType("text/html");
  const std::string page = "<html><head><title>Error</title></head><body><h1>" +
                           std::to_string(static_cast<int>(status)) + " " + response.getReason() +
                           "</h1></body></html>";
  response.sendBuffer(page.data(), page.size());
}

void SendText(HTTPServerResponse& response, const std::string& text, const std::string& type = "text/plain") {
  response.setContentType(type);
  response.sendBuffer(text.data(), text.size());
}

// The address by which the client reached this server, for the texts that name it.
std::string Origin(const HTTPServerRequest& request) { return "https://" + request.getHost(); }

void SendList(const std::string& query, const std::string& origin, HTTPServerResponse& response) {
  const auto name = sim::update::ListNameOfQuery(query);
  const auto reply = name ? state->catalogue.ListReply(*name) : std::nullopt;
  if (state->faults.errorPage) return SendError(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
  if (!name) return SendError(response, HTTPResponse::HTTP_BAD_REQUEST);
  // A list that the catalogue does not hold is an empty reply, as a server that knows nothing of it would send.
  std::string text = sim::update::WithServer(reply.value_or(""), origin);
  if (state->faults.notUtf8) text.insert(text.size() / 2, "\xC3\x28\xFF\xFE");
  response.setContentType("text/plain");
  response.sendBuffer(text.data(), text.size());
}

void SendFile(const std::string& path, HTTPServerResponse& response) {
  const sim::update::ServedFile* served = state->catalogue.File(path);
  if (served == nullptr) return SendError(response, HTTPResponse::HTTP_NOT_FOUND);
  std::ifstream in(served->path, std::ios::binary);
  if (!in) return SendError(response, HTTPResponse::HTTP_NOT_FOUND);
  if (state->faults.On("fail-first", path) && state->FirstTime(path))
    return SendError(response, HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);

  const auto size = static_cast<std::streamsize>(fs::file_size(served->path));
  response.setContentType(served->contentType.empty() ? "application/octet-stream" : served->contentType);
  response.set("Content-Disposition", "attachment; filename=\"" + fs::path(served->path).filename().string() + "\"");
  const bool noLength = state->faults.On("no-length", path);
  const bool stall = state->faults.On("stall", path);
  const bool drop = state->faults.On("drop", path);
  const bool slow = state->faults.On("slow", path);
  if (noLength || drop) {
    response.setKeepAlive(false);
    response.setChunkedTransferEncoding(false);
  }
  if (!noLength) response.setContentLength64(static_cast<Poco::UInt64>(size));
  std::ostream& out = response.send();
  // A stall or a drop comes after a first part, so that the client has seen the download begin.
  const std::streamsize cut = stall || drop ? std::max<std::streamsize>(1, size / 2) : size;
  std::vector<char> buffer(kBlock);
  std::streamsize sent = 0;
  while (sent < cut && out) {
    in.read(buffer.data(), std::min<std::streamsize>(static_cast<std::streamsize>(buffer.size()), cut - sent));
    if (in.gcount() <= 0) break;
    out.write(buffer.data(), in.gcount());
    sent += in.gcount();
    if (slow) {
      out.flush();
      if (state->stop.tryWait(kSlowPause)) break;
    }
  }
  out.flush();
  if (stall) state->stop.tryWait(kHeld);
}

// A redirection, with a small page for clients that do not follow it.
void SendRedirect(HTTPServerResponse& response, const std::string& location) {
  response.setStatusAndReason(HTTPResponse::HTTP_FOUND);
  response.set("Location", location);
  SendText(response, "<html><body><a href=\"" + location + "\">Moved</a></body></html>\n", "text/html");
}

void SendResearch(const std::string& path, const std::string& query, const std::string& origin,
                  HTTPServerResponse& response) {
  sim::update::ResearchServer& research = state->catalogue.Research();
  if (path == research.Base() || path == research.Base() + "/") return SendText(response, "Olvex research server\n");
  const auto answer = research.Answer(query);
  if (!answer) return SendError(response, HTTPResponse::HTTP_BAD_REQUEST);
  SendText(response, sim::update::WithServer(*answer, origin));
}

bool IsResearchPath(const std::string& path) {
  const std::string& base = state->catalogue.Research().Base();
  return path == base || path == base + "/" || path == base + "/status";
}

class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
    const std::string target = request.getURI();
    state->Record(request.getMethod() + " " + target);
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    const std::string origin = Origin(request);
    // What a POST carries is read and let go: the redirect service looks only at its query.
    if (request.hasContentLength() || request.getChunkedTransferEncoding()) {
      Poco::NullOutputStream ignored;
      Poco::StreamCopier::copyStream(request.stream(), ignored);
    }
    if (state->faults.On("silent", path)) {
      state->stop.tryWait(kHeld);
      response.setKeepAlive(false);
      return;
    }
    if (state->faults.On("not-found", path)) return SendError(response, HTTPResponse::HTTP_NOT_FOUND);

    // The redirect service takes what its clients send, a POST as a GET.
    if (const auto next = state->catalogue.Redirect().Next(path, query, state->faults.redirectHome))
      return SendRedirect(response, sim::update::WithServer(*next, origin));
    if (request.getMethod() != "GET") return SendError(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
    if (path == kListPath) return SendList(query, origin, response);
    if (IsResearchPath(path)) return SendResearch(path, query, origin, response);
    if (path == sim::update::kHomePath)
      return SendText(response, "<html><head><title>Olvex</title></head><body>Olvex</body></html>\n", "text/html");
    if (path == kInternetCheckPath)
      return SendText(response, "<html><head><title>Success</title></head><body>Success</body></html>\n", "text/html");
    SendFile(path, response);
  }
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override { return new Handler; }
};

// A server that takes every connection and then neither reads nor sends: no handshake, no reply. Each connection is
// logged as "CONNECT", so that a test can tell whether anything came at all.
int RunSilent(const Poco::Net::SocketAddress& address, const sigset_t& endings) {
  Poco::Net::ServerSocket socket(address, 64);
  std::cout << socket.address().port() << std::endl;
  std::atomic<bool> ending = false;
  std::thread taker([&] {
    std::vector<Poco::Net::StreamSocket> held;
    while (!ending) {
      if (!socket.poll(Poco::Timespan(0, 100'000), Poco::Net::Socket::SELECT_READ)) continue;
      held.push_back(socket.acceptConnection());
      state->Record("CONNECT");
    }
  });
  int signal = 0;
  sigwait(&endings, &signal);
  ending = true;
  taker.join();
  state->catalogue = {};
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  sim::update::Options options{.tlsFolder = OLVEX_TEST_AUTHORITY};
  if (const auto status = sim::update::ReadCommandLine(argc, argv, options)) return *status;
  auto* owner = new State;
  state = owner;
  state->faults = options.faults;
  state->logPath = options.logPath;
  auto catalogue = sim::update::Catalogue::Load(options.cataloguePath);
  if (!catalogue) return 1;
  state->catalogue = std::move(*catalogue);

  // The signals that end the server are waited for below, on this thread only.
  sigset_t endings;
  sigemptyset(&endings);
  sigaddset(&endings, SIGTERM);
  sigaddset(&endings, SIGINT);
  pthread_sigmask(SIG_BLOCK, &endings, nullptr);

  const Poco::Net::SocketAddress address(options.host, static_cast<Poco::UInt16>(options.port));
  if (state->faults.silent) return RunSilent(address, endings);

  Poco::Net::initializeSSL();
  const std::string name = state->faults.wrongName ? "elsewhere" : "localhost";
  Poco::Net::Context::Ptr context = new Poco::Net::Context(
      Poco::Net::Context::TLS_SERVER_USE, (fs::path(options.tlsFolder) / (name + ".key")).string(),
      (fs::path(options.tlsFolder) / (name + ".pem")).string(), "", Poco::Net::Context::VERIFY_NONE);
  Poco::Net::SecureServerSocket socket(address, 64, context);
  std::cout << socket.address().port() << std::endl;

  std::unique_ptr<Poco::Net::HTTPServer> server;
  if (state->faults.refuse) {
    socket.close();
  } else {
    auto* parameters = new Poco::Net::HTTPServerParams;
    parameters->setMaxThreads(16);
    server = std::make_unique<Poco::Net::HTTPServer>(new Factory, socket, parameters);
    server->start();
  }
  int signal = 0;
  sigwait(&endings, &signal);
  state->stop.set();
  if (server) server->stopAll(true);
  state->catalogue = {};  // removes the files that it wrote
  Poco::Net::uninitializeSSL();
  return 0;
}
