// The client against a small HTTPS server of the test's own, in a private network, with the test authority.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include <Poco/StreamCopier.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/api/clock.h"
#include "platform/http/api/http.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using platform::http::Error;
using Poco::Net::HTTPResponse;

// Raised when the servers go, so that no handler keeps its reply going after them; lowered before the suite's next
// run starts its own, whose handlers would otherwise end every slow reply at once.
Poco::Event stop(Poco::Event::EVENT_MANUALRESET);

class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
    const std::string path = request.getURI();
    if (path == "/hello") {
      response.setContentType("text/plain");
      response.set("X-Test", "yes");
      response.sendBuffer("hello", 5);
    } else if (path == "/peer") {
      // Which connection the request came over.
      const std::string peer = request.clientAddress().toString();
      response.sendBuffer(peer.data(), peer.size());
    } else if (path.starts_with("/redirect/")) {
      const int left = std::stoi(path.substr(10));
      response.redirect(left == 0 ? "/hello" : "/redirect/" + std::to_string(left - 1));
    } else if (path.starts_with("/to/") || path.starts_with("/keep/")) {
      // A redirection to the absolute address that follows; "/keep/" as 307, which keeps the method.
      const bool keep = path.starts_with("/keep/");
      std::string ignored;
      Poco::StreamCopier::copyToString(request.stream(), ignored);
      response.redirect(path.substr(keep ? 6 : 4),
                        keep ? HTTPResponse::HTTP_TEMPORARY_REDIRECT : HTTPResponse::HTTP_FOUND);
    } else if (path == "/method") {
      const std::string method = request.getMethod();
      response.sendBuffer(method.data(), method.size());
    } else if (path == "/trickle") {
      // A byte now and then, for as long as the client stays.
      response.setContentLength(100000);
      std::ostream& out = response.send();
      for (int i = 0; i < 600 && out && !stop.tryWait(100); ++i) out.put('t').flush();
    } else if (path == "/endless") {
      // Enough to pass for progress, but never an end: a chunked body that goes on for a minute.
      response.setChunkedTransferEncoding(true);
      std::ostream& out = response.send();
      const std::string block(4096, 'e');
      for (int i = 0; i < 600 && out && !stop.tryWait(100); ++i) out.write(block.data(), block.size()).flush();
    } else if (path.starts_with("/status/")) {
      // A well-formed page under the status named, as a hostile server would send it; a redirection names a page of
      // this server that would be a good answer.
      const int status = std::stoi(path.substr(8));
      response.setStatusAndReason(static_cast<HTTPResponse::HTTPStatus>(status));
      response.setKeepAlive(false);
      if (status >= 300 && status < 400) response.set("Location", "/hello");
      if (status == 206) response.set("Content-Range", "bytes 0-9/100");
      const std::string page =
          "<plist><dict><key>Status</key><string>" + std::to_string(status) + "</string></dict></plist>";
      response.sendBuffer(page.data(), page.size());
    } else if (path == "/missing") {
      response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
      response.sendBuffer("missing", 7);
    } else if (path == "/echo") {
      std::string body;
      Poco::StreamCopier::copyToString(request.stream(), body);
      response.setContentType(request.getContentType());
      response.sendBuffer(body.data(), body.size());
    } else if (path.starts_with("/bytes/")) {
      const std::size_t size = std::stoul(path.substr(7));
      response.setContentLength64(static_cast<Poco::UInt64>(size));
      std::ostream& out = response.send();
      const std::string block(64 * 1024, 'x');
      for (std::size_t sent = 0; sent < size && out; sent += block.size())
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - sent)));
    } else if (path == "/nolength") {
      response.setKeepAlive(false);
      response.setChunkedTransferEncoding(false);
      std::ostream& out = response.send();
      out << std::string(300000, 'n');
    } else if (path == "/drop") {
      response.setKeepAlive(false);
      response.setContentLength(100000);
      std::ostream& out = response.send();
      out << std::string(1000, 'd');
      out.flush();
    } else if (path == "/stall") {
      response.setContentLength(100000);
      std::ostream& out = response.send();
      out << std::string(10, 's');
      out.flush();
      stop.tryWait(30000);
    } else {
      response.setStatusAndReason(HTTPResponse::HTTP_NOT_FOUND);
      response.send();
    }
  }
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new Handler;
  }
};

