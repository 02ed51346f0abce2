// olvex-update-server: the update-information server on loopback, over HTTPS with the test authority, answering the
// list queries and serving the files of one catalogue, with the maker's redirect service and research server beside
// it, and failing on request. It prints its port on the first line of standard output (and the ports of the servers
// that its redirecting faults send clients to on the next ones) and runs until it is ended.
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

#include "platform/core/api/clock.h"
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
// A trickling body: one byte, then this pause of the platform clock.
constexpr platform::Duration kTricklePause = std::chrono::seconds(1);
// The size of the huge list reply, and the blocks that fill it behind the catalogue's own.
constexpr std::uint64_t kHugeListBytes = 200ull * 1024 * 1024;
constexpr std::string_view kFillerBlock = "[Filler;MacI10]\r\nDriverVersion=1.0\r\n";
// What makes a list's first block name no UTF-8.
constexpr std::string_view kNotUtf8 = "\xFF\xFE";
// The host that the foreign redirection sends clients to, with a certificate of the test authority for it.
constexpr char kForeignHost[] = "127.0.0.2";

using sim::update::Faults;

struct State {
  sim::update::Catalogue catalogue;
  Faults faults;
  std::string logPath;
  std::mutex mutex;
  std::set<std::string> failedOnce;
  Poco::Event stop{Poco::Event::EVENT_MANUALRESET};
  // Where the redirecting faults send a client: "http://HOST:PORT", "https://127.0.0.2:PORT".
  std::string plainOrigin, foreignOrigin;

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

// The URL path of the request that this thread of the server answers, for the faults that strike its body.
thread_local std::string answeredPath;

// Waits a pause of the platform clock; true when the server ends meanwhile.
bool Paused(platform::Duration pause) { return state->stop.tryWait(std::max(1, platform::RealMilliseconds(pause))); }

// A body with its length; for a trickling path a byte at a time, each followed by a pause.
void SendBody(HTTPServerResponse& response, std::string_view body) {
  if (!state->faults.On("trickle", answeredPath)) return response.sendBuffer(body.data(), body.size());
  response.setContentLength64(body.size());
  std::ostream& out = response.send();
  for (std::size_t i = 0; i < body.size() && out; ++i) {
    out.put(body[i]);
    out.flush();
    if (i + 1 < body.size() && Paused(kTricklePause)) return;
  }
}

void SendError(HTTPServerResponse& response, HTTPResponse::HTTPStatus status) {
  response.setStatusAndReason(status);
  response.setContentType("text/html");
  const std::string page = "<html><head><title>Error</title></head><body><h1>" +
                           std::to_string(static_cast<int>(status)) + " " + response.getReason() +
                           "</h1></body></html>";
  SendBody(response, page);
}

void SendText(HTTPServerResponse& response, const std::string& text, const std::string& type = "text/plain") {
  response.setContentType(type);
  SendBody(response, text);
}

// The catalogue's text first, then filler blocks up to the huge size, the last cut to fit; never held whole.
void SendHugeList(HTTPServerResponse& response, const std::string& text) {
  response.setContentType("text/plain");
  response.setContentLength64(kHugeListBytes);
  std::ostream& out = response.send();
  std::string piece = text.substr(0, kHugeListBytes);
  for (std::uint64_t sent = 0; sent < kHugeListBytes && out;) {
    while (piece.size() < kBlock) piece += kFillerBlock;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), kHugeListBytes - sent));
    out.write(piece.data(), static_cast<std::streamsize>(count));
    sent += count;
    piece.clear();
  }
}

// Half the reply under the whole one's length, and then the connection closes.
void SendTruncated(HTTPServerResponse& response, const std::string& text) {
  response.setContentType("text/plain");
  response.setKeepAlive(false);
  response.setContentLength64(text.size());
  std::ostream& out = response.send();
  out.write(text.data(), static_cast<std::streamsize>(text.size() / 2));
  out.flush();
}

void SendList(const std::string& query, const std::string& origin, HTTPServerResponse& response) {
  const auto name = sim::update::ListNameOfQuery(query);
  const auto reply = name ? state->catalogue.ListReply(*name) : std::nullopt;
  if (state->faults.errorPage) return SendError(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE);
  if (!name) return SendError(response, HTTPResponse::HTTP_BAD_REQUEST);
  // A list that the catalogue does not hold is an empty reply, as a server that knows nothing of it would send.
  std::string text = sim::update::WithServer(reply.value_or(""), origin);
  if (state->faults.notUtf8) text.insert(text.size() / 2, "\xC3\x28\xFF\xFE");
  if (const std::size_t block = text.find('['); state->faults.notUtf8Name && block != std::string::npos)
    text.insert(block + 1, kNotUtf8);
  if (state->faults.hugeList) return SendHugeList(response, text);
  if (state->faults.truncatedList) return SendTruncated(response, text);
  SendText(response, text);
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
  const bool trickle = state->faults.On("trickle", path);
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
    const std::streamsize piece = trickle ? 1 : static_cast<std::streamsize>(buffer.size());
    in.read(buffer.data(), std::min<std::streamsize>(piece, cut - sent));
    if (in.gcount() <= 0) break;
    out.write(buffer.data(), in.gcount());
    sent += in.gcount();
    if (slow) {
      out.flush();
      if (state->stop.tryWait(kSlowPause)) break;
    }
    if (trickle && sent < cut) {
      out.flush();
      if (Paused(kTricklePause)) break;
    }
  }
  out.flush();
  if (stall) state->stop.tryWait(kHeld);
}

