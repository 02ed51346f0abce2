// UpdateCenter's program logic with its real peers: the simulated update server over HTTPS, the verifier, the
// archives and the administrator helper behind the pkexec stand-in. Packages install below the helper's target
// root in OLVEX_HOME.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "apps/updatecenter/controller.h"
#include "apps/updatecenter/services.h"
#include "platform/admin/api/admin.h"
#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/signature/api/signature.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace updatecenter {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
constexpr int kPort = 8443;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>" + body + "</dict></plist>";
}

void WriteApp(const fs::path& app, const std::string& version) {
  fs::create_directories(app / "Contents");
  std::ofstream(app / "Contents/Info.plist")
      << Plist("<key>CFBundleIdentifier</key><string>com.olvex.test." + app.stem().string() +
               "</string><key>CFBundleShortVersionString</key><string>" + version + "</string>");
}

class View : public UpdaterView {
 public:
  std::vector<int> alerts;
  std::vector<std::string> guides;
  std::vector<std::string> warnings;
  bool shown = false;
  bool quit = false;
  UpdaterController* controller = nullptr;
  int ShowAlert(int number) override { return alerts.push_back(number), 1; }
  // An alert about items is counted with the others; what it names is kept too.
  std::vector<ItemFailure> failures;
  void ShowItemAlert(int number, const ItemFailure& failure) override {
    alerts.push_back(number);
    failures.push_back(failure);
  }
  void SetProgressState(int) override {}
  void StartProgressSheet() override { shown = true; }
  void HideProgressSheet() override { shown = false; }
  bool IsProgressSheetShown() const override { return shown; }
  void SetProgressRange(int, int) override {}
  void SetProgressIncrement(int) override {}
  void SetGuideString(const std::string& key) override { guides.push_back(key); }
  void ReloadTable() override {}
  void SetInstallButtonEnabled(bool) override {}
  void StartLicenseAgreement() override { controller->LicenseAgreementDidEnd(1); }
  void SetTitleSuffix(const std::string&) override {}
  void BringToFront(bool) override {}
  void NotifyUser(int, bool) override {}
  int ShowAuthenticAlert(const std::string& reason) override { return warnings.push_back(reason), 1000; }
  void Quit() override { quit = true; }
  // The sheets are passed by at once, as a person would close them.
  void ShowAppletInvitationSheet() override {
    update::PostToMain([this] { controller->AppletInvitationSheetDidEnd(0); });
  }
  void ShowNerovaInvitationSheet() override {
    update::PostToMain([this] { controller->NerovaSheetDidEnd(1); });
  }
};

class Information : public update::InformationFacts {
 public:
  std::optional<std::string> CountryCode() override { return "DE"; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return false; }
};

class Devices : public update::DeviceFacts {
 public:
  std::optional<std::vector<std::string>> RegistrationModelList() override {
    return std::vector<std::string>{"OLVEX Sample Printer"};
  }
  std::optional<std::vector<std::string>> PrinterModelList() override { return RegistrationModelList(); }
  std::optional<std::string> RidWithModelName(std::string_view) override { return std::nullopt; }
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
};

