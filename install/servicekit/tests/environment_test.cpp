// The network manager and the redirect-service manager against peers in a private network: the simulated update
// server's redirect service over HTTPS, with the information service pointed at it.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "install/servicekit/api/process_variables.h"
#include "install/servicekit/go_olvex_manager.h"
#include "install/servicekit/network_manager.h"
#include "install/servicekit/printer_status_manager.h"
#include "install/servicekit/send_data.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kPort = 8443;

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Environment : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnterPrivateNetwork();
    platform::SetClockSpeed(50);
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
    frameworkPath = test::Home() / "Navigator/Contents/Frameworks";
    // The information service as the framework carries it, asking this test's redirect service.
    const fs::path service =
        frameworkPath / "SetupServiceKit.framework/Versions/A/Frameworks/OlvexInformationService.framework";
    fs::remove_all(service);
    fs::create_directories(service.parent_path());
    fs::copy(test::Component("OlvexInformationService.framework"), service, fs::copy_options::recursive);
    const fs::path info = service / "Contents/Info.plist";
    const std::string text =
        std::regex_replace(Read(info), std::regex("go\\.olvex\\.example"), "localhost:" + std::to_string(kPort));
    std::ofstream(info, std::ios::trunc) << text;
  }
  void TearDown() override { platform::SetClockSpeed(1); }

  void Links() {
    ASSERT_EQ(test::Run("ip link add va type veth peer name vb && ip link set va up && ip link set vb up"), 0);
    ASSERT_NO_THROW(test::AwaitLinks({"va", "vb"}));
  }

  void Serve(const std::vector<std::string>& faults = {}) {
    const fs::path catalogue = test::Home() / "catalogue.plist";
    std::ofstream(catalogue, std::ios::trunc)
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>Redirect</key><dict>"
           "<key>62</key><string>{server}/portal/Kit.zip?msg={server}/portal/banner.html</string>"
           "<key>24</key><string>{server}/research</string>"
           "</dict></dict></plist>";
    std::vector<std::string> arguments{OLVEX_UPDATE_SERVER,   "--catalogue", catalogue.string(), "--port",
                                       std::to_string(kPort), "--log",       log.string()};
    for (const std::string& fault : faults) arguments.insert(arguments.end(), {"--fault", fault});
    const fs::path output = test::Home() / "server.out";
    fs::remove(output);
    fs::remove(log);
    server = std::make_unique<test::Peer>(arguments, std::vector<std::string>{}, output);
    ASSERT_TRUE(test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }));
  }

  PropertyList Parameters(const char* language = nullptr) const {
    PropertyList parameters;
    parameters.Set("frameworkPath", PropertyList(frameworkPath.string()));
    if (language) parameters.Set("language", PropertyList(std::string(language)));
    return parameters;
  }
  std::string Home() const { return "https://localhost:" + std::to_string(kPort) + "/"; }
  std::string Server() const { return "https://localhost:" + std::to_string(kPort); }
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::istringstream in(Read(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path frameworkPath;
  fs::path log = test::Home() / "requests.log";
  std::unique_ptr<test::Peer> server;
};

// The query as the service wrote it: the part after "redirect.aspx?".
std::string QueryOf(const std::string& url) { return url.substr(url.find('?') + 1); }

TEST_F(Environment, BuildsTheRegistrationPageInItsKeyOrder) {
  setenv("LANG", "fr_BE.UTF-8", 1);
  auto manager = GoOlvexManager::Create(Parameters("de"), Home());
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->Launguage(), "DE") << "the navigator's language, upper case";
  EXPECT_EQ(manager->Country(), "BE") << "the service's country";
  PropertyList printer;
  printer.Set("deviceID", PropertyList(std::string("Model A 100")));
  printer.Set("SerialID", PropertyList(std::string("ABC123456")));
  const auto url = manager->BrowserURLWithPrinterParam(printer);
  ASSERT_TRUE(url);
  EXPECT_TRUE(url->starts_with(Server() + "/redirect.aspx?")) << *url;
  EXPECT_EQ(QueryOf(*url), "LG2=DE&CN2=BE&CTI=17&PRN=Model_A_100&PSI4=ABC1&SID=ABC123456&WSI=1&OSC=MI&LVL=1");

  auto plain = GoOlvexManager::Create({}, Home());
  EXPECT_FALSE(plain) << "one manager holds the service at a time";

  // A printer's ID or serial holding the query's own characters stays one value each: the blanks of the ID still
  // become "_", and the page is still the service's.
  manager.reset();
  const struct Case {
    const char *device, *serial, *query;
  } hostile[] = {
      {"Model A&CTI=99", "", "LG2=DE&CN2=BE&CTI=17&PRN=Model_A%26CTI%3D99&WSI=1&OSC=MI&LVL=1"},
      {"PX#1", "AB&C=D 9", "LG2=DE&CN2=BE&CTI=17&PRN=PX%231&PSI4=AB%26C&SID=AB%26C%3DD%209&WSI=1&OSC=MI&LVL=1"},
      {"PX/../?x%", "", "LG2=DE&CN2=BE&CTI=17&PRN=PX%2F..%2F%3Fx%25&WSI=1&OSC=MI&LVL=1"},
      {"PX\nCaf\xC3\xA9", "", "LG2=DE&CN2=BE&CTI=17&PRN=PX%0ACaf%C3%A9&WSI=1&OSC=MI&LVL=1"},
  };
  for (const Case& c : hostile) {
    auto fresh = GoOlvexManager::Create(Parameters("de"), Home());
    ASSERT_TRUE(fresh);
    PropertyList device;
    device.Set("deviceID", PropertyList(std::string(c.device)));
    if (*c.serial) device.Set("SerialID", PropertyList(std::string(c.serial)));
    EXPECT_EQ(fresh->BrowserURLWithPrinterParam(device), Server() + "/redirect.aspx?" + c.query) << c.device;
  }
  manager.reset();
  plain = GoOlvexManager::Create(Parameters(), Home());
  ASSERT_TRUE(plain) << "a released service loads again";
  EXPECT_EQ(plain->Launguage(), "fr") << "the service's language as it gives it";
  PropertyList noSerial;
  noSerial.Set("deviceID", PropertyList(std::string("PX")));
  EXPECT_EQ(QueryOf(plain->BrowserURLWithPrinterParam(noSerial).value()),
            "LG2=fr&CN2=BE&CTI=17&PRN=PX&WSI=1&OSC=MI&LVL=1");
  EXPECT_FALSE(plain->BrowserURLWithPrinterParam({}));
  EXPECT_TRUE(plain->PortalQuery("PX").size() == 6) << "no serial, no PSI4";
  plain->SetSerialID("AB1");
  const RedirectQuery research = plain->ResearchQuery("");
  ASSERT_EQ(research.size(), 6u) << "an empty device ID leaves PRN out";
  EXPECT_EQ(research.back(), (std::pair<std::string, std::string>{"PSI4", "AB1"}));
  EXPECT_EQ(research[2], (std::pair<std::string, std::string>{"CTI", "24"}));
}

