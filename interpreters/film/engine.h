// The command engine: takes the host's exchanges of the command protocol phase by phase and answers them by driving
// the device.
#pragma once

#include <array>
#include <cstdint>

#include "interpreters/film/channel.h"
#include "interpreters/film/device/api/scanner_device.h"
#include "interpreters/film/pipeline.h"
#include "interpreters/film/records.h"
#include "interpreters/film/scan_state.h"
#include "interpreters/frame/api/frame.h"

namespace film {

inline constexpr std::uint8_t kPrefixEsc = 0x1B, kPrefixFs = 0x1C, kPrefixSingle = 0x1F;

class cScanner : public interpreter::CommandEngine {
 public:
  explicit cScanner(interpreter::CUSBDriver& usb);
  ~cScanner() override;

  bool ProcessCommand(MutableBytes buffer) override;

  bool init_scanner();
  bool init_parameter();
  bool ESC_INIT();
  bool GetScannerStatus(std::uint8_t& out);
  bool lamp_on(std::uint8_t flatbedCode);
  bool lamp_off(std::uint8_t flatbedCode);
  bool Option_Detect();
  bool Get_First_Plug_In_Time_Stamp();

  // The kind of scan that the table selects.
  bool TPU_Scan() const;
  bool IR_Scan() const;
  bool CheckScanType(std::uint8_t optionType, std::uint8_t source, int which);
  void calculate_max_scan_area(std::uint8_t prefix);
  // The sizes, switches and thresholds of the scan that the parameters describe; may lower Bit_Depth to 8.
  bool Calculate_Pixel(device::stScanning_Param& p);
  // Line counts, blocks and the carriage's start; false when the parameters ask for no lines.
  bool Calculate_Line(const device::stScanning_Param& p);
  // Raw lines that the reordering takes before its first whole line.
  std::uint32_t ReorderDelay(const device::stScanning_Param& p) const;
  // The device's colour-row distance `which` (1 to 7) into lines.colourShift; a value outside 39 to 41 is not used.
  bool get_SSCS_param(int which);
  // The fast preview, which the device shades itself, and the pixel-adding modes of small flatbed resolutions.
  bool CheckPreview(const device::stScanning_Param& p);
  bool CheckPreview_4Pixadd(const device::stScanning_Param& p) const;
  bool CheckPreview_3Pixadd(const device::stScanning_Param& p) const;
  bool CheckPreview_2Pixadd(const device::stScanning_Param& p) const;

  // Parameter handlers: each leaves ACK or NAK in Result_Byte; false only when a device transfer failed.
  bool ESC_A(ByteSpan block, std::uint8_t prefix);
  bool ESC_C(std::uint8_t value);
  bool ESC_D(std::uint8_t value);
  bool ESC_d(std::uint8_t value, std::uint8_t prefix);
  bool ESC_e(std::uint8_t value, std::uint8_t prefix);
  bool ESC_g(std::uint8_t value);
  bool ESC_N(std::uint8_t value);
  bool ESC_R(ByteSpan block, std::uint8_t prefix);
  bool ESC_t(std::uint8_t value);
  bool ESC_Z(std::uint8_t value);
  bool ESC_z(ByteSpan block);
  bool ESC_0xCC(std::uint8_t value);
  bool ESC_0xD7(std::uint8_t value);
  void ESC_w() { Lamp_Flags |= 0x80; }
  static std::uint8_t Determine_User_Gamma_OE(ByteSpan curve);

  // Information and maintenance replies, written into the host's buffer.
  bool ESC_I(MutableBytes out);
  bool ESC_i(MutableBytes out);
  bool ESC_S(MutableBytes out);
  bool ESC_f(MutableBytes out);
  bool ESC_0xC9(MutableBytes out);
  bool ESC_0xCA(MutableBytes out);
  bool ESC_0xD2(MutableBytes out, int channel);
  bool ESC_0xD3(MutableBytes out, int channel);
  bool ESC_0xD4(MutableBytes out, int step, std::uint8_t selector);
  bool ESC_0xD6(MutableBytes out, int step);
  bool ESC_0xD8(ByteSpan block);
  bool ESC_0xD9(MutableBytes out);
  bool ESC_0xDA(ByteSpan block);
  bool ESC_0xDE(ByteSpan block);
  bool ESC_0xE1(ByteSpan block);
  bool ESC_0xE2(MutableBytes buffer, int step);
  bool GetOriginInfo(std::uint8_t source);
  bool SendOriginInfo();
  std::uint32_t ReplyLength(std::uint8_t code) const;  // of the information replies with a header