class Peers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Once a process: the agent's worker thread, made by the first case, stays in the namespace it was made in.
    static const bool made = [] {
      test::EnterPrivateNetwork();
      return test::Run("ip link add va type veth peer name vb") == 0;
    }();
    ASSERT_TRUE(made);
    ASSERT_EQ(test::Run("ip link set va up && ip link set vb up"), 0);
    ASSERT_NO_THROW(test::AwaitLinks({"va", "vb"}));
    platform::SetClockSpeed(20);
    setenv("OLVEX_CA_FILE", (fs::path(OLVEX_TEST_AUTHORITY) / "authority.pem").c_str(), 1);
    setenv("OLVEX_ELEVATE", (test::SourceFolder() / "tests/support/elevate_standin").c_str(), 1);
    setenv("OLVEX_ELEVATE_LOG", (test::Home() / "elevate.log").c_str(), 1);
    const auto secret = platform::signature::DecodeSecretKey(update::Trim(Read(OLVEX_DEVELOPMENT_SECRET_KEY)));
    ASSERT_TRUE(secret);
    key = *secret;
    catalogue = test::Home() / "catalogue";
    // What an earlier case of this process served, installed, logged or left in the table is no business of this one.
    for (const fs::path& left :
         {catalogue, fs::path(platform::admin::TargetRoot()), fs::path(update::DownloadFolderPath()),
          test::Home() / "requests.log", test::Home() / "elevate.log"}) {
      fs::remove_all(left);
    }
    table.ResetForTests();
    unsetenv("OLVEX_ELEVATE_ANSWER");
    fs::create_directories(catalogue);
    // The updater's own bundle, as built: version 2.0.0, with its verifier plug-in.
    update::SetApplicationBundle(
        platform::OpenBundle((test::StageFolder() / "Applications/Olvex Software/UpdateCenter.app").string()));
    const std::string setting = update::MachinePath(update::kSettingFile);
    fs::create_directories(fs::path(setting).parent_path());
    std::ofstream(setting) << Plist("<key>ServerURLPathKey</key><string>https://localhost:" + std::to_string(kPort) +
                                    "/dsc/du/01/DriverUpdateInfo?</string>");
    loop = platform::RunLoop::Current();
    update::SetMainLoop(loop);
    update::SetInformationFacts(&information);
    update::SetDeviceFacts(&devices);
    update::SetInstallServices(&services);
    Fresh();
    const char* args[] = {"UpdateCenter", "-CD:WEBINST"};
    update::SetProcessArguments(2, args);
  }
  void TearDown() override {
    owned.reset();
    server.reset();
    update::SetInstallServices(nullptr);
    update::SetDeviceFacts(nullptr);
    update::SetInformationFacts(nullptr);
    update::SetApplicationBundle({});
  }

  // A software: its package (made by `make` into the catalogue), information file and list blocks.
  void Offer(const std::string& name, const std::string& file, int mode, const std::string& folder,
             const std::string& extra = "") {
    blocks += "<dict><key>Name</key><string>" + name +
              "</string><key>Keys</key><dict><key>DriverVersion</key><string>" + offered +
              "</string><key>DriverLocation</key>"
              "<string>https://localhost:" +
              std::to_string(kPort) + "/files/" + file +
              "</string><key>DriverSize</key><string>1048576</string></dict></dict>"
              "<dict><key>Name</key><string>" +
              name +
              "Info</string><key>Keys</key><dict><key>DriverLocation</key>"
              "<string>https://localhost:" +
              std::to_string(kPort) + "/info/" + name + ".plist</string></dict></dict>";
    std::ofstream(catalogue / (name + ".plist")) << Plist(
        "<key>ApplicationName</key><string>" + name + ".app</string><key>InstallFolderPath</key><string>" + folder +
        "</string><key>MinimumOS</key><string>10.6</string><key>SilentInstall</key><integer>" + std::to_string(mode) +
        "</integer><key>ApplicationDescription</key><dict><key>EN</key><string>" + name + "</string></dict>" + extra);
    files += "<key>/files/" + file + "</key><string>" + file + "</string><key>/info/" + name + ".plist</key><string>" +
             name + ".plist</string>";
    software += (software.empty() ? "" : ";") + name;
  }
  // A package of paths below the root, signed, with a script among its resources when one is given.
  void MakePackage(const std::string& name, bool sign = true, const std::string& script = "") {
    const fs::path root = test::Home() / ("payload-" + name);
    WriteApp(root / "opt/olvex" / (name + ".app"), brought);
    if (!script.empty()) {
      fs::create_directories(root / ".resources");
      std::ofstream(root / ".resources/post.sh") << script;
    }
    const std::string package = (catalogue / (name + ".pkg")).string();
    if (sign) {
      ASSERT_EQ(platform::signature::SignArchive(package, root.string(), key), platform::kNoErr);
    } else {
      ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTar, package, root.string()), platform::kNoErr);
    }
  }
  // A signed tgz of paths below the root.
  void MakeTgz(const std::string& name) {
    const fs::path root = test::Home() / ("tgz-" + name);
    WriteApp(root / "opt/olvex" / (name + ".app"), brought);
    ASSERT_EQ(platform::signature::SignArchive((catalogue / (name + ".tgz")).string(), root.string(), key),
              platform::kNoErr);
  }
  // A zip holding a disk image holding a signed package.
  void MakeZippedImage(const std::string& name, const std::string& script = "") {
    MakePackage(name, true, script);
    const fs::path image = test::Home() / ("image-" + name);
    fs::create_directories(image);
    fs::rename(catalogue / (name + ".pkg"), image / (name + ".pkg"));
    const fs::path zipped = test::Home() / ("zipped-" + name);
    fs::create_directories(zipped);
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kDiskImage, (zipped / (name + ".dmg")).string(),
                                        image.string()),
              platform::kNoErr);
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, (catalogue / (name + ".zip")).string(),
                                        zipped.string()),
              platform::kNoErr);
  }
  // A zip of a signed folder of manuals.
  void MakeManuals(const std::string& name) {
    const fs::path outer = test::Home() / ("manuals-" + name);
    const fs::path folder = outer / (name + " Manuals");
    fs::create_directories(folder / "Guide");
    std::ofstream(folder / "Guide/index.html") << "<p>Guide</p>";
    ASSERT_EQ(platform::signature::SignFolder(folder.string(), key), platform::kNoErr);
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, (catalogue / (name + ".zip")).string(),
                                        outer.string()),
              platform::kNoErr);
  }
  // A zip holding a signed (or altered) application.
  void MakeZippedApp(const std::string& name, bool sign, bool alter = false) {
    const fs::path folder = test::Home() / ("zip-" + name);
    WriteApp(folder / (name + ".app"), brought);
    if (sign) {
      ASSERT_EQ(platform::signature::SignFolder((folder / (name + ".app")).string(), key), platform::kNoErr);
    }
    if (alter) std::ofstream(folder / (name + ".app/Contents/Info.plist"), std::ios::app) << "<!-- changed -->";
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, (catalogue / (name + ".zip")).string(),
                                        folder.string()),
              platform::kNoErr);
  }
  void Serve(const std::vector<std::string>& faults = {}) {
    std::ofstream(catalogue / "catalogue.plist") << Plist(
        "<key>Lists</key><dict><key>SoftwareList</key><array>"
        "<dict><key>Name</key><string>UpdateCenter2</string><key>Keys</key><dict><key>DriverVersion</key>"
        "<string>2.0.0</string><key>DriverLocation</key><string>https://localhost/self.pkg</string>"
        "<key>DriverSize</key><string>10</string></dict></dict>" +
        blocks + "</array><key>ModelList</key><array>" + models +
        "<dict><key>Name</key><string>Sample Printer</string>"
        "<key>Keys</key><dict><key>ScannerDriver</key><string>" +
        software + "</string></dict></dict></array>" + lists + "</dict><key>Files</key><dict>" + files + "</dict>" +
        sections);
    std::vector<std::string> arguments{
        OLVEX_UPDATE_SERVER,   "--catalogue", (catalogue / "catalogue.plist").string(), "--port",
        std::to_string(kPort), "--log",       (test::Home() / "requests.log").string()};
    for (const std::string& fault : faults) arguments.insert(arguments.end(), {"--fault", fault});
    const fs::path output = test::Home() / "server.out";
    fs::remove(output);
    server = std::make_unique<test::Peer>(arguments, std::vector<std::string>{}, output);
    // A server that packs a zip bomb first takes some seconds more, the more so under a sanitizer.
    ASSERT_TRUE(test::WaitFor([&] { return Read(output).find('\n') != std::string::npos; }, std::chrono::minutes(2)));
    // Its first line is its port once it listens; a catalogue that it cannot read ends it with the reason instead.
    const std::string said = Read(output);
    ASSERT_EQ(said.substr(0, said.find('\n')), std::to_string(kPort)) << said;
  }
  // Up to that many seconds of real time, however fast the clock runs.
  bool RunUntil(const std::function<bool()>& done, int seconds = 60) {
    return test::RunUntil(done, std::chrono::seconds(seconds));
  }
  // Where the helper put it: applications are copied into the installation's folder, packages lay their paths.
  static fs::path Installed(const std::string& name, const std::string& folder = "/opt/olvex") {
    return platform::admin::InstalledPath(folder + "/" + name + ".app");
  }
  static constexpr const char* kApplications = "/Applications/Olvex Software";

  platform::signature::SecretKey key{};
  fs::path catalogue;
  std::string offered = "1.0";  // the version that the list claims for what Offer adds
  std::string brought = "1.0";  // the version that the signed applications of the Make functions give
  std::string blocks, files, software;
  // More lists of the catalogue, and more of its sections; model blocks before the sample printer's.
  std::string lists, sections, models;
  std::unique_ptr<test::Peer> server;
  std::shared_ptr<platform::RunLoop> loop;
  Information information;
  Devices devices;
  PlatformInstallServices services;
  // A fresh window and program logic, as at a new start.
  void Fresh() {
    // What the last run queued ends first, so that none of its notifications reaches the next.
    if (update::Worker* worker = update::ServerAccessAgent::Shared().CurrentWorker()) {
      RunUntil([&] { return worker->NumOfRequests() == 0; }, 30);
    }
    if (loop) loop->RunFor(std::chrono::milliseconds(50));
    owned.reset();
    view = View();
    owned = std::make_unique<UpdaterController>(view);
    view.controller = owned.get();
  }
  UpdaterController& Controller() { return *owned; }
  View view;
  std::unique_ptr<UpdaterController> owned;
  update::SoftwareTable& table = update::SoftwareTable::Shared();
};