// A plain HTTP server that counts what it was asked.
class PlainServer {
 public:
  PlainServer() {
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    port_ = socket.address().port();
    server_ = std::make_unique<Poco::Net::HTTPServer>(new Factory, socket, new Poco::Net::HTTPServerParams);
    server_->start();
  }
  ~PlainServer() { server_->stopAll(true); }
  std::string Url(const std::string& path) const { return "http://localhost:" + std::to_string(port_) + path; }
  int Asked() const { return server_->totalConnections(); }

 private:
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  Poco::UInt16 port_ = 0;
};

// One HTTPS server with a certificate from the test authority: for "localhost", or for another name.
class Server {
 public:
  explicit Server(const std::string& certificate) {
    const fs::path authority = OLVEX_TEST_AUTHORITY;
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, (authority / (certificate + ".key")).string(),
                               (authority / (certificate + ".pem")).string(), "", Poco::Net::Context::VERIFY_NONE);
    Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0), 16, context);
    port_ = socket.address().port();
    auto* parameters = new Poco::Net::HTTPServerParams;
    parameters->setMaxThreads(8);
    server_ = std::make_unique<Poco::Net::HTTPServer>(new Factory, socket, parameters);
    server_->start();
  }
  ~Server() {
    stop.set();
    server_->stopAll(true);
  }
  std::string Url(const std::string& path, const std::string& host = "localhost") const {
    return "https://" + host + ":" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<Poco::Net::HTTPServer> server_;
  Poco::UInt16 port_ = 0;
};

// Options that follow redirections, as the callers that ask for it do.
platform::http::Options Following() {
  platform::http::Options options;
  options.followRedirects = true;
  return options;
}

// The clock sixty times fast while it lives, for the time-outs of a case: a minute then takes a second. Exchanges that
// must succeed keep the real clock, on which a loaded machine's pauses are no stall: at sixty times, a stall bound of a
// real second failed them.
struct FastClock {
  FastClock() { platform::SetClockSpeed(60); }
  ~FastClock() { platform::SetClockSpeed(1); }
  FastClock(const FastClock&) = delete;
  FastClock& operator=(const FastClock&) = delete;
};

class HttpTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    // Loopback is reached directly, whatever the machine's proxy settings say.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
      unsetenv(proxy);
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
    Poco::Net::initializeSSL();
    stop.reset();
    server = new Server("localhost");
    elsewhere = new Server("elsewhere");
    plain = new PlainServer;
  }
  static void TearDownTestSuite() {
    delete server;
    delete elsewhere;
    delete plain;
  }
  // The files that a case downloads, and the links that it lays, go with it.
  const test::OwnHome home_;
  static inline Server* server = nullptr;
  static inline Server* elsewhere = nullptr;
  static inline PlainServer* plain = nullptr;
};

TEST_F(HttpTest, GetsABodyAndFollowsRedirectionsToTheirEnd) {
  const auto result = platform::http::Get(server->Url("/redirect/3"), Following());
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(result.response.status, 200);
  EXPECT_EQ(result.response.body, "hello");
  EXPECT_EQ(result.response.finalUrl, server->Url("/hello"));
  EXPECT_EQ(result.response.contentLength, 5);
  EXPECT_EQ(result.response.headers.at("x-test"), "yes");
  EXPECT_EQ(result.response.headers.count("location"), 0u) << "headers of an earlier reply leaked into the last";

  EXPECT_TRUE(platform::http::Get(server->Url("/redirect/9"), Following()).Ok());
  EXPECT_EQ(platform::http::Get(server->Url("/redirect/10"), Following()).error, Error::kTooManyRedirects);
}

