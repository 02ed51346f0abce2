// Every bundle that the installation holds leaves memory when it is released: loaded through the platform's bundle
// layer, put to work (threads, scratch and all), unloaded, and then no longer mapped. A bundle that stayed would keep
// its old globals for the next load, which must start afresh.
#include <dlfcn.h>
#include <link.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "companions/datasource/models/api/table.h"
#include "companions/scan/api/host.h"
#include "imaging/tone/api/tone_studio.h"
#include "interpreters/frame/testing/api/interpreter_host.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/usb/api/usb.h"
#include "sim/film/api/film_scanner.h"
#include "sim/scanner/api/scanner.h"
#include "sim/sheet/api/sheet_scanner.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/network.h"
#include "tests/support/api/waiting.h"

namespace {

namespace fs = std::filesystem;
using twain::Value;

const fs::path& Stage() {
  static const fs::path stage = fs::canonical(test::StageFolder());
  return stage;
}

const fs::path kComponents = "Library/Olvex/Components";
const fs::path kDataSources = "Library/Image Capture/TWAIN Data Sources";
const fs::path kButtons = "Library/Olvex/Buttons";

// The code of the installation's bundles that is mapped now, in the order in which it was loaded. The platform
// libraries in lib/ stay by design, and are left out.
std::vector<fs::path> LoadedBundleCode() {
  std::vector<fs::path> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        // Found through a run path, the name may climb out of the bundle and back down.
        fs::path name = fs::weakly_canonical(info->dlpi_name);
        if (name.string().starts_with((Stage() / "Library").string() + "/"))
          static_cast<std::vector<fs::path>*>(out)->push_back(std::move(name));
        return 0;
      },
      &loaded);
  return loaded;
}

fs::path BundleOfCode(const fs::path& code) { return code.parent_path().parent_path().parent_path(); }

std::vector<std::string> Names(const std::vector<fs::path>& code) {
  std::vector<std::string> names;
  for (const fs::path& file : code) names.push_back(fs::relative(BundleOfCode(file), Stage()).string());
  return names;
}

// Lets go of what is still loaded, first loaded first: a bundle's terminator may still call the plug-ins it loaded.
void UnloadTheRest() {
  for (const fs::path& code : LoadedBundleCode()) {
    if (const platform::BundlePtr bundle = platform::OpenBundle(BundleOfCode(code).string())) bundle->Unload();
  }
}

template <class Function>
Function* Entry(platform::Bundle& bundle, const char* name) {
  Function* entry = nullptr;
  if (!bundle.Bind(name, entry)) ADD_FAILURE() << bundle.FileName() << " has no " << name;
  return entry;
}

// Work for a bundle, which loads it first. The bundle is released afterwards.
using Exercise = std::function<void(platform::Bundle& bundle)>;

void JustLoad(platform::Bundle& bundle) { EXPECT_TRUE(bundle.Load()); }

// One small colour image through TWAIN from the data source, with the simulated device that it drives plugged in.
Exercise ScanThrough(sim::Model (*model)(), bool feeder = false) {
  return [model, feeder](platform::Bundle& bundle) {
    const sim::ModelOptions options{.pages = {sim::TestChart(200, 1), sim::TestChart(200, 2)}};
    const auto device = model().start(options);
    platform::SetClockSpeed(200);
    {
      twain::Host host("Unload test");
      const std::string name = bundle.FileName().substr(0, bundle.FileName().rfind('.'));
      ASSERT_TRUE(host.Open(name));
      ASSERT_TRUE(host.Set(CAP_FEEDERENABLED, Value::Flag(feeder)));
      ASSERT_TRUE(host.Set(ICAP_XRESOLUTION, Value::Real(200)));
      ASSERT_TRUE(host.Set(ICAP_YRESOLUTION, Value::Real(200)));
      ASSERT_TRUE(host.Set(ICAP_FRAMES, Value::Frame(0, 0, 1, 0.5)));
      ASSERT_TRUE(host.Enable());
      const platform::Deadline limit(test::InRealTime());
      ASSERT_EQ(host.WaitForMessage([&] { return limit.Passed(); }), MSG_XFERREADY);
      std::size_t rows = 0;
      const twain::Outcome outcome =
          host.TransferBands([&](const TW_IMAGEMEMXFER& band, auto) { return (rows += band.Rows) > 0; });
      EXPECT_EQ(outcome.code, TWRC_XFERDONE) << "condition " << outcome.condition;
      EXPECT_EQ(rows, 100U);
      bool more = false;
      host.EndTransfer(more);
      host.Close();
    }
    platform::SetClockSpeed(1);
  };
}

