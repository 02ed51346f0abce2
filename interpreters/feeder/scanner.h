// The command engine of the feeder interpreter: it answers the command protocol for a duplex sheet feeder whose
// firmware takes 16-byte command blocks.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "interpreters/frame/api/frame.h"

namespace interpreter::feeder {

// Holds the feeder engine's whole state and declares the steps that turn host commands into device
// blocks. ProcessCommand is the override through which the frame drives it, and the table of
// Command entries ties protocol letters to reply methods. The area limits are worked out from
// cmd_, while the scan geometry and the blocks that program the device come from work_. The set-up
// methods pass their results on through members, not return values, so their order counts:
// Calculate_Pixel goes before Calculate_Line, which reads oneLine_, and before Set_Scan_Param,
// which sends the widths.
struct Device_status {
  std::uint32_t code = 0;
  std::uint8_t sensors = 0, busy = 0, state0 = 0, state1 = 0;
};

struct Image_status {
  std::uint32_t code = 0;
  std::uint8_t sheetFlags = 0, sides = 0, lines = 0;
  std::uint32_t produced = 0;
};

// The host's parameters.
struct stESC_CMD {
  // The defaults describe colour at 8 bits: 0x13 is the 19 that set-up tests for when it chooses
  // three components. For gamma, 3 picks the straight base curve and 4 the 1.8 curve. A blockLines
  // of 0 means one line per block, and an extra40 of 0xFF asks for continuous feeding, granted
  // only for short pages.
  std::uint32_t mainRes = 0, subRes = 0, left = 0, top = 0, width = 0, height = 0;
  std::uint8_t colour = 0x13, bits = 8, option = 0, escG = 0, blockLines = 0, gamma = 3, threshold = 0x80, escN = 0,
               escCC = 0, extra39 = 0, extra40 = 0;
};

// One side's page, held in a primary and an overflow buffer.
struct PageBuffer {
  std::vector<std::uint8_t> bytes;
  std::uint32_t capacity = 0, written = 0, available = 0, readIndex = 0;
};

struct SideBuffers {
  std::array<PageBuffer, 2> part;
  std::uint32_t received = 0, remaining = 0, topSkip = 0, topMargin = 0;
  // Each part counts its own reads, so a side's total is their sum: 40 in the primary and 5 in the
  // overflow give 45.
  std::uint32_t Taken() const { return part[0].readIndex + part[1].readIndex; }
};

class cScanner : public CommandEngine {
 public:
  static constexpr std::uint64_t kLargestBuffer = 165'240'000;
  static constexpr std::uint32_t kChunk = 65'536;

  explicit cScanner(CUSBDriver& usb);
  ~cScanner() override;

  bool ProcessCommand(MutableBytes buffer) override;

  // Device blocks.
  bool SendSF_Command(std::uint8_t opcode, std::uint8_t sub, std::uint16_t parameter, std::uint32_t length,
                      std::uint8_t statusFlag);
  bool ReadDeviceStatus();
  bool ReadImageStatus();
  void DecodeScannerErrorCode(std::uint32_t code);
  bool ReadScannerStatus(std::uint8_t& out);
  bool GetScannerStatus(std::uint8_t& out);
  bool ReadScannerSensorStatus(std::uint8_t& out);
  bool CheckScannerReady();
  bool ReadNVRAM();
  bool WriteNVRAM(ByteSpan data, std::uint16_t address);
  bool ReadDRAM(MutableBytes data, std::uint16_t address);
  bool WriteDRAM(ByteSpan data, std::uint16_t address);
  bool GetScannerCapability();
  bool GetScaling();
  bool GetSkewing();
  bool GetPushButtonStatus(std::uint8_t& out);
  bool SetTwainOpen();
  bool SetTwainClose();
  bool SetMacDefaultString();
  bool Get_First_Plug_In_Time_Stamp();
  bool Upload_ESC_Param();
  bool UpdateScannerScanParam();

  // Set-up.
  void calculate_max_scan_area(bool fs);
  void Calculate_Pixel();
  void Calculate_Line();
  bool Set_Scan_Param();
  // Takes no size for out, which must have room for 1,024 bytes. Nothing is written unless
  // work_.gamma is 3 or 4.
  void Set_LUT(const std::array<std::uint8_t, 256>& user, std::uint8_t* out) const;
  bool SetGamma();
  void Set_Graphic_Process();
  bool Send_Graphic_Process_Param();
  bool Send_Grey_Param();
  bool Send_Color_Matrix();

  // Data path.
  bool Init_Scanning(bool isEsc);
  bool ReadImageFrBuffer(std::uint8_t* destination);
  bool CheckDataBuffer();
  bool Read_Remain_Data();
  bool ReadImageFrScanner(std::uint8_t* buffer, std::uint32_t lines);
  bool start_scan();
  bool stop_scan();
  bool StopScan();
  bool abort_scan();
  bool scan_cancel(bool noAbort);
  void AdvanceSide();
  bool ImageBlock(MutableBytes buffer, bool fs);
  bool EndOfPage(bool pageOk, bool hostStop);