TEST_F(Peers, InstallsWhatPassesAndNothingElse) {
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  MakeZippedApp("Beta", true);
  Offer("Beta", "Beta.zip", 2, kApplications);
  MakeZippedApp("Gamma", false);
  Offer("Gamma", "Gamma.zip", 2, kApplications);
  MakeZippedApp("Delta", true, true);
  Offer("Delta", "Delta.zip", 2, kApplications);
  MakePackage("Epsilon", false);
  Offer("Epsilon", "Epsilon.pkg", 1, "/opt/olvex");
  MakeTgz("Zeta");
  Offer("Zeta", "Zeta.tgz", 0, "/opt/olvex");
  // The information file's script runs because the signed package holds it, byte for byte.
  const std::string script = "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/opt/olvex/script-ran\"\n";
  MakeZippedImage("Eta", script);
  Offer("Eta", "Eta.zip", 1, "/opt/olvex", "<key>PostScript</key><string>" + script + "</string>");
  MakeManuals("Theta");
  Offer("Theta", "Theta.zip", 3, std::string(kApplications) + "/Olvex Manual");
  Serve();
  std::vector<std::string> lines;
  update::SetLogObserver([&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(view.guides.back(), "Main.Message.UpDate") << Read(test::Home() / "requests.log");
  EXPECT_EQ(Controller().RowCount(), 8u);
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return view.quit; })) << [&] {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
  }();
  EXPECT_EQ(view.alerts, std::vector<int>{1001});
  EXPECT_TRUE(fs::exists(Installed("Alpha") / "Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(Installed("Beta", kApplications) / "Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(Installed("Zeta") / "Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(Installed("Eta") / "Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(fs::path(platform::admin::TargetRoot()) / "opt/olvex/script-ran"));
  EXPECT_TRUE(
      fs::exists(platform::admin::InstalledPath(std::string(kApplications) + "/Olvex Manual/Guide/index.html")));
  // The signatures of the package and the tar were for checking them, not for installing.
  EXPECT_FALSE(fs::exists(fs::path(platform::admin::TargetRoot()) / ".signature"));
  for (const char* refused : {"Gamma", "Delta"}) EXPECT_FALSE(fs::exists(Installed(refused, kApplications))) << refused;
  EXPECT_FALSE(fs::exists(Installed("Epsilon")));
  // Each refusal says why.
  std::size_t refusals = 0;
  for (const std::string& line : lines) refusals += line.find("failed its signature check: ") != std::string::npos;
  EXPECT_EQ(refusals, 3u);
  update::SetLogObserver({});
  // The end of the sheet, which takes what was installed off the list, was posted before the quit.
  loop->RunFor(std::chrono::milliseconds(200));
  // What was installed leaves the list, a folder of manuals too, though no application's version tells that it is
  // installed; what was refused stays a candidate.
  const auto names = table.UniqueSoftwareNameList().value_or(std::vector<std::string>{});
  EXPECT_EQ(names, (std::vector<std::string>{"Delta", "Epsilon", "Gamma"}));
  // The rights were asked for once for the whole run.
  EXPECT_EQ(Read(test::Home() / "elevate.log"), "grant\n");
  Controller().ApplicationWillTerminate();
  EXPECT_FALSE(fs::exists(update::DownloadFolderPath()));
}

TEST_F(Peers, RefusedRightsInstallNothingAndShowNothing) {
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  Serve();
  for (const char* answer : {"cancel", "deny"}) {
    setenv("OLVEX_ELEVATE_ANSWER", answer, 1);
    table.ResetForTests();
    Fresh();
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
    Controller().PushInstall(false);
    ASSERT_TRUE(RunUntil([&] { return view.quit; })) << answer;
    EXPECT_FALSE(fs::exists(Installed("Alpha"))) << answer;
    EXPECT_EQ(view.alerts, std::vector<int>{1001}) << answer;
    EXPECT_TRUE(table.Entry("Alpha")) << answer;
  }
}

// What the server names decides nothing the signature does not cover: what an application replaces, that a package
// laid below Applications/ is found where the helper put it, and where manuals go.
TEST_F(Peers, NamesFromTheServerDecideNothingTheSignatureDoesNot) {
  std::string log;
  update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
  // Installs what is offered; an item that cannot be installed ends the run at its alert, which for a folder that
  // no install may write says so.
  const auto install = [&](std::size_t rows, int alert = 5001) {
    Serve();
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
    ASSERT_EQ(Controller().RowCount(), rows) << Read(test::Home() / "requests.log");
    Controller().PushInstall(false);
    ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }));
    EXPECT_EQ(view.alerts, std::vector<int>{alert}) << log;
  };

  // A package whose application lies below Applications/, as new as the server's once installed; then a signed
  // application of another identifier under the name of one that is installed.
  const fs::path payload = test::Home() / "payload-Aleph";
  WriteApp(payload / "Applications/Olvex Software/Aleph.app", "1.0");
  ASSERT_EQ(platform::signature::SignArchive((catalogue / "Aleph.pkg").string(), payload.string(), key),
            platform::kNoErr);
  Offer("Aleph", "Aleph.pkg", 1, kApplications);
  const fs::path installed = platform::admin::InstalledPath(std::string(kApplications) + "/Tool.app");
  fs::create_directories(installed / "Contents/Linux");
  std::ofstream(installed / "Contents/Info.plist")
      << Plist("<key>CFBundleIdentifier</key><string>com.olvex.tool</string>");
  const fs::path zipped = test::Home() / "zip-Impostor";
  WriteApp(zipped / "Tool.app", "1.0");
  ASSERT_EQ(platform::signature::SignFolder((zipped / "Tool.app").string(), key), platform::kNoErr);
  ASSERT_EQ(
      platform::archive::Create(platform::archive::Kind::kZip, (catalogue / "Impostor.zip").string(), zipped.string()),
      platform::kNoErr);
  Offer("Impostor", "Impostor.zip", 2, kApplications);
  install(2);
  EXPECT_TRUE(fs::exists(Installed("Aleph", kApplications) / "Contents/Info.plist")) << log;
  EXPECT_NE(Read(installed / "Contents/Info.plist").find("com.olvex.tool"), std::string::npos);
  // The package's application is found where it was laid, so it is no longer offered; the refused one is.
  EXPECT_EQ(table.UniqueSoftwareNameList().value_or(std::vector<std::string>{}), std::vector<std::string>{"Impostor"});

  // Manuals aimed at a person's home.
  Controller().ApplicationWillTerminate();
  server.reset();
  blocks.clear();
  files.clear();
  software.clear();
  table.ResetForTests();
  Fresh();
  const fs::path person = test::Home() / "person";
  fs::create_directories(person / ".ssh");
  std::ofstream(person / ".ssh/authorized_keys") << "key";
  fs::permissions(person, fs::perms(0700));
  MakeManuals("Theta");
  Offer("Theta", "Theta.zip", 3, person.string());
  install(1, 5009);
  EXPECT_EQ(fs::status(person).permissions() & fs::perms::all, fs::perms(0700));
  EXPECT_TRUE(fs::exists(person / ".ssh/authorized_keys"));
  EXPECT_FALSE(fs::exists(person / "Guide"));
  EXPECT_NE(log.find("lies outside the installation"), std::string::npos) << log;

  // Manuals aimed into an installed application's own program folder.
  Controller().ApplicationWillTerminate();
  server.reset();
  blocks.clear();
  files.clear();
  software.clear();
  table.ResetForTests();
  Fresh();
  log.clear();
  std::ofstream(installed / "Contents/Linux/Guide") << "program";
  MakeManuals("Iota");
  Offer("Iota", "Iota.zip", 3, std::string(kApplications) + "/Tool.app/Contents/Linux");
  install(1, 5009);
  EXPECT_EQ(Read(installed / "Contents/Linux/Guide"), "program");
  EXPECT_NE(log.find("inside an application"), std::string::npos) << log;
  update::SetLogObserver({});
}