// Start, a few polls of the buttons on its own thread, stop.
Exercise WatchButtons(sim::Model (*model)()) {
  return [model](platform::Bundle& bundle) {
    const auto device = model().start({.pages = {sim::TestChart(100, 1)}});
    const auto scanner = platform::usb::FindDevice(
        [](const platform::usb::DeviceInfo& d) { return d.vendor == platform::usb::MakerVendorId(); });
    ASSERT_TRUE(scanner);
    using Start = std::int32_t(const std::uint32_t*, const std::uint32_t*, const std::uint8_t*, std::uint32_t);
    auto* start = Entry<Start>(bundle, "TWAINButtonPluginStart");
    auto* stop = Entry<std::int32_t()>(bundle, "TWAINButtonPluginStop");
    ASSERT_TRUE(start && stop);
    const std::uint32_t noFireWire[2] = {0, 0};
    const std::uint8_t block[512] = {};
    ASSERT_EQ(start(&scanner->location, noFireWire, block, 0), 0);
    const auto loop = platform::RunLoop::Current();
    for (int i = 0; i < 5; ++i) loop->RunOnce(std::chrono::milliseconds(100));
    stop();
  };
}

// A scan through the interpreter, as the driver makes one, over the host's callbacks.
template <class Device>
Exercise InterpretScan(test::ScanRequest request, std::function<void(Device&)> prepare = {}) {
  return [request, prepare](platform::Bundle& bundle) {
    platform::SetClockSpeed(1000);
    Device device;
    if (prepare) prepare(device);
    {
      test::InterpreterHost host(bundle.Path(), test::PipesTo(device.Pipes()));
      host.KeepLoaded();  // The test unloads it, and looks.
      ASSERT_TRUE(host.Init(std::is_same_v<Device, sim::SheetScanner> ? test::InterpreterHost::Role::kButtonListener
                                                                      : test::InterpreterHost::Role::kDriver));
      if (std::is_same_v<Device, sim::FilmScanner>) {
        ASSERT_TRUE(host.Write({test::InterpreterHost::kEsc, 0xCD}));
      }
      const auto image = host.Scan(request);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->size(), std::size_t{3} * request.width * request.height);
    }
    platform::SetClockSpeed(1);
  };
}

// The front end passes the command protocol through to a scanner that speaks it.
void FrontEndScan(platform::Bundle& bundle) {
  sim::Scanner scanner;
  scanner.PlaceOnGlass(sim::TestChart(300, 1));
  test::DevicePipes pipes{.read =
                              [&scanner](std::span<std::uint8_t> buffer) {
                                std::size_t done = 0;
                                for (int tries = 0; done < buffer.size() && tries < 100'000; ++tries)
                                  done += scanner.Read(buffer.subspan(done));
                                return done == buffer.size();
                              },
                          .write =
                              [&scanner](platform::ByteSpan bytes) {
                                scanner.Write(bytes);
                                return true;
                              },
                          .control = [](PmddDeviceRequest&) { return false; }};
  test::InterpreterHost host(bundle.Path(), std::move(pipes));
  host.KeepLoaded();
  ASSERT_TRUE(host.Init());
  test::ScanRequest request{.mainDpi = 300, .subDpi = 300, .width = 48, .height = 40, .blockLines = 20};
  const auto image = host.Scan(request);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), std::size_t{3} * 48 * 40);
}

// PrinterLink's facade on its own copy of the printer I/O plug-in, made and ended.
// A controller made through the bundle's factory with no delegate, and ended again.
template <const char* kCreate, const char* kDestroy>
void MakeAndEnd(platform::Bundle& bundle) {
  auto* create = Entry<void*(const void*)>(bundle, kCreate);
  auto* destroy = Entry<void(void*)>(bundle, kDestroy);
  ASSERT_TRUE(create && destroy);
  void* made = create(nullptr);
  ASSERT_NE(made, nullptr);
  destroy(made);
}