TEST_F(Environment, ResolvesThePortalAndResearchAddressesThroughTheRedirection) {
  Links();
  Serve();
  // On the real clock: every exchange here is answered, and at the fixture's fifty times the minute that an exchange
  // has to connect and each stall was a second of real time, which a loaded machine may take.
  platform::SetClockSpeed(1);
  auto manager = GoOlvexManager::Create(Parameters("en"), Home());
  ASSERT_TRUE(manager);
  manager->SetSerialID("XY98765");
  EXPECT_EQ(manager->MxpAccessURL("Model A 100"), Server() + "/portal/Kit.zip?msg=" + Server() + "/portal/banner.html");
  EXPECT_EQ(manager->AppletServerURL(""), Server() + "/research");
  const std::vector<std::string> requests = Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_NE(requests[0].find("POST /redirect.aspx?LG2=EN&"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("CTI=62&PRN=Model_A_100&PSI4=XY98&WSI=1&OSC=MI"), std::string::npos) << requests[0];
  const std::size_t asked = Requests().size();
  EXPECT_TRUE(manager->MxpAccessURL("Model A 100"));
  EXPECT_EQ(Requests().size(), asked) << "a found address is kept";
  EXPECT_FALSE(manager->MxpAccessURL(""));
}

TEST_F(Environment, ARedirectionHomeFindsNothingAndIsAskedAgain) {
  Links();
  Serve({"redirect-home"});
  // On the real clock: every exchange here is answered, and at the fixture's fifty times the minute that an exchange
  // has to connect and each stall was a second of real time, which a loaded machine may take.
  platform::SetClockSpeed(1);
  auto manager = GoOlvexManager::Create(Parameters("en"), Home());
  ASSERT_TRUE(manager);
  EXPECT_FALSE(manager->MxpAccessURL("PX"));
  const std::size_t asked = Requests().size();
  EXPECT_FALSE(manager->MxpAccessURL("PX"));
  EXPECT_GT(Requests().size(), asked);
  EXPECT_FALSE(manager->AppletServerURL("PX"));
}

TEST_F(Environment, TheWrappersFollowTheServicesEntries) {
  setenv("LANG", "en_GB.UTF-8", 1);
  EXPECT_EQ(RDM_OlvexInformationService_getCountry(), nullptr);
  {
    auto manager = GoOlvexManager::Create(Parameters(), Home());
    ASSERT_TRUE(manager);
    char* country = RDM_OlvexInformationService_getCountry();
    ASSERT_NE(country, nullptr);
    free(country);
    EXPECT_NE(cfFrameworkBundle, nullptr);
    EXPECT_STREQ(frameworkPathString, frameworkPath.c_str());
    EXPECT_EQ(RDM_OlvexInformationService_getGoOlvexURL(nullptr, nullptr, 0), nullptr) << "the service lacks it";
  }
  EXPECT_EQ(RDM_OlvexInformationService_getLanguage(), nullptr);
  EXPECT_EQ(cfFrameworkBundle, nullptr);
  PropertyList missing;
  missing.Set("frameworkPath", PropertyList(std::string("/nowhere")));
  EXPECT_FALSE(GoOlvexManager::Create(missing, Home()));
}

TEST_F(Environment, IsOfflineWithoutALinkAndStaysSo) {
  Serve();
  NetworkManager network(Server() + "/internet-check.html");
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(1), "Online") << "preview mode does not look";
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Offline") << "loopback alone is no network";
  Links();
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Offline") << "offline stays offline";
  EXPECT_TRUE(Requests().empty());
  EXPECT_STREQ(NM_ConnectionStatus, "Offline");
}