TEST_F(HttpTest, FollowsRedirectionsOnlyOverHttpsToTheHostFirstAskedOrOneNamed) {
  // The certificate names 127.0.0.1 as well as localhost: to the client they are two hosts.
  const std::string otherHost = server->Url("/hello", "127.0.0.1");
  struct Case {
    std::string url;
    std::vector<std::string> hosts;
    Error error;
  };
  const std::vector<Case> cases = {
      {server->Url("/to/" + server->Url("/hello")), {}, Error::kNone},
      {server->Url("/to/" + plain->Url("/hello")), {}, Error::kRedirectRefused},
      {server->Url("/to/" + plain->Url("/hello")), {"localhost"}, Error::kRedirectRefused},
      {server->Url("/to/" + plain->Url("/hello")), {std::string(platform::http::kAnyHost)}, Error::kRedirectRefused},
      {server->Url("/to/" + otherHost), {}, Error::kRedirectRefused},
      {server->Url("/to/" + otherHost), {"elsewhere.example"}, Error::kRedirectRefused},
      {server->Url("/to/" + otherHost), {"127.0.0.1"}, Error::kNone},
      {server->Url("/to/" + otherHost), {std::string(platform::http::kAnyHost)}, Error::kNone},
      // The check is made at every step, not at the first only.
      {server->Url("/redirect/1", "127.0.0.1"), {}, Error::kNone},
      {server->Url("/to/" + server->Url("/to/" + otherHost)), {}, Error::kRedirectRefused},
      {server->Url("/to/" + server->Url("/to/" + plain->Url("/hello"))), {"127.0.0.1"}, Error::kRedirectRefused},
      // Plain http to begin with may still not be sent on to plain http.
      {plain->Url("/to/" + plain->Url("/hello")), {}, Error::kRedirectRefused},
      {plain->Url("/to/" + server->Url("/hello")), {}, Error::kNone},
  };
  const fs::path file = test::Home() / "redirected.bin";
  for (const Case& c : cases) {
    platform::http::Options options = Following();
    options.redirectHosts = c.hosts;
    const int asked = plain->Asked();
    const bool fromPlain = c.url.starts_with("http:");
    const auto got = platform::http::Get(c.url, options);
    EXPECT_EQ(got.error, c.error) << c.url << ": " << got.message;
    if (c.error == Error::kNone) {
      EXPECT_EQ(got.response.body, "hello") << c.url;
    }
    if (c.error != Error::kNone) {
      EXPECT_FALSE(got.message.empty());
      EXPECT_EQ(plain->Asked(), asked + (fromPlain ? 1 : 0)) << "the refused address was asked: " << c.url;
    }
    const auto downloaded = platform::http::Download(c.url, file, options);
    EXPECT_EQ(downloaded.error, c.error) << c.url << ": " << downloaded.message;
    EXPECT_EQ(fs::exists(file), c.error == Error::kNone) << c.url;
    if (c.error == Error::kNone) {
      EXPECT_EQ(fs::file_size(file), 5u) << "a redirection's page went into the file";
    }
  }

  // Not followed, which is the default, a redirection is a failure of its status, the address it names is not
  // asked, and with every status taken it is the answer itself, whatever it points to.
  const int asked = plain->Asked();
  const auto refused = platform::http::Get(server->Url("/to/" + plain->Url("/hello")));
  EXPECT_EQ(refused.error, Error::kStatus);
  EXPECT_EQ(refused.response.status, 302);
  platform::http::Options off;
  off.anyStatus = true;
  const auto unfollowed = platform::http::Get(server->Url("/to/" + plain->Url("/hello")), off);
  EXPECT_TRUE(unfollowed.Ok()) << unfollowed.message;
  EXPECT_EQ(unfollowed.response.status, 302);
  EXPECT_EQ(unfollowed.response.headers.at("location"), plain->Url("/hello"));
  EXPECT_EQ(plain->Asked(), asked);

  // A post sent on by 302 becomes a fetch; by 307 it stays a post.
  EXPECT_EQ(
      platform::http::Post(server->Url("/to/" + server->Url("/method")), "a", "text/plain", Following()).response.body,
      "GET");
  EXPECT_EQ(platform::http::Post(server->Url("/keep/" + server->Url("/method")), "a", "text/plain", Following())
                .response.body,
            "POST");
}

