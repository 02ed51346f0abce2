// Shading data: the factory's or the last calibration's, kept in the device's serial flash and cached in files per
// device, then programmed into the front end and the chip's shading planes before each scan.
#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "interpreters/sheet/engine/device.h"
#include "interpreters/sheet/shims.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"

namespace sheet {
namespace {

// Flash is read in whole pages, so LoadShadingDataFromFlash rounds addresses down and lengths up
// to this size.
constexpr std::uint32_t kPage = 1024;
// Offsets inside one flash bank, with 600 dpi colour at 0. Its three blocks take 3 * 10802 * 2 =
// 64812 bytes, just under the 0x10000 where 300 dpi colour begins, so a block there can hold 10922
// words at most.
constexpr std::uint32_t kGreyArea600 = 0x20000, kGreyArea300 = 0x30000, kColour300 = 0x10000, kBankSize = 0x40000;
constexpr int kSerialLength = 15;
// A channel's cached shading: a word for each pixel of the widest line, and a tail of four bytes. Ours to set aside.
constexpr std::uint64_t kShadingFileMostBytes = 4 << 20;
constexpr const char* kModelFolder = "OVS105";
constexpr char kLetters[] = {'R', 'G', 'B', 'L'};
// What the last look for a mode's cache files found.
constexpr int kNoColourFile = 0xE108, kAllColourFiles = 0xE10F, kNoGreyFile = 0xE110;
// Indexed by GreyChannel(). The first three equal kNoColourFile with one channel bit set, such as
// 0xE108 | 2 = 0xE10A for green.
constexpr int kGreyFiles[] = {0xE109, 0xE10A, 0xE10C, 0xE20B};

// Two front-end words, then 10800 or 5400 words of shading. Files, flash and shading_ share this
// block size, so another count would misplace the second and third colour blocks in flash.
std::size_t BlockWords(bool high) { return high ? 10802 : 5402; }

// The cache files are named after the device's serial number, which comes from the device: only a short run of
// plain characters may enter a path.
std::string SafeSerial(const std::uint8_t* serial, std::size_t length) {
  std::string name;
  for (std::size_t i = 0; i < length && name.size() < kSerialLength && serial[i] != 0; ++i) {
    const char c = static_cast<char>(serial[i]);
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // Replaced and not dropped, so "A/1" becomes "A_1". A zero byte ends the name, and a serial
    // that starts with one gives an empty name.
    name += plain ? c : '_';
  }
  return name;
}

bool ReadFile(const std::filesystem::path& path, std::vector<std::uint8_t>& bytes) {
  platform::Result<platform::Bytes> contents =
      platform::ReadFile(platform::FileRef(path.string()), kShadingFileMostBytes, platform::Oversized::kSetAside);
  if (!contents) return false;
  bytes = std::move(*contents);
  return true;
}

bool SaveFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  return platform::SaveFile(platform::FileRef(path.string()), bytes) == platform::kNoErr;
}

}  // namespace

// Returns a path prefix, not a folder; CacheFile adds the resolution, letter and extension. Byte 0
// of the 16 read is skipped, which leaves the 15 characters SafeSerial takes at most.
std::string CDevice::CacheBase() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(platform::FolderPath(platform::Folder::kPreferences)) /
                                       "OLVEX" / "OLVEX Scan" / kModelFolder;
  std::filesystem::create_directories(folder, error);
  std::array<std::uint8_t, 16> serial{};
  GetNVRam(kSerialAddress, 16, serial.data());
  std::string name = SafeSerial(serial.data() + 1, serial.size() - 1);
  // Bank 1 gets file names of its own, so its shading is not mistaken for bank 0's.
  if (flashBank_ == 1) name += "0";
  return (folder / name).string();
}

std::string CDevice::CacheFile(const std::string& base, bool high, char channel) {
  return base + (high ? "600_" : "300_") + channel + "_Channel.bin";
}

// Bits 0 to 2 of presence_ stand for R, G and B: 0xE10D means R and B are there and G is not.
// Three of the grey values fall in the same range, so the answer only means something after a
// check made in a colour mode.
bool CDevice::ColourFilePresent(int channel) const {
  return presence_ >= kNoColourFile && presence_ <= kAllColourFiles && (presence_ & (1 << channel)) != 0;
}

