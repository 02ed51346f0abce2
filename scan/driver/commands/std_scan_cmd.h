#pragma once

#include "scan/driver/commands/protocol_cmd.h"

namespace PMDD {

// The standard command set: ESC commands only, one for each setting, and a header before every image block.
class StdScanCmd : public ProtocolCmd {
 public:
  using ProtocolCmd::ProtocolCmd;

  bool GetScannerStatus(OptionType option, std::uint32_t* status) override;
  bool GetPaperStatus(OptionType option, std::uint32_t* status) override;
  bool GetHolderType(std::uint16_t* type) override;
  bool GetCurrentMaxSize(OptionType option, std::uint32_t* width, std::uint32_t* height) override;
  bool GetPaperSize(OptionType option, DETECTED_PAPER_SIZE* size, bool* byEnd, DETECTED_PAPER_SIZE* scanSize) override;

 protected:
  bool BuildScannerInfo() override;
  void SetPixelType() override;
  bool SetupScanParameter() override;
  bool StartScanningProcess() override;
  bool ReadBlock() override;
  bool FinishPage() override;
  std::uint32_t LinesPerProgressReport() const override { return 10; }
  bool InterpreterReportsProgress() const override { return false; }
  std::optional<std::uint8_t> ReadLampStatus() override;
  bool WaitForLamp() override { return PauseForLamp(100); }
  bool SendFocusArea(const PMAFParameter& area) override;

  // Asks for a record such as EscStatus.
  template <class Record>
  std::optional<Record> AskFor(Command command) {
    const auto reply = AskWithHeader(command);
    if (!reply) return std::nullopt;
    auto record = Record::Parse(*reply);
    if (!record) FailMalformed();
    return record;
  }

  virtual bool GetScannerInquiry();
  std::optional<EscStatus> GetStatusBuffer() { return AskFor<EscStatus>(command::kStatus); }
  std::optional<EscBlockHeader> ReadBlockHeader();

  // Pieces of the set-up.
  bool SendFilmType();
  LineSpan FitSpan() const;
  bool SendArea(LineSpan span, std::int64_t lines, bool mirroredByScanner);
  bool SendBlockLines(std::size_t lines);

  Area AtResolution(Area area, std::uint32_t resolution) const;

  std::uint32_t baseResolution_ = 0;
  Area flatbedArea_;
  Area optionArea_;                            // of the feeder or the film unit
  std::optional<EscBlockHeader> firstHeader_;  // answers the start command, and belongs to the first block

 private:
  bool SendColorSettings();
  bool SendMonochromeSettings();
  bool SendToneSettings();
  std::optional<Area> UnitArea(OptionType option, const EscStatus& status);
};

}  // namespace PMDD
