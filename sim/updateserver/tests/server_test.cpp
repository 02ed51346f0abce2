// The server as the updater meets it: over HTTPS in a private network, through the suite's own client.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/descriptor.h"
#include "platform/http/api/http.h"
#include "platform/signature/api/signature.h"
#include "sim/updateserver/catalogue.h"
#include "sim/updateserver/tests/development_keys.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::http::Error;

// The server is looked at as it answers: every status is taken as the reply, and redirections are followed unless
// the options given say not to.
platform::http::Options Following() {
  platform::http::Options options;
  options.followRedirects = true;
  return options;
}
// The options are taken by value, so setting anyStatus changes a copy and a caller may reuse its
// own options for several requests. Options given by the caller replace Following() altogether:
// redirects are then followed or not as those options say, not as the default argument does.
platform::http::Result LookGet(std::string_view url, platform::http::Options options = Following()) {
  options.anyStatus = true;
  return platform::http::Get(url, options);
}
platform::http::Result LookPost(std::string_view url, std::string_view body, std::string_view type,
                                platform::http::Options options = Following()) {
  options.anyStatus = true;
  return platform::http::Post(url, body, type, options);
}
// The body goes to the file and not into the result, which suits replies that are unpacked or
// verified afterwards, and the 200 MiB list.
platform::http::Result LookDownload(std::string_view url, const fs::path& file,
                                    platform::http::Options options = Following()) {
  options.anyStatus = true;
  return platform::http::Download(url, file, options);
}

// Binary mode keeps the "\r\n" of list replies and logs as they are. A file that does not exist
// yet reads as an empty string, and Start relies on that while it polls for the server's output.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr char kCatalogue[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Lists</key><dict>
    <key>ModelList</key><array>
      <dict><key>Name</key><string>ModelA</string>
        <key>Architectures</key><array><string>MacI10</string><string>Other</string></array>
        <key>Keys</key><dict><key>ScannerDriver</key><string>Driver1;62:Utility2</string></dict></dict>
      <dict><key>Name</key><string>ModelA</string>
        <key>Keys</key><dict><key>ScannerDriver</key><string>Driver3</string></dict></dict>
    </array>
    <key>SoftwareList62</key><array>
      <dict><key>Name</key><string>Utility2</string>
        <key>Keys</key><dict><key>DriverVersion</key><string>2.1</string>
          <key>DriverLocation</key><string>https://localhost/files/Utility2.pkg</string></dict></dict>
    </array>
    <key>Manuals</key><string>[Raw;MacI10]
ManualPath=x
</string>
  </dict>
  <key>Files</key><dict>
    <key>/files/Utility2.pkg</key><dict><key>Path</key><string>payload.bin</string></dict>
    <key>/info/Utility2.plist</key><string>info.plist</string>
  </dict>
  <key>Redirect</key><dict>
    <key>24</key><dict><key>Location</key><string>{server}/research</string>
      <key>Via</key><array><string>/hop/one</string><string>/hop/two</string></array></dict>
    <key>62</key><string>{server}/portal/Setup.zip?msg={server}/banners/portal.html</string>
  </dict>
  <key>Research</key><dict><key>Replies</key><dict>
    <key>Model_A</key><dict><key>Recruited</key><integer>2</integer><key>Maximum</key><integer>10</integer>
      <key>Download</key><string>{server}/research/Survey.pkg</string>
      <key>Title</key><string>Research for %s</string><key>Banner</key><string>{server}/banners/research.html</string>
    </dict>
    <key>Model_B</key><dict><key>Busy</key><integer>1</integer><key>Error</key><integer>301</integer></dict>
  </dict></dict>
  <key>Banners</key><dict>
    <key>/banners/research.html</key><array><string>Help us make better printers.</string><string>Thank you.</string></array>
  </dict>
  <key>Packages</key><dict>
    <key>/research/Survey.pkg</key><dict><key>From</key><string>survey</string></dict>
    <key>/research/Unsigned.pkg</key><dict><key>From</key><string>survey</string><key>Signature</key><string>unsigned</string></dict>
    <key>/research/Altered.tgz</key><dict><key>From</key><string>survey</string><key>Signature</key><string>altered</string></dict>
  </dict>
  <key>Archives</key><dict>
    <key>/portal/Setup.zip</key><dict/>
    <key>/portal/Altered.zip</key><dict><key>Signature</key><string>altered</string></dict>
    <key>/portal/Empty.zip</key><dict><key>Signature</key><string>none</string></dict>
    <key>/portal/Carrying.zip</key><dict><key>Payload</key><string>survey</string></dict>
  </dict>
  <key>RcxFiles</key><dict>
    <key>/rcx/ModelA.rcx.zip</key><dict><key>Sections</key><array>
      <dict><key>Name</key><string>A</string><key>Keys</key><dict><key>1</key><string>3</string></dict></dict>
    </array></dict>
  </dict>
</dict></plist>)";

