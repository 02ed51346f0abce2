// The installer download against a loopback server in a private network, and the silent installer's refusal of
// anything that the verifier does not pass.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "install/servicekit/api/setup_service_kit.h"
#include "install/servicekit/banner_fetch.h"
#include "install/servicekit/silent_install.h"
#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "plugins/care/install/api/installer_download.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/gds_utility.h"
#include "update/engine/tests/fixture.h"

namespace servicekit {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Indicator : care::ProgressIndicator {
  std::vector<double> values;
  bool indeterminate = true;
  void SetIndeterminate(bool value) override { indeterminate = value; }
  void SetDoubleValue(double value) override { values.push_back(value); }
  void StartAnimation() override {}
  void StopAnimation() override {}
};

struct Listener : care::InstallerDownloadDelegate {
  std::vector<std::string> heard;
  void InstallerDownloadDidBegin() override { heard.push_back("begin"); }
  void InstallerDownloadDidFinish() override { heard.push_back("finish"); }
  void InstallerDownloadDidFailWithError(const std::optional<std::string>&) override { heard.push_back("fail"); }
};

std::string Read(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class Download : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool entered = (test::EnterPrivateNetwork(), true);
    (void)entered;
  }
  void SetUp() override {
    const auto made = update::MakeTemporaryFolder();
    ASSERT_TRUE(made);
    folder = *made;
  }
  bool Wait(const Listener& listener) {
    return platform::RunLoop::Current()->RunUntil(
        [&] {
          return std::find_if(listener.heard.begin(), listener.heard.end(), [](const std::string& event) {
                   return event == "finish" || event == "fail";
                 }) != listener.heard.end();
        },
        10s);
  }
  update::testing::FakeServer server;
  std::string folder;
};

TEST_F(Download, SavesTheArchiveUnderItsNameInThePrivateFolder) {
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u) << "another user cannot swap the installer";
  server.Set("/kit/Research%20Kit.zip", {.body = std::string(300000, 'z')});
  Listener listener;
  Indicator indicator;
  care::InstallerDownloadController download(&listener);
  download.SetProgressIndicator(&indicator);
  download.StartDownload(server.Base() + "/kit/Research%20Kit.zip", folder);
  EXPECT_TRUE(download.IsDownloading());
  ASSERT_TRUE(Wait(listener));
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"begin", "finish"}));
  EXPECT_EQ(download.DownloadedFilePath(), folder + "/Research%20Kit.zip");
  EXPECT_EQ(fs::file_size(download.DownloadedFilePath()), 300000u);
  EXPECT_FALSE(indicator.indeterminate);
  ASSERT_FALSE(indicator.values.empty());
  EXPECT_DOUBLE_EQ(indicator.values.back(), 1.0);
  EXPECT_FALSE(download.IsDownloading());
}

// One download on loopback whose server sends the first half of the archive and then holds the rest back until it is
// told to go on.
class HalfwayServer {
 public:
  explicit HalfwayServer(std::size_t length) : body_(length, 'k') {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}, .sin_zero = {}};
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(listener_, 1) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback listener");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HalfwayServer() {
    GoOn();
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/kit/Half.zip"; }
  void GoOn() { goOn_ = true; }

 private:
  void Serve() {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n";
    const std::size_t half = body_.size() / 2;
    Send(client, head);
    // The half in two pieces a moment apart: the second comes before the sheet could have been told of the first.
    Send(client, body_.substr(0, half - kLastPiece));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send(client, body_.substr(half - kLastPiece, kLastPiece));
    while (!goOn_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Send(client, body_.substr(half));
    close(client);
  }
  static void Send(int client, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
      const ssize_t wrote = write(client, bytes.data() + sent, bytes.size() - sent);
      if (wrote <= 0) return;
      sent += static_cast<std::size_t>(wrote);
    }
  }
  static constexpr std::size_t kLastPiece = 4096;
  std::string body_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::atomic<bool> goOn_ = false;
  std::thread thread_;
};