TEST_F(HttpTest, BoundsWhatAReplyKeepsAndWrites) {
  // Announced past the bound: refused before the body comes.
  const auto announced =
      platform::http::Get(server->Url("/bytes/" + std::to_string(platform::http::kMaxReplyBytes + 1)));
  EXPECT_EQ(announced.error, Error::kTooLarge) << announced.message;
  EXPECT_TRUE(announced.response.body.empty());
  EXPECT_TRUE(platform::http::Get(server->Url("/bytes/" + std::to_string(platform::http::kMaxReplyBytes))).Ok());

  // No length announced: the body is cut off once it passes the bound, and not kept.
  platform::http::Options options;
  options.maxBytes = 200000;
  const auto unannounced = platform::http::Get(server->Url("/nolength"), options);
  EXPECT_EQ(unannounced.error, Error::kTooLarge) << unannounced.message;
  EXPECT_LE(unannounced.response.body.size(), 200000u);
  // An endless body passes a small bound long before the whole exchange's time.
  platform::http::Options small = options;
  small.maxBytes = 20000;
  EXPECT_EQ(platform::http::Get(server->Url("/endless"), small).error, Error::kTooLarge);

  // The same for a download, whose file then goes.
  const fs::path file = test::Home() / "large.bin";
  EXPECT_EQ(platform::http::Download(server->Url("/bytes/300000"), file, options).error, Error::kTooLarge);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(platform::http::Download(server->Url("/nolength"), file, options).error, Error::kTooLarge);
  EXPECT_FALSE(fs::exists(file));
  // A caller's bound only lowers that of the kind.
  options.maxBytes = platform::http::kMaxReplyBytes * 4;
  EXPECT_EQ(
      platform::http::Get(server->Url("/bytes/" + std::to_string(platform::http::kMaxReplyBytes * 2)), options).error,
      Error::kTooLarge);
}

TEST_F(HttpTest, EndsATrickleAndAnExchangeThatNeverEnds) {
  const FastClock fast;
  // A byte every few seconds of the clock is a stall, though bytes keep coming. The connection may take its time.
  platform::http::Options options;
  options.connectTimeout = std::chrono::hours(1);
  options.stallTimeout = std::chrono::seconds(30);
  auto before = platform::Now();
  const auto trickle = platform::http::Get(server->Url("/trickle"), options);
  EXPECT_EQ(trickle.error, Error::kTimedOut) << trickle.message;
  EXPECT_LT(platform::Now() - before, std::chrono::seconds(30) * 4);

  // Enough to pass for progress, but no end: the whole exchange has its bound whatever the caller set.
  options.stallTimeout = platform::kForever;
  options.timeout = platform::kForever;
  before = platform::Now();
  const auto endless = platform::http::Get(server->Url("/endless"), options);
  EXPECT_EQ(endless.error, Error::kTimedOut) << endless.message;
  const auto took = platform::Now() - before;
  // libcurl keeps the bound in real milliseconds, which the fast clock makes a good part of a second.
  EXPECT_GE(took, platform::http::kReplyTimeLimit - std::chrono::seconds(1));
  EXPECT_LT(took, platform::http::kReplyTimeLimit * 3);

  // Cancel still ends it at once.
  std::atomic<bool> cancel = false;
  options.cancel = &cancel;
  std::thread raise([&] {
    platform::SleepFor(std::chrono::seconds(5));
    cancel = true;
  });
  before = platform::Now();
  EXPECT_EQ(platform::http::Get(server->Url("/endless"), options).error, Error::kCancelled);
  raise.join();
  EXPECT_LT(platform::Now() - before, platform::http::kReplyTimeLimit / 2);
}