// Whether the request of this thread is answered under a status fault, which the answer keeps.
thread_local bool statusFault = false;

// A redirection, with a small page for clients that do not follow it.
void SendRedirect(HTTPServerResponse& response, const std::string& location) {
  if (!statusFault) response.setStatusAndReason(HTTPResponse::HTTP_FOUND);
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

// The first server redirects as its faults say; those that it sends clients to answer as it would otherwise.
class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  Handler(bool first, std::string scheme) : first_(first), scheme_(std::move(scheme)) {}

  void handleRequest(HTTPServerRequest& request, HTTPServerResponse& response) override {
    const std::string target = request.getURI();
    state->Record(request.getMethod() + " " + target);
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    answeredPath = path;
    statusFault = false;
    const std::string query = question == std::string::npos ? "" : target.substr(question + 1);
    // The address by which the client reached this server, for the texts that name it.
    const std::string origin = scheme_ + "://" + request.getHost();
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
    // The answer that the path would have had, its body whole, under the status of the fault: a redirection names a
    // page of this server that is never to be asked, and a part names a range that nobody asked for.
    if (const int status = state->faults.StatusOn(path); status != 0) {
      response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(status));
      response.setKeepAlive(false);
      if (status >= 300 && status < 400) response.set("Location", origin + "/moved" + target);
      if (status == 206) response.set("Content-Range", "bytes 0-0/2");
      statusFault = true;
    }
    if (first_ && state->faults.On("redirect-plain", path)) return SendRedirect(response, state->plainOrigin + target);
    if (first_ && state->faults.On("redirect-foreign", path))
      return SendRedirect(response, state->foreignOrigin + target);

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

 private:
  bool first_;
  std::string scheme_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  Factory(bool first, std::string scheme) : first_(first), scheme_(std::move(scheme)) {}
  Poco::Net::HTTPRequestHandler* createRequestHandler(const HTTPServerRequest&) override {
    return new Handler(first_, scheme_);
  }

 private:
  bool first_;
  std::string scheme_;
};

std::unique_ptr<Poco::Net::HTTPServer> Serve(const Poco::Net::ServerSocket& socket, bool first,
                                             const std::string& scheme) {
  auto* parameters = new Poco::Net::HTTPServerParams;
  parameters->setMaxThreads(16);
  auto server = std::make_unique<Poco::Net::HTTPServer>(new Factory(first, scheme), socket, parameters);
  server->start();
  return server;
}

Poco::Net::Context::Ptr ServerContext(const std::string& folder, const std::string& name) {
  return new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, (fs::path(folder) / (name + ".key")).string(),
                                (fs::path(folder) / (name + ".pem")).string(), "", Poco::Net::Context::VERIFY_NONE);
}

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
  std::set<std::string> zipBombs, hugeEntries;
  for (const auto& [path, names] : options.faults.onPath) {
    if (names.contains("zip-bomb")) zipBombs.insert(path);
    if (names.contains("huge-entry")) hugeEntries.insert(path);
  }
  auto catalogue = sim::update::Catalogue::Load(options.cataloguePath, zipBombs, hugeEntries);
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
  const std::string name = state->faults.untrusted ? "stranger" : state->faults.wrongName ? "elsewhere" : "localhost";
  Poco::Net::SecureServerSocket socket(address, 64, ServerContext(options.tlsFolder, name));
  std::cout << socket.address().port() << std::endl;

  // The servers that the redirecting faults send clients to, each announced on a line of its own.
  std::vector<std::unique_ptr<Poco::Net::HTTPServer>> servers;
  if (state->faults.Anywhere("redirect-plain")) {
    const Poco::Net::ServerSocket plain(Poco::Net::SocketAddress(options.host, 0), 64);
    state->plainOrigin = "http://" + plain.address().toString();
    std::cout << plain.address().port() << std::endl;
    servers.push_back(Serve(plain, false, "http"));
  }
  if (state->faults.Anywhere("redirect-foreign")) {
    const Poco::Net::SecureServerSocket foreign(Poco::Net::SocketAddress(kForeignHost, 0), 64,
                                                ServerContext(options.tlsFolder, "foreign"));
    state->foreignOrigin = "https://" + foreign.address().toString();
    std::cout << foreign.address().port() << std::endl;
    servers.push_back(Serve(foreign, false, "https"));
  }
  if (state->faults.refuse) {
    socket.close();
  } else {
    servers.push_back(Serve(socket, true, "https"));
  }
  int signal = 0;
  sigwait(&endings, &signal);
  state->stop.set();
  for (const auto& server : servers) server->stopAll(true);
  state->catalogue = {};  // removes the files that it wrote
  Poco::Net::uninitializeSSL();
  return 0;
}