// Every byte that has come in reaches the sheet while the rest is still on its way, however quickly the pieces
// came.
TEST_F(Download, TheSheetShowsWhatHasComeWhileTheRestIsAwaited) {
  HalfwayServer halfway(400000);
  Listener listener;
  Indicator indicator;
  care::InstallerDownloadController download(&listener);
  download.SetProgressIndicator(&indicator);
  download.StartDownload(halfway.Url(), folder);
  const bool halfShown = platform::RunLoop::Current()->RunUntil(
      [&] { return !indicator.values.empty() && indicator.values.back() == 0.5; }, 10s);
  const bool finishedEarly = listener.heard.size() > 1;
  halfway.GoOn();
  ASSERT_TRUE(halfShown) << "the sheet showed " << (indicator.values.empty() ? -1 : indicator.values.back());
  EXPECT_FALSE(finishedEarly);
  ASSERT_TRUE(Wait(listener));
  EXPECT_EQ(listener.heard.back(), "finish");
  EXPECT_DOUBLE_EQ(indicator.values.back(), 1.0);
}

// A name from the server stays one name inside the folder; an error leaves nothing there.
TEST_F(Download, AnUnusableNameIsReplacedAndAnErrorLeavesNothing) {
  struct Case {
    const char* what;
    update::testing::Reply reply;
    const char* saved;  // nothing: the download fails
  };
  const Case cases[] = {
      {"a name that climbs out", {.body = "zip", .fileName = "../outside.zip"}, "download.zip"},
      {"a name of two dots", {.body = "zip", .fileName = ".."}, "download.zip"},
      {"not found", {.status = 404, .body = "<html>no</html>"}, nullptr},
      {"refused", {.status = 401, .body = "<html>who?</html>"}, nullptr},
  };
  for (const Case& c : cases) {
    server.Set("/kit/a.zip", c.reply);
    Listener listener;
    care::InstallerDownloadController download(&listener);
    download.StartDownload(server.Base() + "/kit/a.zip", folder);
    ASSERT_TRUE(Wait(listener)) << c.what;
    EXPECT_EQ(listener.heard.back(), c.saved ? "finish" : "fail") << c.what;
    if (c.saved) {
      EXPECT_EQ(download.DownloadedFilePath(), folder + "/" + c.saved) << c.what;
      EXPECT_EQ(Read(download.DownloadedFilePath()), "zip") << c.what;
      fs::remove(download.DownloadedFilePath());
    }
    EXPECT_TRUE(fs::is_empty(folder)) << c.what;
    EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "outside.zip")) << c.what;
  }
}

TEST_F(Download, ACancelledDownloadSaysNothingMore) {
  server.SetHook([](const std::string&) -> std::optional<update::testing::Reply> {
    std::this_thread::sleep_for(300ms);
    return update::testing::Reply{.body = "late"};
  });
  Listener listener;
  care::InstallerDownloadController download(&listener);
  download.DownloadCancel();  // nothing started: nothing happens
  download.StartDownload(server.Base() + "/kit/a.zip", folder);
  download.DownloadCancel();
  platform::RunLoop::Current()->RunFor(500ms);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"begin"}));
  EXPECT_FALSE(download.IsDownloading());
  download.StartDownload(std::nullopt, folder);
  download.StartDownload(server.Base() + "/kit/a.zip", "");
  EXPECT_EQ(listener.heard.size(), 1u) << "no address or no folder starts nothing";
}

// A banner comes into its view when it has arrived: making the fetch does not wait for the server.
TEST_F(Download, ABannerIsFetchedWhileItsViewShows) {
  std::atomic<bool> answer = false;
  server.SetHook([&](const std::string& path) -> std::optional<update::testing::Reply> {
    if (path != "/slow.html") return std::nullopt;
    for (int i = 0; i < 500 && !answer; ++i) std::this_thread::sleep_for(10ms);
    return update::testing::Reply{.body = "<p>late</p>"};
  });
  std::vector<std::optional<std::string>> pages;
  BannerFetch fetch(server.Base() + "/slow.html",
                    [&](const std::optional<std::string>& page) { pages.push_back(page); });
  platform::RunLoop::Current()->RunFor(100ms);
  EXPECT_TRUE(pages.empty()) << "nothing before the server has answered";
  answer = true;
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return !pages.empty(); }, 10s));
  EXPECT_EQ(pages, (std::vector<std::optional<std::string>>{"<p>late</p>"}));
}