int CDevice::GreyChannel() const { return requested_.dropout >= 0 && requested_.dropout <= 2 ? requested_.dropout : 3; }

// Looks only at whether the files exist, at the requested resolution; LoadShadingDataFromFile
// judges their length and age. A lookup error counts as a missing file.
int CDevice::CheckShadingDataExist() {
  const bool high = requested_.resolution > 300;
  std::error_code error;
  if (requested_.bits > 16) {
    presence_ = kNoColourFile;
    for (int channel = 0; channel < 3; ++channel) {
      if (std::filesystem::exists(CacheFile(cacheBase_, high, kLetters[channel]), error)) presence_ |= 1 << channel;
    }
  } else {
    const int channel = GreyChannel();
    presence_ = std::filesystem::exists(CacheFile(cacheBase_, high, kLetters[channel]), error) ? kGreyFiles[channel]
                                                                                               : kNoGreyFile;
  }
  return presence_;
}

// Resetting presence_ matters as much as the removal: it makes the flash read fetch all three
// channels and the next store write all three files.
void CDevice::DeleteColorCalibrationFile() {
  const bool high = requested_.resolution > 300;
  std::error_code error;
  for (int channel = 0; channel < 3; ++channel)
    std::filesystem::remove(CacheFile(cacheBase_, high, kLetters[channel]), error);
  presence_ = kNoColourFile;
}

// With a dropout of 0 to 2 the file removed is the R, G or B one, which the colour mode at this
// resolution uses as well.
void CDevice::DeleteGrayCalibrationFile() {
  std::error_code error;
  std::filesystem::remove(CacheFile(cacheBase_, requested_.resolution > 300, kLetters[GreyChannel()]), error);
  presence_ = kNoGreyFile;
}

// Leaves presence_ as it was, so CheckShadingDataExist has to run again before presence_ is relied
// on.
void CDevice::DeleteCalibrationFile() {
  std::error_code error;
  for (const bool high : {false, true}) {
    for (const char letter : kLetters) std::filesystem::remove(CacheFile(cacheBase_, high, letter), error);
  }
}

// Fills shading_ for the requested mode. In colour it reads only the channels without a file, so
// it depends on presence_ being current. A resolution of 300 forces the 300 dpi area even for a
// finer request.
int CDevice::LoadShadingDataFromFlash(unsigned resolution) {
  SPI_Init();
  SFlash_RDID();
  const bool high = requested_.resolution > 300 && resolution != 300;
  const std::uint32_t bank = static_cast<std::uint32_t>(flashBank_) * kBankSize;
  const std::uint32_t base = bank + (high ? 0 : kColour300);
  const std::size_t words = BlockWords(high);
  std::vector<std::uint16_t>& buffer = shading_[high ? 1 : 0];
  // The resize keeps words already there, so channels just read from files survive when the flash
  // supplies the others.
  buffer.resize(3 * words, 0);
  // The whole pages that hold a block.
  const auto readBlock = [&](std::uint32_t address, int channel) {
    const std::uint32_t bytes = static_cast<std::uint32_t>(words * 2);
    const std::uint32_t first = address / kPage * kPage;
    // For 300 dpi green the address is 0x10000 + 10804 = 76340. The page start is 75776, so the
    // block begins 564 bytes in, and 564 + 10804 bytes round up to 12 pages.
    std::vector<std::uint8_t> raw((address - first + bytes + kPage - 1) / kPage * kPage);
    for (std::uint32_t page = 0; page < raw.size(); page += kPage) {
      if (SFlash_Read(first + page, raw.data() + page, kPage) != 1) return false;
    }
    for (std::size_t i = 0; i < words; ++i) {
      const std::size_t at = address - first + 2 * i;
      buffer[channel * words + i] = static_cast<std::uint16_t>(raw[at] | raw[at + 1] << 8);
    }
    return true;
  };
  const auto blockAddress = [&](int channel) { return base + static_cast<std::uint32_t>(channel * words * 2); };
  if (requested_.bits > 16) {
    for (int channel = 0; channel < 3; ++channel) {
      if (!ColourFilePresent(channel) && !readBlock(blockAddress(channel), channel)) return kFlashReadFailed;
    }
  } else if (const int channel = GreyChannel(); channel < 3) {
    if (!readBlock(blockAddress(channel), channel)) return kFlashReadFailed;
  } else if (!readBlock(bank + (high ? kGreyArea600 : kGreyArea300), 0)) {
    return kFlashReadFailed;
  }
  return CheckPowerOn() == 1 ? 1 : kGoneAfterFlash;
}

