// The level arithmetic through the built bundle: a recording host gives the channels, the scripted person types a
// master value into the levels dialog, and the block that reaches the host must hold every channel to the last digit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "imaging/tone/api/tone_studio.h"
#include "imaging/tone/tests/recording_host.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/clock.h"
#include "platform/ui/api/event_queue.h"
#include "platform/ui/testing/scripted_user.h"
#include "tests/support/api/folders.h"

namespace tone::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::int16_t kInHighlightBox = 21, kInShadowBox = 19, kGammaBox = 20;

struct Case {
  const char* what;
  bool gray;
  std::int32_t red, green, blue;  // input highlights; the shadows are 0
  std::int16_t box;
  const char* typed;
  // What the host is sent for the red, green and blue channels and the master, of the value the box holds.
  std::int32_t wantRed, wantGreen, wantBlue, wantMaster;
};

class BundleArithmetic : public ::testing::TestWithParam<Case> {
 protected:
  BundleArithmetic() {
    const fs::path copy = ::test::Home() / kBundleName;
    if (!fs::exists(copy)) fs::copy(::test::Component(kBundleName), copy, fs::copy_options::recursive);
    bundle = platform::OpenBundle(platform::FileRef(copy.string()));
  }
  ~BundleArithmetic() override {
    if (finalize) finalize();
    bundle->Unload();
  }

  // The host's loop: every event to the plug-in, and a null event whenever the wait ends empty.
  void Route(CPlugInInterface& plugIn) {
    for (const platform::Deadline limit(10s); !user.IsDone() && !limit.Passed();) {
      const std::optional<platform::ReceivedEvent> event = platform::ReceiveEvent(20ms);
      platform::EventRecord record = event ? event->record : platform::EventRecord{};
      if (!event || !event->consumed) plugIn.IsPlugInMessage(&record);
    }
    EXPECT_TRUE(user.IsDone());
  }

  platform::BundlePtr bundle;
  InitializePlugInProc initialize = nullptr;
  FinalizePlugInProc finalize = nullptr;
  RecordingHost host;
  ::test::ScriptedUser user;
};

// Offset 4 of a channel record is its input shadow, 0 its input highlight, 16 its gamma.
std::int32_t Value(const UILevelChannel& channel, std::int16_t box) {
  return box == kInHighlightBox ? channel.lInHighlight : box == kInShadowBox ? channel.lInShadow : channel.lGamma;
}

TEST_P(BundleArithmetic, DistributesATypedMasterValue) {
  const Case& c = GetParam();
  ASSERT_TRUE(bundle->Bind("InitializePlugIn", initialize));
  ASSERT_TRUE(bundle->Bind("FinalizePlugIn", finalize));
  UILevelAdjData levels{};
  levels.wCurveSelect2 = 3;
  levels.Red = {c.red, 0, 65535, 0, 100};
  levels.Green = {c.green, 0, 65535, 0, 100};
  levels.Blue = {c.blue, 0, 65535, 0, 100};
  levels.lGrayBalance = -1;
  host.Answer(kParamLevels, levels);
  host.Answer(kParamGrayScale, std::int32_t{c.gray ? 1 : 0});
  host.Answer(kParamRGBRatio, tag_RGBRatio{299, 587, 114, 1000});
  host.Answer(kParamFilm, UIFilmData{.nFilmType = 2, .wCode = 0, .ulUnused = 0, .lScreenGamma = 22, .spare = {}});
  host.SetPreview(16, 16, 0, {100, 150, 200});

  CPlugInInterface* plugIn = nullptr;
  ASSERT_EQ(initialize(&host, &plugIn, 0, 1), kOk);
  tagPOINT where{80, 60};
  void* dialog = nullptr;
  ASSERT_EQ(plugIn->ShowDialog(kLevelAdjustmentDialog, nullptr, &dialog, &where, 0), kOk);
  host.calls.clear();
  const std::int16_t elsewhere = c.box == kInShadowBox ? kInHighlightBox : kInShadowBox;
  user.Click(c.box)
      .Then([&](platform::Dialog& d) {
        d.Item(c.box)->SetSelection({0, 8});
      })
      .Type(c.typed)
      .Click(elsewhere);  // the box loses the focus, and its number takes effect
  Route(*plugIn);

  const std::vector<RecordingHost::Call> sent = host.CallsOf("SetParameter");
  ASSERT_FALSE(sent.empty()) << c.what;
  UILevelAdjData got{};
  std::memcpy(&got, sent.back().data.data(), std::min(sizeof got, sent.back().data.size()));
  EXPECT_EQ(Value(got.Master, c.box), c.wantMaster) << c.what;
  EXPECT_EQ(Value(got.Red, c.box), c.wantRed) << c.what;
  EXPECT_EQ(Value(got.Green, c.box), c.wantGreen) << c.what;
  EXPECT_EQ(Value(got.Blue, c.box), c.wantBlue) << c.what;
  EXPECT_EQ(plugIn->CloseDialog(kLevelAdjustmentDialog), kOk);
}

// A colour image's channels move alike onto the master's mean; a grey image's take the master's values. 206 is
// stored as 52942, 211 as 54227.
INSTANTIATE_TEST_SUITE_P(Cases, BundleArithmetic,
                         ::testing::Values(Case{"colour: one pass of ceil(8826 / 3)", false, 60000, 50000, 40000,
                                                kInHighlightBox, "206", 62942, 52942, 42942, 52942},
                                           Case{"grey: the master's values are every channel's", true, 60000, 50000,
                                                40000, kInHighlightBox, "211", 54227, 54227, 54227, 54227},
                                           Case{"a typed gamma goes onto every channel", false, 60000, 50000, 40000,
                                                kGammaBox, "1.5", 150, 150, 150, 150}));

}  // namespace
}  // namespace tone::test