TEST_F(Download, ABannerThatDoesNotComeIsReportedAndAGoneOneIsNot) {
  struct Case {
    int status;
    bool shown;
  };
  for (const Case c : {Case{200, true}, Case{404, false}, Case{406, false}, Case{500, true}}) {
    server.Set("/banner.html", {.status = c.status, .body = "<p>page</p>"});
    std::vector<std::optional<std::string>> pages;
    BannerFetch fetch(server.Base() + "/banner.html",
                      [&](const std::optional<std::string>& page) { pages.push_back(page); });
    ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return !pages.empty(); }, 10s)) << c.status;
    EXPECT_EQ(pages.front().has_value(), c.shown) << c.status;
  }
  std::vector<std::optional<std::string>> pages;
  BannerFetch unreachable("http://127.0.0.1:1/banner.html",
                          [&](const std::optional<std::string>& page) { pages.push_back(page); });
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return !pages.empty(); }, 10s));
  EXPECT_FALSE(pages.front());

  server.SetHook([](const std::string&) -> std::optional<update::testing::Reply> {
    std::this_thread::sleep_for(300ms);
    return update::testing::Reply{.body = "late"};
  });
  bool heard = false;
  {
    BannerFetch gone(server.Base() + "/banner.html", [&](const std::optional<std::string>&) { heard = true; });
  }
  platform::RunLoop::Current()->RunFor(600ms);
  EXPECT_FALSE(heard) << "a view that went first hears nothing";
}

struct Installer : GdsSilentInstallDelegate {
  std::vector<std::string> heard;
  std::string why;
  void SilentInstallDidFinish() override { heard.push_back("finish"); }
  void SilentInstallDidFailWithError(const std::string& error) override {
    heard.push_back("fail");
    why = error;
  }
};

platform::signature::SecretKey DevelopmentKey() {
  std::string text = Read(OLVEX_DEVELOPMENT_SECRET_KEY);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return platform::signature::DecodeSecretKey(text).value();
}

fs::path Application(const fs::path& where, const char* signature) {
  const fs::path app = where / "Kit Installer.app";
  fs::create_directories(app / "Contents/Linux");
  std::ofstream(app / "Contents/Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict><key>CFBundleExecutable</key>"
         "<string>Kit Installer</string><key>CFBundleIdentifier</key><string>com.olvex.test.KitInstaller</string>"
         "<key>CFBundlePackageType</key><string>APPL</string><key>CFBundleSignature</key><string>"
      << signature << "</string></dict></plist>";
  const fs::path program = app / "Contents/Linux/Kit Installer";
  std::ofstream(program) << "#!/bin/sh\necho started >>\"$OLVEX_HOME/kit-installer.log\"\n";
  fs::permissions(program, fs::perms::owner_all);
  return app;
}

TEST(SilentInstall, StartsNothingThatTheVerifierDoesNotPass) {
  // A fresh home: the application that an earlier run signed would pass the verifier once laid again as it was.
  const test::OwnHome home;
  const fs::path where = test::Home() / "unsigned";
  const fs::path app = Application(where, "VISX");
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  installer.StartSilentInstallWithPath("");
  EXPECT_TRUE(delegate.heard.empty()) << "an empty path is ignored";
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail"}));
  // Signed, then changed.
  ASSERT_EQ(platform::signature::SignFolder(app.string(), DevelopmentKey()), platform::kNoErr);
  std::ofstream(app / "Contents/Linux/Kit Installer", std::ios::app) << "echo more\n";
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail", "fail"}));
  platform::RunLoop::Current()->RunFor(1s);
  EXPECT_FALSE(fs::exists(test::Home() / "kit-installer.log"));
}

TEST(SilentInstall, RefusesASignedApplicationOfAnotherEngine) {
  const fs::path app = Application(test::Home() / "other", "SmIn");
  ASSERT_EQ(platform::signature::SignFolder(app.string(), DevelopmentKey()), platform::kNoErr);
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  installer.StartSilentInstallWithPath(app.string());
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"fail"}));
}

