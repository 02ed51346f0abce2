/*
 * Runs a scan session through the driver's own client, link and command classes, while the caller
 * supplies the far end. An NT session reaches it through pipe functions that look up g_server,
 * which NtClient sets for its lifetime; an IS session goes through the entries given to
 * IsConnection. The models, g_server and the driver's support word are shared by the whole
 * process, so sessions must run one after another.
 */
#include "fuzz/network/session.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

#include "fuzz/driver/pages.h"
#include "platform/core/api/clock.h"
#include "platform/core/api/files.h"
#include "scan/driver/network/is_client.h"
#include "scan/driver/network/net_scan_cmd.h"
#include "scan/driver/network/nt_client.h"
#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/compiler/api/compiler.h"
#include "tests/support/api/folders.h"

namespace fuzz {
namespace {

constexpr char kDescription[] = R"(
    wVersion = 1329  szDeviceName = "Sim Network"  szProductName = "Sim Network"
    dwOpticalResolutionX = 600  dwOpticalResolutionY = 600  dwMaxResolution = 1200
    PreviewBWRGB[0] = 30 59 11
    WaitTime = 0 0 0; 0 0 0; 0 0 0; 0 0 0; 0 0 0
)";

// The pipe's exports are plain functions, so the one server of the session lies here.
Server* g_server = nullptr;

PMDD::PipeEntries ServerPipe() {
  return {.init = [](RegInfo*) {},
          .abort = [] {},
          .open = [] { return true; },
          .close = [] {},
          .read =
              [](std::uint8_t* bytes, std::int32_t length) {
                return g_server->read({bytes, std::size_t(length)});
              },
          .write =
              [](const std::uint8_t* bytes, std::int32_t length) {
                // The pipe reports success whatever becomes of the bytes, so a lost server shows
                // only at a later read.
                g_server->write({bytes, std::size_t(length)});
                return true;
              },
          .readStatus = [] { return std::uint8_t{0}; },
          .portDescription =
              [](PortDescription* port) {
                *port = {.interfaceType = 4};
                return true;
              },
          .lastError = [] { return std::int16_t{11}; }};
}

// Compiles a description into a file and loads it through CFileIoHRD. description is built with
// the address of file, so file is declared first, and the body must fill it in before ReadFile.
// The command type in the file name keeps the two models from overwriting each other.
struct Model {
  explicit Model(int commandType) {
    const std::string path = test::Home() / ("network description " + std::to_string(commandType));
    const std::string text = kDescription + std::string(" wCommandType = ") + std::to_string(commandType);
    if (platform::SaveFile(path, hrd::CompileDescription(text)) != platform::kNoErr) throw std::runtime_error(path);
    file = *platform::FSSpecFromPosixPath(path);
    if (!description.ReadFile(true)) throw std::runtime_error("no description");
  }

