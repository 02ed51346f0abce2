// The engine against a server of the tests' own: the whole check, the faults of its replies, downloads, and
// installs through recorded administrator steps.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <thread>
#include <tuple>

#include "platform/archive/api/archive.h"
#include "platform/core/api/clock.h"
#include "platform/http/api/http.h"
#include "update/engine/api/check_controller.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/rcx.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"
#include "update/engine/tests/cache_hold.h"
#include "update/engine/tests/fixture.h"

namespace update {
namespace {

using testing::Engine;
using testing::Recorder;
using testing::Reply;

const std::string kQuery = "/dsc/du/01/DriverUpdateInfo?";

std::string InfoPlist(const std::string& application, const std::string& extra = "") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
         "<key>ApplicationName</key><string>" +
         application +
         "</string><key>InstallFolderPath</key><string>/Applications/Olvex Software</string>"
         "<key>SupportOS</key><dict><key>MinimumOS</key><string>10.6</string></dict>"
         "<key>ApplicationDescription</key><dict><key>EN</key><string>Says hello</string></dict>" +
         extra + "</dict></plist>";
}

class Delegate : public CheckDelegate {
 public:
  std::optional<RequestError> failure;
  int failures = 0;
  bool finished = false;
  bool selfUpdate = false;
  void CheckDidFail(const RequestError& error) override { failure = error, ++failures; }
  void CheckShouldUpdateFetchwise() override { selfUpdate = true; }
  void CheckDidFinish() override { finished = true; }
  void CheckItemDidFail(const RequestError& error) override { itemFailure = error; }
  std::optional<RequestError> itemFailure;
  bool Done() const { return finished || failures > 0 || selfUpdate; }
};

class Flow : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    const std::filesystem::path bundle = std::filesystem::path(std::getenv("OLVEX_HOME")) / "UpdateCenter.app";
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>com.olvex.test.UpdateCenter</string><key>CFBundleShortVersionString</key><string>2.0.0</string>"
           "</dict></plist>";
    SetApplicationBundle(platform::OpenBundle(bundle.string()));
    engine->devices.models = std::vector<std::string>{"OLVEX Sample Printer"};
  }
  void TearDown() override {
    SetApplicationBundle({});
    engine.reset();
  }
  std::string Base() { return engine->Server().Base(); }
  // A software list of the given names, each with its package and information; the model list names them all.
  void Offer(const std::vector<std::string>& names, const std::string& selfVersion = "2.0.0") {
    std::string list = "[UpdateCenter2;MacI10]\nDriverVersion=" + selfVersion + "\nDriverLocation=" + Base() +
                       "/pkg/self.pkg\nDriverSize=1048576\n[UpdateCenter2Info;MacI10]\nDriverLocation=" + Base() +
                       "/info/self.plist\n";
    std::string software;
    for (const std::string& name : names) {
      list += "[" + name + ";MacI10]\nDriverVersion=1.0\nDriverLocation=" + Base() + "/pkg/" + name +
              ".pkg\nDriverSize=2097152\n[" + name + "Info;MacI10]\nDriverLocation=" + Base() + "/info/" + name +
              ".plist\n";
      software += (software.empty() ? "" : ";") + name;
      engine->Server().Set("/info/" + name + ".plist", {200, InfoPlist(name + ".app"), ""});
    }
    engine->Server().Set(kQuery + "PR=SW&CTI=61&LG2=EN", {200, list, ""});
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                         {200, "[Sample Printer;MacI10]\r\nScannerDriver=" + software + "\r\n", ""});
  }
  // A check that reads its bounds' worth of lists and information, 32 MiB, took over 20 s under the thread checker on
  // a loaded machine; a check that hangs waits out this patience, which is far past that.
  Delegate RunCheck() {
    Delegate delegate;
    UpdateInfoCheckController controller(&delegate);
    controller.Start();
    EXPECT_TRUE(engine->RunUntil([&] { return delegate.Done(); }, 120));
    engine->RunUntil([] { return false; }, 0);
    return delegate;
  }
  std::unique_ptr<Engine> engine;
  SoftwareTable& table = SoftwareTable::Shared();
};

TEST_F(Flow, CheckFindsTheCandidatesInOrder) {
  Offer({"Alpha", "Beta"});
  Recorder recorder({note::kSoftwareListWillStart, note::kSoftwareListDidFinish, note::kModelListWillStart,
                     note::kModelListDidFinish, note::kDriverUpdateWillStart, note::kDriverUpdateDidEnd,
                     note::kSoftwareInformationWillStart, note::kSoftwareInformationDidFinish});
  const Delegate delegate = RunCheck();
  EXPECT_TRUE(delegate.finished);
  EXPECT_EQ(table.UniqueSoftwareNameList(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(table.Description("Alpha"), "Says hello");
  EXPECT_FALSE(table.Entry("UpdateCenter2"));
  std::vector<std::string> order;
  for (const Notification& n : recorder.seen) order.push_back(n.name);
  ASSERT_GE(order.size(), 8u);
  EXPECT_EQ(order.front(), note::kSoftwareListWillStart);
  EXPECT_EQ(order[2], note::kModelListWillStart);
  EXPECT_EQ(order.back(), note::kSoftwareInformationDidFinish);
  EXPECT_EQ(recorder.Count(note::kSoftwareInformationDidFinish), 2u);

  // The check's requests share one connection, which closes once the worker has nothing left to do: the next check
  // opens its own.
  const std::vector<std::string> first = engine->Server().Peers();
  ASSERT_GE(first.size(), 4u);
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()).size(), 1u);
  ASSERT_TRUE(engine->RunUntil([] { return ServerAccessAgent::Shared().CurrentWorker()->NumOfRequests() == 0; }));
  table.ResetForTests();
  EXPECT_TRUE(RunCheck().finished);
  const std::vector<std::string> all = engine->Server().Peers();
  ASSERT_GT(all.size(), first.size());
  EXPECT_NE(all.back(), first.front());
}

TEST_F(Flow, RequestsTakeTurnsAndDroppedOnesPostNothing) {
  for (const std::string name : {"A", "B", "C", "D"}) {
    PropertyList entry;
    entry.Set("informationURL", Text(Base() + "/info/" + name + ".plist"));
    table.SetEntry(name, entry);
    engine->Server().Set("/info/" + name + ".plist", {200, InfoPlist(name + ".app"), ""});
  }
  std::vector<std::string> seen;
  std::function<void()> afterA;
  ObserverSet observers;
  observers.Add(std::string(note::kSoftwareInformationWillStart),
                [&](const Notification&) { seen.push_back("start"); });
  observers.Add(std::string(note::kSoftwareInformationDidFinish), [&](const Notification& n) {
    seen.push_back("end " + RequestNameOf(n).value_or(""));
    if (RequestNameOf(n) == "A" && afterA) afterA();
  });
  Worker* worker = nullptr;
  const auto run = [&](const std::function<void()>& whenAEnds) {
    seen.clear();
    afterA = whenAEnds;
    ASSERT_FALSE(ServerAccessAgent::Shared().RequestToSoftwareInformation(std::vector<std::string>{"A", "B", "C"}));
    worker = ServerAccessAgent::Shared().CurrentWorker();
    ASSERT_TRUE(engine->RunUntil([&] { return worker->NumOfRequests() == 0; }));
  };
  using Seen = std::vector<std::string>;
  // The start notification carries no name: each is told by the end that follows it. Each starts after the one
  // before it has ended; one queued at an end waits its turn behind those queued before.
  run([] { ServerAccessAgent::Shared().RequestToSoftwareInformation(std::string("D")); });
  EXPECT_EQ(seen, (Seen{"start", "end A", "start", "end B", "start", "end C", "start", "end D"}));
  // Those dropped at an end never start; one queued after the drop does.
  run([] {
    ServerAccessAgent::Shared().CancelAllRequest();
    ServerAccessAgent::Shared().RequestToSoftwareInformation(std::string("D"));
  });
  EXPECT_EQ(seen, (Seen{"start", "end A", "start", "end D"}));
  run([] { ServerAccessAgent::Shared().CancelAllRequest(); });
  EXPECT_EQ(seen, (Seen{"start", "end A"}));
}