// Gives each test a fresh home folder content and a server process of its own. A test calls Start
// before it asks for an address, because Url builds on the port that Start reads from the server's
// output. Tests that need several sets of faults reset the server and call Start again, and all
// servers of one test write to the same requests.log.
class UpdateServer : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so the network, the proxies and the authority
  // are settled before any request is made.
  static void SetUpTestSuite() {
    test::EnterPrivateNetwork();
    // Loopback is reached directly, whatever the machine's proxy settings say.
    for (const char* proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
      unsetenv(proxy);
    // This sets the speed of the clock in the test process. A server that is to run at another
    // speed gets its own through the environment, as the trickle test does.
    platform::SetClockSpeed(20);
    // The final 1 overwrites a value that the caller's environment may already hold, so the client
    // checks certificates against the test authority whatever was set before.
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
  }

  void SetUp() override {
    // Each test reads the requests that it made, whatever ran before it in this process.
    fs::remove(test::Home() / "requests.log");
    // The stream is a temporary that is closed at the end of the statement, so the whole catalogue
    // is on disk before Start runs the server on it.
    std::ofstream(test::Home() / "catalogue.plist") << kCatalogue;
    // Three MiB, large enough that the "slow" fault at about a megabyte a second takes some three
    // seconds, which the test of that fault measures.
    payload = std::string(3 * 1024 * 1024, 'p');
    std::ofstream(test::Home() / "payload.bin", std::ios::binary) << payload;
    // These 22 bytes matter to the trickle test, which counts the pauses between them. Changing
    // the text changes the time that test must expect.
    std::ofstream(test::Home() / "info.plist") << "<plist><dict/></plist>";
    // The catalogue's packages are made from this folder, and Carrying.zip takes it as its
    // payload. It must exist before Start.
    fs::create_directories(test::Home() / "survey" / "Survey.app" / "Contents");
    std::ofstream(test::Home() / "survey" / "Survey.app" / "Contents" / "Info.plist") << "<plist><dict/></plist>";
  }

  // Starts the server with the faults and waits for its port, and for as many more as `ports` asks.
  void Start(const std::vector<std::string>& faults = {}, const fs::path& catalogue = test::Home() / "catalogue.plist",
             int ports = 1, const std::vector<std::string>& environment = {}) {
    // The log path is the same for each start, so a test can read its requests back without asking
    // the server.
    std::vector<std::string> arguments{OLVEX_UPDATE_SERVER, "--catalogue", catalogue.string(), "--log",
                                       (test::Home() / "requests.log").string()};
    // Each fault becomes a "--fault" pair of its own: two faults give four arguments.
    for (const std::string& fault : faults) arguments.insert(arguments.end(), {"--fault", fault});
    const fs::path output = test::Home() / "server.out";
    // Output left by an earlier start in the same test would satisfy the wait at once and hand
    // back the old server's port.
    fs::remove(output);
    // The new process is made before the assignment lets go of the old one. Tests that start again
    // therefore reset the pointer first, so that two servers do not run side by side.
    server = std::make_unique<test::Peer>(arguments, environment, output);
    // A bomb is made before the server listens: it deflates and hashes a gigabyte, five seconds of one processor,
    // which on a loaded machine took the server up to fifty seconds to be given.
    const bool bombs =
        std::ranges::any_of(faults, [](const std::string& fault) { return fault.starts_with("zip-bomb"); });
    // Newlines are counted, not characters: of a port such as 54321 the first digits might already
    // be in the file, and the newline shows that the number is complete.
    ASSERT_TRUE(test::WaitFor([&] { return std::ranges::count(Read(output), '\n') >= ports; },
                              bombs ? std::chrono::milliseconds(std::chrono::minutes(2)) : test::kPatience));
    // The first number is the main HTTPS port that Url uses.
    std::istringstream lines(Read(output));
    lines >> port;
    // A second start in the same test must not keep the extra ports of the first.
    others.clear();
    // Reads ports - 1 further numbers: with ports at 3 two go into others, and with the default of
    // 1 the loop does not run. Output that holds no further number ends it early, so a test checks
    // the size before it indexes.
    for (int more = 1, next = 0; more < ports && lines >> next; ++more) others.push_back(next);
  }

  // The name localhost is part of what is tested, since the client compares it with the
  // certificate; the "wrong-name" fault rests on that.
  std::string Url(const std::string& path) const { return "https://localhost:" + std::to_string(port) + path; }
  std::string List(const std::string& query) const { return Url("/dsc/du/01/DriverUpdateInfo?" + query); }

  // Tests reset this between starts; the last server goes with the fixture object at the end of
  // the test.
  std::unique_ptr<test::Peer> server;
  // Stays 0 until Start has read the server's first line.
  int port = 0;
  std::vector<int> others;  // the ports announced behind the first
  // Kept in memory as well as in payload.bin, so a reply can be compared byte for byte.
  std::string payload;
};

// Walks through the kinds of list reply and the plain files, then checks that the log holds each
// request in the order made, refused ones included.
TEST_F(UpdateServer, AnswersTheListQueriesWithBlocks) {
  Start();
  const auto models = LookGet(List("PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN"));
  ASSERT_TRUE(models.Ok()) << models.message;
  EXPECT_EQ(models.response.status, 200);
  // One block for each entry of ModelList in catalogue order, each line ended by "\r\n". An entry
  // without Architectures gets MacI10.
  EXPECT_EQ(
      models.response.body,
      "[ModelA;MacI10;Other]\r\nScannerDriver=Driver1;62:Utility2\r\n[ModelA;MacI10]\r\nScannerDriver=Driver3\r\n");
  const auto software = LookGet(List("PR=SW&CTI=62&LG2=DE-AT"));
  // CTI=62 picks SoftwareList62, and the language DE-AT leaves the entries as they are.
  EXPECT_EQ(software.response.body,
            "[Utility2;MacI10]\r\nDriverVersion=2.1\r\n"
            "DriverLocation=https://localhost/files/Utility2.pkg\r\n");
  // Manuals is a string in the catalogue, not an array of entries, and is passed on as it stands:
  // its lines end in "\n" alone, where built blocks end in "\r\n".
  EXPECT_EQ(LookGet(List("PR=INK&PR=AIO&PR=LFP&PR=SC&CTI=81&LG2=EN")).response.body, "[Raw;MacI10]\nManualPath=x\n");
  // A list that the catalogue lacks is empty; a query that is none of them is refused.
  const auto empty = LookGet(List("PR=SW&CTI=61&LG2=EN"));
  EXPECT_EQ(empty.response.status, 200);
  EXPECT_EQ(empty.response.body, "");
  // The same query as before but without LG2. That alone takes it from an empty list with status
  // 200 to a refusal with 400.
  const auto refused = LookGet(List("PR=SW&CTI=61"));
  EXPECT_EQ(refused.response.status, 400) << refused.message;

  const auto file = LookGet(Url("/files/Utility2.pkg"));
  EXPECT_EQ(file.response.body, payload);
  // The cast gives both sides a signed 64-bit type, since size() is unsigned.
  EXPECT_EQ(file.response.contentLength, static_cast<std::int64_t>(payload.size()));
  EXPECT_EQ(LookGet(Url("/info/Utility2.plist")).response.body, "<plist><dict/></plist>");
  EXPECT_EQ(LookGet(Url("/files/Other.pkg")).response.status, 404);

  // A line is the method, a space and the target with its query, unchanged. The 400 and the 404
  // are logged like the rest, so the count of lines equals the count of requests.
  EXPECT_EQ(Read(test::Home() / "requests.log"),
            "GET /dsc/du/01/DriverUpdateInfo?PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN\n"
            "GET /dsc/du/01/DriverUpdateInfo?PR=SW&CTI=62&LG2=DE-AT\n"
            "GET /dsc/du/01/DriverUpdateInfo?PR=INK&PR=AIO&PR=LFP&PR=SC&CTI=81&LG2=EN\n"
            "GET /dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61&LG2=EN\n"
            "GET /dsc/du/01/DriverUpdateInfo?PR=SW&CTI=61\n"
            "GET /files/Utility2.pkg\nGET /info/Utility2.plist\nGET /files/Other.pkg\n");
}

