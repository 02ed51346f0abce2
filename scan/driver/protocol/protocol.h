// The bytes and records of the scanner command protocol. README.md tells the exchanges.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/core/api/bytes.h"
#include "scan/driver/api/records.h"

namespace PMDD {

using platform::Bytes;
using platform::ByteSpan;

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kFormFeed = 0x0C;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kLoadPaper = 0x19;
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kFs = 0x1C;

struct Command {
  std::uint8_t prefix;
  std::uint8_t code;
};

namespace command {

inline constexpr Command kReset{kEsc, '@'};
inline constexpr Command kSelectUnit{kEsc, 'e'};
inline constexpr Command kGammaTable{kEsc, 'z'};
inline constexpr Command kColorMatrix{kEsc, 'm'};
inline constexpr Command kSetFocus{kEsc, 'p'};
inline constexpr Command kGetFocus{kEsc, 'q'};
inline constexpr Command kCancelWarmUp{kEsc, 'w'};
inline constexpr Command kGetButtons{kEsc, '!'};
inline constexpr Command kCapture{kEsc, '('};
inline constexpr Command kRelease{kEsc, ')'};
inline constexpr Command kResetCounter{kEsc, 0xE1};
inline constexpr Command kGetCounter{kEsc, 0xE2};

inline constexpr Command kExtIdentity{kFs, 'I'};
inline constexpr Command kExtStatus{kFs, 'F'};
inline constexpr Command kExtSetParameters{kFs, 'W'};
inline constexpr Command kExtGetParameters{kFs, 'S'};
inline constexpr Command kExtStart{kFs, 'G'};

inline constexpr Command kInquiry{kEsc, '?'};
inline constexpr Command kIdentity{kEsc, 'I'};
inline constexpr Command kD1Identity{kEsc, 'i'};
inline constexpr Command kStatus{kEsc, 'f'};
inline constexpr Command kStart{kEsc, 'G'};
inline constexpr Command kDepth{kEsc, 'D'};
inline constexpr Command kColorMode{kEsc, 'C'};
inline constexpr Command kFilmType{kEsc, 'N'};
inline constexpr Command kColorCorrection{kEsc, 'M'};
inline constexpr Command kSegmentation{kEsc, 's'};
inline constexpr Command kHalftone{kEsc, 'B'};
inline constexpr Command kThreshold{kEsc, 't'};
inline constexpr Command kGammaMode{kEsc, 'Z'};
inline constexpr Command kBrightness{kEsc, 'L'};
inline constexpr Command kMirror{kEsc, 'K'};
inline constexpr Command kSharpness{kEsc, 'Q'};
inline constexpr Command kSpeed{kEsc, 'g'};
inline constexpr Command kResolution{kEsc, 'R'};
inline constexpr Command kZoom{kEsc, 'H'};
inline constexpr Command kArea{kEsc, 'A'};
inline constexpr Command kBlockLines{kEsc, 'd'};

}  // namespace command

// Bits that mean the same in both status replies. The main status:
inline constexpr std::uint8_t kMainFatal = 0x80;
inline constexpr std::uint8_t kMainNotReady = 0x40;
inline constexpr std::uint8_t kMainWarmingUp = 0x02;
inline constexpr std::uint8_t kMainWarmUpCancellable = 0x01;
// The second main status:
inline constexpr std::uint8_t kMain2InUse = 0xC0;  // both bits
inline constexpr std::uint8_t kMain2LidOpen = 0x02;
// The status of a feeder, film unit or film loader:
inline constexpr std::uint8_t kUnitInstalled = 0x80;
inline constexpr std::uint8_t kUnitEnabled = 0x40;
inline constexpr std::uint8_t kUnitError = 0x20;
inline constexpr std::uint8_t kUnitPhotoFeeder = 0x10;
inline constexpr std::uint8_t kUnitEmpty = 0x08;
inline constexpr std::uint8_t kUnitJam = 0x04;
inline constexpr std::uint8_t kUnitCoverOpen = 0x02;
inline constexpr std::uint8_t kUnitLampError = 0x01;
inline constexpr std::uint8_t kUnitConditions = kUnitEmpty | kUnitJam | kUnitCoverOpen;

inline constexpr std::uint8_t kHolderError = 0x80;

// The status in the header that answers a start command.
inline constexpr std::uint8_t kStartAttention = 0x80;
inline constexpr std::uint8_t kStartFatal = 0x40;

// The status of an image block.
inline constexpr std::uint8_t kBlockFatal = 0x80;
inline constexpr std::uint8_t kBlockEnd = 0x20;  // of the document (extended) or of the page (standard)
inline constexpr std::uint8_t kBlockStopKey = 0x10;

// In pixels at the scanner's base resolution, unless said otherwise.
struct Area {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// One bit for each standard paper size, the highest for size 0.
using SizeSensors = std::uint16_t;

// The reply to FS I.
struct FsIdentity {
  static constexpr std::size_t kBytes = 80;
  static FsIdentity Parse(std::span<const std::uint8_t, kBytes> reply);

