#pragma once

#include <vector>

#include "scan/driver/commands/std_scan_cmd.h"
#include "scan/driver/pixels/color_matrix.h"
#include "scan/driver/pixels/image_construct.h"

namespace PMDD {

// The standard command set for the simplest scanners, which send what their sensor sees. The host puts the colour
// rows together, corrects the colours, sharpens and mirrors.
class D1StdScanCmd : public StdScanCmd {
 public:
  using StdScanCmd::StdScanCmd;

 protected:
  bool BuildScannerInfo() override;
  bool SetupScanParameter() override;
  bool DeliverLine(std::span<std::uint8_t> out) override;
  bool InterpreterReportsProgress() const override { return ProtocolCmd::InterpreterReportsProgress(); }

 private:
  bool SendModeSettings();
  bool SetupImageProcessParameter(std::int64_t lineGap);
  void PrepareSharpness(bool hasLineGap);
  bool DoImageProcess();

  D1Identity d1_;
  // The heights of the units before the room for the line gap was taken off.
  std::uint32_t fullFlatbedHeight_ = 0;
  std::uint32_t fullOptionHeight_ = 0;

  std::optional<ImageConstruct> reconstruction_;
  std::optional<RoundedMatrix> matrix_;
  std::vector<double> sharpnessTable_;  // empty when the page is not sharpened
  Bytes pixels_;
  Bytes sharpened_;
};

// The same, behind an interpreter plug-in.
class NSStdScanCmd : public D1StdScanCmd {
 public:
  using D1StdScanCmd::D1StdScanCmd;
};

}  // namespace PMDD
