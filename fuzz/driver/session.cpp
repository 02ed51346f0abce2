/*
 * Plays one driver session against scripted replies and counts the pages that came through whole.
 * RunSession connects the model that the plan picks, scans three pages through ScanPage, each
 * request built by changing the one before, then sends the remaining queries and closes. Only a
 * failure to open ends the session early; after a failed page it carries on, so that later
 * commands meet the script too. The models are shared by all sessions of the process.
 */
#include "fuzz/driver/session.h"

#include <cstdlib>
#include <thread>

#include "fuzz/driver/pages.h"

#include "platform/core/api/clock.h"
#include "tests/support/api/folders.h"

namespace fuzz {
namespace {

using PMDD::GeneralCmd;

// The first call speeds up the clock and builds the four models, which later calls reuse. The
// index is not checked: it must be 0 to 3, as code & 3 ensures.
test::ScriptedModel& ModelOf(int commandType) {
  static const auto models = [] {
    platform::SetClockSpeed(1e5);
    std::vector<std::unique_ptr<test::ScriptedModel>> all;
    for (const char* type : {"0", "1", "2", "3"}) {
      all.push_back(std::make_unique<test::ScriptedModel>(
          std::string("FocusRange = 1 -20 60\n Sharpness = 50 100\n wCommandType = ") + type));
    }
    return all;
  }();
  return *models[commandType];
}

bool ScanPage(GeneralCmd& scanner, Plan plan, PMScanParameter request, bool measure) {
  DETECTED_PAPER_SIZE size, scanSize;
  bool byEnd = false;
  scanner.InitAcquire2(&request, measure, nullptr);
  // A height of 0 keeps the requested size; with it ReadPage would read no band and still count
  // the page as complete. The request is a copy, so a detected size never reaches the next page.
  if (scanner.GetPaperSize(request.eOptionType, &size, &byEnd, &scanSize) && scanSize.dwHeight > 0) {
    request.lWidth = scanSize.dwWidth;
    request.lHeight = scanSize.dwHeight;
  }
  bool complete = false;
  const auto read = [&] { complete = ReadPage(scanner, request); };
  // The join comes before complete is read, so the two threads never touch it at once.
  plan.otherThread ? std::thread(read).join() : read();
  if (!complete) scanner.AbortScan();
  if (plan.feeder) scanner.EjectPage();
  std::uint32_t status = 0;
  scanner.GetScannerStatus(request.eOptionType, &status);
  return complete;
}

void AskEverything(GeneralCmd& scanner, OptionType option) {
  std::uint32_t word = 0;
  std::uint16_t holder = 0;
  std::int32_t position = 0;
  DETECTED_PAPER_SIZE size;
  scanner.GetPaperStatus(option, &word);
  scanner.GetCurrentMaxSize(option, &word, &word);
  scanner.GetPossibleMaxPaperSize(option, &size);
  scanner.GetHolderType(&holder);
  scanner.GetEventStatus(4, &word);
  scanner.GetFocus(&position, nullptr);
  scanner.GetMaintenanceCount(EMaintenanceCount::kTotal, &word);
  scanner.CaptureScanner();
  scanner.ReleaseScanner();
}

}  // namespace

int RunSession(Plan plan, test::Script script) {
  // So low that a whole measured page is a few hundred bytes.
  constexpr std::int32_t kMeasuringDpi = 2;
  HardwareInfo info;
  const auto scanner = ModelOf(plan.commandType).Connect(std::move(script));
  if (!scanner->OpenScanner(&info)) return 0;
  const std::string workArea = *platform::ColonPath(*platform::FSSpecFromPosixPath(test::Home()));
  scanner->SetWorkArea(workArea.c_str(), workArea.c_str());

  PMScanParameter request = SmallPage(plan.lineArt, plan.feeder);
  scanner->SelectOption(request.eOptionType);
  int pages = ScanPage(*scanner, plan, request, false);
  // A line-art page of several blocks.
  request.dwMonochrome = 1;
  request.dwBitDepth = kPMDepth1;
  request.lHeight = 260;
  pages += ScanPage(*scanner, plan, request, false);
  request.lResolutionX = request.lResolutionY = kMeasuringDpi;
  request.lHeight = 4;
  pages += ScanPage(*scanner, plan, request, true);
  AskEverything(*scanner, request.eOptionType);
  scanner->CloseScanner();
  return pages;
}

}  // namespace fuzz
