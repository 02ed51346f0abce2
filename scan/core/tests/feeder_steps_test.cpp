// The feeder steps against a scanner whose tray each test fills: when a sheet is fed, when the last is ejected, and
// which side of a duplex sheet comes next.

#include "scan/core/scanner/feeder_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "scan/core/api/scan_img.h"

namespace test {
namespace {

// Writes down what it was asked to do, one letter each: S select, ? status, E eject, F feed.
class Tray final : public FeederDevice {
 public:
  bool empty = false, cancelled = false, ejectsItself = false, refuse = false;
  ScErrCode emptyStatus = kScFeederEmpty;
  std::string log;

  bool Select(OptionType) override { return Note('S'); }
  ScErrCode Status(OptionType, ScErrCode accepted, ScErrCode* seen) override {
    log += '?';
    const ScErrCode status = empty ? emptyStatus : kScReady;
    if (seen) *seen = status;
    return status == kScReady || status == accepted ? kScOk : status;
  }
  bool Eject(bool) override { return Note('E'); }
  bool Feed() override { return Note('F'); }
  ScErrCode Refusal() override { return kScCommError; }
  bool EjectsItself() override { return ejectsItself; }
  bool Cancelled() override { return cancelled; }

 private:
  bool Note(char step) {
    log += step;
    return !refuse;
  }
};

constexpr FeederSteps::Job kMore{.option = OptionType::kFeeder, .preview = false, .duplex = false, .moreWanted = true};

TEST(FeederSteps, ASingleSideFeederFeedsUntilTheTrayIsEmpty) {
  struct Case {
    const char* name;
    bool empty, cancelled, preview, moreWanted;
    std::uint16_t pending;
    const char* log;
  };
  for (const Case& c :
       {Case{"more", false, false, false, true, kMoreImagesPending, "S?F"},
        Case{"enough", false, false, false, false, 0, "S?"}, Case{"empty", true, false, false, true, 0, "S?E?"},
        Case{"cancelled", false, true, false, true, 0, "S?E?"}, Case{"preview", false, false, true, true, 0, "S?E?"}}) {
    Tray tray;
    tray.empty = c.empty;
    tray.cancelled = c.cancelled;
    FeederSteps steps;
    std::uint16_t pending = 1;
    const FeederSteps::Job job{OptionType::kFeeder, c.preview, false, c.moreWanted};
    EXPECT_EQ(steps.SingleSide(tray, job, &pending), kScOk) << c.name;
    EXPECT_EQ(pending, c.pending) << c.name;
    EXPECT_EQ(tray.log, c.log) << c.name;
  }
}

// A fresh tray and steps for each test, which then fills the tray as it needs.
class FeederStepsTest : public testing::Test {
 protected:
  Tray tray;
  FeederSteps steps;
  std::uint16_t pending = 1;
};

constexpr FeederSteps::Job kDuplex{
    .option = OptionType::kFeederDuplex, .preview = false, .duplex = true, .moreWanted = true};

TEST_F(FeederStepsTest, ADuplexSheetShowsItsBackBeforeTheTrayCountsAsEmpty) {
  ASSERT_EQ(steps.DoubleSide(tray, kDuplex, &pending), kScOk);
  EXPECT_EQ(pending, kMoreImagesPending);
  EXPECT_TRUE(steps.BackSide());

  // The last sheet is in; its back still comes, then it is ejected.
  tray.empty = true;
  ASSERT_EQ(steps.DoubleSide(tray, kDuplex, &pending), kScOk);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(tray.log, "S?F" /* then */ "S?E?");

  steps.Restart();
  EXPECT_FALSE(steps.BackSide());
}

TEST_F(FeederStepsTest, APhotoFeederMovesOnlyWhenAllowed) {
  tray.emptyStatus = kScPhotoFeederEmpty;
  EXPECT_EQ(steps.PhotoFeeder(tray, kMore, false, &pending), kScOk);
  EXPECT_EQ(tray.log, "S?");
  tray.empty = true;
  EXPECT_EQ(steps.PhotoFeeder(tray, kMore, true, &pending), kScOk);
  EXPECT_EQ(tray.log, "S?" /* then */ "S?E?");
  EXPECT_EQ(pending, 0);
}

TEST_F(FeederStepsTest, ASheetFedFeederEjectsWhenTheDriverHasNot) {
  EXPECT_EQ(steps.SheetFed(tray, kDuplex, &pending), kScOk);
  EXPECT_EQ(pending, kMoreImagesPending);
  EXPECT_EQ(tray.log, "?E?");
  EXPECT_TRUE(steps.BackSide());

  tray.ejectsItself = true;
  tray.log.clear();
  EXPECT_EQ(steps.SheetFed(tray, kDuplex, &pending), kScOk);
  EXPECT_EQ(tray.log, "?");
  EXPECT_FALSE(steps.BackSide());  // the next sheet's front
}

TEST_F(FeederStepsTest, ARefusalIsAnErrorAndFeedsNothing) {
  tray.refuse = true;
  EXPECT_EQ(steps.SingleSide(tray, kMore, &pending), kScCommError);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(steps.SheetFed(tray, kMore, &pending), kScCommError);
  EXPECT_EQ(steps.DoubleSide(tray, kDuplex, &pending), kScCommError);
  EXPECT_FALSE(steps.BackSide());
}

}  // namespace
}  // namespace test