TEST_F(Peers, BadServersEndWithTheirAlerts) {
  struct Case {
    const char* fault;  // "untrusted": a sound server whose authority the updater does not know
    std::optional<int> alert;
    const char* guide;
  };
  const Case cases[] = {{"refuse", 3000, "Main.Message.ConnectErr"},
                        // Reached, but not to be trusted (a certificate for another name, or of an authority
                        // that nobody here trusts): not the same as unreachable.
                        {"wrong-name", 3003, "Main.Message.CheckErr"},
                        {"untrusted", 3003, "Main.Message.CheckErr"},
                        // An error page is no list: the server answered, so the network is not the cause.
                        {"error-page", 3008, "Main.Message.CheckErr"},
                        // The one printer's block is broken: the list cannot be read, which is not "unsupported".
                        {"not-utf8", 3008, "Main.Message.CheckErr"}};
  // An authority of its own, which signed nothing that the server shows.
  const fs::path stranger = test::Home() / "stranger.pem";
  ASSERT_EQ(test::Run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                      "-subj /CN=Stranger -keyout '" +
                      (test::Home() / "stranger.key").string() + "' -out '" + stranger.string() + "' 2>/dev/null"),
            0);
  const std::string trusted = std::getenv("OLVEX_CA_FILE");
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  for (const Case& c : cases) {
    table.ResetForTests();
    Fresh();
    server.reset();
    const bool untrusted = std::string_view(c.fault) == "untrusted";
    setenv("OLVEX_CA_FILE", untrusted ? stranger.c_str() : trusted.c_str(), 1);
    Serve(untrusted ? std::vector<std::string>{} : std::vector<std::string>{c.fault});
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching()) << c.fault;
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }, 30)) << c.fault;
    EXPECT_EQ(view.alerts.empty() ? std::nullopt : std::optional(view.alerts.front()), c.alert) << c.fault;
    EXPECT_EQ(view.guides.back(), c.guide) << c.fault;
    EXPECT_FALSE(fs::exists(Installed("Alpha")));
  }
  setenv("OLVEX_CA_FILE", trusted.c_str(), 1);
}

TEST_F(Peers, HostileListsEndWithTheirOwnAlerts) {
  struct Case {
    const char* fault;
    std::optional<int> alert;
    const char* guide;
  };
  const Case cases[] = {
      {"redirect-plain", 3007, "Main.Message.CheckErr"},
      {"redirect-foreign", 3007, "Main.Message.CheckErr"},
      {"trickle", 3004, "Main.Message.CheckErr"},
      {"huge-list", 3005, "Main.Message.CheckErr"},
      {"truncated-list", 3006, "Main.Message.CheckErr"},
      // The broken block is another printer's: the sample printer's offer stands.
      {"not-utf8-name", std::nullopt, "Main.Message.UpDate"},
      // A list under a status of no success, however well-formed: a redirection is told as one, and is not
      // followed; anything else is the server's answer, and no list, never a network to check.
      {"status-301", 3007, "Main.Message.CheckErr"},
      {"status-302", 3007, "Main.Message.CheckErr"},
      {"status-304", 3008, "Main.Message.CheckErr"},
      {"status-404", 3008, "Main.Message.CheckErr"},
      {"status-500", 3008, "Main.Message.CheckErr"},
      {"status-503", 3008, "Main.Message.CheckErr"},
      {"status-206", 3008, "Main.Message.CheckErr"},
  };
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  models =
      "<dict><key>Name</key><string>Other Printer</string><key>Keys</key><dict><key>ScannerDriver</key>"
      "<string>Alpha</string></dict></dict>";
  for (const Case& c : cases) {
    table.ResetForTests();
    Fresh();
    server.reset();
    fs::remove(test::Home() / "requests.log");
    Serve({c.fault});
    const auto before = platform::Now();
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching()) << c.fault;
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }, 60)) << c.fault;
    EXPECT_EQ(view.alerts.empty() ? std::nullopt : std::optional(view.alerts.front()), c.alert) << c.fault;
    EXPECT_EQ(view.guides.back(), c.guide) << c.fault;
    // A trickle ends within the lists' stall time-out, not at the end of a list sent a byte a second.
    EXPECT_LT(platform::Now() - before, std::chrono::minutes(5)) << c.fault;
    if (c.alert) {
      EXPECT_EQ(Controller().RowCount(), 0u) << c.fault;
      // No list was taken, so no information file was asked for, of this server or of one it sent the updater to.
      EXPECT_EQ(Read(test::Home() / "requests.log").find("GET /info/"), std::string::npos) << c.fault;
      EXPECT_EQ(Read(test::Home() / "requests.log").find("GET /moved"), std::string::npos) << c.fault;
    } else {
      EXPECT_GE(Controller().RowCount(), 1u) << c.fault;
    }
  }
}

TEST_F(Peers, ArchivesThatExpandPastTheirBoundsInstallNothing) {
  // Signed both: the first holds a gigabyte of zeros packed to a megabyte, the second declares ten gigabytes it does
  // not hold. The third is sound and is installed.
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  MakePackage("Beta");
  Offer("Beta", "Beta.pkg", 1, "/opt/olvex");
  MakePackage("Gamma");
  Offer("Gamma", "Gamma.pkg", 1, "/opt/olvex");
  // A zip of a signed application, with the bomb inside the application.
  WriteApp(test::Home() / "app-Delta/Delta.app", "1.0");
  Offer("Delta", "Delta.zip", 2, kApplications);
  // The server packs and signs these itself, with the faults planted.
  sections = "<key>Packages</key><dict>";
  for (const char* name : {"Alpha", "Beta"}) {
    sections += std::string("<key>/files/") + name + ".pkg</key><dict><key>From</key><string>" +
                (test::Home() / ("payload-" + std::string(name))).string() + "</string></dict>";
  }
  sections += "</dict><key>Archives</key><dict><key>/files/Delta.zip</key><dict><key>App</key><string>" +
              (test::Home() / "app-Delta/Delta.app").string() + "</string><key>Name</key><string>Delta.app</string>" +
              "</dict></dict>";
  Serve({"zip-bomb:/files/Alpha.pkg", "huge-entry:/files/Beta.pkg", "zip-bomb:/files/Delta.zip"});
  std::string log;
  update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }, 120));
  ASSERT_EQ(view.guides.back(), "Main.Message.UpDate") << Read(test::Home() / "server.out");
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }, 240));
  update::SetLogObserver({});
  // The zipped application's bomb is told as too large to unpack, not as an archive that holds nothing.
  EXPECT_NE(log.find("[" + std::to_string(update::unpack::kTooLarge) + "] the archive unpacks past its bounds"),
            std::string::npos)
      << log;
  EXPECT_EQ(update::ServerAccessAgent::AlertMessageTypeWithError(
                update::RequestError{std::string(update::domain::kInstallSoftware), update::unpack::kTooLarge, ""}),
            5003);
  // So is the package bomb, which the helper refuses to unpack, not as an installation that failed.
  std::size_t told = 0;
  const std::string byHelper =
      "[" + std::to_string(update::unpack::kTooLarge) + "] installing the package: the archive unpacks past its bounds";
  for (std::size_t at = log.find(byHelper); at != std::string::npos; at = log.find(byHelper, at + 1)) ++told;
  EXPECT_EQ(told, 1u) << log;
  EXPECT_FALSE(fs::exists(Installed("Alpha")));
  EXPECT_FALSE(fs::exists(Installed("Beta")));
  EXPECT_FALSE(fs::exists(Installed("Delta", kApplications)));
  EXPECT_TRUE(fs::exists(Installed("Gamma") / "Contents/Info.plist"));
  // Nothing of either was written anywhere the road writes.
  for (const std::string& place :
       {platform::admin::TargetRoot(), update::DownloadFolderPath(), test::Home().string()}) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(place, error); !error && it != fs::end(it); it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (name == "bomb.bin" || name == "huge.bin") ADD_FAILURE() << it->path() << " was written";
    }
  }
}

