// The token form of the scanner command protocol, as far as reading a scanner's information block: FS Y opens the
// inquiry, "INFO" asks for the block ("#PRD", "#S/N", "#VER"), "FIN " ends it. Requests and replies are tokens on
// 4-byte boundaries: four-character codes, "d" and three decimal digits, "i" and seven decimal characters, "x" and
// seven hexadecimal digits, "h" and a three-digit hexadecimal length followed by that many bytes, padded.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/api/bytes.h"
#include "platform/core/api/clock.h"

namespace platform {
class PowerObserver;
}

namespace update {

class Interface;

// Status values of the client.
inline constexpr std::int16_t kWxciOk = 0;
inline constexpr std::int16_t kWxciScannerError = 1;  // an error factor without a status of its own
inline constexpr std::int16_t kWxciNoSequence = 3;
inline constexpr std::int16_t kWxciWriteFailed = 4;
inline constexpr std::int16_t kWxciReadFailed = 5;
inline constexpr std::int16_t kWxciWrongReply = 6;
inline constexpr std::int16_t kWxciReserved = 7;
inline constexpr std::int16_t kWxciPaperEmpty = 8;
inline constexpr std::int16_t kWxciPaperJam = 9;
inline constexpr std::int16_t kWxciDoubleFeed = 10;
inline constexpr std::int16_t kWxciCoverOpen = 11;
inline constexpr std::int16_t kWxciDetachedUnit = 12;
inline constexpr std::int16_t kWxciLocked = 13;
inline constexpr std::int16_t kWxciLampTime = 14;
inline constexpr std::int16_t kWxciAuthentication = 15;
inline constexpr std::int16_t kWxciPermission = 16;
inline constexpr std::int16_t kWxciBatteryLow = 17;

// The most that a reply's data block may announce; more is refused before it is read.
inline constexpr std::uint32_t kMostDataBlock = 1 << 20;

std::uint32_t FourCharCode(std::string_view text);  // 0 unless exactly four characters
std::string StringWithFourCharCode(std::uint32_t code);

class WXCI2DataConstructor {
 public:
  void AppendFourCharString(std::string_view code);
  void AppendDecimal(std::uint32_t value);               // 0 to 999
  void AppendInteger(std::int32_t value);                // -999999 to 9999999
  void AppendHex(std::uint32_t value);                   // 0 to 0xFFFFFFF
  void AppendData(std::span<const std::uint8_t> bytes);  // up to 4095 bytes
  const platform::Bytes& Data() const { return data_; }

 private:
  platform::Bytes data_;
};

// A token's value: a four-character text, a number, or a data block.
using WxciToken = std::variant<std::string, std::int64_t, platform::Bytes>;

class WXCI2DataEnumerator {
 public:
  // Asked for exactly `bytes.size()` bytes once the enumerator's own data runs out; answers how many it gave.
  using DataSource = std::function<std::size_t(std::span<std::uint8_t> bytes)>;

  explicit WXCI2DataEnumerator(platform::Bytes data) : data_(std::move(data)) {}
  void SetDataSource(DataSource source) { source_ = std::move(source); }
  // Nothing at the end, or when a token's bytes cannot all be had.
  std::optional<WxciToken> NextObject();
  std::size_t Read(std::span<std::uint8_t> bytes);

 private:
  platform::Bytes data_;
  std::size_t at_ = 0;
  DataSource source_;
};

struct WxciHeaderValue {
  std::vector<WxciToken> values;  // in the order of the table: "#pen" width, height; "#err" part, factor; ...
};
using WxciHeader = std::map<std::string, WxciHeaderValue>;

class WXCI2Scanner {
 public:
  // The interval at which a busy or warming-up scanner is asked again, and for how long at most.
  static constexpr platform::Duration kRetryInterval = std::chrono::milliseconds(100);
  static constexpr platform::Duration kMostRetrying = std::chrono::seconds(60);
  // The longest that one reply may take to come whole, however the scanner spaces its bytes, and the most header bytes
  // it may send beyond its first 64 before "#---"; past either the reply fails as a read does.
  static constexpr platform::Duration kLongestReply = std::chrono::seconds(300);
  static constexpr std::size_t kMostHeaderBytes = 4096;

  explicit WXCI2Scanner(Interface& transport);
  ~WXCI2Scanner();

  std::int16_t Open();
  std::int16_t Close();
  const std::optional<std::map<std::string, std::string>>& Information() const { return information_; }
  std::optional<std::string> Version() const { return Field("#VER"); }
  std::optional<std::string> ProductName() const { return Field("#PRD"); }
  std::optional<std::string> SerialNumber() const { return Field("#S/N"); }
  bool IsOpen() const { return isOpen_; }
  bool Retry() const { return retry_; }
  void SetRetry(bool retry) { retry_ = retry; }
  std::int32_t Sequence() const { return sequence_; }
  std::int16_t SetSequence(std::int32_t mode);

  std::int16_t GetInfo();
  std::int16_t RunSequence(std::string_view code, std::span<const std::uint8_t> parameters, WxciHeader* header,
                           platform::Bytes* dataBlock);
  static std::map<std::string, std::string> ParseInfoData(const platform::Bytes& data);

 private:
  std::int16_t SendRequest(std::string_view code, std::span<const std::uint8_t> parameters);
  std::int16_t ReceiveReply(std::string& code, WxciHeader& header, platform::Bytes& dataBlock);
  std::int16_t RequestEscape(std::uint8_t letter);
  std::int16_t Read(std::span<std::uint8_t> buffer);
  std::int16_t Write(std::span<const std::uint8_t> bytes);
  void WaitWhileAsleep();
  std::optional<std::string> Field(const char* key) const;

  Interface& interface_;
  std::int32_t sequence_ = 0;
  std::optional<std::map<std::string, std::string>> information_;
  bool retry_ = true;
  std::atomic<bool> inSleep_{false};
  bool isOpen_ = false;
  std::mutex lock_;
  std::unique_ptr<platform::PowerObserver> power_;
};

// A scanner's firmware version as the updater reads it: over USB by location, or over IS by address. Absent when the
// transport cannot be opened, the inquiry fails or the block has no "#VER"; `status` then tells why.
// A cancel flag, when given and raised, ends the inquiry at whatever wait it is in.
std::optional<std::string> UsbScannerFirmwareVersion(std::uint32_t location, std::int16_t* status = nullptr,
                                                     const std::atomic<bool>* cancel = nullptr);
std::optional<std::string> IsScannerFirmwareVersion(const std::string& address, std::int16_t* status = nullptr,
                                                    const std::atomic<bool>* cancel = nullptr);

}  // namespace update
