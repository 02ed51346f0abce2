// NetSetupWizard's window on the real framework, offscreen, against 200 simulated printers in a second network
// namespace of the bench's own: how soon the window shows once the framework has started, a page change, how soon all
// 200 devices are in the device table after a search starts (beside the framework's own time to its last answer plus
// the model's first wait), and a sort of the 200 rows by a click on a column's header.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/pages/nif_list_page.h"
#include "apps/netsetup/pages/step_pages.h"
#include "apps/netsetup/pages/wireless/license_page.h"
#include "apps/netsetup/pages/wireless/wireless_page_table.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/tests/event_wait.h"
#include "platform/ui/api/desktop.h"
#include "sim/netdevice/api/net_device.h"
#include "sim/netdevice/api/setup_device.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using netsetup::OVMainWindowController;
using window_test::RunFor;
using window_test::RunUntil;

constexpr int kDevices = 200;
constexpr const char* kFirstDevice = "192.0.2.20";
// The model collects what the first search finds for this long before it shows any of it.
constexpr double kFirstWaitMs = 5000;
constexpr double kFrameworkAllowance = 1.1;
// The pages of the default set-up that the bench passes.
constexpr int kFirewallPage = 0;
constexpr int kSearchPage = 1;
constexpr int kListPage = 2;
constexpr int kLicencePage = 57;

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

struct Application : netsetup::OVApplicationLink {
  void RequestTermination() override {}
  void ReplyToApplicationShouldTerminate(bool) override {}
  void Terminate() override {}
  void ExitImmediately(int) override {}
};

// When the framework told of each device for the first time: the last of those is its time for the search.
class FrameworkClock : public IOVEFWCallbackObserver {
 public:
  void OnProbeWithNIFInfoProperty(const OVEFWProbeProperty& property) override {
    const std::lock_guard lock(mutex_);
    if (macs_.insert(property.MACAddress).second) last_ = Clock::now();
  }
  void Reset() {
    const std::lock_guard lock(mutex_);
    macs_.clear();
    last_ = {};
  }
  std::size_t Heard() {
    const std::lock_guard lock(mutex_);
    return macs_.size();
  }
  Clock::time_point Last() {
    const std::lock_guard lock(mutex_);
    return last_;
  }

 private:
  std::mutex mutex_;
  std::set<std::string> macs_;
  Clock::time_point last_{};
};

// The devices, the window system and the wizard's window, made once for the whole run.
class Wizard {
 public:
  Wizard() {
    test::Home();
    test::EnterPrivateNetwork();
    network_ = std::make_unique<test::SecondNetwork>();
    std::string batch;
    for (int i = 0; i < kDevices; ++i) batch += "addr add 192.0.2." + std::to_string(20 + i) + "/24 dev vb\n";
    const std::filesystem::path file = test::Home() / "addresses";
    std::ofstream(file) << batch;
    if (test::Run("nsenter -t " + std::to_string(network_->Holder()) + " -n ip -batch " + file.string()) != 0)
      throw std::runtime_error("the devices' addresses cannot be set");
    network_->Inside([&] {
      std::vector<sim::NetDevice> devices = sim::NumberedDevices(kDevices, kFirstDevice);
      for (sim::NetDevice& device : devices) {
        device.kind = sim::NetDevice::Kind::kPrinter;
        device.setup = sim::SetupProfile{.password = "admin-pass"};
      }
      devices_ = std::make_unique<sim::NetDeviceHost>(devices);
    });

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!platform::StartWindowSystem()) throw std::runtime_error("no window system");
    netsetup::PageTable pages = netsetup::StepPages(false, {.redirectURL = [] { return std::string(); }});
    for (netsetup::PageEntry& page : netsetup::WirelessPages(false)) pages.push_back(std::move(page));
    netsetup::OVWindowHelpers helpers;
    netsetup::AddWirelessSheets(helpers);
    controller_ = std::make_unique<OVMainWindowController>(
        application_, OVMainWindowController::Parts{.pages = std::move(pages), .helpers = std::move(helpers)});

