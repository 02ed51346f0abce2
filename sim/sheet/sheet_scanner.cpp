/*
 * Lets callers outside the simulation act on a running scanner: below the constructor, the member
 * functions reach the Core through Lock and set or read one piece of its state. Getters return
 * copies, so a result does not follow later changes. The functions at the end build a test sheet
 * and offer the scanner, with its named faults, as a Model.
 */
#include "sim/sheet/api/sheet_scanner.h"

#include <utility>

#include "sim/sheet/core.h"
#include "sim/wire/api/device_model.h"

namespace sim {

using sheet::Core;

SheetScanner::SheetScanner(const SheetScannerConfig& config)
    : UsbDevice(std::make_unique<Core>(config), config.usbProduct) {}

// Replacing the whole paper state, and not just its sheet, makes whatever else it holds start
// afresh.
void SheetScanner::InsertSheet(Page sheet) { Lock<Core>()->paper = {std::move(sheet)}; }
void SheetScanner::RemoveSheet() { Lock<Core>()->paper = {}; }
void SheetScanner::PressKeys(std::uint8_t keys) { Lock<Core>()->keys |= keys; }

// The jam line is kept beside the paper state, so inserting or removing a sheet here leaves it
// set.
void SheetScanner::JamAt(std::uint32_t line) { Lock<Core>()->jamLine = line; }
void SheetScanner::StallMotor(bool stalled) { Lock<Core>()->motorStalled = stalled; }
void SheetScanner::SetBrightness(float brightness) { Lock<Core>()->brightness = brightness; }
void SheetScanner::SetFlashFault(FlashFault fault) { Lock<Core>()->flash.fault = fault; }

SheetRecord SheetScanner::Recorded() const { return Lock<Core>()->record; }
void SheetScanner::ClearRecord() { Lock<Core>()->record = {}; }
bool SheetScanner::HasSheet() const { return Lock<Core>()->paper.sheet.has_value(); }
bool SheetScanner::Scanning() const { return Lock<Core>()->Scanning(); }
std::uint8_t SheetScanner::Register(std::uint8_t number) const { return Lock<Core>()->Observed().registers[number]; }

std::uint16_t SheetScanner::FrontEndRegister(std::uint8_t number) const {
  return Lock<Core>()->Observed().frontEnd[number];
}

std::array<std::uint16_t, 256> SheetScanner::GammaTable(int channel) const {
  return sheet::GammaTableOf(Lock<Core>()->Observed(), channel);
}

Bytes SheetScanner::Memory() const { return Lock<Core>()->memory; }
Bytes SheetScanner::Flash() const { return Lock<Core>()->flash.Content(); }

void SheetScanner::SetMemory(std::uint8_t address, const Bytes& bytes) {
  const auto core = Lock<Core>();
  // The address is one byte and wraps from 255 to 0; the remainder then keeps it inside the
  // memory.
  for (const std::uint8_t byte : bytes) core->memory[address++ % core->memory.size()] = byte;
}

Page CalibrationSheet() {
  constexpr std::uint8_t kGrey[] = {0xDA, 0xDC, 0xE1};
  picture::Picture image(9, 11, 3, 8);
  // Three bytes make a pixel, so the remainder picks the channel: byte 4 gets 0xDC.
  for (std::size_t i = 0; i < image.Bytes().size(); ++i) image.Bytes()[i] = kGrey[i % 3];
  return {std::move(image), 1};
}

namespace {

// Just the first page is used, and the list must not be empty.
void Load(SheetScanner& scanner, const std::vector<Page>& pages) { scanner.InsertSheet(pages.front()); }

constexpr NamedFault<SheetScanner> kFaults[] = {
    {"jam", [](SheetScanner& scanner) { scanner.JamAt(300); }},
    {"paper-out", [](SheetScanner& scanner) { scanner.RemoveSheet(); }},
    {"uncalibrated", [](SheetScanner& scanner) { scanner.SetMemory(96, Bytes(16)); }},
    {"stalled-motor", [](SheetScanner& scanner) { scanner.StallMotor(); }},
};

}  // namespace

Model SheetModel() { return DeviceModel<SheetScanner, Load, kFaults>("sheet"); }

}  // namespace sim