TEST_F(Peers, StalledAndDroppedDownloadsRetryOnceThenFail) {
  // Each with its own alert: too slow (a byte a second is as slow as none), and cut short.
  for (const auto& [fault, alert] : {std::pair{"stall", 3004}, std::pair{"trickle", 3004}, std::pair{"drop", 3006}}) {
    table.ResetForTests();
    blocks.clear(), files.clear(), software.clear();
    Fresh();
    MakePackage("Alpha");
    Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
    server.reset();
    Serve();
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); })) << fault;
    // The files stall or drop from now on.
    server.reset();
    fs::remove(test::Home() / "requests.log");
    Serve({fault});
    Controller().PushInstall(false);
    ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }, 120)) << fault;
    EXPECT_EQ(view.alerts.front(), alert) << fault;
    std::size_t asked = 0;
    std::istringstream log(Read(test::Home() / "requests.log"));
    for (std::string line; std::getline(log, line);) asked += line == "GET /files/Alpha.pkg";
    EXPECT_EQ(asked, 2u) << fault;
    EXPECT_FALSE(fs::exists(Installed("Alpha")));
  }
}

TEST_F(Peers, OneFailedDownloadCostsTheOthersNothing) {
  // The first to download fails; the second downloads, passes and is installed, and the failure is told once.
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  MakePackage("Beta");
  Offer("Beta", "Beta.pkg", 1, "/opt/olvex");
  Serve({"drop:/files/Alpha.pkg"});
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(view.guides.back(), "Main.Message.UpDate");
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return view.quit; })) << testing::PrintToString(view.alerts);
  EXPECT_EQ(view.alerts, (std::vector<int>{3006, 1001}));
  // The alert names the item that failed, and says that the other is installed.
  ASSERT_EQ(view.failures.size(), 1u);
  EXPECT_EQ(view.failures[0].phase, ItemFailure::Phase::kDownload);
  EXPECT_EQ(view.failures[0].names, std::vector<std::string>{table.DisplayName("Alpha")});
  EXPECT_EQ(view.failures[0].alerts, std::vector<int>{3006});
  EXPECT_EQ(view.failures[0].others, ItemFailure::Others::kInstalledNext);
  EXPECT_FALSE(fs::exists(Installed("Alpha")));
  EXPECT_TRUE(fs::exists(Installed("Beta") / "Contents/Info.plist"));
  EXPECT_TRUE(table.Entry("Alpha")) << "the item that failed is still offered";
}

// An item whose file cannot be installed in the way its information asks installs nothing and is told, not taken
// for handled; the sound one beside it is installed.
TEST_F(Peers, AnItemOfAKindThatCannotBeInstalledIsTold) {
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 2, kApplications);
  MakePackage("Beta");
  Offer("Beta", "Beta.pkg", 1, "/opt/olvex");
  Serve();
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(view.guides.back(), "Main.Message.UpDate");
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }, 120));
  EXPECT_EQ(view.alerts, std::vector<int>{5004});
  EXPECT_FALSE(fs::exists(Installed("Alpha")));
  EXPECT_FALSE(fs::exists(Installed("Alpha", kApplications)));
  EXPECT_TRUE(fs::exists(Installed("Beta") / "Contents/Info.plist"));
  EXPECT_TRUE(table.Entry("Alpha")) << "the item that was not installed is still offered";
}

// A helper that can make no staging folder of its own to check the item in says so, and the updater tells it in an
// alert of its own, not as an install that failed: nothing was installed, and the item is still offered.
TEST_F(Peers, AHelperWithoutItsStagingFolderIsToldAsSuch) {
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  const fs::path staging = fs::path(platform::admin::TargetRoot()) / "var/lib/olvex-admin";
  fs::remove_all(staging);
  fs::create_directories(staging.parent_path());
  std::ofstream(staging) << "no folder";
  Serve();
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }, 120));
  EXPECT_EQ(view.alerts, std::vector<int>{5006});
  EXPECT_FALSE(fs::exists(Installed("Alpha")));
  EXPECT_TRUE(table.Entry("Alpha"));
  fs::remove(staging);
}

TEST_F(Peers, ArchivesThatClimbOutWriteNothingOutside) {
  // A zip whose members climb out of its folder, lead away by an absolute path, or go through a link.
  const std::string zip = (catalogue / "Iota.zip").string();
  ASSERT_EQ(test::Run("python3 -c \"import zipfile,sys\n"
                      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
                      "z.writestr('Iota.app/Contents/Info.plist','x')\n"
                      "z.writestr('../../../escaped.txt','x')\n"
                      "z.writestr('/tmp/absolute-escape.txt','x')\n"
                      "i=zipfile.ZipInfo('Iota.app/link'); i.external_attr=0xA1FF0000; z.writestr(i,'/')\n"
                      "z.writestr('Iota.app/link/through-link.txt','x')\n\" '" +
                      zip + "'"),
            0);
  Offer("Iota", "Iota.zip", 2, "/opt/olvex");
  Serve();
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }));
  // Unpacking refuses the archive before it writes any member, so there is nothing to install: the install is told
  // as refused for what the archive holds, not as finished, nor as a failure that trying again may mend.
  EXPECT_EQ(view.alerts.front(), 5010);
  EXPECT_FALSE(fs::exists(Installed("Iota")));
  for (const fs::path& escaped : {fs::path(update::DownloadFolderPath()).parent_path() / "escaped.txt",
                                  fs::path("/tmp/absolute-escape.txt"), fs::path("/through-link.txt")}) {
    EXPECT_FALSE(fs::exists(escaped)) << escaped;
  }
  EXPECT_TRUE(table.Entry("Iota"));
}

// One item's information file or package that the server sends elsewhere, trickles or swells: that item fails with
// its own alert, and the other, sound one is offered and installed all the same.
TEST_F(Peers, OneItemsHostileAnswersCostTheOthersNothing) {
  struct Case {
    std::string fault;
    int alert;
    bool offered;  // Alpha's information was read, so it is offered and fails only at its download
  };
  const Case cases[] = {{"redirect-plain:/info/Alpha.plist", 3007, false},
                        {"redirect-foreign:/info/Alpha.plist", 3007, false},
                        {"trickle:/info/Alpha.plist", 3004, false},
                        {"huge", 3005, false},
                        {"redirect-plain:/files/Alpha.pkg", 3007, true},
                        {"redirect-foreign:/files/Alpha.pkg", 3007, true},
                        // Under a status of no success, an information file is unusable (told by no alert of its own),
                        // and a package is a download that failed; a redirection is told as one, and not followed.
                        {"status-302:/info/Alpha.plist", 3007, false},
                        {"status-304:/info/Alpha.plist", 0, false},
                        {"status-404:/info/Alpha.plist", 0, false},
                        {"status-503:/info/Alpha.plist", 0, false},
                        {"status-206:/info/Alpha.plist", 0, false},
                        {"status-301:/files/Alpha.pkg", 3007, true},
                        {"status-304:/files/Alpha.pkg", 3001, true},
                        {"status-500:/files/Alpha.pkg", 3001, true},
                        {"status-206:/files/Alpha.pkg", 3001, true}};
  for (const Case& c : cases) {
    table.ResetForTests();
    blocks.clear(), files.clear(), software.clear();
    fs::remove_all(platform::admin::TargetRoot());
    Fresh();
    server.reset();
    fs::remove(test::Home() / "requests.log");
    MakePackage("Alpha");
    Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
    MakePackage("Beta");
    Offer("Beta", "Beta.pkg", 1, "/opt/olvex");
    if (c.fault == "huge") {
      // Far more than any information file: a sparse file, so that it costs the disk nothing.
      fs::resize_file(catalogue / "Alpha.plist", std::uintmax_t{64} << 20);
    }
    Serve(c.fault == "huge" ? std::vector<std::string>{} : std::vector<std::string>{c.fault});
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching()) << c.fault;
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }, 120)) << c.fault;
    EXPECT_EQ(view.guides.back(), "Main.Message.UpDate") << c.fault;
    EXPECT_EQ(Controller().RowCount(), c.offered ? 2u : 1u) << c.fault;
    EXPECT_EQ(table.HasEntry("Alpha"), c.offered) << c.fault;
    ASSERT_TRUE(table.HasEntry("Beta")) << c.fault;
    Controller().PushInstall(false);
    ASSERT_TRUE(RunUntil([&] { return view.quit; }, 120)) << c.fault << testing::PrintToString(view.alerts);
    // The failure is told once, at the end of its phase, and Beta is installed whatever happened to Alpha.
    const std::vector<int> told = c.alert == 0 ? std::vector<int>{1001} : std::vector<int>{c.alert, 1001};
    EXPECT_EQ(view.alerts, told) << c.fault;
    // A package that was not had is told by its name, and the other goes on.
    if (c.offered) {
      ASSERT_EQ(view.failures.size(), 1u) << c.fault;
      EXPECT_EQ(view.failures[0].names, std::vector<std::string>{table.DisplayName("Alpha")}) << c.fault;
      EXPECT_EQ(view.failures[0].others, ItemFailure::Others::kInstalledNext) << c.fault;
    }
    EXPECT_EQ(Read(test::Home() / "requests.log").find("GET /moved"), std::string::npos) << c.fault;
    EXPECT_FALSE(fs::exists(Installed("Alpha"))) << c.fault;
    EXPECT_TRUE(fs::exists(Installed("Beta") / "Contents/Info.plist")) << c.fault;
    if (c.fault == "huge") fs::resize_file(catalogue / "Alpha.plist", 0);
  }
}