  FSSpec file{};
  CFileIoHRD description{&file};
  CErrorHandler error;
};

// Both models are built on the first call, whichever is asked for, and then reused, so later
// sessions compile and load nothing. Their error handler is reused too, which is why each session
// resets it.
Model& ModelOf(bool extended) {
  static Model standard(0), threaded(1);
  return extended ? threaded : standard;
}

// An incomplete page is aborted before the status is asked, and the status is asked in either
// case.
bool ScanPage(PMDD::GeneralCmd& scanner, PMScanParameter request) {
  const bool complete = ReadPage(scanner, request);
  if (!complete) scanner.AbortScan();
  std::uint32_t status = 0;
  scanner.GetScannerStatus(request.eOptionType, &status);
  return complete;
}

// Results are dropped, so a call that fails does not stop those after it, and word can take both
// outputs of GetCurrentMaxSize.
void AskEverything(PMDD::GeneralCmd& scanner, OptionType option) {
  std::uint32_t word = 0;
  std::uint16_t holder = 0;
  std::int32_t position = 0;
  DETECTED_PAPER_SIZE size, scanSize;
  bool byEnd = false;
  scanner.GetPaperStatus(option, &word);
  scanner.GetCurrentMaxSize(option, &word, &word);
  scanner.GetPaperSize(option, &size, &byEnd, &scanSize);
  scanner.GetPossibleMaxPaperSize(option, &size);
  scanner.GetHolderType(&holder);
  scanner.SetEventStatus(1, nullptr);
  scanner.SetEventStatus(2, nullptr);
  scanner.GetEventStatus(4, &word);
  scanner.StartAutoFocus(&position);
  scanner.GetMaintenanceCount(EMaintenanceCount::kTotal, &word);
  scanner.CaptureScanner();
  scanner.ReleaseScanner();
}

// The NT client and the pipe that it owns.
class NtClient final : public PMDD::NetClient {
 public:
  // The base is initialised before device_, so device.get() runs before the move empties the
  // pointer. g_server points at the member because the parameter is gone once construction ends.
  explicit NtClient(std::unique_ptr<PMDD::NetDevice> device, Server server)
      : NetClient(device.get()), device_(std::move(device)), server_(std::move(server)) {
    g_server = &server_;
  }
  ~NtClient() override { g_server = nullptr; }

 private:
  std::unique_ptr<PMDD::NetDevice> device_;
  Server server_;
};

}  // namespace

std::unique_ptr<PMDD::INetClient> NtClientOf(Server server) {
  static OwnedRegInfo reg;
  return std::make_unique<NtClient>(std::make_unique<PMDD::NetDevice>(*reg.Get(), ServerPipe()), std::move(server));
}

IsConnection::IsConnection(const PMDD::CNetDeviceIS::Entries& entries, std::uint32_t handle)
    : device(entries, handle) {}

// The client is given a pointer to device, so this object must outlive it and must not move
// meanwhile.
std::unique_ptr<PMDD::INetClient> IsConnection::Client() { return std::make_unique<PMDD::CNetClientIS4ISD>(&device); }

int RunNetworkSession(NetPlan plan, std::unique_ptr<PMDD::INetClient> client) {
  // Servers that speak IS offer extended images; the fuzzer may take them away.
  PMDD::net::g_lScanServerSupportFunction = plan.is ? 0 : 7;
  Model& model = ModelOf(plan.extended);
  model.error.ResetError();
  const PMDD::Model made{model.description.info, model.description, 0, model.error};
  // IS connects here, before the link exists, starting from a support word of 0. If extended
  // commands are still off afterwards, the word becomes 7, the value that NT sessions start with.
  if (plan.is) {
    char holder[256] = {};
    client->NetworkConnect(holder);
    if (!PMDD::net::ServerCan(PMDD::net::kExtendedCommands)) PMDD::net::g_lScanServerSupportFunction = 7;
  }
  auto link = std::make_unique<PMDD::NetLink>(std::move(client), model.error);
  std::unique_ptr<PMDD::GeneralCmd> scanner;
  if (plan.extended) {
    scanner = std::make_unique<PMDD::NetExtScanCmdThread>(made, std::move(link));
  } else {
    scanner = std::make_unique<PMDD::NetStdScanCmd>(made, std::move(link));
  }

  int pages = 0;
  HardwareInfo info;
  // A failed open gives 0 pages. Otherwise each complete scan adds one, and the second is tried
  // even when the first fails, so the answer is 0, 1 or 2.
  if (scanner->OpenScanner(&info)) {
    PMScanParameter request = SmallPage(plan.lineArt, plan.feeder);
    scanner->SelectOption(request.eOptionType);
    pages += ScanPage(*scanner, request);
    request.lHeight = 260;  // several blocks
    pages += ScanPage(*scanner, request);
    AskEverything(*scanner, request.eOptionType);
    scanner->CloseScanner();
  }
  scanner.reset();
  return pages;
}

}  // namespace fuzz
