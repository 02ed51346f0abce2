// The state of the scanner apart from its conversation with the host, and the replies that describe it.
#pragma once

#include <chrono>
#include <set>

#include "sim/scanner/api/scanner.h"
#include "sim/scanner/feeder.h"
#include "sim/scanner/settings.h"

namespace sim {

struct Machine {
  const ScannerConfig config;
  ScanSettings settings;
  // The tables last sent for each channel, which the gamma mode may put to use.
  ToneTables toneTables = IdentityTables();

  Page glass;
  Page film;
  Page filmInfrared;
  Feeder feeder;
  bool jammed = false;
  // A scan was started without the page having been fed.
  bool misfed = false;

  std::set<Condition> conditions;
  int warmUpRequests = 0;
  bool connected = true;
  // When it was last unplugged, by a fault or by hand; none before.
  std::optional<std::chrono::steady_clock::time_point> unplugged;
  bool captured = false;
  int focus = 0;
  bool focusFailed = false;
  std::optional<std::uint8_t> button;
  Information information;
  struct PlannedInquiryFault {
    InquiryFault fault;
    int replies;
    std::string factor;
  };
  std::optional<PlannedInquiryFault> inquiryFault;
  std::map<std::uint16_t, std::uint32_t> counters{{kOneSidedSheets, 0}, {kDuplexSheets, 0}, {kRollerSheets, 0}};

  static constexpr std::uint16_t kOneSidedSheets = 7, kDuplexSheets = 8, kRollerSheets = 12;

  bool Has(Condition condition) const { return conditions.contains(condition); }
  bool Ready() const { return !Has(Condition::kBusy) && !Has(Condition::kNotReady); }
  // Whether something keeps the selected unit from scanning; the status says what.
  bool NeedsAttention() const;

  // The status byte of a standard reply's header.
  std::uint8_t HeaderStatus() const;
  Bytes Inquiry() const;
  Bytes Identity() const;
  Bytes SensorIdentity() const;
  Bytes Status() const;
  Bytes ExtendedIdentity() const;
  Bytes ExtendedStatus() const;
};

}  // namespace sim