// A script that the information file names runs only where the signature covers its bytes; any other is skipped
// with a line in the log, and what it came with is installed all the same.
TEST_F(Peers, AnUncoveredScriptIsSkippedAndSaysSo) {
  const fs::path ran = fs::path(platform::admin::TargetRoot()) / "opt/olvex/script-ran";
  const std::string script = "#!/bin/sh\ntouch \"$OLVEX_TARGET_ROOT/opt/olvex/script-ran\"\n";
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex", "<key>PostScript</key><string>" + script + "</string>");
  // The package holds the script, but with a byte of its own more.
  MakePackage("Beta", true, script + "\n");
  Offer("Beta", "Beta.pkg", 1, "/opt/olvex", "<key>PostScript</key><string>" + script + "</string>");
  Serve();
  std::string log;
  update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return view.quit; })) << log;
  update::SetLogObserver({});
  EXPECT_EQ(view.alerts, std::vector<int>{1001});
  EXPECT_TRUE(fs::exists(Installed("Alpha") / "Contents/Info.plist"));
  EXPECT_TRUE(fs::exists(Installed("Beta") / "Contents/Info.plist"));
  EXPECT_FALSE(fs::exists(ran));
  for (const char* name : {"[Alpha] post-install script skipped", "[Beta] post-install script skipped"}) {
    EXPECT_NE(log.find(name), std::string::npos) << name << "\n" << log;
  }
}

// An application lands under the name that its signed Info.plist gives and takes the place only of the same
// application: signed ones renamed to the updater's own folder name are no way to replace it.
TEST_F(Peers, AnApplicationReplacesOnlyItselfUnderItsSignedName) {
  const fs::path updater = platform::admin::InstalledPath(std::string(kApplications) + "/UpdateCenter.app");
  fs::create_directories(updater / "Contents");
  fs::copy_file(test::StageFolder() / "Applications/Olvex Software/UpdateCenter.app/Contents/Info.plist",
                updater / "Contents/Info.plist");
  const std::string before = Read(updater / "Contents/Info.plist");
  // Each a signed application in a folder named UpdateCenter.app: with a name of its own, with the updater's name
  // and another identifier, and with no name at all.
  const auto make = [&](const std::string& entry, const std::string& keys) {
    const fs::path folder = test::Home() / ("zip-" + entry);
    fs::create_directories(folder / "UpdateCenter.app/Contents");
    std::ofstream(folder / "UpdateCenter.app/Contents/Info.plist")
        << Plist("<key>CFBundleIdentifier</key><string>com.olvex.test." + entry + "</string>" + keys +
                 "<key>CFBundleShortVersionString</key><string>1.0</string>");
    ASSERT_EQ(platform::signature::SignFolder((folder / "UpdateCenter.app").string(), key), platform::kNoErr);
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, (catalogue / (entry + ".zip")).string(),
                                        folder.string()),
              platform::kNoErr);
    Offer(entry, entry + ".zip", 2, kApplications);
  };
  make("Renamed", "<key>CFBundleName</key><string>Renamed</string>");
  make("Posing", "<key>CFBundleName</key><string>UpdateCenter</string>");
  make("Nameless", "");
  Serve();
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(Controller().RowCount(), 3u) << Read(test::Home() / "requests.log");
  Controller().PushInstall(false);
  // The two refused end the install phase with its alert, once all three were handled.
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }));
  EXPECT_EQ(view.alerts, std::vector<int>{5001});
  EXPECT_EQ(Read(updater / "Contents/Info.plist"), before) << "the updater is the updater still";
  EXPECT_NE(Read(Installed("Renamed", kApplications) / "Contents/Info.plist").find("com.olvex.test.Renamed"),
            std::string::npos);
  std::size_t applications = 0;
  for (const auto& item : fs::directory_iterator(updater.parent_path()))
    applications += item.path().extension() == ".app";
  EXPECT_EQ(applications, 2u) << "only the updater and Renamed.app";
}

// A genuine signed item that is older than the installed one, which the server claims to be newer, is refused by the
// helper by whatever road it comes, with an alert of its own; the installed version stays, and so does the candidate.
TEST_F(Peers, AnOlderSignedItemIsRefusedThoughTheServerCallsItNewer) {
  offered = "3.0";
  MakePackage("Alpha");
  Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
  MakeZippedApp("Beta", true);
  Offer("Beta", "Beta.zip", 2, kApplications);
  MakeZippedImage("Eta");
  Offer("Eta", "Eta.zip", 1, "/opt/olvex");
  MakeTgz("Zeta");
  Offer("Zeta", "Zeta.tgz", 0, "/opt/olvex");
  const std::vector<fs::path> installed{Installed("Alpha"), Installed("Beta", kApplications), Installed("Eta"),
                                        Installed("Zeta")};
  for (const fs::path& app : installed) WriteApp(app, "2.0");
  Serve();
  std::string log;
  update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(Controller().RowCount(), 4u) << Read(test::Home() / "requests.log");
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); })) << log;
  update::SetLogObserver({});
  // The run ends at that alert: no "Installation finished" follows.
  loop->RunFor(std::chrono::milliseconds(200));
  EXPECT_EQ(view.alerts, std::vector<int>{5005}) << log;
  for (const fs::path& app : installed) {
    EXPECT_NE(Read(app / "Contents/Info.plist").find("<string>2.0</string>"), std::string::npos) << app;
  }
  EXPECT_EQ(table.UniqueSoftwareNameList().value_or(std::vector<std::string>{}),
            (std::vector<std::string>{"Alpha", "Beta", "Eta", "Zeta"}));
}

