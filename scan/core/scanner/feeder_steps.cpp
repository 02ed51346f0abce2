/*
 * Ends each image of a feeder job by asking whether another sheet waits, then feeding it, ejecting
 * the last one or leaving the paper alone. The three steps for page-fed and photo feeders select
 * the feeder and read its status first, while the sheet-fed step reads the status without
 * selecting. A refused device operation ends the step with the device's own reason. Between images
 * only the side of the sheet is remembered, and only the two duplex-capable steps change it.
 */
#include "scan/core/scanner/feeder_steps.h"

#include "scan/core/api/scan_img.h"

// An empty tray comes back through `empty` with a code of 0, so callers treat a nonzero code as a
// real failure.
ScErrCode FeederSteps::SelectFeeder(FeederDevice& device, OptionType option, ScErrCode emptyCode, bool& empty) {
  if (!device.Select(option)) return device.Refusal();
  ScErrCode status = kScReady;
  const ScErrCode code = device.Status(option, emptyCode, &status);
  empty = status == emptyCode;
  return code;
}

ScErrCode FeederSteps::EjectLastPage(FeederDevice& device, const Job& job, OptionType option, ScErrCode emptyCode) {
  return device.Eject(job.preview) ? device.Status(option, emptyCode, nullptr) : device.Refusal();
}

// `pending` is set only after the feed succeeded; DoubleSide relies on this to know that the sheet
// moved.
ScErrCode FeederSteps::FeedNextPage(FeederDevice& device, std::uint16_t* pending) {
  if (!device.Feed()) return device.Refusal();
  *pending = kMoreImagesPending;
  return kScOk;
}

ScErrCode FeederSteps::SingleSide(FeederDevice& device, const Job& job, std::uint16_t* pending) {
  *pending = 0;
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(device, job.option, kScFeederEmpty, empty)) return code;
  if (empty || device.Cancelled() || job.preview) return EjectLastPage(device, job, job.option, kScFeederEmpty);
  return job.moreWanted ? FeedNextPage(device, pending) : kScOk;
}

ScErrCode FeederSteps::DoubleSide(FeederDevice& device, const Job& job, std::uint16_t* pending) {
  *pending = 0;
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(device, job.option, kScFeederEmpty, empty)) return code;
  // With the tray empty, the sheet on the glass may still have its back to show.
  if ((empty && backSide_) || device.Cancelled() || job.preview)
    return EjectLastPage(device, job, job.option, kScFeederEmpty);
  // An empty tray here means that a front was scanned last, as the back was handled above; the
  // sheet still has to leave the glass.
  if (!job.moreWanted) return !empty || device.Eject(false) ? kScOk : device.Refusal();
  const ScErrCode code = FeedNextPage(device, pending);
  if (*pending != 0) backSide_ = !backSide_;
  return code;
}

ScErrCode FeederSteps::PhotoFeeder(FeederDevice& device, const Job& job, bool feedAllowed, std::uint16_t* pending) {
  *pending = 0;
  bool empty = false;
  if (const ScErrCode code = SelectFeeder(device, OptionType::kFeeder, kScPhotoFeederEmpty, empty)) return code;
  if (!feedAllowed) return kScOk;
  if (empty || device.Cancelled() || job.preview)
    return EjectLastPage(device, job, OptionType::kFeeder, kScPhotoFeederEmpty);
  return job.moreWanted ? FeedNextPage(device, pending) : kScOk;
}

ScErrCode FeederSteps::SheetFed(FeederDevice& device, const Job& job, std::uint16_t* pending) {
  *pending = 0;
  ScErrCode status = kScReady;
  if (const ScErrCode code = device.Status(job.option, kScFeederEmpty, &status)) return code;
  if (job.duplex) backSide_ = !backSide_;
  // A driver with a scan task of its own has ejected the sheet already.
  if (!device.EjectsItself()) {
    if (!device.Eject(job.preview)) return device.Refusal();
    if (const ScErrCode code = device.Status(job.option, kScFeederEmpty, &status)) return code;
  }
  // An empty feeder is no error, but it leaves `pending` at 0.
  if (status == kScReady && !job.preview && job.moreWanted) *pending = kMoreImagesPending;
  return kScOk;
}
