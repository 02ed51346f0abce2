// A scanner that speaks the command protocol, as one byte stream in each direction.
// See sim/scanner/README.md for how it behaves; plugged_scanner.h puts it on a bus.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/common/api/page.h"
#include "sim/scanner/api/config.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// Where a scan takes its picture from.
enum class Unit { kGlass, kFeeder, kDuplexFeeder, kFilm, kFilmInfrared, kSecondFilmArea };

// The settings of a scan, in the protocol's own codes, whichever commands set them.
struct ScanSettings {
  Unit unit = Unit::kGlass;
  std::uint32_t resolutionX = 0, resolutionY = 0;
  std::uint8_t zoomX = 100, zoomY = 100;
  std::uint32_t left = 0, top = 0, width = 0, height = 0;
  std::uint8_t colorMode = 0;
  std::uint8_t depth = 8;
  std::uint8_t linesPerBlock = 0;
  std::uint8_t threshold = 128;
  std::uint8_t mirror = 0;
  // Modes 3 and 4 apply the downloaded tone tables.
  std::uint8_t gammaMode = 1;
  // Recorded, but without effect on the picture.
  std::uint8_t speed = 0, brightness = 0, colorCorrection = 0, halftone = 1;
  std::uint8_t segmentation = 0, sharpness = 0, negativeFilm = 0, lampMode = 0, quietMode = 0;
};

// Something that goes wrong during a scan, once.
enum class Fault {
  kJam,              // a fatal block; the feeder reports a jam until ClearJam(), the glass a fatal error
  kPaperOut,         // the feeder is found empty when the scan is started
  kFatalBlock,       // a fatal block, after which the status reports a fatal error (Condition::kFatal)
  kStopKey,          // the blocks ask the host to end the page (extended scans only)
  kStall,            // silence, until the host cancels or resets
  kUnplug,           // the scanner is gone until Replug()
  kBadHeader,        // the header does not start with STX
  kOversizedHeader,  // the header announces a block of many megabytes
};

// "jam", "paper-out", "fatal-block", "stop-key", "stall", "unplug", "bad-header" and
// "oversized-header".
std::optional<Fault> FaultNamed(std::string_view name);
std::vector<std::string_view> FaultNames();

struct FaultPoint {
  // How many scans go well first.
  int afterScans = 0;
  // The fault strikes the block that holds this line, or else the last block. The header of an
  // extended scan is sent only once, so there the header faults strike at the start.
  std::uint32_t line = 0;
};

// What the scanner tells of itself in its information block, the reply to the token request "INFO". A text that is
// not given is the configuration's product or firmware; the serial number is "SIM0000001" unless given. Each text is
// sent in one data token, so it is cut to 4095 bytes.
struct Information {
  std::optional<std::string> product;
  std::optional<std::string> serial;
  std::optional<std::string> version;
};

// Ways in which the replies to "INFO" go wrong.
enum class InquiryFault {
  kBusy,       // "#nrd" "BUSY", and no data block
  kWarmingUp,  // "#nrd" "WUP ", and no data block
  kError,      // "#err" with the part "SCN " and the given factor, and no data block
  kWrongCode,  // the reply code is "FIN ", and no data block
  kNoVersion,  // the information block lacks "#VER"
  kSilence,    // the header and half the data block, then nothing
  kOversized,  // the header announces a data block of 0xFFFFFFF bytes, and none follows
};

// "token-busy", "token-warm-up", "token-error", "token-wrong-code", "token-no-version", "token-silence" and
// "token-oversized".
std::optional<InquiryFault> InquiryFaultNamed(std::string_view name);
std::vector<std::string_view> InquiryFaultNames();

// A state that the status reports for as long as it is set.
enum class Condition {
  kBusy,  // not ready, because another host has the scanner
  kNotReady,
  kFatal,  // also after a fatal block that no jam explains, until the host resets the scanner
  kFeederCoverOpen,
  kFilmCoverOpen,
};

// Everything that the scanner has seen since it was made, or since ClearRecord().
struct Record {
  // A line for each command, parameter block and reply: "> 1B 40" from the host, "< 06" to it.
  // The pixels of a block are only counted: "< image 1200", followed by its status byte if any.
  std::vector<std::string> transcript;
  // The commands alone: "ESC @", "FS W", "ESC E1", "FF", "EM", "EOT", "CAN".
  std::vector<std::string> commands;
  // The settings of each scan that was started.
  std::vector<ScanSettings> scans;
  // The last tables, by channel letter, and the last colour matrix as it was sent.
  std::map<char, std::array<std::uint8_t, 256>> gammaTables;
  std::optional<std::array<std::uint8_t, 9>> colorMatrix;
  // What the host should not have done: refused commands and values, commands amid a page.
  std::vector<std::string> complaints;
};

// Every operation may be called from any thread.
class Scanner {
 public:
  static constexpr int kForever = std::numeric_limits<int>::max();

  explicit Scanner(ScannerConfig config = {});
  ~Scanner();

  const ScannerConfig& Config() const;

  // The wire. Commands may be split or joined at any byte. Read hands over what is ready, which may
  // be nothing, and never waits for more.
  void Write(std::span<const std::uint8_t> bytes);
  std::size_t Read(std::span<std::uint8_t> buffer);
  // The host has closed its connection: capture ends, a page that was begun leaves the feeder, and what the host had
  // half sent or left unread is forgotten.
  void HostLeft();

  // The person at the scanner. Pages lie at the top left corner, and all around them is white.
  void PlaceOnGlass(Page page);
  // Adds to the stack. A one-sided scan takes each page for a sheet; a duplex scan takes them in
  // pairs, front and back, and finds a missing last back blank.
  void LoadFeeder(std::vector<Page> pages);
  // `infrared` is what the infrared pass sees: white, but for dust and scratches.
  void PlaceFilm(Page film, Page infrared = {});
  // Takes the jammed sheet out.
  void ClearJam();
  void PressButton(std::uint8_t button);
  // The press that the host has not yet been told of, for a bus that reports presses by itself.
  std::optional<std::uint8_t> TakeButtonPress();

  // Trouble.
  void Inject(Fault fault, FaultPoint point = {});
  void SetCondition(Condition condition, bool present = true);
  // The lamp is warming up for the next so many status requests, or kForever.
  void WarmUp(int statusRequests);
  void Unplug();
  void SetInformation(Information information);
  // The next `replies` replies to "INFO" fail so, or all of them with kForever. The factor of kError is four
  // characters.
  void FailInquiry(InquiryFault fault, int replies = kForever, std::string factor = "LOCK");
  // Powers up again. Paper, conditions, counters and the record stay.
  void Replug();
  bool Connected() const;
  // When it was last unplugged, by Unplug() or by its fault; none before. A test times what follows from here.
  std::optional<std::chrono::steady_clock::time_point> Unplugged() const;
  // Lets a test alter or drop each reply other than image data. It gets the command's name as in
  // Record::commands, and must not call the scanner.
  using ReplyFilter = std::function<void(std::string_view command, Bytes& reply)>;
  void FilterReplies(ReplyFilter filter);

  // Looking inside.
  Record Recorded() const;
  void ClearRecord();
  std::size_t PagesInFeeder() const;  // those not yet scanned or ejected
  bool Scanning() const;
  bool Captured() const;
  int FocusPosition() const;
  // The scanner counts one-sided sheets in 7, duplex sheets in 8 and all sheets in 12.
  std::uint32_t Counter(std::uint16_t id) const;
  void SetCounter(std::uint16_t id, std::uint32_t value);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace sim