TEST_F(HttpTest, TakesOnlyASuccessUnlessEveryStatusIsAskedFor) {
  struct Case {
    long status;
    bool success;
  };
  const Case cases[] = {{200, true},  {201, true},  {206, false}, {301, false}, {302, false}, {303, false},
                        {304, false}, {307, false}, {400, false}, {404, false}, {500, false}, {503, false}};
  const fs::path file = test::Home() / "status.bin";
  for (const Case& c : cases) {
    const std::string url = server->Url("/status/" + std::to_string(c.status));
    const std::string page =
        "<plist><dict><key>Status</key><string>" + std::to_string(c.status) + "</string></dict></plist>";
    const auto got = platform::http::Get(url);
    EXPECT_EQ(got.Ok(), c.success) << c.status << ": " << got.message;
    EXPECT_EQ(got.response.status, c.status);
    EXPECT_EQ(platform::http::IsSuccess(c.status), c.success) << c.status;
    if (c.success) {
      EXPECT_EQ(got.response.body, page) << c.status;
    } else {
      EXPECT_EQ(got.error, Error::kStatus) << c.status;
      EXPECT_EQ(got.message, "the server answered " + std::to_string(c.status));
      EXPECT_TRUE(got.response.body.empty()) << c.status << ": the page of a failure was kept";
      EXPECT_EQ(got.response.bodyBytes, 0) << c.status;
    }
    const auto posted = platform::http::Post(url, "a", "text/plain");
    EXPECT_EQ(posted.Ok(), c.success) << c.status;
    const auto downloaded = platform::http::Download(url, file);
    EXPECT_EQ(downloaded.Ok(), c.success) << c.status;
    EXPECT_EQ(fs::exists(file), c.success) << c.status << ": the page of a failure was kept as a file";
    fs::remove(file);

    // Asked for every status, the reply is the answer, its page as it came (a "not modified" carries none).
    platform::http::Options any;
    any.anyStatus = true;
    const auto taken = platform::http::Get(url, any);
    EXPECT_TRUE(taken.Ok()) << c.status << ": " << taken.message;
    EXPECT_EQ(taken.response.status, c.status);
    EXPECT_EQ(taken.response.body, c.status == 304 ? "" : page) << c.status;
  }
  // A redirection that is followed ends on a success, or is judged by where it ends.
  EXPECT_TRUE(platform::http::Get(server->Url("/status/301"), Following()).Ok());
  const auto missing = platform::http::Get(server->Url("/to/" + server->Url("/missing")), Following());
  EXPECT_EQ(missing.error, Error::kStatus);
  EXPECT_EQ(missing.response.status, 404);
}

TEST_F(HttpTest, PostsABodyWithItsType) {
  const std::string body = std::string("a=1&b=") + std::string(70000, 'z');
  const auto result = platform::http::Post(server->Url("/echo"), body, "application/x-www-form-urlencoded");
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_EQ(result.response.body, body);
  EXPECT_EQ(result.response.headers.at("content-type"), "application/x-www-form-urlencoded");
}

TEST_F(HttpTest, TrustsOnlyTheNamedAuthorityAndTheRightName) {
  EXPECT_EQ(platform::http::Get(elsewhere->Url("/hello")).error, Error::kCertificate);
  // The certificate names 127.0.0.1 too, so the address alone is fine.
  EXPECT_TRUE(platform::http::Get(server->Url("/hello", "127.0.0.1")).Ok());

  const std::string authorities = std::getenv("OLVEX_CA_FILE");
  setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "elsewhere.pem").c_str(), 1);
  const auto untrusted = platform::http::Get(server->Url("/hello"));
  setenv("OLVEX_CA_FILE", authorities.c_str(), 1);
  EXPECT_EQ(untrusted.error, Error::kCertificate) << untrusted.message;
}

TEST_F(HttpTest, RefusesWhatIsNoWebAddress) {
  for (const char* url : {"", "file:///etc/passwd", "ftp://localhost/", "no address at all"}) {
    EXPECT_EQ(platform::http::Get(url).error, Error::kBadUrl) << url;
  }
}