TEST_F(Flow, NewerUpdaterStopsTheCheck) {
  Offer({"Alpha"}, "2.1.0");
  const Delegate delegate = RunCheck();
  EXPECT_TRUE(delegate.selfUpdate);
  for (const std::string& request : engine->Server().Requests()) EXPECT_EQ(request.find("CTI=60"), std::string::npos);
}

TEST_F(Flow, UnreadInformationCostsOnlyItsCandidate) {
  Offer({"Alpha", "Beta", "Gamma"});
  engine->Server().Set("/info/Alpha.plist", {200, "<html>not a property list</html>", ""});
  const Delegate delegate = RunCheck();
  // The broken one goes and is told; the others are read and offered.
  ASSERT_TRUE(delegate.itemFailure);
  EXPECT_EQ(delegate.itemFailure->code, 7);
  EXPECT_EQ(delegate.failures, 0);
  EXPECT_TRUE(delegate.finished);
  EXPECT_EQ(table.DownloadUniqueSoftwareNameList(), (std::vector<std::string>{"Beta", "Gamma"}));

  // With every candidate's information broken, nothing is left to offer and the check fails with the first.
  table.ResetForTests();
  Offer({"Alpha"});
  engine->Server().Set("/info/Alpha.plist", {200, "<html>not a property list</html>", ""});
  const Delegate none = RunCheck();
  ASSERT_TRUE(none.failure);
  EXPECT_EQ(none.failure->code, 7);
  EXPECT_FALSE(none.finished);
  EXPECT_FALSE(none.itemFailure);
}

// Each information file is bounded, and so are all of one check's together: a list of many candidates whose files
// are each just inside the bound cannot have them all kept. Those past it are dropped and told as too large; the
// ones read before are offered, and the next check counts anew.
TEST_F(Flow, TheInformationOfOneCheckIsBoundedInAll) {
  std::vector<std::string> names;
  for (int i = 0; i < 48; ++i) names.push_back("Item" + std::to_string(100 + i));
  Offer(names);
  const std::string padding = "<key>Padding</key><string>" + std::string(1 << 20, 'x') + "</string>";
  // The server's threads may still answer a request after the case has gone: the hook owns what it uses.
  const auto asked = std::make_shared<std::atomic<int>>(0);
  engine->Server().SetHook([asked, padding](const std::string& path) -> std::optional<Reply> {
    if (!path.starts_with("/info/Item")) return std::nullopt;
    ++*asked;
    return Reply{200, InfoPlist(path.substr(6, 7) + ".app", padding), ""};
  });
  const Delegate delegate = RunCheck();
  EXPECT_TRUE(delegate.finished);
  ASSERT_TRUE(delegate.itemFailure);
  EXPECT_EQ(delegate.itemFailure->code, failure::kTooLarge);
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(delegate.itemFailure), 3005);
  const std::size_t kept = kMaxInformationBytes / (1 << 20);
  EXPECT_GE(table.DownloadUniqueSoftwareNameList().size(), kept - 2);
  EXPECT_LE(table.DownloadUniqueSoftwareNameList().size(), kept);
  // Once the bound is spent, the rest are not even asked for.
  EXPECT_LE(*asked, static_cast<int>(kept) + 1);

  table.ResetForTests();
  Offer({"Item100"});
  const Delegate again = RunCheck();
  EXPECT_TRUE(again.finished);
  EXPECT_FALSE(again.itemFailure);
  EXPECT_EQ(table.DownloadUniqueSoftwareNameList(), std::vector<std::string>{"Item100"});
}

// The additional software lists that a model list names are read up to a number and a size in all: a model list
// naming a thousand codes neither asks for a thousand lists nor keeps them.
TEST_F(Flow, TheAdditionalListsOfOneCheckAreBounded) {
  for (const bool large : {false, true}) {
    table.ResetForTests();
    Offer({"Alpha"});
    std::string codes = "Alpha";
    for (int i = 0; i < 1000; ++i) codes += ";" + std::to_string(1000 + i) + ":Extra" + std::to_string(i);
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                         {200, "[Sample Printer;MacI10]\r\nScannerDriver=" + codes + "\r\n", ""});
    // A request of the first round may still be answered in the second: the hook owns what it uses.
    const auto asked = std::make_shared<std::atomic<int>>(0);
    const std::string padding = large ? "[Padding]\n" + std::string(1 << 20, '#') + "\n" : "";
    engine->Server().SetHook([asked, padding](const std::string& path) -> std::optional<Reply> {
      const std::size_t at = path.find("PR=SW&CTI=1");
      if (at == std::string::npos) return std::nullopt;
      ++*asked;
      return Reply{200, "[Extra;MacI10]\nDriverVersion=1.0\n" + padding, ""};
    });
    const Delegate delegate = RunCheck();
    EXPECT_TRUE(delegate.finished) << large;
    EXPECT_EQ(table.DownloadUniqueSoftwareNameList(), std::vector<std::string>{"Alpha"}) << large;
    if (large) {
      EXPECT_LE(*asked, static_cast<int>(kMaxAdditionalListBytes >> 20) + 1);
    } else {
      EXPECT_EQ(*asked, static_cast<int>(kMaxAdditionalLists));
    }
  }
}

TEST_F(Flow, BadListsFailAsTheyShould) {
  struct Case {
    const char* what;
    Reply reply;
    std::optional<int> code;
    bool listAbsent;
    int alert = 0;
  };
  const std::string good = "[Sample Printer;MacI10]\nScannerDriver=Alpha\n";
  const Case cases[] = {
      // An error page is no list: the server was reached and sent none, which is not a network out of reach.
      {"error page", {500, "<html>Internal error</html>", ""}, 7, true, 3008},
      {"not UTF-8", {200, "[A;MacI10]\nDriverVersion=\xFF\xFE\n", ""}, 7, true, 3008},
      // One block of broken text among good ones costs that block alone.
      {"one block not UTF-8", {200, "[Bad\xC3\x28;MacI10]\nScannerDriver=Beta\n" + good, ""}, std::nullopt, false},
      // Each way of failing has its own alert: cut short is not unreachable, too large is neither.
      {"cut short", {200, good, "", 100000}, 33, true, 3006},
      {"too large", {200, good + std::string(platform::http::kMaxReplyBytes, '#'), ""}, 32, true, 3005},
  };
  for (const Case& c : cases) {
    table.ResetForTests();
    Offer({"Alpha"});
    engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN", c.reply);
    const Delegate delegate = RunCheck();
    EXPECT_EQ(delegate.failure ? std::optional(delegate.failure->code) : std::nullopt, c.code) << c.what;
    EXPECT_EQ(!table.UniqueSoftwareNameList().has_value(), c.listAbsent) << c.what;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(delegate.failure), c.alert) << c.what;
  }
}