TEST_F(UpdateServer, ServesAFirmwareDescriptionZipped) {
  Start();
  const auto zip = LookGet(Url("/rcx/ModelA.rcx.zip"));
  ASSERT_TRUE(zip.Ok()) << zip.message;
  EXPECT_EQ(zip.response.status, 200);
  // These four bytes are the signature of a zip's local file header, so the reply is an archive
  // and not the description itself.
  EXPECT_TRUE(zip.response.body.starts_with("PK\x03\x04"));
  // A zip stores member names uncompressed, which is why the name can be looked for in the raw
  // bytes without unpacking.
  EXPECT_NE(zip.response.body.find("ModelA.rcx"), std::string::npos);
}

TEST_F(UpdateServer, RedirectsToTheResearchServerWhichAnswersByDevice) {
  Start();
  // Held in a variable because the same text must turn up three times in the log: in the POST and
  // in both hops of the Via list.
  const std::string research = "LG2=EN&CN2=US&CTI=24&PRN=Model_A&WSI=1&OSC=MI&PSI4=AB12";
  // The POST is answered by redirections, through /hop/one and /hop/two to the Location given for
  // CTI 24. The log below shows that the client goes on with GET from the first hop.
  const auto redirected = LookPost(Url("/redirect.aspx?" + research), "", "application/x-unknown");
  ASSERT_TRUE(redirected.Ok()) << redirected.message;
  EXPECT_EQ(redirected.response.status, 200);
  // The query is carried through the hops but not to the end: the final address is the bare
  // Location.
  EXPECT_EQ(redirected.response.finalUrl, Url("/research"));
  EXPECT_EQ(redirected.response.body, "Olvex research server\n");

  const auto status = LookGet(Url("/research/status?dev_id=Model_A&con_id=US&os_info=0x91"));
  EXPECT_EQ(status.response.status, 200);
  // For Model_A the catalogue's Recruited 2 and Maximum 10 follow the "3", then come the download
  // address and, on one line, the title and the banner joined by a semicolon. The "%s" in the
  // title is sent unfilled.
  EXPECT_EQ(status.response.body,
            "OK\n3\n2\n10\n" + Url("/research/Survey.pkg") + "\nResearch for %s;" + Url("/banners/research.html"));
  // Busy once, then its lasting answer.
  const std::string b = Url("/research/status?dev_id=Model_B&con_id=US&os_info=0x91");
  // Model_B has Busy 1, so the first request gets 305 and the second its Error, 301. The server
  // counts the requests, so the order of these two lines matters, and one more request for this
  // device before them would break both.
  EXPECT_EQ(LookGet(b).response.body, "NG\n305");
  EXPECT_EQ(LookGet(b).response.body, "NG\n301");
  // A device that the catalogue does not list still gets a good reply, with 0 and nothing behind
  // it.
  EXPECT_EQ(LookGet(Url("/research/status?dev_id=Model_C&con_id=US&os_info=0x91")).response.body, "OK\n0");
  // Without a device the query is refused, unlike one for an unknown device.
  EXPECT_EQ(LookGet(Url("/research/status?con_id=US")).response.status, 400);

  const auto banner = LookGet(Url("/banners/research.html"));
  EXPECT_EQ(banner.response.status, 200);
  // Headers are looked up by their lower-case name. A missing one makes at() throw, which fails
  // the test.
  EXPECT_EQ(banner.response.headers.at("content-type"), "text/html; charset=utf-8");
  // Each string of the catalogue's array becomes a line ended by "<br>" and a newline.
  EXPECT_NE(banner.response.body.find("Help us make better printers.<br>\nThank you.<br>\n"), std::string::npos);

  // The portal offer's answer is the archive's address with the banner's after "?msg=".
  const auto portal =
      LookPost(Url("/redirect.aspx?LGMN=en&CN2=US&CTI=62&PRN=AB-100&OSC=MI&WSI=1"), "", "application/x-unknown");
  EXPECT_EQ(portal.response.finalUrl, Url("/portal/Setup.zip?msg=") + Url("/banners/portal.html"));
  EXPECT_TRUE(portal.response.body.starts_with("PK\x03\x04"));

  // The internet check: the service's bare address, and the page of its own.
  const auto bare = LookGet(Url("/redirect.aspx?"));
  // With no CTI to choose a redirection by, the service leads to the root page.
  EXPECT_EQ(bare.response.finalUrl, Url("/"));
  EXPECT_EQ(bare.response.status, 200);
  EXPECT_FALSE(bare.response.body.empty());
  EXPECT_EQ(LookGet(Url("/internet-check.html")).response.status, 200);

  // A followed redirection adds a line for each step, so the first POST alone accounts for four
  // lines.
  EXPECT_EQ(Read(test::Home() / "requests.log"),
            "POST /redirect.aspx?" + research + "\nGET /hop/one?" + research + "\nGET /hop/two?" + research +
                "\nGET /research\n"
                "GET /research/status?dev_id=Model_A&con_id=US&os_info=0x91\n"
                "GET /research/status?dev_id=Model_B&con_id=US&os_info=0x91\n"
                "GET /research/status?dev_id=Model_B&con_id=US&os_info=0x91\n"
                "GET /research/status?dev_id=Model_C&con_id=US&os_info=0x91\n"
                "GET /research/status?con_id=US\n"
                "GET /banners/research.html\n"
                "POST /redirect.aspx?LGMN=en&CN2=US&CTI=62&PRN=AB-100&OSC=MI&WSI=1\n"
                "GET /portal/Setup.zip?msg=" +
                Url("/banners/portal.html") +
                "\n"
                "GET /redirect.aspx?\nGET /\nGET /internet-check.html\n");
}

