// Moving the paper at the end of each image of a feeder job: whether another sheet follows, feeding it, ejecting the
// last one, and which side of a duplex sheet comes next. Each kind of feeder has its own rule.
#pragma once

#include <cstdint>

#include "scan/core/api/errors.h"
#include "scan/core/api/records.h"

// What the steps ask of the scanner.
class FeederDevice {
 public:
  virtual ~FeederDevice() = default;
  virtual bool Select(OptionType option) = 0;
  // 0 when `option` is ready or its status is `accepted`; `seen` receives the status.
  virtual ScErrCode Status(OptionType option, ScErrCode accepted, ScErrCode* seen) = 0;
  virtual bool Eject(bool preview) = 0;
  virtual bool Feed() = 0;
  // Why the last operation was refused.
  virtual ScErrCode Refusal() = 0;
  // A driver with a scan task of its own ejects each sheet by itself.
  virtual bool EjectsItself() = 0;
  virtual bool Cancelled() = 0;
};

class FeederSteps {
 public:
  struct Job {
    OptionType option;
    bool preview;
    bool duplex;      // both sides of each sheet are scanned
    bool moreWanted;  // the host wants another image
  };

  // Each sets `pending` to kMoreImagesPending when it has fed the next sheet, else to 0.
  // A page-fed feeder that lays one side of each sheet on the glass.
  ScErrCode SingleSide(FeederDevice& device, const Job& job, std::uint16_t* pending);
  // A page-fed feeder that turns each sheet to show its back.
  ScErrCode DoubleSide(FeederDevice& device, const Job& job, std::uint16_t* pending);
  // The photo feeder, which only moves when `feedAllowed`.
  ScErrCode PhotoFeeder(FeederDevice& device, const Job& job, bool feedAllowed, std::uint16_t* pending);
  // A sheet-fed feeder, which draws each sheet past the sensor.
  ScErrCode SheetFed(FeederDevice& device, const Job& job, std::uint16_t* pending);

  // The page now scanned is the back of a sheet.
  bool BackSide() const { return backSide_; }
  // A new job starts with a front.
  void Restart() { backSide_ = false; }

 private:
  static ScErrCode SelectFeeder(FeederDevice& device, OptionType option, ScErrCode emptyCode, bool& empty);
  static ScErrCode EjectLastPage(FeederDevice& device, const Job& job, OptionType option, ScErrCode emptyCode);
  static ScErrCode FeedNextPage(FeederDevice& device, std::uint16_t* pending);

  bool backSide_ = false;
};