// A hostile server answers one request of the check with the body that it would have sent, but under a status that
// is no success, or cut short: that request fails, nothing of the body is taken, and no redirection is followed. An
// error page, of a list or of an information file, is an unusable answer, as an unreadable one is.
TEST_F(Flow, AReplyOfNoSuccessIsAFailedFetchAndTakesNothing) {
  const std::string models = kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN";
  const std::string software = kQuery + "PR=SW&CTI=61&LG2=EN";
  const std::string information = "/info/Alpha.plist";
  for (const testing::Spoiling& spoiling : testing::kSpoilings) {
    for (const std::string& path : {models, software, information}) {
      const std::string what = std::string(spoiling.what) + " for " + path;
      table.ResetForTests();
      Offer({"Alpha"});
      engine->Server().Spoil(path, spoiling);
      const Delegate delegate = RunCheck();
      engine->Server().Spoil(path, std::nullopt);
      int code = testing::FetchFailureCode(spoiling);
      if (code == failure::kUnreachable) code = failure::kUnreadable;
      ASSERT_TRUE(delegate.failure) << what;
      EXPECT_EQ(delegate.failure->code, code) << what;
      EXPECT_FALSE(delegate.finished) << what;
      EXPECT_TRUE(table.DownloadUniqueSoftwareNameList().empty()) << what;
      EXPECT_FALSE(engine->Server().FollowedAnyRedirection()) << what;
    }
  }
}

// With the response cache on, a model list answered with an error page is not cached: the next check asks the
// server again and takes its sound answer, where a cached page would have stood for half a day.
TEST_F(Flow, AnErrorPageIsNeverCached) {
  const CacheHold hold;
  std::ofstream(MachinePath(kSettingFile)) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
                                              "<key>ServerURLPathKey</key><string>"
                                           << Base()
                                           << "/dsc/du/01/DriverUpdateInfo?</string><key>UseCache</key><true/>"
                                              "</dict></plist>";
  SettingModeManager::Shared().ReloadForTests();
  CacheManager::Shared().DeleteAllCache();
  const std::string models = kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN";
  Offer({"Alpha"});
  for (const int status : {503, 404}) {
    table.ResetForTests();
    engine->Server().Set(models, {status, "<html><body>Service unavailable</body></html>", ""});
    const Delegate failed = RunCheck();
    ASSERT_TRUE(failed.failure) << status;
    EXPECT_EQ(failed.failure->code, failure::kUnreadable) << status;
    EXPECT_FALSE(CacheManager::Shared().IsCacheExist(*UrlQuery(Base() + models))) << status;
  }
  table.ResetForTests();
  Offer({"Alpha"});
  const Delegate sound = RunCheck();
  EXPECT_TRUE(sound.finished);
  EXPECT_EQ(table.DownloadUniqueSoftwareNameList(), std::vector<std::string>{"Alpha"});
  EXPECT_EQ(std::ranges::count(engine->Server().Requests(), models), 3);
  CacheManager::Shared().DeleteAllCache();
}

// Each request of the check ends at once when it is cancelled, whichever of the server's replies it waits for: the
// quit waits for the worker only so long, and a stalled exchange would outlast it by its stall time-out.
TEST_F(Flow, AStalledRequestEndsAtOnceWhenCancelled) {
  const struct {
    const char* what;
    std::string held;
    bool firmware;
  } cases[] = {
      {"software list", "CTI=61", false},
      {"model list", "CTI=60", false},
      {"scanner driver list", "CTI=15", false},
      {"software information", "/info/Alpha.plist", false},
      {"firmware description list", "CTI=64", true},
  };
  Worker* worker = nullptr;
  const auto idle = [&] { return worker == nullptr || worker->NumOfRequests() == 0; };
  for (const auto& [what, held, firmware] : cases) {
    table.ResetForTests();
    Offer({"Alpha"});
    const auto gate =
        engine->Server().Hold([held](const std::string& target) { return target.find(held) != std::string::npos; });
    Delegate delegate;
    UpdateInfoCheckController controller(&delegate);
    if (firmware) {
      EXPECT_FALSE(ServerAccessAgent::Shared().RequestRCXFileList()) << what;
    } else {
      controller.Start();
    }
    worker = ServerAccessAgent::Shared().CurrentWorker();
    ASSERT_TRUE(engine->RunUntil([&] {
      for (const std::string& target : engine->Server().Requests()) {
        if (target.find(held) != std::string::npos) return true;
      }
      return false;
    })) << what;
    ServerAccessAgent::Shared().CancelAllRequest();
    // Far less than the exchange's stall time-out, which the clock here does not shorten.
    EXPECT_TRUE(engine->RunUntil(idle, 10)) << what;
    *gate = true;
    ASSERT_TRUE(engine->RunUntil(idle, 120)) << what;
  }
}

// One name of a model's software list that is not UTF-8, or one block of the software list, costs only itself: the
// other candidates are offered.
TEST_F(Flow, AnEntryThatIsNotUtf8CostsOnlyItself) {
  Offer({"Alpha", "Beta"});
  engine->Server().Set(kQuery + "PR=INK&PR=AIO&PR=SC&PR=LA&PR=LFP&CTI=60&LG2=EN",
                       {200, "[Sample Printer;MacI10]\r\nScannerDriver=Alpha;Gam\xFFma;Beta;\xC3\x28\r\n", ""});
  const std::string list =
      "[Delta;MacI10]\nDriverVersion=1.0\nDriverLocation=" + Base() + "/pkg/De\xFFlta.pkg\nDriverSize=2097152\n";
  engine->Server().SetHook([&, list](const std::string& target) -> std::optional<Reply> {
    if (target != kQuery + "PR=SW&CTI=61&LG2=EN") return std::nullopt;
    return Reply{200,
                 list + "[Beta;MacI10]\nDriverVersion=1.0\nDriverLocation=" + Base() +
                     "/pkg/Beta.pkg\nDriverSize=2097152\n[BetaInfo;MacI10]\nDriverLocation=" + Base() +
                     "/info/Beta.plist\n[Alpha;MacI10]\nDriverVersion=1.0\nDriverLocation=" + Base() +
                     "/pkg/Alpha.pkg\nDriverSize=2097152\n[AlphaInfo;MacI10]\nDriverLocation=" + Base() +
                     "/info/Alpha.plist\n",
                 ""};
  });
  const Delegate delegate = RunCheck();
  EXPECT_TRUE(delegate.finished);
  EXPECT_FALSE(delegate.failure);
  EXPECT_EQ(table.UniqueSoftwareNameList(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_FALSE(table.Entry("Delta"));
}

TEST_F(Flow, OfflineIsCodeFour) {
  ASSERT_EQ(test::Run("ip link set va down && ip link set vb down"), 0);
  Offer({"Alpha"});
  const Delegate delegate = RunCheck();
  ASSERT_TRUE(delegate.failure);
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(delegate.failure), 3000);
  EXPECT_TRUE(engine->Server().Requests().empty());
}

class Downloads : public Flow {
 protected:
  void SetUp() override {
    Flow::SetUp();
    // Fast enough that the pause before a second attempt is a second of real time, and slow enough that the download's
    // stall time-out stays six: at fifty times, a loaded machine's server thread missed its 0.6 s and the case failed
    // as a stall.
    platform::SetClockSpeed(5);
    // What an earlier case downloaded is no business of this one.
    std::filesystem::remove_all(DownloadFolderPath());
    PropertyList map;
    PropertyList entry;
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, std::string>>{{"uniqueSoftwareName", "Alpha"},
                                                          {"version", "1.0"},
                                                          {"size", "0.1"},
                                                          {"downloadURL", Base() + "/pkg/Alpha.pkg"},
                                                          {"informationURL", Base() + "/info/Alpha.plist"}}) {
      entry.Set(key, Text(value));
    }
    map.Set("Alpha", entry);
    table.SetSoftwareInfoMap(map);
  }
  // The program's other cases, run in one process with these, keep the real clock.
  void TearDown() override {
    Flow::TearDown();
    platform::SetClockSpeed(1);
  }
  std::optional<RequestError> Download(std::string name = "Alpha") {
    Recorder recorder({note::kDownloadSoftwareDidFinish});
    EXPECT_FALSE(ServerAccessAgent::Shared().RequestToDownloadSoftware(name));
    EXPECT_TRUE(engine->RunUntil([&] { return recorder.seen.size() == 1; }, 30));
    return recorder.seen.empty() ? std::nullopt : ErrorOf(recorder.seen.front());
  }
};