TEST_F(HttpTest, TellsAFailedExchangeByItsKind) {
  // A port that nobody listens on: the server's, once it is taken down, would race, so ask the kernel for a free one.
  Poco::UInt16 closed = 0;
  {
    Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("127.0.0.1", 0));
    closed = probe.address().port();
  }
  EXPECT_EQ(platform::http::Get("https://localhost:" + std::to_string(closed) + "/").error, Error::kCannotConnect);
  EXPECT_EQ(platform::http::Get(server->Url("/drop")).error, Error::kConnectionLost);

  const FastClock fast;
  platform::http::Options options;
  options.connectTimeout = std::chrono::hours(1);
  options.stallTimeout = std::chrono::seconds(20);
  const auto before = platform::Now();
  EXPECT_EQ(platform::http::Get(server->Url("/stall"), options).error, Error::kTimedOut);
  EXPECT_GE(platform::Now() - before, std::chrono::seconds(20));
  options.stallTimeout = platform::kForever;
  options.timeout = std::chrono::seconds(30);
  EXPECT_EQ(platform::http::Get(server->Url("/stall"), options).error, Error::kTimedOut);
}

// A server whose port listens and never accepts, its one place in the queue taken: the system drops the first packet
// of every further connection and retries it for minutes. A cancel while the connect waits ends it at once, and the
// exchange is told as cancelled, not as a server out of reach or one that took too long.
TEST_F(HttpTest, ACancelWhileTheConnectWaitsIsToldAsACancel) {
  Poco::Net::ServerSocket listener(Poco::Net::SocketAddress("127.0.0.1", 0), 0);
  Poco::Net::StreamSocket queued;
  queued.connect(listener.address());
  const std::string url = "https://localhost:" + std::to_string(listener.address().port()) + "/hello";
  for (const bool download : {false, true}) {
    SCOPED_TRACE(download ? "a download" : "a reply");
    std::atomic<bool> cancel = false;
    platform::http::Options options;
    options.cancel = &cancel;
    std::atomic<std::chrono::steady_clock::time_point> raised{};
    std::atomic<bool> waited = false;
    std::thread raise([&] {
      waited = test::WaitFor([&] { return test::ConnectWaits("127.0.0.1", listener.address().port()); },
                             std::chrono::seconds(10));
      raised = std::chrono::steady_clock::now();
      cancel = true;
    });
    const fs::path file = test::Home() / "never.bin";
    const auto result = download ? platform::http::Download(url, file, options) : platform::http::Get(url, options);
    const auto ended = std::chrono::steady_clock::now();
    raise.join();
    EXPECT_TRUE(waited) << "the connect was never seen waiting";
    EXPECT_EQ(result.error, Error::kCancelled) << result.message;
    EXPECT_LT(ended - raised.load(), std::chrono::seconds(5));
  }
}

TEST_F(HttpTest, DownloadsToAPrivateFileWithProgress) {
  const fs::path file = test::Home() / "download.bin";
  std::ofstream(file) << "old content";
  std::vector<std::int64_t> seen;
  std::optional<std::int64_t> total;
  platform::http::Options options;
  options.progress = [&](std::int64_t received, std::optional<std::int64_t> announced) {
    seen.push_back(received);
    total = announced;
    return true;
  };
  const std::int64_t size = 3 * 1024 * 1024 + 17;
  const auto result = platform::http::Download(server->Url("/bytes/" + std::to_string(size)), file, options);
  ASSERT_TRUE(result.Ok()) << result.message;
  EXPECT_TRUE(result.response.body.empty());
  EXPECT_EQ(result.response.bodyBytes, size);
  EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), size);
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::ranges::is_sorted(seen));
  EXPECT_EQ(seen.back(), size);
  EXPECT_EQ(total, size);

  // Without a length the body still comes whole, and progress says so.
  seen.clear();
  ASSERT_TRUE(platform::http::Download(server->Url("/nolength"), file, options).Ok());
  EXPECT_EQ(fs::file_size(file), 300000u);
  EXPECT_EQ(total, std::nullopt);
}