// Returns 1 when each file marked present was good, and 0 when the status can't be read or a file
// is missing, short or too old. Missing colour channels are not a failure; LoadShading gets them
// from flash.
int CDevice::LoadShadingDataFromFile() {
  const bool high = requested_.resolution > 300;
  std::array<std::uint8_t, 16> status{};
  if (GetNVRam(kCalibStatusAddress, 16, status.data()) != 1) return 0;
  // Marks the data as already cached, so UpdateShadingTable won't write it again. LoadShading
  // clears the mark if it turns to the flash afterwards.
  fileCache_[high ? 1 : 0] = true;
  const std::size_t words = BlockWords(high);
  // The colour files serve the single-channel grey modes too, and go with the colour mode's count.
  const auto countOf = [&](bool colour) {
    // Each mode has four status bytes, with its count in the last two, low byte first. Grey at 600
    // dpi is entry 3, so its count sits in bytes 14 and 15.
    const int pair = (colour ? 0 : 2) + (high ? 1 : 0);
    return status[4 * pair + 2] | status[4 * pair + 3] << 8;
  };
  std::vector<std::uint16_t>& buffer = shading_[high ? 1 : 0];
  buffer.resize(3 * words, 0);
  const auto readOne = [&](int channel, int firstBlock, int lastBlock) {
    std::vector<std::uint8_t> bytes;
    // A 300 dpi file needs at least 5402 * 2 + 4 = 10808 bytes. The tail is taken from the end of
    // the file, and the check keeps the reads below inside it.
    if (!ReadFile(CacheFile(cacheBase_, high, kLetters[channel]), bytes) || bytes.size() < words * 2 + 4) return false;
    const std::size_t tail = bytes.size() - 4;
    if ((bytes[tail + 2] | bytes[tail + 3] << 8) < countOf(channel < 3)) return false;  // older than the calibration
    for (int block = firstBlock; block <= lastBlock; ++block) {
      for (std::size_t i = 0; i < words; ++i) {
        buffer[block * words + i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
      }
    }
    return true;
  };
  if (requested_.bits > 16) {
    for (int channel = 0; channel < 3; ++channel) {
      if (ColourFilePresent(channel) && !readOne(channel, channel, channel)) return 0;
    }
    return 1;
  }
  const int channel = GreyChannel();
  // Fills from the channel's own block to the last: 'L' and red fill 0 to 2, green 1 and 2, blue
  // only 2. UpdateShadingTable copies the source block over the rest.
  return readOne(channel, channel % 3, 2) ? 1 : 0;
}

// Returns 1 without writing when the setting turns the cache off, or when the files were there at
// the last check.
int CDevice::StoreShadingData2File(bool high) {
  if (GetAttributeInt("Init", "IsSkipStore2Flile", 0) == 1) return 1;
  std::array<std::uint8_t, 16> status{};
  if (GetNVRam(kCalibStatusAddress, 16, status.data()) != 1) return kCacheWriteFailed;
  const std::size_t words = BlockWords(high);
  const bool colour = requested_.bits > 16;
  const int pair = (colour ? 0 : 2) + (high ? 1 : 0);
  const std::vector<std::uint16_t>& buffer = shading_[high ? 1 : 0];
  const auto writeOne = [&](int channel, int block) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < words; ++i) {
      const std::uint16_t word = buffer[block * words + i];
      bytes.push_back(static_cast<std::uint8_t>(word));
      bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    }
    // The tail is the mode's status entry as the device holds it now. LoadShadingDataFromFile
    // compares the count in its last two bytes with the device's, so the layout must match on both
    // sides.
    bytes.insert(bytes.end(), status.begin() + 4 * pair, status.begin() + 4 * pair + 4);
    return SaveFile(CacheFile(cacheBase_, high, kLetters[channel]), bytes);
  };
  // Only the files that were missing at the last check are written.
  if (colour) {
    for (int channel = 0; channel < 3; ++channel) {
      if (!ColourFilePresent(channel) && !writeOne(channel, channel)) return kCacheWriteFailed;
    }
    return 1;
  }
  const int channel = GreyChannel();
  if (presence_ == kGreyFiles[channel]) return 1;
  return writeOne(channel, channel % 3) ? 1 : kCacheWriteFailed;
}