// A release takes the place of its own pre-release by every road, and a pre-release never takes the place of its
// release, however new the server calls it.
TEST_F(Peers, AReleaseReplacesItsPreReleaseAndNeverTheOtherWayRound) {
  for (const auto& [installedVersion, broughtVersion, refused] :
       {std::tuple{"2.0b1", "2.0", false}, std::tuple{"2.0", "2.0b1", true}}) {
    SCOPED_TRACE(std::string(broughtVersion) + " over " + installedVersion);
    blocks.clear(), files.clear(), software.clear();
    fs::remove_all(catalogue);
    fs::remove_all(platform::admin::TargetRoot());
    fs::create_directories(catalogue);
    table.ResetForTests();
    Fresh();
    offered = refused ? "3.0" : broughtVersion;
    brought = broughtVersion;
    MakePackage("Alpha");
    Offer("Alpha", "Alpha.pkg", 1, "/opt/olvex");
    MakeZippedApp("Beta", true);
    Offer("Beta", "Beta.zip", 2, kApplications);
    MakeZippedImage("Eta");
    Offer("Eta", "Eta.zip", 1, "/opt/olvex");
    MakeTgz("Zeta");
    Offer("Zeta", "Zeta.tgz", 0, "/opt/olvex");
    const std::vector<fs::path> installed{Installed("Alpha"), Installed("Beta", kApplications), Installed("Eta"),
                                          Installed("Zeta")};
    for (const fs::path& app : installed) WriteApp(app, installedVersion);
    Serve();
    std::string log;
    update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
    ASSERT_EQ(Controller().RowCount(), 4u) << Read(test::Home() / "requests.log");
    Controller().PushInstall(false);
    ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); })) << log;
    update::SetLogObserver({});
    loop->RunFor(std::chrono::milliseconds(200));
    EXPECT_EQ(view.alerts, std::vector<int>{refused ? 5005 : 1001}) << log;
    const std::string stays = std::string("<string>") + (refused ? installedVersion : broughtVersion) + "</string>";
    for (const fs::path& app : installed)
      EXPECT_NE(Read(app / "Contents/Info.plist").find(stays), std::string::npos) << app;
    server.reset();
  }
}

// An older copy of an installed application, sent by the server to another folder of the installation, is refused:
// it would lie beside the newer one, and could be the one that is started.
TEST_F(Peers, AnOlderApplicationIsLaidInNoOtherFolder) {
  offered = "3.0";
  MakeZippedApp("Beta", true);
  Offer("Beta", "Beta.zip", 2, "/Library/Printers");
  WriteApp(Installed("Beta", kApplications), "2.0");
  Serve();
  std::string log;
  update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
  ASSERT_EQ(Controller().RowCount(), 1u) << Read(test::Home() / "requests.log");
  Controller().PushInstall(false);
  ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); })) << log;
  update::SetLogObserver({});
  loop->RunFor(std::chrono::milliseconds(200));
  EXPECT_EQ(view.alerts, std::vector<int>{5005}) << log;
  EXPECT_FALSE(fs::exists(Installed("Beta", "/Library/Printers")));
}

// A USB scanner whose firmware is older than the server's.
class FirmwareDevices : public Devices {
 public:
  bool IsExistIo() override { return true; }
  std::vector<update::FirmwareScanner> FirmwareScanners() override {
    return {{.name = "Olvex Sim Office", .shortName = "Sim Office", .usbLocation = 0x01100000, .ipAddress = {}}};
  }
  std::optional<std::string> ScannerDirectFirmwareVersion(const update::FirmwareScanner&,
                                                          const std::atomic<bool>*) override {
    return "MAIN0100";
  }
};

class FirmwareInstall : public Peers {
 protected:
  void SetUp() override {
    Peers::SetUp();
    update::SetDeviceFacts(&firmwareDevices);
  }
  // The scanner's description and its updater's disk image, signed as `signature` says. With `imageMachines` the
  // description in the image names those machines, as one for another model does.
  void OfferUpdater(const std::string& signature,
                    const std::string& installFolder = "/Applications/Olvex Software/Olvex Firmware Updater",
                    const std::string& imageMachines = "") {
    const std::string base = "https://localhost:" + std::to_string(kPort);
    const auto block = [](const std::string& name, const std::string& keys) {
      return "<dict><key>Name</key><string>" + name + "</string><key>Keys</key><dict>" + keys + "</dict></dict>";
    };
    const auto key = [](const std::string& name, const std::string& value) {
      return "<key>" + name + "</key><string>" + value + "</string>";
    };
    const auto section = [&](const std::string& name, const std::string& keys) {
      return "<dict><key>Name</key><string>" + name + "</string><key>Keys</key><dict>" + keys + "</dict></dict>";
    };
    const auto description = [&](const std::string& machines) {
      return section("A", key("1", "3") + key("2", "13") + (machines.empty() ? "" : key("16", machines))) +
             section("Z_1", key("1", "MAIN") + key("3", "0200") + key("10", "$(0,4)"));
    };
    const std::string rcx = description("");
    lists = "<key>RCXFileList</key><array>" +
            block("Olvex Sim Office", key("DriverVersion", "0200") +
                                          key("DriverLocation", base + "/rcx/SimOffice.rcx.zip") +
                                          key("DriverSize", "2048") + key("ScannerDriver", kUpdater)) +
            "</array><key>FirmwareInformation</key><array>" +
            block(kUpdater, key("DriverLocation", base + "/fw/SimOffice.dmg") + key("DriverSize", "65536")) +
            block(std::string(kUpdater) + "FirmwareInfo",
                  key("DriverLocation", base + "/info/SimOfficeFirmwareInfo.plist") + key("DriverSize", "1024")) +
            "</array>";
    files += "<key>/info/SimOfficeFirmwareInfo.plist</key><string>SimOfficeFirmwareInfo.plist</string>";
    std::ofstream(catalogue / "SimOfficeFirmwareInfo.plist")
        << Plist("<key>ApplicationName</key><string>" + std::string(kUpdater) +
                 ".app</string><key>InstallFolderPath</key><string>" + installFolder +
                 "</string>"
                 "<key>SilentInstall</key><integer>2</integer>"
                 "<key>MinimumOS</key><string>10.4.0</string><key>ApplicationDescription</key><dict><key>EN</key>"
                 "<string>Updates the firmware.</string></dict>");
    sections = "<key>RcxFiles</key><dict><key>/rcx/SimOffice.rcx.zip</key><dict><key>Sections</key><array>" + rcx +
               "</array></dict></dict><key>UpdaterImages</key><dict><key>/fw/SimOffice.dmg</key><dict>" +
               key("App", std::string(kUpdater) + ".app") + key("Signature", signature) + "<key>Sections</key><array>" +
               description(imageMachines) + "</array></dict></dict>";
  }
  // The check offers the scanner's updater, and the person asks for it to be installed; the log is kept.
  void CheckAndPushInstall() {
    update::SetLogObserver([&](std::string_view line) { log += std::string(line) + "\n"; });
    ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
    ASSERT_TRUE(RunUntil([&] { return !view.guides.empty(); }));
    ASSERT_TRUE(table.HasEntry("Sim Office- FW")) << Read(test::Home() / "requests.log");
    ASSERT_TRUE(table.IsFirmwareUpdater("Sim Office- FW"));
    Controller().PushInstall(false);
  }
  // Install ends the run.
  void CheckAndInstall() {
    ASSERT_NO_FATAL_FAILURE(CheckAndPushInstall());
    ASSERT_TRUE(RunUntil([&] { return view.quit; })) << log;
    update::SetLogObserver({});
  }
  // The install fails: the failure is told, and the run goes back to the list.
  void CheckAndFailToInstall() {
    ASSERT_NO_FATAL_FAILURE(CheckAndPushInstall());
    ASSERT_TRUE(RunUntil([&] { return !view.alerts.empty(); }, 120)) << log;
    update::SetLogObserver({});
  }
  std::string log;
  static fs::path Updaters() {
    return platform::admin::InstalledPath("/Applications/Olvex Software/Olvex Firmware Updater");
  }
  static constexpr const char* kUpdater = "Sim Office Firmware Updater";
  FirmwareDevices firmwareDevices;
};

