// The front end: passes the command protocol through to a scanner that speaks it, and reworks FS W and FS G so that
// grey is scanned in colour and every line is cleaned of dust.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "interpreters/frame/api/dust_remover.h"
#include "interpreters/frame/api/interpreter.h"

namespace front {

using Bytes = std::span<std::uint8_t>;

class CCmdDevice {
 public:
  CCmdDevice(PmddReadWriteProc read, PmddReadWriteProc write, void* userData)
      : read_(read), write_(write), userData_(userData) {}
  bool Write(const std::uint8_t* buffer, std::uint32_t length) const;
  bool Read(std::uint8_t* buffer, std::uint32_t length) const;

 private:
  PmddReadWriteProc read_, write_;
  void* userData_;
};

struct _IMAGE_INFO {
  std::uint32_t enabled = 0, greyMode = 0, sourceType = 0, resolution = 0, width = 0, height = 0;
  std::uint8_t components = 0, bits = 0;
  std::uint32_t hostLineBytes = 0, deviceLineBytes = 0, blockBytes = 0;
};

struct _FSG_INFOBLOCK {
  std::uint8_t start = 0, status = 0;
  std::uint32_t blockBytes = 0, blocksBeforeLast = 0, lastBytes = 0;
};

// The noise value, the thresholds and the DICE flag of a source and resolution.
struct IC2 {
  static void GetNoiseRemoveValue(const _IMAGE_INFO& description, std::uint8_t& noise);
  static void GetThreshold(const _IMAGE_INFO& description, std::uint32_t& t1, std::uint32_t& t2, std::uint32_t& t3);
  static void GetDICEFlag(const _IMAGE_INFO& description, std::uint8_t& flag);
};

// The source type of an FS W block, from its option byte and bytes 37 and 38.
std::uint32_t SourceType(std::uint8_t option, std::uint8_t byte37, std::uint8_t byte38);
// The description of a kept FS W block; `rewritten` is what goes to the device.
_IMAGE_INFO GetScanFSWParam(const std::array<std::uint8_t, 64>& block, std::array<std::uint8_t, 64>& rewritten);
// Grey from one colour line.
void Color2Gray(const std::uint8_t* colour, std::uint8_t* grey, std::uint32_t width, int bits, std::uint32_t mode);

class CCmdScan {
 public:
  CCmdScan(const CCmdDevice& device, const _IMAGE_INFO& image) : device_(device), image_(image) {}

  // Sends FS G and reads the device's information block.
  bool GetImageHeader();
  const _FSG_INFOBLOCK& DeviceInfo() const { return info_; }
  // The next cleaned device line, which stays valid until the next call.
  const std::uint8_t* GetScanLine();
  // The status of the device block that the last line came from.
  std::uint8_t BlockStatus() const { return lineStatus_; }
  bool CancelScanning();

 private:
  bool ReadBlock();
  const std::uint8_t* NextDeviceLine();

  const CCmdDevice& device_;
  _IMAGE_INFO image_;
  _FSG_INFOBLOCK info_;
  interpreter::DustSettings dust_;
  interpreter::DustRemover remover_;
  bool cleans_ = false, primed_ = false;
  std::vector<std::uint8_t> block_, work_;
  std::uint32_t blockLength_ = 0, blockLines_ = 0, lineIndex_ = 0, blocksRead_ = 0, lineCounter_ = 0;
  std::uint8_t status_ = 0, aheadStatus_ = 0, lineStatus_ = 0;
  bool cancel_ = false;
};

class CCmdHost {
 public:
  CCmdHost(PmddReadWriteProc read, PmddReadWriteProc write, void* userData) : device_(read, write, userData) {}

  bool Write(std::uint8_t* buffer, std::uint32_t length);
  bool Read(std::uint8_t* buffer, std::uint32_t length);

  PreBufferReadFunc preBufferRead = nullptr;
  std::int32_t error = 0;

 private:
  enum Command : std::uint8_t { kNone = 0, kFsW = 15, kFsG = 16 };
  void CheckCommand(const std::uint8_t* buffer, std::uint32_t length);
  bool FsW(std::uint8_t* buffer, std::uint32_t length, bool write);
  bool FsG(std::uint8_t* buffer, std::uint32_t length, bool write);
  bool GetDataBlock(std::uint8_t* buffer, std::uint32_t length);
  void End() { command_ = kNone, phase_ = 0; }

  CCmdDevice device_;
  std::unique_ptr<CCmdScan> scan_;
  std::array<std::uint8_t, 64> fsw_{};
  _FSG_INFOBLOCK hostInfo_;
  std::uint32_t blocksHanded_ = 0;
  _IMAGE_INFO image_;
  std::uint8_t phase_ = 0;
  Command command_ = kNone;
};

}  // namespace front
