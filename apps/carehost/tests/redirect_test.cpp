// The redirect query and its one POST, against a small server on the loopback of a private network.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "apps/carehost/redirect_access.h"
#include "apps/carehost/utility.h"
#include "platform/core/api/clock.h"
#include "tests/support/api/network.h"

namespace {

using carehost::TmoGoOlvexAccess;
using carehost::TmoRDServerAccessDataModel;
using carehost::TmoUtility;

// Builds the model the cases share; just the device ID and the serial differ. The access mode
// stays at its default, under which "62" goes out as CTI, and a serial of std::nullopt leaves PSI4
// out. The version set here comes back as MOV; OSV is the model's own text.
TmoRDServerAccessDataModel Model(const std::string& device, std::optional<std::string> serial) {
  TmoRDServerAccessDataModel model;
  model.SetDeviceID(device);
  model.SetRegione("US");
  model.SetLanguage("en");
  model.SetAccessCTIKeyOrCTCKey("62");
  model.SetWSI("1");
  model.SetCpuMode("MI");
  model.SetOSVersion("1090");
  model.SetSerialID(std::move(serial));
  return model;
}

TEST(CareHostRedirect, QueryText) {
  const std::string base = "https://redirect.test/redirect.aspx?";
  // The leading "Olvex " is dropped and the blank that is left becomes "_", hence AB-100_Series.
  EXPECT_EQ(Model("Olvex AB-100 Series", std::nullopt).GoOlvexURL(base),
            base + "LGMN=en&CN2=US&CTI=62&PRN=AB-100_Series&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090");
  EXPECT_EQ(Model("AB-100", "X12").GoOlvexURL(base),
            base + "LGMN=en&CN2=US&CTI=62&PRN=AB-100&PSI4=X12&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090");
  // Mode 1 renames the key's parameter from CTI to CTC, with its place and value unchanged. The
  // serial shows the cut to four characters, ABCDEFG to ABCD, while the shorter X12 above passes
  // whole.
  auto ctc = Model("AB-100", "ABCDEFG");
  ctc.SetAccessModeNumber(1);
  EXPECT_EQ(ctc.GoOlvexURL(base),
            base + "LGMN=en&CN2=US&CTC=62&PRN=AB-100&PSI4=ABCD&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090");
  // The prefix is dropped in capitals too. An empty device name gives no URL at all, not a query
  // with an empty PRN.
  EXPECT_EQ(Model("OLVEX ", std::nullopt).GoOlvexURL(base), std::nullopt) << "nothing left of the device ID";
  TmoRDServerAccessDataModel empty;
  EXPECT_EQ(empty.GoOlvexURL(base), std::nullopt);
  EXPECT_EQ(TmoRDServerAccessDataModel::OSVString(), "MACINTEL_10.9.0");
  EXPECT_EQ(TmoRDServerAccessDataModel::DefaultModel(""), std::nullopt);
}

// A printer's ID or serial, or a locale, that holds the query's own characters stays one value: blanks still
// become "_", the rest is encoded, and the query keeps its keys and its host.
TEST(CareHostRedirect, HostileValuesStayWithinTheirParameters) {
  const std::string base = "https://redirect.test/redirect.aspx?";
  const std::string tail = "&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090";
  // The device ID that holds "%2F" expects "%252F": the percent sign is itself encoded, so text
  // that looks encoded already is still the same after one decoding. Slashes and dots stay as they
  // are.
  const struct Case {
    std::string device;
    std::optional<std::string> serial;
    std::string language, query;
  } cases[] = {
      {"AB-100&CTI=17", std::nullopt, "en", "LGMN=en&CN2=US&CTI=62&PRN=AB-100%26CTI%3D17" + tail},
      {"AB 100#x", "A&B=", "en", "LGMN=en&CN2=US&CTI=62&PRN=AB_100%23x&PSI4=A%26B%3D" + tail},
      {"AB?/..%2F", std::nullopt, "en", "LGMN=en&CN2=US&CTI=62&PRN=AB%3F%2F..%252F" + tail},
      {"AB\r\nHost: evil", std::nullopt, "e n&x", "LGMN=e_n%26x&CN2=US&CTI=62&PRN=AB%0D%0AHost%3A_evil" + tail},
      {"Olvex Caf\xC3\xA9 Series", "\xC3\xA9\xC3\xA9", "en",
       "LGMN=en&CN2=US&CTI=62&PRN=Caf%C3%A9_Series&PSI4=%C3%A9%C3%A9" + tail},
  };
  for (const Case& c : cases) {
    auto model = Model(c.device, c.serial);
    model.SetLanguage(c.language);
    EXPECT_EQ(model.GoOlvexURL(base), base + c.query) << c.device;
  }
}

// Language() follows the variable LANGUAGE, so each case sets it first. de_AT is rewritten to
// de-AT and cut to de, zh_TW is found in the table of old names and gives tw, and pt needs neither
// step.
TEST(CareHostUtility, LanguageAndRegionOfTheUser) {
  struct Case {
    const char* language;  // LANGUAGE
    std::optional<std::string> code;
  };
  for (const Case& c : {Case{"de_AT", "de"}, Case{"zh_TW", "tw"}, Case{"zh_CN", "zh"}, Case{"pt", "pt"},
                        Case{"Japanese", "ja"}, Case{"no", "nb"}}) {
    setenv("LANGUAGE", c.language, 1);
    EXPECT_EQ(TmoUtility::Language(), c.code) << c.language;
  }
  unsetenv("LANGUAGE");
  EXPECT_EQ(TmoUtility::LanguageOf("-x"), "-x") << "a dash at the start splits nothing";
  EXPECT_EQ(TmoUtility::LanguageOf("en-GB"), "en");
  EXPECT_EQ(TmoUtility::RegioneOf("en"), "US");
  // What counts is the part between the first and the second underscore, here the script and not
  // the country.
  EXPECT_EQ(TmoUtility::RegioneOf("zh_Hans_CN"), "HANS");
  EXPECT_EQ(TmoUtility::RegioneOf("de_DE@currency=EUR"), "DE");
  EXPECT_EQ(TmoUtility::RegioneOf(""), "US");
}

// Answers by the request's path; "/stall" never does.
class Server {
 public:
  // Port 0 lets the system choose a free port, and getsockname reads back which one. The thread
  // starts last because Serve uses the socket and, through Base, the port.
  Server() {
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 8);
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Server() {
    // An idle thread sees the flag within about 20 ms. The socket is closed after the join, since
    // the thread polls that descriptor until it ends.
    stop_ = true;
    thread_.join();
    close(socket_);
  }
  std::string Base(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve() {
    std::vector<int> held;
    while (!stop_) {
      pollfd waiting{.fd = socket_, .events = POLLIN, .revents = 0};
      // The short wait brings the loop back to stop_ even when nobody connects; a blocking accept
      // would hold up the join in the destructor.
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int peer = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      std::string request;
      char buffer[1024];
      // The headers may arrive in several pieces, so it reads on until the blank line that ends
      // them. If the peer closes early, what came so far is still recorded.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(peer, buffer, sizeof buffer);
        if (n <= 0) break;
        request.append(buffer, static_cast<std::size_t>(n));
      }
      const std::string line = request.substr(0, request.find("\r\n"));
      {
        // Recorded before the answer is written, so a client that has its answer finds its request
        // in Requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(line);
      }
      std::string reply;
      if (line.find(" /redirect.aspx?") != std::string::npos) {
        // The target is this same server, so a client that followed the redirection would show up
        // as one more recorded request.
        reply = "HTTP/1.1 302 Found\r\nLocation: " + Base("/landing") + "\r\nContent-Length: 5\r\n\r\nmoved";
      } else if (line.find(" /ok.aspx?") != std::string::npos) {
        // A Location beside status 200: the test expects it back just as with 302, so the header
        // decides and not the status.
        reply = "HTTP/1.1 200 OK\r\nLocation: https://files.test/a.zip\r\nContent-Length: 2\r\n\r\nok";
      } else if (line.find(" /bare.aspx?") != std::string::npos) {
        reply = "HTTP/1.1 302 Found\r\nContent-Length: 0\r\n\r\n";
      } else if (line.find(" /stall.aspx?") != std::string::npos) {
        // Kept open without an answer, because closing it now would end the client's wait at once.
        held.push_back(peer);
        continue;
      } else {
        reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
      }
      (void)!write(peer, reply.data(), reply.size());
      close(peer);
    }
    for (const int peer : held) close(peer);
  }

  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_ = false;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

TEST(CareHostRedirect, OnePostThatFollowsNothing) {
  test::EnterPrivateNetwork();
  // The cases after this one in the same process start at the real pace.
  struct RealPace {
    ~RealPace() { platform::SetClockSpeed(1.0); }
  } const realPace;
  Server server;
  const std::string query = "LGMN=en&CN2=US&CTI=62&PRN=AB-100";
  struct Case {
    std::string_view path;
    std::optional<std::string> location;
  };
  for (const Case& c : {Case{"/redirect.aspx?", server.Base("/landing")}, Case{"/ok.aspx?", "https://files.test/a.zip"},
                        Case{"/bare.aspx?", std::nullopt}, Case{"/stall.aspx?", std::nullopt}}) {
    // The stall waits out the service's time limit, which the fast clock makes well under a second. The others must
    // be answered, on the real clock: at two hundred times its stall bound was a third of a real second.
    platform::SetClockSpeed(c.path == "/stall.aspx?" ? 200.0 : 1.0);
    TmoGoOlvexAccess access;
    EXPECT_EQ(access.ServerAccess(server.Base(c.path) + query), c.location) << c.path;
  }
  platform::SetClockSpeed(1.0);
  const auto requests = server.Requests();
  // One request for each case, the stalled one included; following the redirection to /landing
  // would make five. ASSERT ends the test here on a mismatch because requests[0] is read below.
  ASSERT_EQ(requests.size(), 4u) << "no redirection was followed";
  for (const std::string& request : requests) EXPECT_TRUE(request.starts_with("POST /")) << request;
  EXPECT_EQ(requests[0], "POST /redirect.aspx?" + query + " HTTP/1.1");

  TmoGoOlvexAccess access;
  // Nothing listens on this port, so the connection itself fails, with the same absent result as
  // an answer without a Location.
  EXPECT_EQ(access.ServerAccess("http://127.0.0.1:9/redirect.aspx?" + query), std::nullopt) << "no server";
}

}  // namespace