  bool FS_F(MutableBytes out);
  bool FS_I(MutableBytes out);
  bool FS_S(MutableBytes out);
  bool FS_W(ByteSpan block);

  // Image delivery.
  bool ESC_G(MutableBytes buffer, int step);
  bool FS_G(MutableBytes buffer, int step);
  bool scan_cancel(bool finished);
  bool scan_free_memory();
  bool ReadImageFrScanner(MutableBytes buffer, std::uint32_t count);
  bool CheckDataBuffer(bool restart);
  bool ReadImageFrBuffer(MutableBytes line);
  bool ReadImageData(MutableBytes line);
  bool CalculateTransferParam();
  // Whether a header may promise data: a scan is under way or a retained stream waits.
  bool TransferOpen() const;
  // The second stream of a dual-light scan: chunks for the whole image, and line `index` of them (empty beyond).
  bool AllocateRetained();
  MutableBytes RetainedLine(std::uint32_t index);

  DeviceChannel channel;
  interpreter::CUSBDriver& usb;
  // The device side: register programming and calibration; it holds the scan's working parameters.
  device::Device device{channel};

  // The phase machine.
  std::uint8_t First_Call = 1, Phase = 0, Cmd_Prefix = 0, Cmd_Code = 0;
  std::uint8_t Fatal_Flag = 0, Holder_Error = 0, Abort_Flag = 0;
  std::uint8_t Result_Byte = interpreter::kAck, Colour_Cycle = 0, End_Of_Scan = 0;
  // Kept by the channel, which the device side shares.
  std::uint8_t& Option_Type = channel.Option_Type;
  bool& Warmup_Flag = channel.Warmup_Flag;
  std::uint8_t prepared = 0;

  // The host's settings.
  stESC_CMD ESC_CMD;
  std::array<std::array<std::uint8_t, 256>, 3> userGamma{};
  std::array<std::uint8_t, 3> userGammaValue{10, 10, 10};
  std::uint8_t Lamp_Flags = 0, IR_Standard = 1;
  std::uint32_t maxWidth = 0, maxHeight = 0, mainExtent = 0, subExtent = 0;

  // What the maintenance commands keep.
  std::array<std::uint8_t, 10> Or_param{};
  std::array<std::uint8_t, 38> TPUOr_param{};
  std::array<std::uint8_t, 28> EATT_param{};
  std::uint32_t memoryAddress = 0;
  std::uint16_t memoryLength = 0;
  std::uint32_t odtImageBytes = 0;
  std::uint32_t previewShadingCount = 0;
  std::uint8_t previewShadingWidth = 0;
  std::array<std::uint8_t, 2> e2Parameter{};
  std::int32_t mainCompensation = 0, subCompensation = 0;

  // The scan.
  device::stScanning_Param& ESC_G_Scan_Param = device.ESC_G_Scan_Param;
  ScanState Scan;
  ScanBuffers buffers;
  std::uint32_t transferSize = 65536;
  LineProcessing lines;
  // The main-scan magnification of infrared passes in 1/100000, which the holder-hole registration finds.
  std::uint32_t mainscan_comp = 100000;

 private:
  bool FirstCall();
  bool PhaseCommand(MutableBytes buffer);
  bool PhaseReply(MutableBytes buffer);
  bool PhaseAcknowledge(MutableBytes buffer);
  bool EscReply(MutableBytes buffer);
  bool EscAcknowledge(MutableBytes buffer);
  bool FsReply(MutableBytes buffer);
  bool FsAcknowledge(MutableBytes buffer);
  bool ParameterBlock(MutableBytes buffer);
  bool Header(MutableBytes buffer, std::uint32_t length);
  bool ColourHeader(MutableBytes buffer);
  bool PlaneReply(MutableBytes buffer);
  std::uint32_t PlaneLength() const;  // of the planes that the colour headers announce
  bool PlaneAcknowledge();
  bool SetAck(MutableBytes buffer, std::uint8_t byte, std::uint8_t next);
  bool FeederByte(std::uint8_t& out, const std::array<std::uint8_t, 2>& status) const;
  bool BlockHeader(MutableBytes buffer);
  bool BlockData(MutableBytes buffer);
  bool InformationBlock(MutableBytes buffer);
  bool FsDataBlock(MutableBytes buffer);
  bool FinishTransfer();
  bool StartScanSetUp(std::uint8_t prefix);
  bool ErrorFlags() const;
  bool EnsureReadLine();
};

}  // namespace film