// Brings shading_ up to date for the requested mode, but programs nothing; UpdateShadingTable does
// that next. Needs cacheBase_ to be set.
int CDevice::LoadShading() {
  const bool colour = requested_.bits > 16;
  const bool high = requested_.resolution > 300;
  const int present = CheckShadingDataExist();
  int result = 0;
  const auto fromFlash = [&] {
    // Cleared after any file read has set it, so that UpdateShadingTable writes the missing files
    // from this data.
    fileCache_[high ? 1 : 0] = false;
    return LoadShadingDataFromFlash(high ? 600 : 300);
  };
  if (present != (colour ? kNoColourFile : kNoGreyFile)) {
    // What the files hold is read first, and the flash gives the rest; a stale or unreadable file is dropped with its
    // mode's others, and the flash gives them all.
    result = LoadShadingDataFromFile();
    if (result != 1) {
      colour ? DeleteColorCalibrationFile() : DeleteGrayCalibrationFile();
      result = fromFlash();
    } else if (colour && present != kAllColourFiles) {
      result = fromFlash();
    }
  } else {
    result = fromFlash();
  }
  return result;
}

// Returns 1 at once when bit 0x20 of register 1 is clear. Otherwise it either measures new shading
// or loads the stored one, with working_ describing a calibration line meanwhile.
int CDevice::DoCalibration(unsigned full) {
  if ((asic_->Reg(1) & 0x20) == 0) return 1;
  const bool high = working_.resolution > 300;
  const IMGDEF saved = working_;
  const std::uint8_t saved1 = asic_->Reg(1), saved2 = asic_->Reg(2), saved30 = asic_->Reg(30),
                     saved157 = asic_->Reg(157);
  for (int c = 0; c < 3; ++c) {
    afe_->SetReg(0x20 + c, afe_->Reg(0x20 + c));
    afe_->SetReg(0x28 + c, afe_->Reg(0x28 + c));
  }
  afe_->WriteAllRegs();
  // The pass: one still line over the whole sensor, in 16-bit samples.
  IMGDEF pass = working_;
  // Rounds up to a multiple of four: 5400 stays, 5401 becomes 5404.
  pass.pixels = (Value("SensorPixel", 0, high ? 5400 : 2700) + 3) / 4 * 4;
  pass.resolution = pass.subResolution = high ? 600 : 300;
  pass.xOffset = pass.yOffset = 0;
  // Samples are widened to 16 bits for each channel. UpdateShadingTable recognises a colour
  // measurement by exactly 48 bits, so 24 must not stay.
  if (pass.bits == 1 || pass.bits == 8) pass.bits = 16;
  if (pass.bits == 24) pass.bits = 48;
  pass.bytesPerLine = pass.bits * pass.pixels / 8;
  pass.lines = 1;
  pass.flags = kStillScan;
  working_ = pass;
  calibrating_ = true;
  if (SDRamPreSetting(working_) != 1) {
    calibrating_ = false;
    return 0;
  }
  LedBlinkSwitch(1);
  // Set before either branch, since both loading and storing build their file names from it.
  cacheBase_ = CacheBase();
  int result = 1;
  if (calibrationRun_ != 0 && full == 1) {
    result = MeasureMode();
    work_.clear();
    if (result != 1) {
      calibrating_ = false;
      // A lost device keeps its own code so the caller can tell it apart; other failures become 0.
      return result == kDeviceGone ? kDeviceGone : 0;
    }
  } else {
    // Cleared first, because UpdateShadingTable would take its measurement branch if
    // calibrationRun_ were set too.
    calibrating_ = false;
    result = LoadShading();
    if (result != 1) return result;
    result = UpdateShadingTable();
    if (result == 0) return 0;
  }
  asic_->WriteReg(1, saved1);
  asic_->WriteReg(2, saved2);
  asic_->WriteReg(30, saved30);
  asic_->WriteReg(157, saved157);
  working_ = saved;
  calibrating_ = false;
  LedBlinkSwitch(0);
  return result;
}