  std::uint8_t phase() const { return phase_; }
  const Device_status& deviceStatus() const { return dev_; }
  // Hands out the very array that SetGamma sends. In gamma modes 3 and 4 SetGamma rebuilds it
  // first, so a caller's changes are lost; in other modes they go to the device as they stand.
  std::array<std::uint8_t, 3 * 1024>& gammaTables() { return gammaOut_; }

 private:
  // One command of the protocol, as the table in commands.cpp lists it.
  struct Command {
    std::uint8_t prefix, letter;
    std::uint16_t parameterBytes = 0;
    std::uint16_t headerBytes = 0, directBytes = 0;
    // The reply methods below share this signature, so that a table entry can name one of them;
    // null when the entry names none.
    bool (cScanner::*reply)(MutableBytes out) = nullptr;
    bool checksReady = false;  // before it sends the header
  };
  static const Command* Find(std::uint8_t prefix, std::uint8_t letter);
  bool PushButtonReply(MutableBytes out);
  bool IdentityReply(MutableBytes out);
  bool RegionReply(MutableBytes out);
  bool StatusReply(MutableBytes out);
  bool SensorReply(MutableBytes out);
  bool CapabilityReply(MutableBytes out);
  bool FsCapabilityReply(MutableBytes out);

  bool FirstCall();
  bool ReadDeviceStatusBlock();
  bool init_scanner();
  bool Acknowledge(MutableBytes buffer);
  bool NewCommand(MutableBytes buffer);
  bool ReplyStep(MutableBytes buffer);
  bool Header(MutableBytes buffer, std::uint16_t length);
  std::uint8_t Parameter(std::uint8_t letter, ByteSpan block, bool fs);
  std::uint8_t SetArea(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h, std::uint32_t step);
  std::uint8_t SetResolution(std::uint32_t main, std::uint32_t sub, bool fs);
  bool BuildIdentityText();
  bool ExtendedStatus(MutableBytes out);
  bool FsExtendedStatus(MutableBytes out);
  bool ParameterStatus(MutableBytes out);
  bool FsParameterStatus(MutableBytes out);
  // Leaves out e292_ and fatal_, which AnyError adds, so a caller can tell a page's errors from
  // the wider set.
  bool AnyPageError() const { return e291_ || e49_ || e54_ || e270_ || e264_; }
  bool AnyError() const { return AnyPageError() || e292_ || fatal_; }
  bool EscGHeader(MutableBytes buffer);
  bool FsGInfo(MutableBytes buffer);
  bool AllocatePages();
  void StoreLine(int side, const std::uint8_t* line);
  std::uint32_t Step() const;

  CUSBDriver& usb_;
  std::array<std::uint8_t, 16> block_{};
  Device_status dev_;
  Image_status img_;

  // Engine state.
  bool first_ = true;
  std::uint16_t counterSelector_ = 0;
  std::uint8_t phase_ = 0, prefix_ = 0, letter_ = 0, reply_ = kAck, d2State_ = 0, spare_ = 0;
  bool errorStatus_ = false;
  // Send_Graphic_Process_Param fails while fatal_ is set, even if an earlier step set it.
  bool fatal_ = false, e49_ = false, e54_ = false, e264_ = false, e270_ = false, e291_ = false, e292_ = false;
  std::array<std::array<std::uint8_t, 256>, 3> userGamma_{};
  std::array<std::uint8_t, 3 * 1024> gammaOut_{};
  // pageWidth_ keeps the full 8.5 inches in pixels while maxWidth_ is capped at 5104: in colour at
  // 1200 dpi they are 10200 and 5104. The two heights get the same value.
  std::uint32_t maxWidth_ = 0, pageWidth_ = 0, maxHeight_ = 0, pageHeight_ = 0;
  std::uint32_t firmware_ = 0;
  std::array<std::int16_t, 8> scalingSkew_{};
  std::array<std::uint8_t, 192> nvram_{};
  bool nvramRead_ = false;
  std::array<std::uint32_t, 12> counters_{};
  std::array<std::uint8_t, 48> mirror_{};
  std::array<std::uint8_t, 28> identity_{};
  bool identityBuilt_ = false;
  stESC_CMD cmd_;

  // Working parameters and geometry.
  stESC_CMD work_;
  bool workIsEsc_ = false;
  std::uint8_t fill_ = 0xFF;
  bool oneLine_ = false;
  std::uint32_t components_ = 1, alignedWidth_ = 0, deviceLineBytes_ = 0, bufferLineBytes_ = 0, hostLineBytes_ = 0;
  // For 60 lines in blocks of 16, blocks_ is 4 and lastLines_ is 12.
  std::uint32_t requestedLines_ = 0, height_ = 0, linesPerBlock_ = 1, blocks_ = 0, lastLines_ = 0, blocksLeft_ = 0;
  std::uint32_t blockLines_ = 0, pageLines_ = 0;
  // Goes to the device as 45 four-byte words, 180 bytes, so its size is tied to the length in
  // Send_Graphic_Process_Param.
  std::array<std::uint32_t, 45> graphic_{};

  // Scan flags.
  bool setupNeeded_ = true, duplex_ = false, continuous_ = false, scanning_ = false, scanStarted_ = false;
  int side_ = 0;
  bool endOfPage_ = false, abortGuard_ = false;
  std::array<SideBuffers, 2> sides_;
  std::vector<std::uint8_t> transfer_, line_;
};

}  // namespace interpreter::feeder