    std::optional<Clock::time_point> initialized;
    std::optional<std::int64_t> result;
    const platform::Observation framework(netsetup::OVInitializeFrameworkCompletedNotification, nullptr,
                                          [&](const platform::Notification&) { initialized = Clock::now(); });
    const platform::Observation ready(netsetup::OVSetupMainWindowControllerCompletedNotification, nullptr,
                                      [&](const platform::Notification& n) {
                                        const auto* code = n.userInfo.Find<std::int64_t>("Result");
                                        result = code != nullptr ? *code : -1;
                                      });
    if (!controller_->SetupWithOptions(platform::PropertyList()))
      throw std::runtime_error("the framework did not start");
    if (!RunUntil([&] { return result.has_value(); }, 120s) || *result != 0 || !initialized)
      throw std::runtime_error("the window controller was not set up");
    controller_->ShowWindow();
    if (!RunUntil([&] { return Window()->isVisible() && OnPage(kFirewallPage); }, 10s))
      throw std::runtime_error("the window did not show its first page");
    Window()->repaint();
    windowShownMs_ = Milliseconds(Clock::now() - *initialized);
    if (!controller_->GetOVEFWHandle()->AddCallbackWithOwner(&framework_))
      throw std::runtime_error("the framework's answers cannot be heard");
  }
  ~Wizard() {
    controller_->GetOVEFWHandle()->RemoveCallbackWithOwner(&framework_);
    controller_.reset();
    network_->Inside([&] { devices_.reset(); });
  }

  netsetup::OVMainWindow* Window() const { return controller_->Window(); }
  OVMainWindowController& Controller() const { return *controller_; }
  FrameworkClock& Framework() { return framework_; }
  double WindowShownMs() const { return windowShownMs_; }
  netsetup::OVNIFListViewController& ListPage() const {
    return dynamic_cast<netsetup::OVNIFListViewController&>(*controller_->ViewController(kListPage));
  }
  bool OnPage(int id) const {
    const netsetup::OVBaseViewController* page = controller_->CurrentViewController();
    return page != nullptr && page == controller_->ViewController(id) && page->IsVisible();
  }
  // A click on one of the window's buttons, and the wait for the page that it leads to.
  bool Press(QPushButton* button, int to) {
    QTest::mouseClick(button, Qt::LeftButton);
    return RunUntil([&] { return OnPage(to); }, 10s);
  }
  QPushButton* Next() const { return Window()->NextButton(); }
  QPushButton* Back() const { return Window()->BackButton(); }

  // From wherever the window is, along the default set-up to the device list with every device in it, the search
  // stopped so that nothing changes the list any more.
  bool ToTheFullList() {
    if (!OnPage(kListPage)) {
      if (OnPage(kFirewallPage) && !Press(Next(), kLicencePage)) return false;
      if (!OnPage(kLicencePage)) return false;
      auto& licence = dynamic_cast<netsetup::OVLicenseViewController&>(*controller_->ViewController(kLicencePage));
      licence.ConsentRadio()->button(netsetup::OVLicenseViewController::kAgree)->click();
      if (!Press(Next(), kSearchPage)) return false;
      if (!RunUntil([&] { return OnPage(kListPage); }, 120s)) return false;
    }
    QTableView* table = ListPage().TableView();
    const bool full = RunUntil([&] { return table->verticalHeader()->count() == kDevices; }, 120s);
    controller_->NIFList()->StopProbe();
    return full;
  }

 private:
  std::unique_ptr<test::SecondNetwork> network_;
  std::unique_ptr<sim::NetDeviceHost> devices_;
  Application application_;
  std::unique_ptr<OVMainWindowController> controller_;
  FrameworkClock framework_;
  double windowShownMs_ = 0;
};

// Made by the first benchmark that runs, and ended before the program ends: the framework's threads and the devices
// go in order. A wizard that cannot be made skips every benchmark, saying why.
std::unique_ptr<Wizard> sWizard;
std::string sTrouble;

Wizard* TheWizard(benchmark::State& state) {
  if (!sWizard && sTrouble.empty()) {
    try {
      sWizard = std::make_unique<Wizard>();
    } catch (const std::exception& error) {
      sTrouble = error.what();
    }
  }
  if (!sWizard) state.SkipWithError(sTrouble.c_str());
  return sWizard.get();
}

// The wizard on the device list with all 200 devices in it; null, the benchmark skipped, when it cannot get there.
Wizard* TheWizardAtTheFullList(benchmark::State& state) {
  Wizard* wizard = TheWizard(state);
  if (wizard == nullptr) return nullptr;
  if (!wizard->ToTheFullList()) {
    state.SkipWithError("the device list did not fill");
    return nullptr;
  }
  return wizard;
}

// From the framework's word that it has started until the window shows its first page, drawn. Goal: under 1 s.
void WindowShowsAfterStart(benchmark::State& state) {
  if (TheWizard(state) == nullptr) return;
  Wizard& wizard = *sWizard;
  for (auto _ : state) state.SetIterationTime(wizard.WindowShownMs() / 1000);
  state.counters["shown_ms"] = wizard.WindowShownMs();
  state.counters["of_goal"] = wizard.WindowShownMs() / 1000;
}
BENCHMARK(WindowShowsAfterStart)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Next from the firewall notice to the licence and Back again, each change timed from the key to the new page drawn.
// Goal: under 50 ms.
void PageChange(benchmark::State& state) {
  if (TheWizard(state) == nullptr) return;
  Wizard& wizard = *sWizard;
  if (!wizard.OnPage(kFirewallPage) && !(wizard.OnPage(kLicencePage) && wizard.Press(wizard.Back(), kFirewallPage))) {
    state.SkipWithError("the window is not on the firewall notice");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    const bool forth = wizard.OnPage(kFirewallPage);
    const auto start = Clock::now();
    const bool changed = forth ? wizard.Press(wizard.Next(), kLicencePage) : wizard.Press(wizard.Back(), kFirewallPage);
    wizard.Window()->repaint();
    const double took = Milliseconds(Clock::now() - start);
    if (!changed) {
      state.SkipWithError(forth ? "Next did not reach the licence" : "Back did not reach the firewall notice");
      return;
    }
    state.SetIterationTime(took / 1000);
    total += took;
  }
  state.counters["change_ms"] = total / static_cast<double>(state.iterations());
  state.counters["of_goal"] = state.counters["change_ms"] / 50;
}
BENCHMARK(PageChange)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A way to search: what makes it ready to start (untimed), what starts it, and the model's wait before it shows what
// the search found.
struct Search {
  std::function<bool(Wizard&)> ready;
  std::function<void(Wizard&)> start;
  double waitMs;
};