TEST_F(Downloads, StoresThePackageUnderItsSuggestedName) {
  engine->Server().Set("/pkg/Alpha.pkg", {200, std::string(300000, 'p'), "Alpha Installer.pkg"});
  Recorder progress({note::kDownloadSoftwareDidUpdateProgress});
  EXPECT_FALSE(Download());
  const auto path = table.DownloadFilePath("Alpha");
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->starts_with(DownloadFolderPath() + "/Alpha/"));
  EXPECT_TRUE(path->ends_with("/Alpha Installer.pkg"));
  EXPECT_EQ(std::filesystem::file_size(*path), 300000u);
  ASSERT_FALSE(progress.seen.empty());
  EXPECT_EQ(IntegerOf(progress.seen.back().userInfo, kDownloadProgressKey), 100);
  // Asked again, the file that is there serves.
  const auto before = engine->Server().Requests().size();
  EXPECT_FALSE(Download());
  EXPECT_EQ(engine->Server().Requests().size(), before);
}

TEST_F(Downloads, RetriesOnceThenFails) {
  int asked = 0;
  engine->Server().SetHook([&](const std::string& target) -> std::optional<Reply> {
    if (target != "/pkg/Alpha.pkg") return std::nullopt;
    return ++asked == 1 ? Reply{503, "busy", ""} : Reply{200, "package", "Alpha.pkg"};
  });
  EXPECT_FALSE(Download());
  EXPECT_EQ(asked, 2);
  table.AddSoftwareInfoValue(Text("/gone"), "downloadFilePath", "Alpha");
  engine->Server().SetHook([](const std::string&) -> std::optional<Reply> { return Reply{404, "nope", ""}; });
  const auto error = Download();
  ASSERT_TRUE(error);
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), 3001);
}

// The pause before the second attempt is no wait that a cancel must sit out: the quit waits for the worker only so
// long as the pause itself.
TEST_F(Downloads, ACancelEndsThePauseBeforeTheSecondAttempt) {
  platform::SetClockSpeed(1);
  std::atomic<int> asked = 0;
  engine->Server().SetHook([&](const std::string& target) -> std::optional<Reply> {
    if (target != "/pkg/Alpha.pkg") return std::nullopt;
    ++asked;
    return Reply{503, "busy", ""};
  });
  Recorder recorder({note::kDownloadSoftwareDidFinish});
  EXPECT_FALSE(ServerAccessAgent::Shared().RequestToDownloadSoftware("Alpha"));
  ASSERT_TRUE(engine->RunUntil([&] { return asked == 1; }, 10));
  ServerAccessAgent::Shared().CancelAllRequest();
  ASSERT_TRUE(engine->RunUntil([&] { return recorder.seen.size() == 1; }, kDownloadRetrySeconds - 2));
  const auto error = ErrorOf(recorder.seen.front());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 1);
  EXPECT_EQ(asked, 1);
}

// Only a success's body is a package: under any other status, or cut short, nothing is kept, the retry fails the
// same way, and no redirection is followed.
TEST_F(Downloads, APackageOfNoSuccessIsNeitherKeptNorFollowed) {
  for (const testing::Spoiling& spoiling : testing::kSpoilings) {
    std::filesystem::remove_all(DownloadFolderPath());
    table.AddSoftwareInfoValue(Text("/gone"), "downloadFilePath", "Alpha");
    engine->Server().Set("/pkg/Alpha.pkg", {200, std::string(300000, 'p'), "Alpha.pkg"});
    engine->Server().Spoil("/pkg/Alpha.pkg", spoiling);
    const auto error = Download();
    ASSERT_TRUE(error) << spoiling.what;
    const int code = testing::FetchFailureCode(spoiling);
    EXPECT_EQ(error->code, code == failure::kUnreachable ? 8 : code) << spoiling.what;
    EXPECT_EQ(table.DownloadFilePath("Alpha"), "/gone") << spoiling.what;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(DownloadFolderPath(), ignored)) {
      EXPECT_FALSE(entry.is_regular_file()) << spoiling.what << ": " << entry.path();
    }
    EXPECT_FALSE(engine->Server().FollowedAnyRedirection()) << spoiling.what;
  }
}

TEST_F(Downloads, APackageFarPastItsListedSizeIsRefused) {
  // Listed at 0.1 MB: twice that and 8 MiB more is the most it may write.
  engine->Server().Set("/pkg/Alpha.pkg", {200, std::string((std::size_t{9} << 20), 'p'), "Alpha.pkg"});
  const auto error = Download();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, failure::kTooLarge) << error->reason;
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), 3005);
  EXPECT_FALSE(table.DownloadFilePath("Alpha"));
  EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(DownloadFolderPath()) / "Alpha"));
}

TEST_F(Downloads, ATakenDownloadFolderFailsWithItsOwnAlert) {
  engine->Server().Set("/pkg/Alpha.pkg", {200, "package", "Alpha.pkg"});
  const std::filesystem::path elsewhere = std::filesystem::path(std::getenv("OLVEX_HOME")) / "someone-elses";
  std::filesystem::create_directories(elsewhere);
  std::filesystem::create_directory_symlink(elsewhere, DownloadFolderPath());
  const auto error = Download();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, failure::kNoFolder) << error->reason;
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), 3009);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_TRUE(engine->Server().Requests().empty());
  std::filesystem::remove(DownloadFolderPath());
}

TEST_F(Downloads, UnsafeNamesWriteNothingOutside) {
  engine->Server().Set("/pkg/Alpha.pkg", {200, "package", "../../escaped.pkg"});
  EXPECT_TRUE(Download());
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(DownloadFolderPath()).parent_path() / "escaped.pkg"));
  PropertyList map;
  PropertyList entry = *table.Entry("Alpha");
  entry.Set("uniqueSoftwareName", Text(".."));
  map.Set("..", entry);
  table.SetSoftwareInfoMap(map);
  const auto error = Download("..");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->domain, domain::kFileManager);
}