// Works in two ways. During a measurement it stores result_ in flash and files and downloads it;
// otherwise it programs the front end and the planes from what LoadShading left in shading_.
int CDevice::UpdateShadingTable() {
  const bool high = working_.resolution > 300;
  const std::size_t words = BlockWords(high);
  std::vector<std::uint16_t>& buffer = shading_[high ? 1 : 0];
  if (calibrationRun_ != 0 && calibrating_) {
    // A measurement: the three planes go behind each block's two front-end words, then to the flash and the cache.
    const bool colour = working_.bits == 48;
    const std::size_t plane = result_.size() / 3;
    // Each measured plane must fill a block exactly: 10800 words plus the two front-end words make
    // 10802. This also keeps the copies below in bounds.
    if (plane + 2 != words) return 0;
    buffer.resize(3 * words, 0);
    // Grey keeps only the first plane, in block 0. The two leading words of each block are left as
    // they were.
    for (int c = 0; c < (colour ? 3 : 1); ++c) {
      std::copy_n(result_.begin() + c * plane, plane, buffer.begin() + c * words + 2);
    }
    const std::uint32_t address = static_cast<std::uint32_t>(flashBank_) * kBankSize +
                                  (colour ? (high ? 0 : kColour300) : (high ? kGreyArea600 : kGreyArea300));
    const std::size_t blocks = colour ? 3 : 1;
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < blocks * words; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(buffer[i]));
      bytes.push_back(static_cast<std::uint8_t>(buffer[i] >> 8));
    }
    if (const int flashed = StoreShadingData2Flash(bytes.data(), static_cast<std::uint32_t>(bytes.size()), address);
        flashed != 1) {
      return flashed;
    }
    // Comes before the file is written, because StoreShadingData2File reads the status afresh and
    // puts it in the file's tail.
    UpdateCalibStatus();
    if (StoreShadingData2File(high) != 1) return 0;
    Sleep(100);
    return DownloadPlanes(result_);
  }
  if (buffer.size() < 3 * words) return 0;
  if (!fileCache_[high ? 1 : 0]) {
    if (StoreShadingData2File(high) != 1) return 0;
    fileCache_[high ? 1 : 0] = true;
  }
  const bool colour = requested_.bits > 16;
  if (!colour) {
    // Grey scans still program three channels, so the source block is copied over the other two. A
    // later colour scan gets its own blocks back through LoadShading.
    const int source = requested_.dropout == 1 ? 1 : requested_.dropout == 2 ? 2 : 0;
    for (int channel = 0; channel < 3; ++channel) {
      if (channel != source) std::copy_n(buffer.begin() + source * words, words, buffer.begin() + channel * words);
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    afe_->SetReg(0x20 + channel, buffer[channel * words]);
    afe_->SetReg(0x28 + channel, buffer[channel * words + 1]);
  }
  if (afe_->WriteAllRegs() != 1) return 0;
  // The first block carries the light times that go with its shading; the scan start programs them.
  if (ITEM* times = Attribute("MultiExposure");
      flashLightTimes_ && times != nullptr && !times->IsString() && times->count >= 3) {
    // These words also go out with the first plane below, which starts at word 2.
    for (int c = 0; c < 3; ++c) times->values[c] = buffer[2 + c];
  }
  int result = 1;
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<std::uint8_t> bytes;
    // Eight zero bytes make four words ahead of the shading, so a 300 dpi plane is then 10808
    // bytes long.
    if ((asic_->Reg(1) & 0x02) == 0) bytes.assign(8, 0);  // the lead-in words
    for (std::size_t i = 2; i < words; ++i) {
      bytes.push_back(static_cast<std::uint8_t>(buffer[channel * words + i]));
      bytes.push_back(static_cast<std::uint8_t>(buffer[channel * words + i] >> 8));
    }
    result = asic_->WriteDramData(bytes.data(), static_cast<std::uint32_t>(bytes.size()), planeAddress_[channel]);
    if (result != 1) return result;
    if (!high) Sleep(100);
  }
  return result;
}

}  // namespace sheet