TEST_F(Environment, AsksThePublicPageEachTimeWhileOnline) {
  Links();
  Serve();
  NetworkManager network(Server() + "/internet-check.html");
  // On the real clock: each wait ends with the page, long before its limit, where the fixture's fast clock left the
  // first one a tenth of a second of real time, which a loaded machine's exchange overran.
  platform::SetClockSpeed(1);
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Online");
  const platform::Duration start = platform::Now();
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Online");
  EXPECT_LT(platform::Now() - start, 2500ms);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"GET /internet-check.html", "GET /internet-check.html"}));
  EXPECT_EQ(NM_ResponseFlag, 0);
}

TEST_F(Environment, GivesUpOnASilentPageAfterFiveSeconds) {
  Links();
  Serve({"silent"});
  NetworkManager network(Server() + "/internet-check.html");
  // On the real clock, so that the 2 s between the limit and the bound below are real time for the exchange; a second
  // wait would add 5 s.
  platform::SetClockSpeed(1);
  const platform::Duration start = platform::Now();
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Offline");
  const platform::Duration took = platform::Now() - start;
  platform::SetClockSpeed(50);
  EXPECT_GE(took, 5s);
  EXPECT_LT(took, 7s);
  const std::size_t seen = Requests().size();
  EXPECT_EQ(network.NetworkConnectionStatusWithMode(0), "Offline");
  platform::SleepFor(2s);
  EXPECT_EQ(Requests().size(), seen) << "nothing goes out after the limit";
}