TEST_F(HttpTest, RemovesTheFileOfAFailedOrCancelledDownload) {
  const fs::path file = test::Home() / "cancelled.bin";
  std::atomic<bool> cancel = false;
  platform::http::Options options;
  options.cancel = &cancel;
  options.progress = [&](std::int64_t received, std::optional<std::int64_t>) {
    if (received > 1024 * 1024) cancel = true;
    return true;
  };
  EXPECT_EQ(platform::http::Download(server->Url("/bytes/50000000"), file, options).error, Error::kCancelled);
  EXPECT_FALSE(fs::exists(file));

  options = {};
  options.progress = [](std::int64_t received, std::optional<std::int64_t>) { return received < 1024 * 1024; };
  EXPECT_EQ(platform::http::Download(server->Url("/bytes/50000000"), file, options).error, Error::kCancelled);
  EXPECT_FALSE(fs::exists(file));

  EXPECT_EQ(platform::http::Download(server->Url("/drop"), file).error, Error::kConnectionLost);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(HttpTest, WritesThroughNoLink) {
  const fs::path target = test::Home() / "precious";
  std::ofstream(target) << "keep";
  const fs::path link = test::Home() / "planted";
  fs::create_symlink(target, link);
  EXPECT_EQ(platform::http::Download(server->Url("/hello"), link).error, Error::kCannotWrite);
  EXPECT_TRUE(fs::is_symlink(link));
  std::ifstream in(target);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "keep");
}

TEST_F(HttpTest, ASessionKeepsItsConnectionButNotItsChecks) {
  const auto peer = [](platform::http::Session* session) {
    platform::http::Options options;
    options.session = session;
    const auto result = platform::http::Get(server->Url("/peer"), options);
    EXPECT_TRUE(result.Ok()) << result.message;
    return result.response.body;
  };
  EXPECT_NE(peer(nullptr), peer(nullptr)) << "an exchange without a session kept its connection";

  platform::http::Session session;
  platform::http::Options options;
  options.session = &session;
  const std::string first = peer(&session);
  // Redirections, a page with an error status and a post leave the connection for the next.
  options.followRedirects = true;
  EXPECT_EQ(platform::http::Get(server->Url("/redirect/2"), options).response.body, "hello");
  options.followRedirects = false;
  EXPECT_EQ(platform::http::Get(server->Url("/missing"), options).response.status, 404);
  EXPECT_EQ(platform::http::Post(server->Url("/echo"), "a=1", "text/plain", options).response.body, "a=1");
  EXPECT_EQ(peer(&session), first);

  // What one exchange set carries into no other: neither a header nor a time-out.
  options.headers["X-Extra"] = "1";
  options.timeout = std::chrono::seconds(30);
  {
    const FastClock fast;
    EXPECT_EQ(platform::http::Get(server->Url("/stall"), options).error, Error::kTimedOut);
  }
  options = {};
  options.session = &session;
  EXPECT_EQ(platform::http::Get(server->Url("/hello"), options).response.body, "hello");

  // A kept connection is no way past the checks: another name, or other authorities, still fail.
  EXPECT_EQ(platform::http::Get(elsewhere->Url("/hello"), options).error, Error::kCertificate);
  const std::string authorities = std::getenv("OLVEX_CA_FILE");
  setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "elsewhere.pem").c_str(), 1);
  const auto untrusted = platform::http::Get(server->Url("/hello"), options);
  setenv("OLVEX_CA_FILE", authorities.c_str(), 1);
  EXPECT_EQ(untrusted.error, Error::kCertificate) << untrusted.message;

  // Cancel still ends an exchange over the session, and the session goes on.
  std::atomic<bool> cancel = true;
  options.cancel = &cancel;
  EXPECT_EQ(platform::http::Get(server->Url("/bytes/5000000"), options).error, Error::kCancelled);
  options.cancel = nullptr;

  const std::string kept = peer(&session);
  EXPECT_EQ(peer(&session), kept);
  session.Close();
  EXPECT_NE(peer(&session), kept) << "a closed session went on with its old connection";
}

TEST_F(HttpTest, RunsOnManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> good = 0;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&] {
      const auto result = platform::http::Get(server->Url("/redirect/2"), Following());
      if (result.Ok() && result.response.body == "hello") ++good;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good, 6);
}

}  // namespace