// Another copy of the engine (a second UpdateCenter, say) that downloads the same item at the same time writes a
// partial file of its own: the package that this one keeps is its own bytes, whole, and the other's half is left to
// it. A partial that a killed copy left is swept by the next download.
TEST_F(Downloads, AnotherCopysPartialIsNeitherTakenNorLeftByAKill) {
  const std::string body(300000, 'p');
  engine->Server().Set("/pkg/Alpha.pkg", {200, body, "Alpha Installer.pkg"});
  const std::filesystem::path folder = std::filesystem::path(DownloadFolderPath()) / "Alpha";
  std::filesystem::create_directories(folder);
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const std::filesystem::path killed = folder / (".download." + std::to_string(gone) + ".part");
  std::ofstream(killed) << "half of a download whose copy was killed";

  const auto gate = engine->Server().Hold([](const std::string& target) { return target == "/pkg/Alpha.pkg"; });
  Recorder recorder({note::kDownloadSoftwareDidFinish});
  EXPECT_FALSE(ServerAccessAgent::Shared().RequestToDownloadSoftware("Alpha"));
  ASSERT_TRUE(engine->RunUntil([&] {
    const auto requests = engine->Server().Requests();
    return std::ranges::find(requests, "/pkg/Alpha.pkg") != requests.end();
  }));
  // What the other copy does as its download begins: it clears the name of its partial and starts it afresh. That is
  // the name that an earlier build of the engine shares between all copies, or one of the other copy's own.
  const std::string others(1000, 'x');
  const std::vector<std::filesystem::path> planted{folder / ".download",
                                                   folder / (".download." + std::to_string(getppid()) + ".part")};
  for (const auto& path : planted) {
    std::filesystem::remove(path);
    std::ofstream(path) << others;
  }
  *gate = true;
  ASSERT_TRUE(engine->RunUntil([&] { return recorder.seen.size() == 1; }, 30));
  // Where both chose one name, this one's rename took the other's half, and its own bytes went to a deleted file.
  ASSERT_FALSE(ErrorOf(recorder.seen.front()));
  const auto path = table.DownloadFilePath("Alpha");
  ASSERT_TRUE(path);
  const auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string kept = read(*path);
  EXPECT_EQ(kept.size(), body.size());
  EXPECT_TRUE(kept == body);
  for (const auto& other : planted) EXPECT_EQ(read(other), others) << other;
  EXPECT_FALSE(std::filesystem::exists(killed));
}

class Installs : public Flow {
 protected:
  void SetUp() override {
    Flow::SetUp();
    // Afresh for each case: what an earlier one downloaded or unpacked would pass for this one's.
    folder = std::filesystem::path(std::getenv("OLVEX_HOME")) / "downloads";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void Entry(const std::string& name, const std::string& file, int mode, const std::string& extra = "") {
    PropertyList entry;
    entry.Set("uniqueSoftwareName", Text(name));
    entry.Set("version", Text("1.0"));
    entry.Set("ApplicationName", Text(name + ".app"));
    entry.Set("InstallFolderPath", Text((folder / "Applications").string()));
    entry.Set("SilentInstall", Number(mode));
    entry.Set("informationURL", Text("https://updates.example/info.plist"));
    if (!extra.empty()) entry.Set("PostScript", Text(extra));
    const std::filesystem::path path = folder / file;
    if (file.ends_with(".app")) {
      std::filesystem::create_directories(path / "Contents");
    } else {
      std::ofstream(path) << "package";
    }
    entry.Set("downloadFilePath", Text(path.string()));
    table.SetEntry(name, entry);
    table.AddSoftwareUpdaterNameList({name});
  }
  std::optional<RequestError> Install(const std::string& name, std::size_t* pauses = nullptr) {
    Recorder recorder({note::kInstallSoftwareDidFinish, note::kInstallSoftwareDidPause});
    EXPECT_FALSE(ServerAccessAgent::Shared().RequestToInstallSoftware(std::optional(name)));
    EXPECT_TRUE(engine->RunUntil([&] { return recorder.Count(note::kInstallSoftwareDidFinish) == 1; }));
    if (pauses) *pauses = recorder.Count(note::kInstallSoftwareDidPause);
    for (const Notification& n : recorder.seen) {
      if (n.name == note::kInstallSoftwareDidFinish) return ErrorOf(n);
    }
    return std::nullopt;
  }
  // A firmware updater's candidate for `model`, with the description of it that the check found.
  void FirmwareEntry(const std::string& name, const std::string& model, const PropertyList& description) {
    Entry(name, "Updater.dmg", 2);
    PropertyList entry = *table.Entry(name);
    entry.Set("rcxDataModel", description);
    entry.Set("mdlModelName", Text(model));
    table.SetEntry(name, entry);
  }
  // A description as a firmware updater's image carries it: zipped alone, as `efu`.
  void ZipDescription(const std::string& rcx, const std::filesystem::path& efu) {
    const std::filesystem::path zipped = folder / "descriptions" / efu.stem();
    std::filesystem::create_directories(zipped);
    std::ofstream(zipped / efu.filename().replace_extension(".rcx"), std::ios::binary) << rcx;
    ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kZip, efu.string(), zipped.string()),
              platform::kNoErr);
  }
  std::filesystem::path folder;
};

// The description of a firmware updater for the machines of its model, and that of another model's.
const std::string kUpdaterRcx =
    "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"13\"\r\n[Z_1]\r\n1=\"MAIN\"\r\n"
    "3=\"0200\"\r\n10=\"$(0,4)\"\r\n";
const std::string kOtherModelsRcx =
    "RCX\r\nMARUT OLVEX OlvexNet Form\r\n[A]\r\n1=\"3\"\r\n2=\"13\"\r\n16=\"XS9*\"\r\n"
    "[Z_1]\r\n1=\"MAIN\"\r\n3=\"0200\"\r\n10=\"$(0,4)\"\r\n";

std::optional<RCXDataModel> Described(const std::string& rcx) {
  return RCXDataModel::InitWithRCXData(std::span(reinterpret_cast<const std::uint8_t*>(rcx.data()), rcx.size()));
}

TEST_F(Installs, PackageThroughTheHelperWithItsScript) {
  const std::string script = "#!/bin/sh\ntouch done\n";
  Entry("Alpha", "Alpha.pkg", 1, script);
  engine->services.members["Alpha.pkg"] = {".resources/post.sh", script};
  EXPECT_FALSE(Install("Alpha"));
  ASSERT_EQ(engine->services.steps.size(), 2u);
  EXPECT_EQ(engine->services.steps[0].kind, PrivilegedStep::kPackageInstall);
  // The helper runs its own checked copy of the package's member, nothing that the engine wrote.
  EXPECT_EQ(engine->services.steps[1].kind, PrivilegedStep::kRunScript);
  EXPECT_EQ(engine->services.steps[1].path, (folder / "Alpha.pkg").string());
  EXPECT_EQ(engine->services.steps[1].argument, ".resources/post.sh");
}

TEST_F(Installs, FailedSignatureInstallsNothing) {
  Entry("Alpha", "Alpha.pkg", 1, "#!/bin/sh\n");
  engine->services.badSignatures = {"Alpha.pkg"};
  std::size_t pauses = 0;
  EXPECT_FALSE(Install("Alpha", &pauses));
  EXPECT_EQ(pauses, 1u);
  EXPECT_TRUE(engine->services.steps.empty());
  EXPECT_TRUE(table.Entry("Alpha"));
}

TEST_F(Installs, RefusedRightsAreNoErrorAndKeepTheCandidate) {
  for (const int answer : {kAuthorizationCanceled, kAuthorizationDenied}) {
    table.ResetForTests();
    engine->services.steps.clear();
    engine->services.answer = answer;
    Entry("Alpha", "Alpha.pkg", 1);
    EXPECT_FALSE(Install("Alpha"));
    EXPECT_TRUE(table.Entry("Alpha"));
  }
  engine->services.answer = -1;
  EXPECT_EQ(Install("Alpha")->code, 13);
}

