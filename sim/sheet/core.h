// The sheet scanner's controller chip: vendor requests reach its registers, and the bulk pipes its memories.
#pragma once

#include <optional>

#include "sim/sheet/flash.h"
#include "sim/sheet/paper_path.h"
#include "sim/sheet/scan.h"
#include "sim/wire/api/device_core.h"

namespace sim::sheet {

class Core : public DeviceCore {
 public:
  explicit Core(const SheetScannerConfig& config);

  std::size_t In(std::span<std::uint8_t> buffer) override;
  bool Out(ByteSpan bytes) override;
  bool Control(const platform::usb::ControlRequest& request, std::span<std::uint8_t> data) override;
  bool SendingImage() const override;
  void Interrupt() override { transfer_ = {}; }
  void PowerUp() override;

  bool Scanning() const { return run_.has_value(); }
  // Brings the registers that report something up to date.
  const Chip& Observed();

  SheetRecord record;
  Bytes memory;
  Flash flash;
  PaperPath paper;
  std::uint8_t keys = 0;
  std::optional<std::uint32_t> jamLine;
  bool motorStalled = false;
  float brightness = 1;

 private:
  struct Transfer {
    bool write = false;
    std::uint32_t address = 0, remaining = 0;
    // What has come so far, or all that is to go.
    Bytes bytes{};
  };
  struct Run {
    Scan scan;
    // On the sheet, at the feed resolution.
    std::int64_t firstLine = 0;
    std::uint32_t linesMade = 0;
    Bytes line{};
    std::size_t sent = 0;
  };

  bool ControlIn(std::uint16_t value, std::uint16_t index, std::span<std::uint8_t> data);
  bool ControlOut(std::uint16_t value, std::uint16_t index, ByteSpan data);
  Bytes ReadRegisters(std::uint8_t first, std::size_t count);
  void WriteRegister(std::uint8_t number, std::uint8_t value);
  bool WriteMemory(std::uint16_t index, ByteSpan data);

  bool BeginTransfer(bool write, ByteSpan setup);
  std::span<std::uint8_t> TablesAt(std::uint32_t address, std::size_t length);
  std::size_t SendImage(std::span<std::uint8_t> buffer);

  void Move();
  void StartScan();
  void MakeLine();

  SheetScannerConfig config_;
  Chip chip_;
  Transfer transfer_;
  std::optional<Run> run_;
  bool setUp_ = false, memoryWritable_ = false;
  std::uint8_t latchedKeys_ = 0;
  int movingRequests_ = 0;
  // In 1/1200 inch.
  std::int64_t fedSinceClear_ = 0;
};

}  // namespace sim::sheet