TEST_F(FirmwareInstall, AVerifiedUpdaterGoesIntoItsModelsFolder) {
  OfferUpdater("signed");
  Serve();
  CheckAndInstall();
  EXPECT_EQ(view.alerts, std::vector<int>{1001});
  EXPECT_TRUE(view.warnings.empty());
  ASSERT_TRUE(fs::is_directory(Updaters())) << log;
  std::vector<std::string> installed;
  for (const auto& item : fs::recursive_directory_iterator(Updaters())) {
    installed.push_back(fs::relative(item.path(), Updaters()).string());
  }
  std::ranges::sort(installed);
  const std::string model = update::SoftwareTable::Shared().Mdl("Sim Office- FW").value_or("Sim Office");
  EXPECT_EQ(installed,
            (std::vector<std::string>{model, model + "/" + kUpdater + ".app", model + "/" + kUpdater + ".app/Contents",
                                      model + "/" + kUpdater + ".app/Contents/Info.plist", model + "/SimOffice.efu"}));
  // The firmware file is the description that the server serves, zipped.
  EXPECT_TRUE(platform::archive::List((Updaters() / model / "SimOffice.efu").string()));
}

// A server that names as the model's folder one of the installation that holds no updater (the colour profiles,
// say, or a model's manuals) takes nothing away: the old folder goes only when it is a firmware updater's.
TEST_F(FirmwareInstall, AFolderThatHoldsNoUpdaterIsNotRemoved) {
  const std::string model = "Sim Office";
  const fs::path kept = platform::admin::InstalledPath("/Library/Olvex Profiles/" + model + "/Office.icc");
  fs::create_directories(kept.parent_path());
  std::ofstream(kept) << "somebody's";
  OfferUpdater("signed", "/Library/Olvex Profiles");
  Serve();
  ASSERT_NO_FATAL_FAILURE(CheckAndFailToInstall());
  EXPECT_TRUE(fs::exists(kept)) << log;
  EXPECT_NE(log.find("holds no firmware updater: nothing is removed."), std::string::npos) << log;
  EXPECT_EQ(view.alerts, std::vector<int>{5001});
  EXPECT_FALSE(fs::exists(kept.parent_path() / (std::string(kUpdater) + ".app")));
}

// The server's model name picks the folder, and its description made the updater a candidate; neither is signed. An
// updater signed for another model, whose own description names other machines, is not put in this model's folder.
TEST_F(FirmwareInstall, AnUpdaterSignedForAnotherModelIsNotInstalled) {
  OfferUpdater("signed", "/Applications/Olvex Software/Olvex Firmware Updater", "XS9*");
  Serve();
  ASSERT_NO_FATAL_FAILURE(CheckAndFailToInstall());
  EXPECT_EQ(view.alerts, std::vector<int>{5001});
  EXPECT_NE(log.find("is not the one it was offered by"), std::string::npos) << log;
  const std::string model = table.Mdl("Sim Office- FW").value_or("Sim Office");
  EXPECT_FALSE(fs::exists(Updaters() / model / (std::string(kUpdater) + ".app"))) << log;
  EXPECT_TRUE(table.HasEntry("Sim Office- FW"));
}

TEST_F(FirmwareInstall, AnUnsignedOrAlteredImageInstallsNothing) {
  for (const char* signature : {"unsigned", "altered"}) {
    OfferUpdater(signature);
    ASSERT_NO_FATAL_FAILURE(Serve()) << signature;
    CheckAndInstall();
    EXPECT_FALSE(fs::exists(Updaters())) << signature;
    EXPECT_NE(log.find("[Sim Office- FW] failed its signature check: "), std::string::npos) << signature << log;
    // The warning gives the reason of the image's own check, not that a disk image carries no signature.
    ASSERT_EQ(view.warnings.size(), 1u) << signature;
    EXPECT_FALSE(view.warnings[0].empty()) << signature;
    EXPECT_EQ(view.warnings[0].find("of a kind that carries no signature"), std::string::npos)
        << "[" << view.warnings[0] << "]";
    // The updater stays a candidate.
    EXPECT_TRUE(table.HasEntry("Sim Office- FW")) << signature;
    // Nothing of the image was left beside the download either.
    EXPECT_FALSE(fs::exists(fs::path(update::DownloadFolderPath()) / (std::string(kUpdater) + ".app"))) << signature;
    Controller().ApplicationWillTerminate();
    server.reset();
    log.clear();
    // The next round serves a catalogue of its own: the files that this one listed would be named twice in it.
    files.clear();
    fs::remove(test::Home() / "requests.log");
    Fresh();
  }
}

class SelfUpdate : public Peers {
 protected:
  // The agent found a newer updater; its hand-off names it.
  void HandOffNewerUpdater(bool signedPackage) {
    MakePackage("self", signedPackage);
    files += "<key>/files/self.pkg</key><string>self.pkg</string>";
    Serve();
    update::PropertyList entry;
    entry.Set("uniqueSoftwareName", update::Text("UpdateCenter2"));
    entry.Set("version", update::Text("3.0.0"));
    entry.Set("size", update::Text("1.0"));
    entry.Set("downloadURL", update::Text("https://localhost:" + std::to_string(kPort) + "/files/self.pkg"));
    entry.Set("informationURL", update::Text("https://localhost:" + std::to_string(kPort) + "/info/self.plist"));
    table.SetEntry("UpdateCenter2", entry);
    update::PropertyList file;
    file.Set("FchSoftwareInfoManager", table.DictionaryRepresentation());
    table.ResetForTests();
    ASSERT_TRUE(update::SaveFileAtomically(update::AgentHandOffPath(), file.ToXml(), 0600));
    const char* args[] = {"UpdateCenter"};
    update::SetProcessArguments(1, args);
  }
};

TEST_F(SelfUpdate, DownloadsVerifiesOpensTheInstallerAndKeepsTheDownload) {
  HandOffNewerUpdater(true);
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  EXPECT_TRUE(view.alerts.empty());
  Controller().ApplicationDidBecomeActive();
  ASSERT_TRUE(RunUntil([&] { return view.quit; }));
  EXPECT_EQ(view.alerts, std::vector<int>{1002});
  const auto download = table.DownloadFilePath("UpdateCenter2");
  ASSERT_TRUE(download);
  Controller().ApplicationWillTerminate();
  EXPECT_TRUE(fs::exists(*download));
}

TEST_F(SelfUpdate, AnUnsignedUpdaterIsNeverOpened) {
  HandOffNewerUpdater(false);
  ASSERT_TRUE(Controller().ApplicationDidFinishLaunching());
  Controller().ApplicationDidBecomeActive();
  ASSERT_TRUE(RunUntil([&] { return view.quit; }));
  EXPECT_EQ(view.alerts, (std::vector<int>{1002, 5001}));
}

}  // namespace
}  // namespace updatecenter