// A package opened in the installer (mode 0) ends as the installer says: one that it did not install, or that the
// helper refused as older than the installed version, is no success and keeps the candidate; one that the person
// declined there is as a refused password.
TEST_F(Installs, APackageInTheInstallerEndsAsTheInstallerSays) {
  const struct {
    int status;
    int code;  // 0: no error
    int alert;
  } cases[] = {
      {kInstallerInstalled, 0, 0},
      {kInstallerCancelled, 0, 0},
      {kInstallerOlder, install::kOlderRefused, 5005},
      {kInstallerBusy, install::kBusy, 5007},
      {kInstallerNoStaging, install::kNoStaging, 5006},
      {kInstallerNoRoom, install::kNoRoom, 5008},
      {kInstallerFailed, 13, 5001},
      {139, 13, 5001},
  };
  for (const auto& [status, code, alert] : cases) {
    table.ResetForTests();
    engine->services.opened.clear();
    engine->services.installerStatus = status;
    Entry("Alpha", "Alpha.pkg", 0);
    const auto error = Install("Alpha");
    EXPECT_EQ(engine->services.opened, std::vector<std::string>{(folder / "Alpha.pkg").string()}) << status;
    EXPECT_EQ(error ? error->code : 0, code) << status;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), alert) << status;
    if (code != 0) {
      EXPECT_TRUE(table.Entry("Alpha")) << status;
    }
  }
}

// What the administrator helper refuses on its own is told as such: an item older than the installed one (a package
// it installs, an application it moves in) has its own alert, so has a helper that could make no staging folder to
// check the item in, one that found another installation running too long, and one whose disks (the installation's,
// its staging folder's) had no room, which is not the temporary folder's; and an image that it finds to be another
// model's is the updater's own refusal of one.
// A package or a tar that the helper refuses for where its members would be laid (through a link, into a folder
// that others may change) is told as refused for what it holds, not as a failure that trying again may mend; any
// other step that it refuses so is told as before.
TEST_F(Installs, ArchivesThatTheHelperRefusesAreToldAsRefused) {
  engine->services.perform = [](const PrivilegedStep& step) {
    const bool lays = step.kind == PrivilegedStep::kPackageInstall || step.kind == PrivilegedStep::kExpandTar;
    return lays ? kPrivilegedBadPath : kAuthorizationOk;
  };
  for (const auto& [name, file, mode] :
       {std::tuple{"Through", "Through.pkg", 1}, std::tuple{"Tarred", "Tarred.tgz", 1}}) {
    Entry(name, file, mode);
    if (std::string(file).ends_with(".tgz")) {
      const std::filesystem::path contents = folder / "tar-contents";
      std::filesystem::create_directories(contents / "opt");
      std::ofstream(contents / "opt/member") << "x";
      ASSERT_EQ(platform::archive::Create(platform::archive::Kind::kTarGz, (folder / file).string(), contents.string()),
                platform::kNoErr);
    }
    const auto refused = Install(name);
    ASSERT_TRUE(refused) << file;
    EXPECT_EQ(refused->code, unpack::kRefused) << file << ": " << refused->reason;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(refused), 5010) << file;
    EXPECT_TRUE(table.Entry(name)) << file;
  }
  engine->services.perform = [](const PrivilegedStep& step) {
    return step.kind == PrivilegedStep::kMove ? kPrivilegedBadPath : kAuthorizationOk;
  };
  Entry("Moved", "Moved.app", 2);
  const auto moved = Install("Moved");
  EXPECT_EQ(moved ? moved->code : 0, 16);
  engine->services.perform = nullptr;
}

TEST_F(Installs, TheHelpersOwnRefusalsAreToldAsSuch) {
  engine->services.perform = [](const PrivilegedStep& step) {
    const bool lays = step.kind == PrivilegedStep::kPackageInstall || step.kind == PrivilegedStep::kMove;
    return lays ? kPrivilegedOlder : kAuthorizationOk;
  };
  for (const auto& [name, file, mode] : {std::tuple{"Older", "Older.pkg", 1}, std::tuple{"Moved", "Moved.app", 2}}) {
    Entry(name, file, mode);
    const auto older = Install(name);
    EXPECT_EQ(older ? older->code : 0, install::kOlderRefused) << file;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(older), 5005) << file;
    EXPECT_TRUE(table.Entry(name)) << file;
  }
  engine->services.perform = nullptr;
  const struct {
    int answer;
    int code;
    int alert;
  } refusals[] = {
      {kPrivilegedNoStaging, install::kNoStaging, 5006},
      {kPrivilegedBusy, install::kBusy, 5007},
      {kPrivilegedNoRoom, install::kNoRoom, 5008},
  };
  for (const auto& [answer, code, alert] : refusals) {
    engine->services.answer = answer;
    for (const auto& [name, file, mode] : {std::tuple{"Alpha", "Alpha.pkg", 1}, std::tuple{"Moved", "Moved.app", 2}}) {
      Entry(name, file, mode);
      const auto refused = Install(name);
      EXPECT_EQ(refused ? refused->code : 0, code) << file << " " << answer;
      EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(refused), alert) << file << " " << answer;
      EXPECT_TRUE(table.Entry(name)) << file << " " << answer;
    }
  }
  engine->services.answer = kAuthorizationOk;
  const auto described = Described(kUpdaterRcx);
  ASSERT_TRUE(described);
  const std::filesystem::path image = folder / "image";
  std::filesystem::create_directories(image / "Updater.app/Contents");
  ASSERT_NO_FATAL_FAILURE(ZipDescription(kUpdaterRcx, image / "Updater.efu"));
  engine->services.unpacks = true;
  engine->services.mountPoint = image.string();
  FirmwareEntry("Sample- FW", "Sample", described->DictionaryRepresentation());
  engine->services.perform = [](const PrivilegedStep& step) {
    return step.kind == PrivilegedStep::kReplaceFolder ? kPrivilegedOtherModel : kAuthorizationOk;
  };
  const auto error = Install("Sample- FW");
  EXPECT_EQ(error ? error->code : 0, 11);
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), 5001);
  EXPECT_TRUE(table.Entry("Sample- FW"));
}

// A folder that no install may write is told as such, not as a failure that trying again could mend; the helper is
// not asked, and the candidate stays.
TEST_F(Installs, AFolderOutsideTheInstallationIsToldAsSuch) {
  Entry("Alpha", "Alpha.app", 2);
  PropertyList entry = *table.Entry("Alpha");
  entry.Set("InstallFolderPath", Text("Applications"));
  table.SetEntry("Alpha", entry);
  const auto error = Install("Alpha");
  EXPECT_EQ(error ? error->code : 0, install::kOutsideInstallation);
  EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), 5009);
  EXPECT_TRUE(engine->services.steps.empty());
  EXPECT_TRUE(table.Entry("Alpha"));
}

TEST_F(Installs, FailedMoveKeepsTheOldApplication) {
  Entry("Alpha", "Alpha.app", 2);
  std::filesystem::create_directories(folder / "Applications/Alpha.app");
  // The helper's move fails; it leaves what was there.
  engine->services.perform = [&](const PrivilegedStep& step) {
    return step.kind == PrivilegedStep::kMove ? 1 : kAuthorizationOk;
  };
  const auto error = Install("Alpha");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 16);
  EXPECT_TRUE(std::filesystem::exists(folder / "Applications/Alpha.app"));
}