TEST(SilentInstall, HandsASignedPackageToTheNavigator) {
  const fs::path payload = test::Home() / "payload";
  fs::create_directories(payload / "opt/olvex");
  std::ofstream(payload / "opt/olvex/readme.txt") << "ink";
  const fs::path package = test::Home() / "Remainder Kit.mpkg";
  ASSERT_EQ(platform::signature::SignArchive(package.string(), payload.string(), DevelopmentKey()), platform::kNoErr);
  Installer delegate;
  GdsSilentInstallController installer(&delegate);
  std::vector<PropertyList> handed;
  platform::Observation start(kLaunchStartNotification, &installer,
                              [&](const platform::Notification& notice) { handed.push_back(notice.userInfo); });
  installer.StartSilentInstallWithPath(package.string());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_THAT(handed[0].Find<std::string>("path"), ::testing::Pointee(std::string("file:///usr/sbin/installer")));
  EXPECT_THAT(handed[0].Find("arg"), ::testing::Pointee(PropertyList(PropertyList::Array{
                                         PropertyList(std::string("-pkg")), PropertyList(package.string()),
                                         PropertyList(std::string("-target")), PropertyList(std::string("/"))})))
      << "a path with spaces stays one argument";
  EXPECT_TRUE(delegate.heard.empty());
  platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr);
  EXPECT_EQ(delegate.heard, (std::vector<std::string>{"finish"}));
  // A navigator that says how the install ended: a package that the helper refused, one older than the installed
  // version among them, or one that a disk of the helper's had no room for, was not installed, and is told so; one
  // that it installed finishes.
  const auto finish = [&](int result) {
    PropertyList info;
    info.Set(kLaunchResultKey, PropertyList(std::int64_t{result}));
    platform::NotificationCenter::Default().Post(kLaunchFinishNotification, nullptr, info);
  };
  // Each way that the helper can refuse or fail is said in words, without the helper's number.
  const struct {
    int result;
    std::vector<std::string> words;
  } outcomes[] = {
      {platform::admin::kOlder, {"older"}},
      {platform::admin::kNoRoom, {"has no room", "/var/lib/olvex-admin"}},
      {platform::admin::kBusy, {"another installation was running"}},
      {platform::admin::kNoStaging, {"could not make the folder where it checks"}},
      {platform::admin::kUnverified, {"no signature of the maker", "Download it again"}},
      {platform::admin::kTooLarge, {"would unpack to more", "Download it again"}},
      {platform::admin::kStepFailed, {"installing it failed"}},
      {platform::admin::kNoAuthorization, {"could not be started"}},
      {platform::admin::kDenied, {"rights to install were not given"}},
      {platform::admin::kCanceled, {"rights to install were not given"}},
  };
  for (const auto& outcome : outcomes) {
    finish(outcome.result);
    EXPECT_EQ(delegate.heard.back(), "fail") << outcome.result;
    for (const std::string& word : outcome.words) EXPECT_NE(delegate.why.find(word), std::string::npos) << delegate.why;
    EXPECT_EQ(delegate.why.find('('), std::string::npos) << delegate.why;
  }
  EXPECT_EQ(delegate.heard.size(), 1 + std::size(outcomes));
  // One that the helper cannot name otherwise gives its number.
  finish(platform::admin::kBadRequest);
  EXPECT_EQ(delegate.heard.back(), "fail");
  EXPECT_NE(delegate.why.find("(3)"), std::string::npos) << delegate.why;
  finish(platform::admin::kOk);
  EXPECT_EQ(delegate.heard.back(), "finish");

  const fs::path plain = test::Home() / "Plain.mpkg";
  ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTar, plain.string(), payload.string()),
            platform::kNoErr);
  installer.StartSilentInstallWithPath(plain.string());
  EXPECT_EQ(handed.size(), 1u) << "an unsigned package is not handed on";
  EXPECT_EQ(delegate.heard.back(), "fail");
}

}  // namespace
}  // namespace servicekit
