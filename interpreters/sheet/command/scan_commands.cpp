// The commands that set up and run a scan.
#include <algorithm>
#include <cstring>
#include <vector>

#include "interpreters/sheet/command/state.h"
#include "interpreters/sheet/shims.h"
#include "platform/core/api/bytes.h"

namespace sheet {
namespace {

// Stores the host's scan settings in the shared img and line counters, starts the scan, and hands
// the image over block by block. SetScanParameter takes a whole setup in one record, while the
// smaller setters each change a part and build on one another. StartScanStandard checks the setup,
// loads the shading and starts the motor and sensor. ReadImageData then discards the lines above
// the window and fills one block per call, until StopScan or AbortScanning ends the scan. Many
// failures are answered with kAck and shown only through the fatal bits, so a caller must look at
// the status as well as the result.
constexpr std::uint32_t kScanFlags = 0x00010300;
constexpr int kPreFeedLines = 16;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

int DropoutOf(std::uint8_t colour) {
  switch (colour) {
    case 0x30: return 2;
    case 0x20: return 1;
    case 0x10: return 0;
    default: return 4;
  }
}

void SetFatal() {
  g_byStatus |= 0x80;
  g_byErrorCode |= 0x80;
}

ITEM* Setting(const char* key) { return Device().Attribute(key); }

// A setting that is absent, a string or without values is left alone, and the caller is not told.
void SetFirst(const char* key, int value) {
  if (ITEM* item = Setting(key); item != nullptr && !item->IsString() && item->count >= 1) item->values[0] = value;
}

void SetGammaSetting(int on, int gamma) {
  if (ITEM* item = Setting("EnableGamma"); item != nullptr && !item->IsString() && item->count >= 2) {
    item->values[0] = on;
    item->values[1] = gamma;
  }
  SetFirst("EnableContrast", 0);
  SetFirst("EnableBrigntness", 0);
}

}  // namespace

int SetResolution(const std::uint8_t* data, std::uint32_t length) {
  if (length < 4) return kNak;
  img.resolution = U16(data);
  img.subResolution = U16(data + 2);
  return kAck;
}

int SetScanArea(const std::uint8_t* data, std::uint32_t length) {
  if (length < 8) return kNak;
  img.xOffset = U16(data);
  img.yOffset = U16(data + 2);
  img.pixels = (U16(data + 4) + 3) / 4 * 4;
  // Uses the depth already in img, so SetDataFormat must come before this call. SetDataFormat in
  // turn relies on the mono flag from SetScanColor, which makes the order colour, format, area.
  img.bytesPerLine = img.bits * img.pixels / 8;
  img.lines = U16(data + 6);
  return kAck;
}

int SetScanColor(const std::uint8_t* data, std::uint32_t length) {
  if (length < 1) return kNak;
  m_nIsMonoScan = 1;
  if (data[0] == 0x13) {
    m_nIsMonoScan = 0;
    img.dropout = 0;
  } else {
    img.dropout = static_cast<std::int16_t>(DropoutOf(data[0]));
  }
  return kAck;
}

int SetDataFormat(const std::uint8_t* data, std::uint32_t length) {
  if (length < 1) return kNak;
  const bool mono = m_nIsMonoScan != 0;
  if (data[0] == 16) {
    img.bits = mono ? 16 : 48;
  } else if (data[0] == 1) {
    // One bit per pixel exists for mono scans alone; a colour scan is refused and keeps its old
    // depth.
    if (!mono) return kNak;
    img.bits = 1;
  } else {
    img.bits = mono ? 8 : 24;
  }
  return kAck;
}

int SetGammaCorrection(float gamma) {
  if (!IsDeviceReady()) return 0;
  // The setting holds gamma in hundredths, so 2.5 is stored as 250.
  SetGammaSetting(1, static_cast<int>(gamma * 100.f));
  return 1;
}

int DownloadGammaTable(const std::uint8_t* data, std::uint32_t length) {
  // The data is one selector byte followed by a 256-byte table.
  if (length < 1 + 256 || !IsDeviceReady()) return 0;
  SetFirst("EnableGamma", 1);
  int result = 0;
  switch (data[0]) {
    case 'R':
    case 'r': return Device().SetUserMap(data + 1, 0);
    case 'G':
    case 'g': return Device().SetUserMap(data + 1, 1);
    case 'B':
    case 'b': return Device().SetUserMap(data + 1, 2);
    case 'M':
    case 'm':
      for (int c = 0; c < 3; ++c) result = Device().SetUserMap(data + 1, c);
      return result;
    default: return 0;
  }
}

int SetScanThreshold(const std::uint8_t* data, std::uint32_t length) {
  if (length < 1) return kNak;
  Device().BWThreshold() = data[0];
  return kAck;
}

int SetScanMode(const std::uint8_t*, std::uint32_t length) {
  if (length < 1) return kNak;
  img.source = 8;
  return kAck;
}

int SetLineCounter(const std::uint8_t* data, std::uint32_t length) {
  if (length < 1) return kNak;
  m_nMultiLineCounter = data[0];
  return kAck;
}

// Checks and stores are interleaved: a refusal leaves img with the fields stored up to that point.
int SetScanParameter(const std::uint8_t* data, std::uint32_t length) {
  if (length < 64) return kNak;
  platform::ByteReader in(std::span(data, 64), std::endian::little);
  const std::uint32_t mainDpi = in.U32(), subDpi = in.U32(), left = in.U32(), top = in.U32(), width = in.U32(),
                      height = in.U32();
  const std::uint8_t colour = data[24], depth = data[25], blockLines = data[28], gamma = data[29], threshold = data[33];
  img.source = 8;
  if (depth == 1) {
    img.bits = 1;
    img.dropout = static_cast<std::int16_t>(DropoutOf(colour));
  } else if (colour == 0x13) {
    img.bits = depth == 8 ? 24 : 48;
  } else {
    img.bits = depth == 8 ? 8 : 16;
    img.dropout = static_cast<std::int16_t>(DropoutOf(colour));
  }
  // Capped before the cast, so that a huge value cannot turn negative; the next test then refuses
  // it.
  img.resolution = static_cast<std::int32_t>(std::min<std::uint32_t>(mainDpi, 0x7FFFFFFF));
  if (mainDpi != 300 && mainDpi != 600) return kNak;
  img.subResolution = static_cast<std::int32_t>(std::min<std::uint32_t>(subDpi, 0x7FFFFFFF));
  if (subDpi != 150 && subDpi != 300 && subDpi != 600 && subDpi != 1200) return kNak;
  // The window must lie on the sheet: at most 8.5 inches from the left edge, and not empty.
  if (width == 0 || std::uint64_t{left} + width > std::uint64_t{mainDpi} * 85 / 10) return kNak;
  img.xOffset = static_cast<std::int32_t>(left);
  // The top margin is not passed on as an offset. Its lines are scanned with the image and thrown
  // away by ReadPreFeed, which is why img.lines counts top plus height but g_nTotalLines only
  // height.
  g_nPreFeedReadLines = top;
  img.yOffset = 0;
  if (img.bits == 1) {
    if (width % 8 != 0) return kNak;
    // The device line is padded to 16 pixels, the host's is not. A width of 2408 gives 2416 pixels
    // and 302 bytes for the device, but 301 bytes in g_nUserScanLineBytes.
    img.pixels = (width + 15) / 16 * 16;
  } else {
    img.pixels = (width + 1) / 2 * 2;
  }
  // The height must stay under 30 inches: at 300 dpi, 8999 lines pass and 9000 are refused.
  if (std::uint64_t{height} >= 30ULL * subDpi) return kNak;
  g_nTotalLines = height;
  img.lines = std::int64_t{top} + height;
  // Blocks of no lines cannot be counted out.
  if (blockLines == 0) return kNak;
  m_nMultiLineCounter = blockLines;
  if (IsDeviceReady()) {
    if (gamma == 4) SetGammaSetting(1, 180);
    if (gamma == 3) SetGammaSetting(1, 100);
  }
  Device().BWThreshold() = threshold;
  Device().SetBWThreshold(threshold);
  img.staggerCount = 0;
  img.bytesPerLine = img.bits * img.pixels / 8;
  g_nUserScanLineBytes = img.bits * static_cast<std::int64_t>(width) / 8;
  img.flags = kScanFlags;
  return kAck;
}

std::int64_t GetByteCounter() { return g_nUserScanLineBytes; }
std::int64_t GetTotalLine() { return g_nTotalLines; }
std::int64_t GetLineCounter() { return m_nMultiLineCounter == 0 ? 1 : m_nMultiLineCounter * g_nUserScanLineBytes; }

// Counts the blocks before the last one. Dividing t - 1 keeps the last block from being empty: 64
// lines in blocks of 32 give one full block and a last one of 32 lines, and 65 give two and a last
// one of a single line. When everything fits in one block it also sets 0x20 in g_byStatus.
std::uint64_t FullBlocks() {
  const std::int64_t t = g_nTotalLines, l = m_nMultiLineCounter;
  if (t < 2) return 0;
  if (l == 0) return static_cast<std::uint64_t>(t - 1);
  const std::int64_t n = (t - 1) / l;
  if (n == 0) g_byStatus |= 0x20;
  return static_cast<std::uint64_t>(n);
}

std::int64_t LastBlockByteCounter() {
  const std::int64_t t = g_nTotalLines, l = m_nMultiLineCounter;
  if (l == 0 || t < 2) return t * g_nUserScanLineBytes;
  // For 100 lines in blocks of 32, three full blocks take 96 and four lines remain.
  return (t - static_cast<std::int64_t>(FullBlocks()) * l) * g_nUserScanLineBytes;
}

int StartScanStandard() {
  CDevice& device = Device();
  const int sheet = CheckPaperSensor();
  g_bDummyRead = 0;
  if (sheet == 0) {
    SetFatal();
    return kAck;
  }
  // A window without lines, or at a resolution the sensor and motor lack, cannot be scanned; the host learns of it
  // from the fatal bits.
  const bool mainKnown = img.resolution == 300 || img.resolution == 600;
  const bool subKnown =
      img.subResolution == 150 || img.subResolution == 300 || img.subResolution == 600 || img.subResolution == 1200;
  if (g_nUserScanLineBytes <= 0 || !mainKnown || !subKnown || img.bytesPerLine <= 0) {
    SetFatal();
    return kAck;
  }
  const int calibrated = CheckCalibStatus();
  if (calibrated != 1) {
    // The error is latched in the device rather than in the status bytes; CheckFatalError carries
    // it over at the next refresh.
    device.SetFatalError(1);
    return kAck;
  }
  // Shading is loaded with a copy whose offsets are zero, so that img keeps the host's window for
  // SetScanPos below.
  IMGDEF shading = img;
  shading.flags = kScanFlags;
  shading.stagger = nullptr;
  shading.staggerCount = 0;
  shading.xOffset = 0;
  shading.yOffset = 0;
  if (device.SetScanParam(&shading) != 1) {
    SetFatal();
    return kAck;
  }
  device.FlashPower(1);
  const int loaded = device.DoCalibration(0);
  // Switched off before the result is tested, so the lamp does not stay on after a failure.
  device.FlashPower(0);
  if (loaded != 1) {
    // Without its shading the scan would be garbage: the host sees the fatal bits.
    SetFatal();
    return kNak;
  }
  device.SetHome(0, 1);
  device.InitAdfMotorSensor();
  device.MotorPower(1);
  Sleep(500);
  std::uint32_t count = 0;
  // The count is written only after a successful read; otherwise a failed read would reset the
  // stored total to 1.
  if (IsDeviceReady() && device.ReadCounter(kScanCountAddress, count))
    device.WriteCounter(kScanCountAddress, count + 1);
  device.HostLineBytes() = g_nUserScanLineBytes;
  device.SetScanPos(&img);
  const int started = device.StartScan(0);
  if (started == 1) {
    // Armed only once the scan runs; StopScan and AbortScanning disarm it.
    device.SetWatchDog(1);
    return kAck;
  }
  device.StopScan(0);
  if (started == kNoPaper || started == 0) {
    SetFatal();
    return kAck;
  }
  // Other start failures go back to the caller as the device's own code, without the fatal bits
  // being set here.
  return started;
}

// Reads off the lines above the window, at most 16 at a time: 40 lines go as 16, 16 and 8. The
// count is zero on every return, so a failed pre-feed is not tried again by the next block.
static int ReadPreFeed() {
  const std::int64_t lineBytes = g_nUserScanLineBytes;
  std::vector<std::uint8_t> scratch(static_cast<std::size_t>(32 * lineBytes));
  while (g_nPreFeedReadLines > 0) {
    const std::int64_t lines = g_nPreFeedReadLines >= kPreFeedLines ? kPreFeedLines : g_nPreFeedReadLines;
    const int result = Device().ArrangeRead(scratch.data(), static_cast<int>(lines * lineBytes));
    g_nPreFeedReadLines -= lines;
    if (result == kSheetEnded) {
      // The sheet ended before the window began, so ReadImageData fills the blocks with white
      // instead of reading the device.
      g_bDummyRead = 1;
      g_nPreFeedReadLines = 0;
      return kSheetEnded;
    }
    if (result != 1) {
      g_nPreFeedReadLines = 0;
      return result;
    }
  }
  g_nPreFeedReadLines = 0;
  return 1;
}

int ReadImageData(std::uint8_t* buffer, std::uint32_t length, bool trailer) {
  // Called for its side effect, the 0x20 bit in g_byStatus for a single-block image; the number is
  // not needed.
  const std::uint64_t full = FullBlocks();
  (void)full;
  // A nonzero g_nBlockCounter selects the full block size, and zero the last block's. It is not
  // changed here, so the caller must count it down.
  const std::int64_t size = g_nBlockCounter != 0 ? GetLineCounter() : LastBlockByteCounter();
  // A line block's status went out in its header, so it has no trailer byte.
  if (size <= 0 || static_cast<std::uint64_t>(size) + (trailer ? 1 : 0) > length) return 0;
  int result = 1;
  if (g_nPreFeedReadLines != 0) {
    result = ReadPreFeed();
    if (result != 1 && result != kSheetEnded) {
      SetFatal();
      std::memset(buffer, 0xFF, static_cast<std::size_t>(size));
      if (trailer) buffer[size] = g_byErrorCode;
      return result;
    }
  }
  if (g_bDummyRead == 1) {
    std::memset(buffer, 0xFF, static_cast<std::size_t>(size));
    // The block is filled and usable although the result is 0.
    result = 0;
  } else {
    result = Device().ArrangeRead(buffer, static_cast<int>(size));
    if (result != 1 && result != kSheetEnded) {
      // A failed read leaves the block undefined: it goes out white, and the trailer says the scan failed.
      std::memset(buffer, 0xFF, static_cast<std::size_t>(size));
      SetFatal();
    }
  }
  // Taken after any SetFatal above, so that the trailer of a failed block already shows the
  // failure.
  if (trailer) buffer[size] = g_byErrorCode;
  return result;
}

int StopScan() {
  CDevice& device = Device();
  device.StopScan(0);
  const int remaining = device.CheckTotalScanCounterForJam(0);
  if (!device.ejected_) {
    device.EjectPapeWithDocDetect(remaining, 1, 0x10000, 1);
    // A sheet still at the sensor after the eject is recorded as a jam, which the call below then
    // returns.
    if (device.IsAdfSensorReady() == 1) device.SetPaperJam(1, 1);
  }
  const int jam = device.IsScanPaperJam();
  device.SetWatchDog(0);
  return jam;
}

int EjectPaper() {
  if (!IsDeviceReady()) return 0;
  if (Device().IsAdfSensorReady() == 1) return Device().EjectPapeWithDocDetect(0xFFFF, 1, 0x10000, 1);
  // With no sheet there is nothing to eject, and that counts as success.
  return 1;
}

int AbortScanning() {
  if (!IsDeviceReady()) return kDeviceGone;
  const int stopped = Device().StopScan(0);
  Device().SetWatchDog(0);
  // Makes LoadPaper count its polls from the start again.
  Device().LoadPaperPolls() = 0;
  // Here 0 means success, unlike in EjectPaper, where it means that the device is gone.
  return stopped == 1 ? 0 : kStopFailed;
}

}  // namespace sheet