  std::uint32_t baseResolution = 0;
  std::uint32_t maxLinePixels = 0;
  Area flatbed, feeder, film, secondFilm;
  std::uint8_t capabilities = 0;  // laid out like EscStatus::main
  bool detectsDocumentEnd = false;
  bool ejectsByItself = false;
  bool quietMode = false;
  std::string product, firmware;
};

// The reply to FS F.
struct FsStatus {
  static constexpr std::size_t kBytes = 16;
  static FsStatus Parse(std::span<const std::uint8_t, kBytes> reply);

  std::uint8_t main = 0, feeder = 0, film = 0, main2 = 0, holder = 0;
  SizeSensors feederSize = 0, flatbedSize = 0;
  std::uint8_t secondFilm = 0;
};

// The reply to FS G. Each block that follows is its data and one status byte.
struct FsInfoBlock {
  static constexpr std::size_t kBytes = 14;
  static std::optional<FsInfoBlock> Parse(std::span<const std::uint8_t, kBytes> reply);

  std::uint8_t status = 0;
  std::uint32_t blockBytes = 0;
  std::uint32_t fullBlocks = 0;
  std::uint32_t lastBlockBytes = 0;
};

// The parameter of FS W and the reply to FS S, in the protocol's own codes.
struct SCANPARAMSTRUCT {
  static constexpr std::size_t kBytes = 64;
  static std::uint32_t ParseHeight(std::span<const std::uint8_t, kBytes> reply);
  std::array<std::uint8_t, kBytes> Encode() const;

  std::uint32_t resolutionX = 0, resolutionY = 0;
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  std::uint8_t colorMode = 0, bitsPerSample = 0, unit = 0, speed = 0, blockLines = 0;
  std::uint8_t gammaMode = 0, brightness = 0, colorCorrection = 0;
  std::uint8_t halftone = 0, threshold = 0, segmentation = 0;
  std::uint8_t sharpness = 0, mirror = 0, negativeFilm = 0, lampMode = 0, quietMode = 0;
};

// A reply to a standard command: the status from its four-byte header, and the data that the header announced.
struct EscReply {
  static constexpr std::size_t kMaxDataBytes = 200;

  std::uint8_t status = 0;  // kMainFatal, kMainNotReady
  Bytes data;
};

// The replies to ESC ?, ESC I, ESC f and ESC i. Each Parse gives nothing for data that is too short or unusable.
struct EscInquiry {
  static std::optional<EscInquiry> Parse(const EscReply& reply);

  std::string product, firmware;
};

struct EscIdentity {
  static std::optional<EscIdentity> Parse(const EscReply& reply);

  std::uint32_t baseResolution = 0;
  Area flatbed;
};

struct EscStatus {
  static std::optional<EscStatus> Parse(const EscReply& reply);

  std::uint8_t header = 0;  // EscReply::status
  std::uint8_t main = 0, feeder = 0, film = 0, main2 = 0;
  Area feederArea, filmArea;
  SizeSensors feederSize = 0, flatbedSize = 0;
};

struct D1Identity {
  static std::optional<D1Identity> Parse(const EscReply& reply);

  std::uint32_t resolution = 0;  // at which the gap is given
  std::uint8_t level = 0;
  std::uint8_t lineGap = 0;
};

// What comes before each image block of ESC G.
struct EscBlockHeader {
  static constexpr std::size_t kBytes = 6;
  static std::optional<EscBlockHeader> Parse(std::span<const std::uint8_t, kBytes> reply);

  std::uint8_t status = 0;
  std::uint32_t lineBytes = 0;
  std::uint32_t lines = 0;
};

// HardwareInfo::wOptionFlags for a feeder and for a film unit, from the capability bits that the standard status and
// the extended identity share.
std::uint16_t FeederFlags(std::uint8_t capabilities);
std::uint16_t FilmUnitFlags(std::uint8_t capabilities);
inline constexpr std::uint8_t kHasLidUnit = 0x80;
inline constexpr std::uint8_t kHasPushButtons = 0x01;

// The status code for the first of a document feeder's conditions, or kPMStatusReady.
std::uint32_t DocumentFeederCondition(std::uint8_t feeder);
// The same for the document table or a film unit.
std::uint32_t LidCondition(std::uint8_t main2);
// The error word for a scanner that is not ready.
std::uint32_t NotReadyError(std::uint8_t main2);

}  // namespace PMDD