// Covers both ways in which signed content is served: packages, verified as the file that arrives,
// and zips, verified as the application inside once unpacked.
TEST_F(UpdateServer, ServesSignedPackagesAndArchivesThatHoldTheInstaller) {
  Start();
  const auto keys = test::DevelopmentKeys();
  // Downloads under the path's own file name and verifies that file. EXPECT is used because the
  // ASSERT macros return without a value and cannot stand in a function that returns one.
  const auto verdict = [&](const std::string& path) {
    const fs::path file = test::Home() / fs::path(path).filename();
    EXPECT_TRUE(LookDownload(Url(path), file).Ok()) << path;
    return platform::signature::Verify(file.string(), keys).verdict;
  };
  using platform::signature::Verdict;
  // All three packages are made from the same survey folder. They differ in the Signature key:
  // without it the package is signed properly, and the other two say "unsigned" and "altered".
  EXPECT_EQ(verdict("/research/Survey.pkg"), Verdict::kPassed);
  EXPECT_EQ(verdict("/research/Unsigned.pkg"), Verdict::kUnsigned);
  EXPECT_EQ(verdict("/research/Altered.tgz"), Verdict::kAltered);

  // Unpacks into a folder named after the zip, so Setup.zip goes to Setup.unpacked and the four
  // archives do not mix. A leftover from another archive would spoil the checks for files that
  // must be absent.
  const auto unpacked = [&](const std::string& path) {
    const fs::path zip = test::Home() / fs::path(path).filename();
    EXPECT_TRUE(LookDownload(Url(path), zip).Ok()) << path;
    const fs::path folder = test::Home() / (zip.stem().string() + ".unpacked");
    fs::create_directories(folder);
    EXPECT_EQ(platform::archive::Extract(zip.string(), folder.string()), 0) << path;
    return folder;
  };
  const fs::path setup = unpacked("/portal/Setup.zip");
  EXPECT_EQ(platform::signature::Verify((setup / "Sim Installer.app").string(), keys).verdict, Verdict::kPassed);
  // The build's own installer, with the libraries that it needs to run wherever it is unpacked.
  EXPECT_TRUE(fs::is_regular_file(setup / "Sim Installer.app/Contents/Linux/Sim Installer"));
  EXPECT_TRUE(fs::is_regular_file(setup / "Sim Installer.app/Contents/Libraries/libolvex_platform_core.so"));
  // The Setup entry is an empty dict, so no payload is put in; Carrying.zip names one.
  EXPECT_FALSE(fs::exists(setup / "Sim Installer.app/Contents/Resources/Payload"));
  const fs::path carrying = unpacked("/portal/Carrying.zip");
  EXPECT_EQ(platform::signature::Verify((carrying / "Sim Installer.app").string(), keys).verdict, Verdict::kPassed)
      << "the payload is signed with the rest";
  for (const auto& item : fs::recursive_directory_iterator(test::Home() / "survey")) {
    const fs::path relative = fs::relative(item.path(), test::Home() / "survey");
    EXPECT_TRUE(fs::exists(carrying / "Sim Installer.app/Contents/Resources/Payload" / relative)) << relative;
  }
  // An altered archive still unpacks without an error. The damage shows in the signature check and
  // nowhere earlier.
  const fs::path altered = unpacked("/portal/Altered.zip");
  EXPECT_EQ(platform::signature::Verify((altered / "Sim Installer.app").string(), keys).verdict, Verdict::kAltered);
  // An archive with Signature "none" is a valid zip that unpacks, but holds no application.
  const fs::path empty = unpacked("/portal/Empty.zip");
  EXPECT_FALSE(fs::exists(empty / "Sim Installer.app"));
}

// The catalogue that FetchKit's tests start the server with, asked as FetchKit asks.
TEST_F(UpdateServer, ServesFetchKitItsListsAndItsTestApplication) {
  // The empty braces mean no faults; the catalogue argument replaces the one that SetUp wrote.
  Start({}, OLVEX_FETCHKIT_CATALOGUE);
  // Adds the language to each query, since a query without LG2 is refused.
  const auto list = [&](const std::string& query) {
    const auto reply = LookGet(List(query + "&LG2=en"));
    EXPECT_EQ(reply.response.status, 200) << query;
    return reply.response.body;
  };
  EXPECT_EQ(list("PR=INK&PR=AIO&PR=SC&CTI=60"), "[Sim Printer;MacI10]\r\nScannerDriver=Fetchwise;Sim Test App\r\n");
  const std::string software = list("PR=SW&CTI=61");
  EXPECT_TRUE(software.starts_with(
      "[Fetchwise;MacI10]\r\nDriverVersion=2.1.0\r\nDriverLocation=" + Url("/fetchkit/Fetchwise.pkg") + "\r\n"))
      << software;
  EXPECT_NE(software.find("[Sim Test AppInfo;MacI10]\r\nDriverLocation=" + Url("/fetchkit/SimTestAppInfo.plist")),
            std::string::npos);
  EXPECT_NE(list("PR=INK&PR=AIO&CTI=64").find("DriverLocation=" + Url("/fetchkit/SimPrinter.rcx.zip")),
            std::string::npos);
  EXPECT_NE(list("PR=INK&PR=AIO&CTI=63").find("[Sim Printer Firmware UpdaterFirmwareInfo;MacI10]"), std::string::npos);

  // Every address that the lists name answers.
  for (std::size_t at = software.find("https://"); at != std::string::npos; at = software.find("https://", at + 1)) {
    const std::string address = software.substr(at, software.find('\r', at) - at);
    EXPECT_EQ(LookGet(address).response.status, 200) << address;
  }
  const auto information = LookGet(Url("/fetchkit/SimTestAppInfo.plist"));
  EXPECT_NE(information.response.body.find("<string>Sim Test App.app</string>"), std::string::npos);

  const auto keys = test::DevelopmentKeys();
  const fs::path package = test::Home() / "SimTestApp.pkg";
  // ASSERT, because the checks that follow need the file.
  ASSERT_TRUE(LookDownload(Url("/fetchkit/SimTestApp.pkg"), package).Ok());
  EXPECT_TRUE(platform::signature::Verify(package.string(), keys).Passed());
  const auto members = platform::archive::List(package.string());
  // Must hold before the list is dereferenced below.
  ASSERT_TRUE(members);
  // The member's whole path is compared, so the package must place the application in this very
  // folder.
  EXPECT_NE(std::ranges::find(*members, "Applications/Olvex Software/Sim Test App.app/Contents/Linux/Sim Test App"),
            members->end());
  const fs::path altered = test::Home() / "SimTestAppAltered.pkg";
  ASSERT_TRUE(LookDownload(Url("/fetchkit/SimTestAppAltered.pkg"), altered).Ok());
  EXPECT_EQ(platform::signature::Verify(altered.string(), keys).verdict, platform::signature::Verdict::kAltered);
}