// Searches from their start until the device table holds all 200 rows, beside the framework's own time to its last
// new device; the goal of each is 1.1 times the framework's time plus the model's wait.
void TimeSearches(benchmark::State& state, const Search& search) {
  Wizard* const atList = TheWizardAtTheFullList(state);
  if (atList == nullptr) return;
  Wizard& wizard = *atList;
  QTableView* table = wizard.ListPage().TableView();
  double framework = 0, listed = 0, goal = 0;
  for (auto _ : state) {
    if (!search.ready(wizard)) {
      state.SkipWithError("the search cannot be started");
      return;
    }
    std::optional<Clock::time_point> full;
    const QMetaObject::Connection reset = QObject::connect(table->model(), &QAbstractItemModel::modelReset, [&] {
      if (!full && table->verticalHeader()->count() == kDevices) full = Clock::now();
    });
    wizard.Framework().Reset();
    const auto start = Clock::now();
    search.start(wizard);
    const bool found = RunUntil([&] { return full.has_value(); }, 120s);
    QObject::disconnect(reset);
    wizard.Controller().NIFList()->StopProbe();
    if (!found || wizard.Framework().Heard() != kDevices) {
      state.SkipWithError("not every device reached the table");
      return;
    }
    const double frameworkMs = Milliseconds(wizard.Framework().Last() - start);
    const double listedMs = Milliseconds(*full - start);
    state.SetIterationTime(listedMs / 1000);
    framework += frameworkMs;
    listed += listedMs;
    goal += kFrameworkAllowance * frameworkMs + search.waitMs;
    // Late repeats still arrive; the next search starts on a quiet network.
    RunFor(300ms);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["framework_ms"] = framework / runs;
  state.counters["table_ms"] = listed / runs;
  state.counters["goal_ms"] = goal / runs;
  state.counters["ratio"] = listed / goal;
}

// The first search, as the search page asks for it when it shows: what it finds in its first 5 s comes at once.
void TwoHundredDevicesInTheTable(benchmark::State& state) {
  TimeSearches(state, {.ready = [](Wizard&) { return true; },
                       .start =
                           [](Wizard&) {
                             platform::NotificationCenter::Default().Post(netsetup::OVFirstProbeRequestNotification);
                           },
                       .waitMs = kFirstWaitMs});
}
BENCHMARK(TwoHundredDevicesInTheTable)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// Search Again on the list, whose answers are shown one by one as they come, without a wait.
void SearchAgainFillsTheTable(benchmark::State& state) {
  TimeSearches(state,
               {.ready =
                    [](Wizard& wizard) {
                      // The button stays locked for a while after each search.
                      QPushButton* again = wizard.ListPage().RefreshButton();
                      return RunUntil([&] { return again->isEnabled(); }, 10s);
                    },
                .start = [](Wizard& wizard) { QTest::mouseClick(wizard.ListPage().RefreshButton(), Qt::LeftButton); },
                .waitMs = 0});
}
BENCHMARK(SearchAgainFillsTheTable)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A click on a column's header of the full table, timed until the sorted rows are drawn; the columns in turn, so that
// each key is sorted both ways. Goal: under 50 ms.
void SortTwoHundredRows(benchmark::State& state) {
  Wizard* const atList = TheWizardAtTheFullList(state);
  if (atList == nullptr) return;
  Wizard& wizard = *atList;
  QTableView* table = wizard.ListPage().TableView();
  QHeaderView* header = table->horizontalHeader();
  const int columns = static_cast<int>(netsetup::kNIFListColumns.size());
  int column = 1;
  double total = 0;
  for (auto _ : state) {
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    const auto start = Clock::now();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
    table->viewport()->repaint();
    const double took = Milliseconds(Clock::now() - start);
    state.SetIterationTime(took / 1000);
    total += took;
    if (wizard.ListPage().SortTag(column) == -1) {
      state.SkipWithError("the click did not sort");
      return;
    }
    column = column + 1 < columns ? column + 1 : 1;
  }
  state.counters["sort_ms"] = total / static_cast<double>(state.iterations());
  state.counters["of_goal"] = state.counters["sort_ms"] / 50;
}
BENCHMARK(SortTwoHundredRows)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  sWizard.reset();
  benchmark::Shutdown();
  return 0;
}
