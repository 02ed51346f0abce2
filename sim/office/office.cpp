#include "sim/office/api/office.h"

#include "sim/scanner/api/plugged_scanner.h"

namespace sim {
namespace {

// Late enough for some of the picture to have arrived.
constexpr FaultPoint kMidPage{.line = 300};

// What a user meets as paper out: a feeder scan started with nothing in the feeder. (Fault::kPaperOut, a feeder
// that empties between the host's look at it and the start, is for tests of that moment.)
constexpr std::string_view kPaperOut = "paper-out";

// A scanner fresh from a reset, in no USB configuration until the host sets one.
constexpr std::string_view kUnconfigured = "unconfigured";

// Trouble that is there from the start, beside the faults that strike during the first scan.
constexpr std::pair<std::string_view, void (*)(Scanner&)> kStates[] = {
    {"warm-up", [](Scanner& scanner) { scanner.WarmUp(8); }},
    {"busy", [](Scanner& scanner) { scanner.SetCondition(Condition::kBusy); }},
    {"cover-open", [](Scanner& scanner) { scanner.SetCondition(Condition::kFeederCoverOpen); }},
};

class Office : public Simulation {
 public:
  explicit Office(const ModelOptions& options)
      : scanner_(
            {.startsUnconfigured = options.fault == kUnconfigured, .appliesToneTables = options.appliesToneTables}) {
    PrepareOfficeScanner(scanner_, options);
  }
  void PutRight() override { PutOfficeScannerRight(scanner_); }

 private:
  PluggedScanner scanner_;
};

std::unique_ptr<Simulation> Start(const ModelOptions& options) { return std::make_unique<Office>(options); }

}  // namespace

void PrepareOfficeScanner(Scanner& scanner, const ModelOptions& options) {
  scanner.PlaceOnGlass(options.pages.front());
  if (options.fault != kPaperOut) scanner.LoadFeeder(options.pages);
  if (const auto fault = FaultNamed(options.fault); fault && options.fault != kPaperOut)
    scanner.Inject(*fault, kMidPage);
  for (const auto& [name, enter] : kStates) {
    if (name == options.fault) enter(scanner);
  }
  const auto given = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  scanner.SetInformation({given(options.product), given(options.serial), given(options.firmware)});
  if (const auto fault = InquiryFaultNamed(options.fault)) {
    scanner.FailInquiry(*fault, options.faultReplies > 0 ? options.faultReplies : Scanner::kForever,
                        options.errorFactor);
  }
}

void PutOfficeScannerRight(Scanner& scanner) {
  scanner.ClearJam();
  scanner.SetCondition(Condition::kFeederCoverOpen, false);
}

Model OfficeModel() {
  Model model{"office", FaultNames(), Start, false, true, true};
  for (const auto& state : kStates) model.faults.push_back(state.first);
  model.faults.push_back(kUnconfigured);
  for (const auto name : InquiryFaultNames()) model.faults.push_back(name);
  return model;
}

}  // namespace sim