// The catalogue that CareHost's tests start the server with: both redirects, the two printers' research replies, the
// banners, and both archives verified and holding their application.
TEST_F(UpdateServer, ServesCareHostItsRedirectsRepliesBannersAndArchives) {
  Start({}, OLVEX_CAREHOST_CATALOGUE);
  // Where the redirection ends, as a client that follows it sees it.
  const auto location = [&](const std::string& query) {
    const auto reply = LookPost(Url("/redirect.aspx?" + query), "", "application/x-unknown");
    EXPECT_TRUE(reply.Ok()) << reply.message;
    return reply.response.finalUrl;
  };
  // The query ends with "PRN=" so that each case can append its device name; the device decides
  // where the redirection leads.
  const std::string portal = "LGMN=en&CN2=US&CTI=62&OSC=MI&WSI=1&OSV=MACINTEL_10.9.0&MOV=1090&PRN=";
  EXPECT_EQ(location(portal + "SP-100"), Url("/portal/Setup.zip") + "?msg=" + Url("/banners/portal.html"));
  // For "Stop" the msg value is a plain word where the other devices get a banner's address. The
  // archive before it is the same.
  EXPECT_EQ(location(portal + "Stop"), Url("/portal/Setup.zip?msg=MXPDownloaderStop"));
  EXPECT_EQ(location(portal + "Altered"), Url("/portal/Altered.zip") + "?msg=" + Url("/banners/portal.html"));
  // "Home" leads to the root, with neither an archive nor a message.
  EXPECT_EQ(location(portal + "Home"), Url("/"));
  const std::string research = "LG2=EN&CN2=US&CTI=24&WSI=1&OSC=MI&PSI4=0001&PRN=";
  EXPECT_EQ(location(research + "SP-100"), Url("/research"));
  EXPECT_EQ(location(research + "Stop"), Url("/research?msg=MXPDownloaderStop"));

  const auto status = [&](const std::string& device) {
    return LookGet(Url("/research/status?dev_id=" + device + "&con_id=US&os_info=0x91")).response.body;
  };
  // Twelve of 500, then the download and the title with its banner, as for Model_A in the suite's
  // own catalogue. SP-100 adds two lines of text at the end; SP-200 below has none.
  EXPECT_EQ(status("SP-100"), "OK\n3\n12\n500\n" + Url("/research/Survey.zip") + "\nPrinter research for %s;" +
                                  Url("/banners/research.html") +
                                  "\nTell us how you use your printer.\nIt takes five minutes.");
  EXPECT_EQ(status("SP-200"), "OK\n3\n3\n200\n" + Url("/research/Survey.zip") + "\nPrinter research for %s;" +
                                  Url("/banners/research.html"));
  // Recruited and maximum are both 200, and the reply stops after them, with no download, title or
  // banner.
  EXPECT_EQ(status("SP-FULL"), "OK\n3\n200\n200");
  EXPECT_EQ(status("SP-NG"), "NG\n350");
  // Four busy answers, then the lasting one. The server keeps the count, so all five requests must
  // reach the same server.
  for (int attempt = 0; attempt < 4; ++attempt) EXPECT_EQ(status("SP-BUSY"), "NG\n305") << attempt;
  EXPECT_EQ(status("SP-BUSY"), "NG\n350");
  EXPECT_EQ(status("Unknown"), "OK\n0");
  for (const char* banner : {"/banners/portal.html", "/banners/research.html"})
    EXPECT_EQ(LookGet(Url(banner)).response.status, 200) << banner;

  const auto keys = test::DevelopmentKeys();
  using platform::signature::Verdict;
  // Gives the verdict on the named application, or no value if the archive does not hold it. An
  // absent application is thus told apart from one that is unsigned.
  const auto verdict = [&](const std::string& path, const std::string& app) {
    const fs::path zip = test::Home() / fs::path(path).filename();
    EXPECT_TRUE(LookDownload(Url(path), zip).Ok()) << path;
    const fs::path folder = test::Home() / (zip.stem().string() + ".unpacked");
    fs::create_directories(folder);
    EXPECT_EQ(platform::archive::Extract(zip.string(), folder.string()), 0) << path;
    return fs::exists(folder / app) ? platform::signature::Verify((folder / app).string(), keys).verdict
                                    : std::optional<Verdict>();
  };
  EXPECT_EQ(verdict("/portal/Setup.zip", "Sim Installer.app"), Verdict::kPassed);
  EXPECT_EQ(verdict("/research/Survey.zip", "Printer Research.app"), Verdict::kPassed);
  EXPECT_EQ(verdict("/portal/Altered.zip", "Sim Installer.app"), Verdict::kAltered);
  EXPECT_EQ(verdict("/portal/Unsigned.zip", "Sim Installer.app"), Verdict::kUnsigned);
  EXPECT_EQ(verdict("/portal/Empty.zip", "Sim Installer.app"), std::nullopt);

  // This log is searched for single lines, not compared whole, so requests can be added above
  // without changing these checks.
  const std::string log = Read(test::Home() / "requests.log");
  EXPECT_NE(log.find("POST /redirect.aspx?" + portal + "SP-100\n"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /research/status?dev_id=SP-200&con_id=US&os_info=0x91\n"), std::string::npos) << log;
}

// Calls the query parser directly, so it needs neither a server nor the fixture.
TEST(UpdateServerQueries, NameTheTenLists) {
  // CTI alone does not name a list: with 15 the product decides between ScannerAIO, ScannerSC and
  // ScannerLA, and with 4 or 45 LA is told from the ink products. An empty LG2 value is accepted.
  // A query that fits no list, the empty one included, gives nullopt.
  const struct Case {
    const char* query;
    std::optional<std::string> list;
  } cases[] = {
      {"PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN", "ModelList"},
      {"PR=SW&CTI=61&LG2=EN", "SoftwareList"},
      {"PR=SW&CTI=62&LG2=EN", "SoftwareList62"},
      {"PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=64&LG2=EN", "RCXFileList"},
      {"PR=INK&PR=AIO&PR=SC&PR=LFP&CTI=63&LG2=EN", "FirmwareInformation"},
      {"PR=INK&PR=AIO&PR=LFP&CTI=4&LG2=EN", "PrinterDriver"},
      {"PR=LA&CTI=4&LG2=EN", "LaserPrinterDriver"},
      {"PR=LA&CTI=45&LG2=EN", "PostScriptForLaser"},
      {"PR=AIO&CTI=15&LG2=EN", "ScannerAIO"},
      {"PR=SC&CTI=15&LG2=", "ScannerSC"},
      {"PR=LA&CTI=15&LG2=EN", "ScannerLA"},
      {"PR=INK&PR=AIO&PR=LFP&CTI=45&LG2=EN", "PostScript"},
      {"PR=INK&PR=AIO&PR=LFP&PR=SC&CTI=81&LG2=EN", "Manuals"},
      {"PR=INK&CTI=99&LG2=EN", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [query, list] : cases) EXPECT_EQ(sim::update::ListNameOfQuery(query), list) << query;
}

TEST_F(UpdateServer, FailsAsItIsTold) {
  // Two faults that both concern list replies are given together: the error page is what arrives,
  // with status 503 and without a single "[" that could be taken for a block.
  Start({"error-page", "not-utf8"});
  const auto page = LookGet(List("PR=SW&CTI=62&LG2=EN"));
  EXPECT_EQ(page.response.status, 503);
  EXPECT_EQ(page.response.body.find('['), std::string::npos);
  server.reset();

  Start({"not-utf8"});
  const std::string text = LookGet(List("PR=SW&CTI=62&LG2=EN")).response.body;
  // Neither 0xFF nor 0xFE can occur in valid UTF-8, so finding them proves that the text cannot be
  // decoded as such.
  EXPECT_NE(text.find("\xFF\xFE"), std::string::npos);
  server.reset();

  // The two faults show on successive requests for the same file: first a 500, then the whole
  // payload with no content length, which the client reports as no value and not as 0.
  Start({"fail-first", "no-length"});
  EXPECT_EQ(LookGet(Url("/files/Utility2.pkg")).response.status, 500);
  const auto second = LookGet(Url("/files/Utility2.pkg"));
  EXPECT_EQ(second.response.status, 200);
  EXPECT_EQ(second.response.body, payload);
  EXPECT_EQ(second.response.contentLength, std::nullopt);
  server.reset();

  Start({"drop"});
  EXPECT_EQ(LookGet(Url("/files/Utility2.pkg")).error, Error::kConnectionLost);
  server.reset();

  Start({"stall"});
  // Options made afresh, not by Following(), with a limit on how long the transfer may stand
  // still.
  platform::http::Options options;
  options.stallTimeout = 10s;
  const auto stalled = LookGet(Url("/files/Utility2.pkg"), options);
  EXPECT_EQ(stalled.error, Error::kTimedOut);
  server.reset();

  Start({"wrong-name"});
  EXPECT_EQ(LookGet(List("PR=SW&CTI=62&LG2=EN")).error, Error::kCertificate);
  server.reset();

  // Start still succeeds here, because the server prints its port although no connection to it can
  // be made.
  Start({"refuse"});
  EXPECT_EQ(LookGet(List("PR=SW&CTI=62&LG2=EN")).error, Error::kCannotConnect);
}

TEST_F(UpdateServer, FailsOnOnePathAsItIsTold) {
  // A fault followed by a colon and a path is confined to that path, so four different ones can
  // run in one server.
  Start({"silent:/internet-check.html", "not-found:/banners/research.html", "drop:/research/Survey.pkg",
         "slow:/files/Utility2.pkg"});
  // Used again for the silent server at the end of the test.
  platform::http::Options options;
  options.stallTimeout = 5s;
  EXPECT_EQ(LookGet(Url("/internet-check.html"), options).error, Error::kTimedOut);
  EXPECT_EQ(LookGet(Url("/banners/research.html")).response.status, 404);
  EXPECT_EQ(LookGet(Url("/research/Survey.pkg")).error, Error::kConnectionLost);
  // A slow body comes whole, at about a megabyte a second.
  const auto began = std::chrono::steady_clock::now();
  // Three MiB at this rate take about three seconds. The bound of two leaves room for an inexact
  // pace, yet is far above what an unslowed loopback transfer needs.
  const auto slow = LookGet(Url("/files/Utility2.pkg"));
  EXPECT_EQ(slow.response.status, 200);
  // Comparing inside EXPECT_TRUE keeps three megabytes of text out of a failure message.
  EXPECT_TRUE(slow.response.body == payload);
  EXPECT_GT(std::chrono::steady_clock::now() - began, 2s);
  // Everything else answers as ever.
  EXPECT_EQ(LookGet(Url("/research/Unsigned.pkg")).response.status, 200);
  EXPECT_EQ(LookGet(Url("/")).response.status, 200);
  server.reset();

  Start({"redirect-home"});
  // By its CTI this request would end at /research, as an earlier test shows; the fault sends it
  // to the root.
  const auto home = LookPost(Url("/redirect.aspx?CTI=24&PRN=Model_A"), "", "application/x-unknown");
  EXPECT_EQ(home.response.finalUrl, Url("/"));
  server.reset();

  // A silent server takes the connection and then says nothing, not even its half of the handshake.
  fs::remove(test::Home() / "requests.log");
  Start({"silent"});
  EXPECT_EQ(LookGet(Url("/"), options).error, Error::kTimedOut);
  // No request can be read before the handshake is done, so the log notes the bare connection. The
  // file was removed first because the earlier servers of this test wrote to it too.
  EXPECT_EQ(Read(test::Home() / "requests.log"), "CONNECT\n");
}

// A plain HTTP exchange over a socket of our own: the reply's bytes as they came, until the server closed.
std::string PlainExchange(int port, const std::string& target) {
  // The exchange goes over a bare socket, so the bytes are seen without TLS and without a client
  // that interprets them.
  const platform::Descriptor socket(::socket(AF_INET, SOCK_STREAM, 0));
  // Port and address are given in network byte order, as the structure demands.
  const sockaddr_in address{AF_INET, htons(static_cast<std::uint16_t>(port)), {htonl(INADDR_LOOPBACK)}};
  // A failed connection gives an empty reply, which the caller's check of the status line then
  // reports.
  if (connect(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
  // HTTP/1.0 without a request to keep the connection open: the server closes after its reply, and
  // that close is the sign that the reply is complete.
  const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  // MSG_NOSIGNAL turns a connection closed by the other side into an error; otherwise SIGPIPE
  // could end the whole test process.
  send(socket.Get(), request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  // recv gives 0 when the server has closed and a negative value on an error, and either ends the
  // loop with what has arrived so far.
  for (ssize_t got; (got = recv(socket.Get(), buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
  return reply;
}

TEST_F(UpdateServer, RedirectsOnToPlainHttpOrToAForeignHostThatServesTheSame) {
  const std::string query = "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN";
  // Asks for three ports: the main one, then in others the plain HTTP port and the foreign host's
  // port, in that order.
  Start({"redirect-plain:/dsc/du/01/DriverUpdateInfo", "redirect-foreign:/info/Utility2.plist"},
        test::Home() / "catalogue.plist", 3);
  // The lines below index both ports, so the test cannot go on without them.
  ASSERT_EQ(others.size(), 2u);
  platform::http::Options stay;
  // The redirection itself is looked at here, so the client must stop at the 302.
  stay.followRedirects = false;
  const auto plain = LookGet(List(query), stay);
  EXPECT_EQ(plain.response.status, 302);
  const std::string target = "/dsc/du/01/DriverUpdateInfo?" + query;
  // The path and the whole query are kept; scheme, host and port change.
  EXPECT_EQ(plain.response.headers.at("location"), "http://127.0.0.1:" + std::to_string(others[0]) + target);
  const std::string reply = PlainExchange(others[0], target);
  EXPECT_TRUE(reply.starts_with("HTTP/1.0 200")) << reply;
  EXPECT_TRUE(
      reply.ends_with("\r\n\r\n[ModelA;MacI10;Other]\r\nScannerDriver=Driver1;62:Utility2\r\n"
                      "[ModelA;MacI10]\r\nScannerDriver=Driver3\r\n"))
      << reply;

  const auto foreign = LookGet(Url("/info/Utility2.plist"), stay);
  EXPECT_EQ(foreign.response.status, 302);
  const std::string there = "https://127.0.0.2:" + std::to_string(others[1]) + "/info/Utility2.plist";
  EXPECT_EQ(foreign.response.headers.at("location"), there);
  // The other host's certificate is one of the test authority's, for that address: only the host is foreign.
  const auto served = LookGet(there);
  ASSERT_TRUE(served.Ok()) << served.message;
  EXPECT_EQ(served.response.body, "<plist><dict/></plist>");
  // What the faults do not name is answered here.
  EXPECT_EQ(LookGet(Url("/files/Utility2.pkg"), stay).response.status, 200);
}

TEST_F(UpdateServer, ATricklingBodyComesAByteASecondOfThePlatformClock) {
  // The server's clock is sped up through its environment, as SetClockSpeed in this process does
  // not reach another process that is already separate from it.
  Start({"trickle:/info/Utility2.plist"}, test::Home() / "catalogue.plist", 1, {"OLVEX_CLOCK_SPEED=20"});
  const auto began = std::chrono::steady_clock::now();
  const auto slow = LookGet(Url("/info/Utility2.plist"));
  // Real time, measured with steady_clock: 22 bytes have 21 gaps, and 21 seconds at twenty times
  // the speed are 1.05 seconds. The bound of 900 ms stays a little below that.
  const auto took = std::chrono::steady_clock::now() - began;
  ASSERT_TRUE(slow.Ok()) << slow.message;
  EXPECT_EQ(slow.response.body, "<plist><dict/></plist>");
  // 21 pauses of a second, at twenty times the speed.
  EXPECT_GE(took, 900ms);
  // A reply without the header passes too, and contains() is asked first so that at() is not
  // called on a missing key.
  EXPECT_FALSE(slow.response.headers.contains("connection") && slow.response.headers.at("connection") == "close");
}

TEST_F(UpdateServer, ListRepliesGoWrongAsTheFaultsSay) {
  const std::string query = "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN";
  const std::string whole =
      "[ModelA;MacI10;Other]\r\nScannerDriver=Driver1;62:Utility2\r\n[ModelA;MacI10]\r\nScannerDriver=Driver3\r\n";
  Start({"not-utf8-name"});
  // The two bytes stand directly behind the opening bracket, inside the first name; the rest of
  // the list is unchanged, hence the substr(1).
  EXPECT_EQ(LookGet(List(query)).response.body, "[\xFF\xFE" + whole.substr(1));
  server.reset();

  Start({"truncated-list"});
  const auto cut = LookGet(List(query));
  // anyStatus is set, so a status alone would not make this fail: it is the transfer that breaks
  // off.
  EXPECT_FALSE(cut.Ok());
  server.reset();

  // 200 MiB, the catalogue's blocks first, made as it goes: the server never holds the reply.
  Start({"huge-list"});
  // Written to disk, so this process does not hold the 200 MiB either.
  const fs::path file = test::Home() / "huge.txt";
  const auto huge = LookDownload(List(query), file);
  ASSERT_TRUE(huge.Ok()) << huge.message;
  EXPECT_EQ(fs::file_size(file), 200u * 1024 * 1024);
  std::ifstream in(file, std::ios::binary);
  // The 15 further characters are the length of "[Filler;MacI10]", the header of the first block
  // behind the catalogue's own.
  std::string start(whole.size() + 15, '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  EXPECT_EQ(start, whole + "[Filler;MacI10]");
  // Read while the server still runs, since its /proc entry goes with the process.
  std::ifstream status("/proc/" + std::to_string(server->Id()) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) {
      // VmHWM is the peak of resident memory in kB. The limit is 100 MiB, half the reply, so a
      // server that built the list in memory would exceed it. substr(6) skips the label, and stol
      // skips the blanks and stops before the unit.
      EXPECT_LT(std::stol(line.substr(6)), 100 * 1024) << line;
    }
  }
}

TEST_F(UpdateServer, AnUntrustedServerShowsACertificateOfAnotherAuthority) {
  Start({"untrusted"});
  EXPECT_EQ(LookGet(List("PR=SW&CTI=61&LG2=EN")).error, Error::kCertificate);
  // The client's refusal alone could come from any flaw in a certificate. This run trusts the
  // other authority instead, and -verify_return_error makes openssl fail if the chain does not
  // verify, so success proves the certificate sound and the authority the sole difference.
  const std::string check = "openssl s_client -connect 127.0.0.1:" + std::to_string(port) +
                            " -servername localhost -verify_return_error -CAfile " + OLVEX_TEST_AUTHORITY +
                            "/stranger-authority.pem </dev/null >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST_F(UpdateServer, ABombOrAHugeEntryIsSignedAsTheCatalogueSays) {
  // Each bomb takes the server some seconds to make.
  Start({"zip-bomb:/research/Survey.pkg", "huge-entry:/research/Unsigned.pkg"});
  const fs::path bomb = test::Home() / "Survey.pkg";
  ASSERT_TRUE(LookDownload(Url("/research/Survey.pkg"), bomb).Ok());
  // Under 4 MiB travel, for a member that declares a gigabyte.
  EXPECT_LT(fs::file_size(bomb), 4u << 20);
  // Starts at 0, so a package without the member fails the comparison below.
  std::int64_t declared = 0;
  platform::archive::VisitMembers(bomb.string(), [&](const auto& member, const auto&) {
    if (member.name == "bomb.bin") declared = member.size;
    return true;
  });
  EXPECT_EQ(declared, std::int64_t{1} << 30);
  EXPECT_EQ(platform::signature::Verify(bomb.string(), test::DevelopmentKeys()).verdict,
            platform::signature::Verdict::kPassed);

  // The tar says 10 GiB, and ends behind the entry's 4096 bytes.
  const fs::path huge = test::Home() / "Unsigned.pkg";
  ASSERT_TRUE(LookDownload(Url("/research/Unsigned.pkg"), huge).Ok());
  // Cleared, so that the first bomb's size cannot stand in for this one.
  declared = 0;
  platform::archive::VisitMembers(huge.string(), [&](const auto& member, const auto&) {
    if (member.name == "huge.bin") declared = member.size;
    // Stops the visit at the huge entry. Going on would mean skipping 10 GiB of content that the
    // file does not hold.
    return member.name != "huge.bin";
  });
  // The shift is done in 64 bits, because 10 GiB does not fit in 32.
  EXPECT_EQ(declared, std::int64_t{10} << 30);
  std::ifstream tar(huge, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(tar)), std::istreambuf_iterator<char>());
  // Tar is made of 512-byte blocks, and the cut falls on a block boundary: the 4096 bytes of the
  // entry are eight blocks.
  EXPECT_EQ(bytes.size() % 512, 0u);
  EXPECT_EQ(bytes.substr(bytes.size() - 4096), std::string(4096, '\0'));
  server.reset();

  // In a zip, inside the application that is signed.
  Start({"zip-bomb:/portal/Setup.zip"});
  const fs::path zip = test::Home() / "Setup.zip";
  ASSERT_TRUE(LookDownload(Url("/portal/Setup.zip"), zip).Ok());
  declared = 0;
  platform::archive::VisitMembers(zip.string(), [&](const auto& member, const auto&) {
    if (member.name == "Sim Installer.app/Contents/Resources/bomb.bin") declared = member.size;
    return true;
  });
  EXPECT_EQ(declared, std::int64_t{1} << 30);
  // The bomb itself takes little room: the zip is mostly the application around it, which a sanitizer's build makes
  // larger, and far less than what its member declares.
  EXPECT_LT(fs::file_size(zip), declared / 64);
}

TEST(UpdateServerCatalogue, RefusesWhatIsNoCatalogue) {
  const fs::path file = test::Home() / "bad.plist";
  // Well formed as a plist, but the one model entry is an empty dict with no name. The catalogue
  // is refused as a whole, not loaded without that entry.
  std::ofstream(file) << "<plist><dict><key>Lists</key><dict><key>ModelList</key><array><dict/></array></dict>"
                         "</dict></plist>";
  EXPECT_FALSE(sim::update::Catalogue::Load(file));
  // Opening the stream again empties the file first, so nothing of the former text is left.
  std::ofstream(file) << "not a plist";
  EXPECT_FALSE(sim::update::Catalogue::Load(file));
}

}  // namespace