TEST_F(Installs, ModesThatDoNotFit) {
  Entry("Alpha", "Alpha.app", 0);
  EXPECT_EQ(Install("Alpha")->code, 5);
  Entry("Beta", "Beta.txt", 1);
  EXPECT_EQ(Install("Beta")->code, 5);
}

// The information file's script runs only where the signature of what was installed covers its very bytes.
TEST_F(Installs, ScriptOnlyWhereTheSignatureCoversIt) {
  const std::string script = "#!/bin/sh\ntouch done\n";
  const auto scripts = [&] {
    return std::ranges::count(engine->services.steps, PrivilegedStep::kRunScript, &PrivilegedStep::kind);
  };
  // Over https or not, a script that the package does not hold is skipped.
  Entry("Alpha", "Alpha.pkg", 1, script);
  EXPECT_FALSE(Install("Alpha"));
  EXPECT_EQ(scripts(), 0);
  engine->services.members["Beta.pkg"] = {"post.sh", "#!/bin/sh\necho other\n"};
  Entry("Beta", "Beta.pkg", 1, script);
  EXPECT_FALSE(Install("Beta"));
  EXPECT_EQ(scripts(), 0);
  // A file of a signed application with the script's bytes is run where it lies in it.
  Entry("Gamma", "Gamma.app", 2, script);
  std::ofstream(folder / "Gamma.app/Contents/post.sh") << script;
  engine->services.steps.clear();
  EXPECT_FALSE(Install("Gamma"));
  const auto run = std::ranges::find(engine->services.steps, PrivilegedStep::kRunScript, &PrivilegedStep::kind);
  ASSERT_NE(run, engine->services.steps.end());
  EXPECT_EQ(run->path, (folder / "Gamma.app").string());
  EXPECT_EQ(run->argument, "Contents/post.sh");
}

// A disk image that would unpack past the bounds, that the disk has no room for, or that is refused for what it holds,
// is told as such, as a zip is: not as an image that holds nothing, nor as a failure that trying again may mend. So
// is a firmware updater's.
TEST_F(Installs, DiskImagesPastTheirBoundsAreToldAsSuch) {
  const std::filesystem::path image = folder / "image";
  std::filesystem::create_directories(image / "Updater.app/Contents");
  engine->services.mountPoint = image.string();
  for (const auto& [failure, code, alert] :
       {std::tuple{kUnpackTooLarge, unpack::kTooLarge, 5003}, std::tuple{kUnpackNoRoom, unpack::kNoRoom, 3002},
        std::tuple{kUnpackFailed, 11, 5001}, std::tuple{kUnpackRefused, unpack::kRefused, 5010}}) {
    engine->services.mountFailure = failure;
    Entry("Alpha", "Alpha.dmg", 1);
    FirmwareEntry("Sample- FW", "Sample", PropertyList());
    for (const char* name : {"Alpha", "Sample- FW"}) {
      const auto error = Install(name);
      ASSERT_TRUE(error) << name << " " << failure;
      EXPECT_EQ(error->code, code) << name << " " << failure;
      EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), alert) << name << " " << failure;
    }
  }
  EXPECT_TRUE(engine->services.steps.empty());
}

// A zip that is refused for a member that would land outside its folder installs nothing of it and says that it was
// refused; one that would unpack past its bounds, or is damaged, is told as before.
TEST_F(Installs, ZipsRefusedForWhatTheyHoldAreToldAsRefused) {
  for (const auto& [failure, code, alert] :
       {std::tuple{kUnpackRefused, unpack::kRefused, 5010}, std::tuple{kUnpackTooLarge, unpack::kTooLarge, 5003},
        std::tuple{kUnpackFailed, 9, 5001}}) {
    engine->services.unpackFailure = failure;
    engine->services.steps.clear();
    Entry("Alpha", "Alpha.zip", 1);
    const auto error = Install("Alpha");
    ASSERT_TRUE(error) << failure;
    EXPECT_EQ(error->code, code) << failure;
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), alert) << failure;
    EXPECT_TRUE(engine->services.steps.empty()) << failure;
  }
}

// An archive whose unpacking failed halfway installs nothing of what it left, whatever the failure: a damaged one is
// told as damaged, and what it left does not stay beside the download.
TEST_F(Installs, ZipsThatFailHalfwayInstallNothingOfWhatTheyLeft) {
  for (const auto& [failure, code, alert] :
       {std::tuple{kUnpackFailed, 9, 5001}, std::tuple{kUnpackRefused, unpack::kRefused, 5010},
        std::tuple{kUnpackTooLarge, unpack::kTooLarge, 5003}, std::tuple{kUnpackNoRoom, unpack::kNoRoom, 3002}}) {
    engine->services.unpackFailure = failure;
    engine->services.unpackLeft = "Alpha.app";
    engine->services.steps.clear();
    Entry("Alpha", "Alpha.zip", 1);
    const auto error = Install("Alpha");
    ASSERT_TRUE(error) << failure;
    EXPECT_EQ(error->code, code) << failure;
    if (failure == kUnpackFailed) {
      EXPECT_NE(error->reason.find("damaged"), std::string::npos) << error->reason;
    }
    EXPECT_EQ(ServerAccessAgent::AlertMessageTypeWithError(error), alert) << failure;
    EXPECT_TRUE(engine->services.steps.empty()) << failure;
    EXPECT_FALSE(std::filesystem::exists(folder / "Alpha.app")) << failure;
  }
}