constexpr char kFacadeCreate[] = "OlvexPrinterAccessController_Create";
constexpr char kFacadeDestroy[] = "OlvexPrinterAccessController_Destroy";

void StartAndEndAStream(platform::Bundle& bundle) {
  auto* create = Entry<void*()>(bundle, "OVCreateStream");
  auto* initialize = Entry<int(void*, const char*)>(bundle, "OVInitialize");
  auto* terminate = Entry<int(void*)>(bundle, "OVTerminate");
  auto* remove = Entry<void(void*)>(bundle, "OVDeleteStream");
  ASSERT_TRUE(create && initialize && terminate && remove);
  void* stream = create();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(initialize(stream, ""), 0);
  EXPECT_EQ(terminate(stream), 0);
  remove(stream);
}

// A search for scanners on the links, on a thread of the bundle's own, that the host leaves running.
void LeaveAProbeRunning(platform::Bundle& bundle) {
  static const bool apart = (test::EnterPrivateNetwork(), true);
  ASSERT_TRUE(apart);
  struct Request {
    std::uint16_t ipVersion, reserved;
    std::uint32_t timeout, retries, retryInterval;
    std::uint8_t last;
  };
  using Callback = void(const void*, void*);
  auto* start = Entry<std::uint32_t(Callback*, const Request*, void*)>(bundle, "ISDStartProbe");
  ASSERT_TRUE(start);
  const Request request{.ipVersion = 2, .timeout = 60};
  ASSERT_EQ(start([](const void*, void*) {}, &request, nullptr), 0U);
}

template <class Function, class... Arguments>
Exercise Call(const char* name, Arguments... arguments) {
  return [name, arguments...](platform::Bundle& bundle) {
    if (auto* entry = Entry<Function>(bundle, name)) entry(arguments...);
  };
}

// Runs the export, which refuses a call without pages before it touches anything.
void CallPageMergerWithoutPages(platform::Bundle& bundle) {
  using Entry = std::int32_t(const unsigned char*, const void*, const void*, const void*, std::uint16_t, const void*,
                             bool, void*, void*, void*, std::uint32_t, const void*, std::uint32_t, const void*, bool);
  if (auto* entry = ::Entry<Entry>(bundle, "CreateMltPgFile")) {
    EXPECT_EQ(entry(nullptr, nullptr, nullptr, nullptr, 0, nullptr, false, nullptr, nullptr, nullptr, 0, nullptr, 0,
                    nullptr, false),
              211);
  }
}

// Initialised without a host, asked for nothing, finalised.
void InitialiseAndFinalise(platform::Bundle& bundle) {
  CPlugInInterface* plugIn = nullptr;
  if (auto* initialise = Entry<std::int32_t(CHostInterface*, CPlugInInterface**, std::uint32_t, std::uint32_t)>(
          bundle, "InitializePlugIn")) {
    EXPECT_EQ(initialise(nullptr, &plugIn, 0, 1), 0);
  }
  if (auto* finalise = Entry<std::int32_t()>(bundle, "FinalizePlugIn")) {
    EXPECT_EQ(finalise(), 0);
  }
}

struct Case {
  std::string name;
  fs::path bundle;  // in the installation
  Exercise exercise;
  // The folder whose every bundle this case answers for; the bundle's own when empty.
  fs::path covers = {};
  // SetupMovie and its player keep a few bytes that their code allocates once as it loads, in their own data: while
  // the code is there nothing is lost, and once it is unloaded the leak checker counts them. What these cases allocate
  // while they load and put the bundle to work is not counted; every other case counts everything.
  bool keepsLoadTimeAllocations = false;
};

// Leaves the leak checker out of what a case's bundle allocates while the guard stands, when the case asks for it.
class LoadTimeAllocations {
 public:
  explicit LoadTimeAllocations(bool uncounted) : uncounted_(uncounted) {
#if defined(__SANITIZE_ADDRESS__)
    if (uncounted_) __lsan_disable();
#endif
  }
  ~LoadTimeAllocations() {
#if defined(__SANITIZE_ADDRESS__)
    if (uncounted_) __lsan_enable();
#endif
  }
  LoadTimeAllocations(const LoadTimeAllocations&) = delete;
  LoadTimeAllocations& operator=(const LoadTimeAllocations&) = delete;

