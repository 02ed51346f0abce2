/*
 * Passes each call of the public scanner on to the Core that the base class owns, taking
 * Lock<Core>() for every access, so a test can change the device's state between transfers. The
 * second half names ready-made faults and bundles them with the scanner as a Model for callers
 * that choose by name.
 */
#include "sim/feeder/api/feeder_scanner.h"

#include "sim/feeder/core.h"
#include "sim/wire/api/device_model.h"

namespace sim {

using feeder::Core;

FeederScanner::FeederScanner(const FeederScannerConfig& config)
    : UsbDevice(std::make_unique<Core>(config), config.usbProduct) {}

// Adds behind the pages still waiting, so a second call extends the stack instead of replacing it.
void FeederScanner::LoadFeeder(const std::vector<Page>& pages) {
  const auto core = Lock<Core>();
  core->stack.insert(core->stack.end(), pages.begin(), pages.end());
}

void FeederScanner::EmptyFeeder() { Lock<Core>()->stack.clear(); }

void FeederScanner::PressButton() { Lock<Core>()->buttonPressed = true; }

// There is room for one planned fault: a second call replaces the first.
void FeederScanner::Inject(FeederFault fault, int afterSheets, std::uint32_t line) {
  Lock<Core>()->planned = {fault, afterSheets, line};
}

void FeederScanner::SetFault(FeederFault fault) { Lock<Core>()->lasting = fault; }
void FeederScanner::ClearFault() { Lock<Core>()->lasting.reset(); }
void FeederScanner::StayBusy(int blocks) { Lock<Core>()->busyBlocks = blocks; }
void FeederScanner::HangAtAbort(bool hangs) { Lock<Core>()->hangsAtAbort = hangs; }

FeederRecord FeederScanner::Recorded() const { return Lock<Core>()->record; }
// Clears the record alone; the stack, the memories and any fault stay as they are.
void FeederScanner::ClearRecord() { Lock<Core>()->record = {}; }
std::size_t FeederScanner::PagesInFeeder() const { return Lock<Core>()->stack.size(); }
bool FeederScanner::Scanning() const { return Lock<Core>()->Scanning(); }
Bytes FeederScanner::Memory() const { return Lock<Core>()->memory; }
Bytes FeederScanner::WorkingMemory() const { return Lock<Core>()->workingMemory; }

namespace {

void Load(FeederScanner& scanner, const std::vector<Page>& pages) { scanner.LoadFeeder(pages); }

// Late enough for some of the picture to have arrived.
template <FeederFault kFault>
void MidPage(FeederScanner& scanner) {
  scanner.Inject(kFault, 0, 300);
}

// The first four wait for their line, while the rest change the device at once. "paper-out"
// empties the stack, so it works only after the pages have been loaded.
constexpr NamedFault<FeederScanner> kFaults[] = {
    {"jam", MidPage<FeederFault::kJam>},
    {"double-feed", MidPage<FeederFault::kDoubleFeed>},
    {"stop-key", MidPage<FeederFault::kStopKey>},
    {"fatal", MidPage<FeederFault::kFatal>},
    {"paper-out", [](FeederScanner& scanner) { scanner.EmptyFeeder(); }},
    {"cover-open", [](FeederScanner& scanner) { scanner.SetFault(FeederFault::kCoverOpened); }},
    {"busy", [](FeederScanner& scanner) { scanner.StayBusy(FeederScanner::kForever); }},
};

}  // namespace

Model FeederModel() { return DeviceModel<FeederScanner, Load, kFaults>("feeder"); }

}  // namespace sim