TEST_F(Installs, FirmwareUpdatersAreCheckedBeforeTheyAreCopied) {
  // The description that made the updater a candidate, and the image's ".efu" that holds the same.
  const auto described = Described(kUpdaterRcx);
  ASSERT_TRUE(described);
  ASSERT_NO_FATAL_FAILURE(ZipDescription(kUpdaterRcx, folder / "Updater.efu"));
  engine->services.unpacks = true;
  const std::filesystem::path image = folder / "image";
  const auto firmware = [&](const std::string& name, const std::string& model) {
    FirmwareEntry(name, model, described->DictionaryRepresentation());
    std::filesystem::copy_file(folder / "Updater.efu", image / "Updater.efu",
                               std::filesystem::copy_options::overwrite_existing);
  };
  std::filesystem::create_directories(image / "Updater.app/Contents");
  std::filesystem::create_directories(image / "Desktop Folder");
  engine->services.mountPoint = image.string();
  firmware("Sample- FW", "Sample");
  // The image is checked as one folder at its root; one that fails leaves nothing of it beside the download.
  engine->services.badSignatures = {"/image"};
  std::size_t pauses = 0;
  EXPECT_FALSE(Install("Sample- FW", &pauses));
  EXPECT_EQ(pauses, 1u);
  EXPECT_TRUE(engine->services.steps.empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "Updater.app"));
  EXPECT_FALSE(std::filesystem::exists(image));
  // A model that would climb out of the install folder gives no destination.
  engine->services.badSignatures.clear();
  std::filesystem::create_directories(image / "Updater.app/Contents");
  firmware("Bad- FW", "..");
  EXPECT_FALSE(Install("Bad- FW"));
  EXPECT_TRUE(engine->services.steps.empty());
  // A checked updater goes into the model's folder, a network one's with "_NWFW"; a stale copy beside the download
  // gives way to what was checked.
  std::filesystem::create_directories(image / "Updater.app/Contents");
  std::filesystem::create_directories(folder / "Updater.app");
  std::ofstream(folder / "Updater.app/stale") << "not from the image";
  firmware("Sample_NWFW- FW", "Sample");
  const std::filesystem::path copy = folder / ".Updater.dmg.contents";
  std::filesystem::create_directories(copy / "Updater.app");
  std::ofstream(copy / "Updater.app/stale") << "not from the image";
  bool copied = false;
  engine->services.perform = [&](const PrivilegedStep& step) {
    // The helper is handed the checked copy of the whole image and the file to take from it.
    if (step.kind == PrivilegedStep::kReplaceFolder) {
      copied = step.path == copy.string() &&
               (step.argument == "Updater.app/Updater.efu" || step.argument == "Updater.efu/Updater.app") &&
               std::filesystem::exists(copy / "Updater.app/Contents") &&
               !std::filesystem::exists(copy / "Updater.app/stale");
    }
    return kAuthorizationOk;
  };
  EXPECT_FALSE(Install("Sample_NWFW- FW"));
  ASSERT_FALSE(engine->services.steps.empty());
  EXPECT_TRUE(engine->services.steps.front().path.ends_with("/Applications/Sample_NWFW"));
  // The updater's files take that folder's place.
  const auto move = std::ranges::find(engine->services.steps, PrivilegedStep::kReplaceFolder, &PrivilegedStep::kind);
  ASSERT_NE(move, engine->services.steps.end());
  EXPECT_EQ(move->target, engine->services.steps.front().path);
  EXPECT_TRUE(copied);
  EXPECT_FALSE(std::filesystem::exists(copy));

  // The model's old folder goes only when each application in it comes again with the new updater: a model's folder
  // that the server names cannot take other programs away.
  const auto application = [](const std::filesystem::path& bundle, const std::string& identifier) {
    std::filesystem::create_directories(bundle / "Contents");
    std::ofstream(bundle / "Contents/Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
           "<string>" +
               identifier + "</string></dict></plist>\n";
  };
  engine->services.perform = {};
  for (const auto& [installed, removed] :
       {std::pair{"com.example.updater", true}, std::pair{"com.olvex.updatecenter", false}}) {
    application(image / "Updater.app", "com.example.updater");
    std::filesystem::remove_all(folder / "Applications/Sample");
    application(folder / "Applications/Sample/Old.app", installed);
    firmware("Again- FW", "Sample");
    engine->services.steps.clear();
    const auto error = Install("Again- FW");
    const bool asked = std::ranges::find(engine->services.steps, PrivilegedStep::kReplaceFolder,
                                         &PrivilegedStep::kind) != engine->services.steps.end();
    EXPECT_EQ(asked, removed) << installed;
    EXPECT_EQ(error.has_value() && error->code == 16, !removed) << installed;
  }
  // Nor does a folder that holds no updater at all, as the installation's colour profiles, components or manuals
  // do: a server that names one as a model's folder takes nothing away. An empty one goes.
  for (const auto& [held, removed] : {std::pair{"Profile.icc", false}, std::pair{"", true}}) {
    application(image / "Updater.app", "com.example.updater");
    std::filesystem::remove_all(folder / "Applications/Sample");
    std::filesystem::create_directories(folder / "Applications/Sample");
    if (*held != '\0') std::ofstream(folder / "Applications/Sample" / held) << "somebody's";
    firmware("Again- FW", "Sample");
    engine->services.steps.clear();
    const auto error = Install("Again- FW");
    const bool asked = std::ranges::find(engine->services.steps, PrivilegedStep::kReplaceFolder,
                                         &PrivilegedStep::kind) != engine->services.steps.end();
    EXPECT_EQ(asked, removed) << held;
    EXPECT_EQ(error.has_value() && error->code == 16, !removed) << held;
  }
  // An updater whose signed description is not the one that it was offered by (one signed for another model, whose
  // description names other machines) or that holds none is not taken: the server's model name alone picked the
  // folder.
  const auto elsewhere = Described(kOtherModelsRcx);
  ASSERT_TRUE(elsewhere);
  for (const bool withDescription : {true, false}) {
    application(image / "Updater.app", "com.example.updater");
    std::filesystem::remove_all(folder / "Applications/Sample");
    firmware("Other- FW", "Sample");
    PropertyList entry = *table.Entry("Other- FW");
    if (withDescription) {
      entry.Set("rcxDataModel", elsewhere->DictionaryRepresentation());
    } else {
      std::filesystem::remove(image / "Updater.efu");
    }
    table.SetEntry("Other- FW", entry);
    engine->services.steps.clear();
    const auto error = Install("Other- FW");
    EXPECT_TRUE(error && error->code == 11) << withDescription;
    EXPECT_TRUE(engine->services.steps.empty()) << withDescription;
  }
  // Nor is one that carries its model's description beside another model's, whichever of the two its folder lists
  // last.
  ASSERT_NO_FATAL_FAILURE(ZipDescription(kOtherModelsRcx, folder / "Other.efu"));
  for (const bool ownLast : {true, false}) {
    application(image / "Updater.app", "com.example.updater");
    std::filesystem::remove_all(folder / "Applications/Sample");
    std::filesystem::remove(image / "Updater.efu");
    std::filesystem::remove(image / "Another.efu");
    if (ownLast) std::filesystem::copy_file(folder / "Other.efu", image / "Another.efu");
    firmware("Both- FW", "Sample");
    if (!ownLast) std::filesystem::copy_file(folder / "Other.efu", image / "Another.efu");
    engine->services.steps.clear();
    const auto error = Install("Both- FW");
    EXPECT_TRUE(error && error->code == 11) << ownLast;
    EXPECT_TRUE(engine->services.steps.empty()) << ownLast;
  }
  std::filesystem::remove(image / "Another.efu");
}

TEST_F(Installs, OwnInstallIsVerifiedBeforeOpening) {
  const std::string self = SoftwareKeyToUpdateSelf();
  Entry(self, "UpdateCenter.pkg", 0);
  engine->services.badSignatures = {"UpdateCenter.pkg"};
  const auto error = Install(self);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 12);
  EXPECT_TRUE(engine->services.opened.empty());
  engine->services.badSignatures.clear();
  EXPECT_FALSE(Install(self));
  EXPECT_EQ(engine->services.opened.size(), 1u);
}

// A request that the test server took in just before it ends must find nothing of the server freed: a case ends its
// server once the engine is idle, and a connection that the engine gave up on may still be read on the server's side.
TEST(TestServer, ARequestTakenInWhileTheServerEndsIsHarmless) {
#if defined(__SANITIZE_THREAD__)
  // The connections that outlive their server are let go by POCO's own reference counts and pools, which the thread
  // checker does not see, so it takes POCO's teardown for races; this case is for the address checker.
  GTEST_SKIP() << "POCO's teardown of a connection that outlives its server is not visible to the thread checker";
#endif
  for (int round = 0; round < 300; ++round) {
    auto server = std::make_unique<testing::FakeServer>();
    const std::string base = server->Base();
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(std::stoi(base.substr(base.rfind(':') + 1)))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request = "GET /late HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(socket, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // The server is ended at a spread of moments after the request, from at once to a millisecond on.
    std::this_thread::sleep_for(std::chrono::microseconds(round % 40 * 25));
    server.reset();
    close(socket);
  }
}

}  // namespace
}  // namespace update