 private:
  bool uncounted_;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> Cases() {
  const test::ScanRequest sharpened{.mainDpi = 3200, .subDpi = 3200, .width = 96, .height = 32, .blockLines = 32};
  const test::ScanRequest colour{
      .mainDpi = 300, .subDpi = 300, .width = 300, .height = 30, .colour = 0x13, .blockLines = 30};
  const auto component = [](const char* name) { return kComponents / (std::string(name) + ".bundle"); };
  std::vector<Case> cases = {
      {"ButtonWatch", component("ButtonWatch"), JustLoad},  // put to work below, where it finds its scanner's settings
      {"DICE", component("DICE"), Call<std::int32_t()>("DICEVersion")},
      {"DevCommand", component("DevCommand"), Call<void*()>("PMQueryInterface")},
      {"DevPipe", component("DevPipe"), JustLoad},
      {"FilterKit", component("FilterKit"), JustLoad},
      {"Glimra", component("Glimra"), JustLoad},
      {"ICELut", component("ICELut"), JustLoad},
      {"ICEMaskFile", component("ICEMaskFile"), JustLoad},
      {"InterpreterFeeder", component("InterpreterFeeder"), JustLoad},
      {"InterpreterFilm", component("InterpreterFilm"),
       InterpretScan<sim::FilmScanner>(sharpened,
                                       [](sim::FilmScanner& film) { film.PlaceOnGlass(sim::TestChart(100, 1)); })},
      {"InterpreterFront", component("InterpreterFront"), FrontEndScan},
      {"InterpreterSheet", component("InterpreterSheet"),
       InterpretScan<sim::SheetScanner>(colour,
                                        [](sim::SheetScanner& sheet) { sheet.InsertSheet(sim::CalibrationSheet()); })},
      {"NetStreamKit", component("NetStreamKit"), StartAndEndAStream},
      {"OlvexInformationService", kComponents / "OlvexInformationService.framework",
       Call<std::uint8_t()>("OlvexInformationService_checkAmericanByRegion")},
      {"OxService", kComponents / "OxService.plugin", JustLoad},
      {"PrinterLink", "Library/Frameworks/PrinterLink.framework", MakeAndEnd<kFacadeCreate, kFacadeDestroy>},
      {"FetchKit", "Library/Frameworks/FetchKit.framework", JustLoad},
      {"SetupServiceKit", "Library/Frameworks/SetupServiceKit.framework", JustLoad},
      {"PortRelay", "Library/Printers/OLVEX/SpoolBridge/PortRelay.plugin", JustLoad},
      {"SpoolBridge", "Library/Printers/OLVEX/SpoolBridge/SpoolBridge.framework", JustLoad},
      {"OlvexFWScanner", component("Olvex FW Scanner"), JustLoad},
      {"OlvexUSBScanner", component("Olvex USB Scanner"), JustLoad},
      {"PageFormats", component("PageFormats"),
       Call<std::int16_t(std::int16_t, void*, void*)>("OLScanEntry", std::int16_t{0}, nullptr, nullptr)},
      {"PageMerger", component("PageMerger"), CallPageMergerWithoutPages},
      {"ScanCore", component("ScanCore"), JustLoad},
      {"ScanSource", component("ScanSource"), JustLoad},
      {"ToneStudio", component("ToneStudio"), InitialiseAndFinalise},
      {"UsbRelay", kComponents / "UsbRelay.plugin", JustLoad},
      {"TwainBroker", component("TwainBroker"), JustLoad},
      {"TwainUiBridge", component("TwainUiBridge"), JustLoad},
      {"UI", component("UI"), JustLoad},
      {"Varto", component("Varto"), Call<std::int32_t()>("IPC_GetVersion")},
      {"Varto2", component("Varto2"), JustLoad},
      {"WxDDC", component("WxDDC"), JustLoad},
      {"WxDDE", component("WxDDE"), JustLoad},
      {"WxFC", component("WxFC"), Call<std::int32_t()>("FCVersion")},
      {"WxMBC", component("WxMBC"), Call<std::int32_t()>("MBCVersion")},
      {"NetworkDevPipe", kComponents / "Network/DevPipe.bundle", JustLoad},
      {"NetworkRUZAVO", kComponents / "Network/RUZAVO.bundle", LeaveAProbeRunning},
      {"DownloaderPlugin", "Library/Olvex/CarePlugins/DownloaderPlugin.plugin", JustLoad},
      {"RegisterPlugin", "Library/Olvex/CarePlugins/RegisterPlugin.plugin", JustLoad},
      {"SurveyPlugin", "Library/Olvex/CarePlugins/SurveyPlugin.plugin", JustLoad},
      {"DockAdderPane", "Library/Olvex/Installer Panes/DockAdderPane.bundle", JustLoad},
      {"OVSF", component("OVSF"), JustLoad},
      {"SetupMovie", component("SetupMovie"), JustLoad, {}, true},
      {"SetupMoviePlayer", component("SetupMoviePlayer"), JustLoad, {}, true},
  };
  // The data sources and button folders, as the table of models says to put each to work.
  for (const models::Row& row : models::kTable) {
    const std::string name(row.name);
    std::string id = name;
    std::erase(id, ' ');
    if (row.unload & (models::kScan | models::kFeederScan))
      cases.push_back({id, kDataSources / (name + ".ds"), ScanThrough(row.model, row.unload & models::kFeederScan)});
    if (row.unload & models::kButtons) {
      const fs::path folder = kButtons / (name + ".bundle");
      cases.push_back(
          {id + "Buttons", folder / "Contents/PlugIns/ButtonWatch.bundle", WatchButtons(row.model), folder});
    }
  }
  return cases;
}

class EveryBundle : public testing::TestWithParam<Case> {};

TEST_P(EveryBundle, IsGoneOnceReleased) {
  const Case& c = GetParam();
#if defined(__SANITIZE_THREAD__)
  // The thread checker's runtime stops the process when a library that its suppressions name is unloaded, as Qt's
  // libraries would be with the last bundle that loaded them: the test holds each of them for good.
  if (c.keepsLoadTimeAllocations) {
    for (const char* library : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6", "libQt6DBus.so.6",
                                "libQt6XcbQpa.so.6", "libxcb.so.1"}) {
      dlopen(library, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
  }
#endif
  ASSERT_THAT(LoadedBundleCode(), testing::IsEmpty());
  const platform::BundlePtr bundle = platform::OpenBundle((Stage() / c.bundle).string());
  ASSERT_TRUE(bundle) << c.bundle;
  // The second load starts from fresh globals, and what the first left in the libraries that stay must not trouble it.
  for (const char* load : {"first", "second"}) {
    SCOPED_TRACE(load);
    {
      const LoadTimeAllocations uncounted(c.keepsLoadTimeAllocations);
      c.exercise(*bundle);
    }
    ASSERT_TRUE(bundle->IsLoaded()) << "the exercise did not load it";
    bundle->Unload();
    EXPECT_FALSE(bundle->IsLoaded());
    // A thread left running in the code that went would fault within moments.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // What it loaded and left loaded, as some hosts do by design, can go too.
  const std::vector<fs::path> left = LoadedBundleCode();
  UnloadTheRest();
  EXPECT_THAT(Names(LoadedBundleCode()), testing::IsEmpty())
      << "left loaded after the release: " << testing::PrintToString(Names(left));
}

INSTANTIATE_TEST_SUITE_P(Installation, EveryBundle, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Each bundle with code in the installation has its case above, or lies in a folder that one answers for.
TEST(EveryBundle, TheTableHoldsTheWholeInstallation) {
  std::vector<fs::path> covered;
  for (const Case& c : Cases()) covered.push_back(Stage() / (c.covers.empty() ? c.bundle : c.covers));
  std::vector<std::string> missing;
  for (const fs::path& file : fs::recursive_directory_iterator(Stage() / "Library")) {
    if (file.extension() != ".so" || file.parent_path().filename() != "Linux") continue;
    const std::string path = file.string();
    if (std::ranges::none_of(covered, [&](const fs::path& root) { return path.starts_with(root.string() + "/"); }))
      missing.push_back(fs::relative(file, Stage()).string());
  }
  EXPECT_THAT(missing, testing::IsEmpty());
}

}  // namespace