TEST_F(Environment, TheRedirectServiceAnswersAtItsBase) {
  Links();
  Serve();
  // On the real clock: every exchange here is answered, and at the fixture's fifty times the minute that an exchange
  // has to connect and each stall was a second of real time, which a loaded machine may take.
  platform::SetClockSpeed(1);
  EXPECT_TRUE(ServerAccessSendDataController::IsInternetConnection(Server()));
  EXPECT_FALSE(ServerAccessSendDataController::GoOlvexAccess(std::nullopt));
  EXPECT_EQ(ServerAccessSendDataController::GoOlvexAccess(Server() + "/redirect.aspx?CTI=24"), Server() + "/research");
  server.reset();
  EXPECT_FALSE(ServerAccessSendDataController::IsInternetConnection(Server()));
}

TEST_F(Environment, SearchesThePrinterThroughItsOwnPrinterLink) {
  PropertyList parameters;
  parameters.Set("deviceID", PropertyList(std::string("PX-740")));
  parameters.Set("printerConnect", PropertyList(std::string("Offline")));
  parameters.Set("frameworkPath", PropertyList(frameworkPath.string()));
  EXPECT_FALSE(PrinterStatusManager::Create(parameters)) << "no PrinterLink in the frameworks folder";
  EXPECT_FALSE(PrinterStatusManager::Create({}));
  const fs::path link = frameworkPath / "SetupServiceKit.framework/Versions/A/Frameworks/PrinterLink.framework";
  fs::remove_all(link);
  ASSERT_EQ(test::Run("cp -a '" + std::string(OLVEX_PRINTERLINK) + "' '" + link.string() + "'"), 0);
  auto offline = PrinterStatusManager::Create(parameters);
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->PrinterConnect(), "Offline");
  EXPECT_FALSE(offline->ModelName());
  EXPECT_FALSE(offline->PrinterD4Serial());
  EXPECT_EQ(offline->FrameworkPath(), link.string());
  offline.reset();
  Links();
  parameters.Set("printerConnect", PropertyList(std::string("Online")));
  // Slow enough that the search's work has real time to spare: a third of its 60-s limit is 10 real seconds here.
  platform::SetClockSpeed(2);
  const platform::Duration start = platform::Now();
  auto online = PrinterStatusManager::Create(parameters);
  const platform::Duration took = platform::Now() - start;
  platform::SetClockSpeed(50);
  ASSERT_TRUE(online);
  EXPECT_LT(took, 20s) << "the search's end ends the wait";
  EXPECT_FALSE(online->ModelName()) << "no printer here";
}

}  // namespace
}  // namespace servicekit

namespace servicekit {
namespace {

struct Finished : ServerAccessSendDataDelegate {
  int count = 0;
  void ConnectionDidFinish(ServerAccessSendDataController&) override { ++count; }
};

TEST_F(Environment, AConnectionKeepsItsReplyAndWaitsOutAFailureOnlyAsOftenAsAsked) {
  Links();
  Serve();
  Finished delegate;
  ServerAccessSendDataController connection(&delegate);
  EXPECT_FALSE(connection.StartConnection(std::nullopt));
  ASSERT_TRUE(connection.StartConnection(Server() + "/redirect.aspx?CTI=24", "body"));
  ASSERT_TRUE(test::RunUntil([&] { return delegate.count == 1; }));
  EXPECT_EQ(connection.UrlResponse()->finalUrl, Server() + "/research");
  EXPECT_TRUE(connection.ReceiveData());
  EXPECT_EQ(connection.UrlRequest()->method, "POST");

  server.reset();
  connection.SetNumberOfTimesRetry(1);
  connection.SetRetryInterval(30);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const platform::Duration start = platform::Now();
    ASSERT_TRUE(connection.StartConnection(Server() + "/redirect.aspx?CTI=24", ""));
    platform::RunLoop::Current()->RunFor(1s);
    EXPECT_EQ(connection.RetryCount(), 1u);
    if (attempt == 0) {
      EXPECT_GE(platform::Now() - start, 30s) << "the first failure is waited on";
    }
  }
  EXPECT_EQ(delegate.count, 1) << "a failure is not reported";
}

}  // namespace
}  // namespace servicekit
