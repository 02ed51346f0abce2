// The command engine's share of a scan set-up and of the lamp test: its parameter table, status, preview decisions,
// geometry, line processing and transfer plan, handed to the device side's set-up.
#include <algorithm>

#include "interpreters/film/device/api/device.h"
#include "interpreters/film/device/api/scan_setup.h"
#include "interpreters/film/engine.h"

namespace film::device {
namespace {

void PutU16(std::array<std::uint8_t, 38>& record, std::size_t at, std::uint16_t value) {
  // Values that would cross the end of the record are left out, which CopyOrigin relies on for its
  // last hole.
  if (at + 1 >= record.size()) return;
  record[at] = static_cast<std::uint8_t>(value);
  record[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// The film-unit origin record in the engine's layout, for the maintenance commands that report it.
void CopyOrigin(const TPUOrigin& origin, std::array<std::uint8_t, 38>& record) {
  record[0] = origin.visible;
  record[1] = origin.infrared;
  const std::pair<const TPUOrigin::Hole*, std::size_t> holes[] = {
      {&origin.visibleA, 2}, {&origin.visibleB, 12}, {&origin.infraredA, 22}, {&origin.infraredB, 32}};
  // Each hole takes ten bytes: the found flag, an unwritten byte, then four 16-bit values. For the
  // hole at 32, y fills bytes 36 and 37, the end of the record, so width and height are not
  // stored.
  for (const auto& [hole, at] : holes) {
    record[at] = hole->found;
    PutU16(record, at + 2, hole->x);
    PutU16(record, at + 4, hole->y);
    PutU16(record, at + 6, hole->width);
    PutU16(record, at + 8, hole->height);
  }
}

// Lets the device side's set-up call back into the engine. Each step works on the shared cScanner
// and copies what the other side needs between its ScanState, the device and DeviceScanState. It
// holds only a reference, so the scanner must outlive it.
class EngineSetup : public SetupHost {
 public:
  explicit EngineSetup(cScanner& scanner) : scanner_(scanner) {}

  void PrepareWorkingParameters(stScanning_Param& p) override {
    const stESC_CMD& t = scanner_.ESC_CMD;
    ScanState& s = scanner_.Scan;
    // Clears the last scan's choices, because ReadStatusAndPreview skips the remaining checks once
    // one applies and would leave their old values standing.
    s.previewScan = s.fourPixelAdd = s.threePixelAdd = s.twoPixelAdd = 0;
    s.statusBit3Value = 2;
    p.Main_Res = t.Main_Res;
    p.Sub_Res = t.Sub_Res;
    p.Pixel_Start = t.Pixel_Start;
    p.Line_Start = t.Line_Start;
    p.Pixel_Num = t.Pixel_Num;
    p.Line_Num = t.Line_Num;
    p.Mode_g = t.Mode_g;
    p.Device_Color = 0x13;
    p.Bit_Depth = p.Output_Depth = t.Bit_Depth;
    p.Color_Mode = t.Color_Mode;
    p.Block_Lines = t.Block_Lines;
    p.Threshold = t.Threshold;
    p.Correction_Flags = t.Correction_Flags;
    p.Gamma_Select = t.Gamma_Select;
    p.Film_Type = t.Film_Type;
    p.Source = t.Source;
    p.PICE_Pass = t.PICE_Pass;
    p.Lamp_Select = t.Lamp_Select;
    const std::uint8_t option = scanner_.Option_Type;
    // Source and option unit together decide the scan kind. Later steps, such as the choice
    // between ordinary and dual-light reordering, test these flags.
    p.TPU_Flag = scanner_.CheckScanType(option, t.Source, 1);
    p.IR_Flag = scanner_.CheckScanType(option, t.Source, 2);
    p.FB_Flag = scanner_.CheckScanType(option, t.Source, 0);
    p.PICE_Flag = scanner_.CheckScanType(option, t.Source, 4);
    Device& device = scanner_.device;
    device.IR_Standard = scanner_.IR_Standard;
    // Errors of an earlier set-up must not show up as results of this one, since Init_Scanning
    // copies them back to the scanner.
    device.Fatal_Flag = false;
    device.Holder_Error = device.Window_Error = 0;
    device.prepared = scanner_.prepared != 0;
  }

  bool ReadStatusAndPreview(DeviceScanState& scan) override {
    ScanState& s = scanner_.Scan;
    if (!scanner_.channel.ReadScannerStatus(scanner_.channel.status)) return false;
    // Bit 3 of the first status byte becomes 1 when clear and 2 when set: 0x08 gives 2.
    s.statusBit3Value = static_cast<std::uint8_t>(((scanner_.channel.status[0] >> 3) & 1) + 1);
    const stScanning_Param& p = scanner_.ESC_G_Scan_Param;
    // The order sets the priority: preview, then four, three and two pixels. At most one of the
    // four ends up set, so pixelAdd is unambiguous, and 0 for a preview.
    s.previewScan = scanner_.CheckPreview(p);
    if (!s.previewScan) s.fourPixelAdd = scanner_.CheckPreview_4Pixadd(p);
    if (!s.previewScan && !s.fourPixelAdd) s.threePixelAdd = scanner_.CheckPreview_3Pixadd(p);
    if (!s.previewScan && !s.fourPixelAdd && !s.threePixelAdd) s.twoPixelAdd = scanner_.CheckPreview_2Pixadd(p);
    scan.previewScan = s.previewScan;
    scan.pixelAdd = s.twoPixelAdd ? 2 : s.threePixelAdd ? 3 : s.fourPixelAdd ? 4 : 0;
    return true;
  }

  bool UpdateScannerScanParam() override { return scanner_.channel.UpdateScannerScanParam(scanner_.ESC_CMD); }

  // Positive film scans with the smallest of the three user curves' values; the others without a boost.
  bool Determine_Gamma() override {
    const stScanning_Param& p = scanner_.ESC_G_Scan_Param;
    auto& values = scanner_.userGammaValue;
    // Values of 12, 11 and 14 become 11 three times for film type 0 and 10 three times for type 1,
    // infrared or non-film scans. Other film types keep the user's values.
    if (!p.TPU_Flag || p.IR_Flag || p.Film_Type == 1) {
      values = {10, 10, 10};
    } else if (p.Film_Type == 0) {
      values.fill(*std::ranges::min_element(values));
    }
    scanner_.device.User_Exposure = values;
    scanner_.Or_param = scanner_.device.Or_param;
    return true;
  }

  bool Calculate_Pixel(stScanning_Param& p) override {
    if (!scanner_.Calculate_Pixel(p)) return false;
    scanner_.device.dustThresholds = scanner_.Scan.dustThresholds;
    return true;
  }

  bool Calculate_Line(const stScanning_Param& p, DeviceScanState& scan) override {
    // Both factors are copied before the calculations that follow; ProcessLine later uses
    // mainscan_comp for infrared lines.
    scanner_.subCompensation = scanner_.device.subscan_comp;
    scanner_.mainscan_comp = scanner_.device.mainscan_comp;
    // The reordering comes first: its delay, which the line count includes, depends on the device's row distance.
    if (!L2L_Calculate(scanner_) || !scanner_.Calculate_Line(p)) return false;
    scan.linesToRead = scanner_.Scan.linesToRead;
    scan.startPosition = scanner_.Scan.startSteps;
    return true;
  }

  bool SetUpLineProcessing(const stScanning_Param&, DeviceScanState& scan) override {
    ScanState& s = scanner_.Scan;
    if (s.dustRemoval) {
      // Made only now because L2L_Calculate, run by Calculate_Line, discards any remover. The
      // index restarts at 0 to match the new one.
      scanner_.lines.dust = std::make_unique<interpreter::DustRemover>();
      scanner_.lines.dustLineIndex = 0;
    }
    s.bypass = 0;
    if (!scanner_.CalculateTransferParam()) return false;
    scan.linesPerRead = s.linesPerRead;
    scan.lastReadLines = s.lastReadLines;
    // A plan with no reads at all also counts as a single read.
    scan.singleRead = s.reads <= 1;
    return true;
  }

  bool RetainedStreamSizes(stScanning_Param& p) override {
    // The same order as in the full set-up, stopping at the first failure. L2L_Calculate also
    // resets the line processing, so a scan's lines cannot continue across this call.
    return scanner_.Calculate_Pixel(p) && L2L_Calculate(scanner_) && scanner_.Calculate_Line(p);
  }

 private:
  cScanner& scanner_;
};

}  // namespace

bool Init_Scanning(cScanner& scanner, std::uint8_t prefix) {
  EngineSetup setup(scanner);
  Device& device = scanner.device;
  const bool started = Init_Scanning(device, setup, prefix == 0x1B ? 1 : 0);
  // The results are copied back even when the set-up failed, so the scanner still learns of device
  // errors. Fatal_Flag is only ever raised here, not cleared.
  scanner.prepared = device.prepared ? 1 : 0;
  if (device.Fatal_Flag) scanner.Fatal_Flag = 1;
  scanner.Holder_Error = device.Holder_Error;
  scanner.mainscan_comp = device.mainscan_comp;
  CopyOrigin(device.TPUOr_param, scanner.TPUOr_param);
  return started;
}

bool Lamp_Test(cScanner& scanner, std::uint8_t command, int step, std::span<std::uint8_t> plane) {
  EngineSetup setup(scanner);
  const bool lightOn = command != 0xD1;
  // 0xE5 selects the main lamp and 0xE6 the front one; any other command, including 0xD1 for light
  // off, addresses both.
  const std::uint8_t code = command == 0xE5 ? kLampMain : command == 0xE6 ? kLampFront : kLampBoth;
  return scanner.device.Lamp_Test(plane, static_cast<std::uint8_t>(step), lightOn, code, scanner.ESC_CMD.Source, setup);
}

}  // namespace film::device
