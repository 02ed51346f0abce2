// Whole scans as a TWAIN application: source manager, data source and simulated scanner.
#include <algorithm>
#include <array>
#include <functional>

#include "platform/core/api/clock.h"
#include "scan/iif/tests/layouts.h"
#include "scan/shared/testing/api/data_source_copy.h"
#include "scan/twain/api/twain_broker.h"
#include "sim/scanner/api/plugged_scanner.h"

namespace {

using enum CapOp;
using picture::Picture;
using testing::ElementsAre;

constexpr std::uint32_t kDpi = 300, kWidth = 600, kHeight = 300;

std::vector<Picture> pictures;
std::function<bool(StripCode)> goOn;
int progressReports = 0;

bool Collect(StripCode code, void* a, void* b) {
  if (code == StripCode::kImageStart) {
    const auto& info = *static_cast<tag_EF_IMAGEINFO*>(a);
    pictures.emplace_back(info.ImageWidth, info.ImageLength, info.SamplesPerPixel, info.BitsPerSample[0]);
  } else if (code == StripCode::kStrip) {
    const auto& strip = *static_cast<tag_EF_IMAGEMEMXFER*>(b);
    for (std::uint32_t y = 0; y < strip.Rows; ++y) {
      const auto row = pictures.back().Row(strip.YOffset + y);
      std::copy_n(static_cast<std::uint8_t*>(a) + y * strip.BytesPerRow, row.size(), row.begin());
    }
  }
  return !goOn || goOn(code);
}

bool CountProgress(DialogType, std::int32_t) {
  ++progressReports;
  return false;
}

sim::Page Page(std::uint32_t seed) { return sim::NoisePage(kWidth, kHeight, kDpi, seed); }

template <class Layout>
class Scanning : public testing::Test {
 protected:
  explicit Scanning(sim::ScannerConfig config = {}) : scanner(std::move(config)) {}

  void SetUp() override {
    platform::SetClockSpeed(100);
    pictures.clear();
    goOn = nullptr;
    scanner.PlaceOnGlass(Page(1));
    ASSERT_TRUE(object->StartProc(nullptr, &source, &application, nullptr));
  }
  void TearDown() override { object->EndProc(); }

  void Choose(std::uint32_t documentSource) {
    tag_EF_RANGE dpi{.CurrentValue = kDpi};
    tag_EF_RECT area{0, 0, kWidth, kHeight};
    bool off = false;
    ASSERT_TRUE(object->CapDocumentSource(kSet, ByValue(documentSource)) &&
                object->CapImageType(kSet, ByValue(kImageColor | 8)) && object->CapXResolution(kSet, &dpi) &&
                object->CapYResolution(kSet, &dpi) && object->CapScanArea(kSet, &area, TWUN_PIXELS) &&
                object->CapIndicators(kSet, &off));
  }

  // The last error is that of the scan.
  bool Scan() {
    if (!object->PrepareScan(nullptr, Collect)) return error = object->GetLastError(), false;
    const bool done = object->StartScan();
    error = object->GetLastError();
    EXPECT_TRUE(object->EndScan());
    return done;
  }

  sim::PluggedScanner scanner;
  TW_IDENTITY source = Identity("Sim Office"), application = Identity(kOwnApplicationName);
  std::unique_ptr<Layout> object = Connect<Layout>(true);
  IFError error = kIFNoError;
};
TYPED_TEST_SUITE(Scanning, Layouts);

TYPED_TEST(Scanning, DeliversTheGlassAndBothSidesOfEachSheet) {
  this->Choose(kDocFlatbed);
  ASSERT_TRUE(this->object->CapProgress(kSet, reinterpret_cast<std::uint32_t*>(CountProgress)));
  EXPECT_TRUE(this->Scan());
  EXPECT_EQ(this->error, kIFNoError);

  this->scanner.LoadFeeder({Page(2), Page(3), Page(4), Page(5)});
  this->Choose(kDocFeederTwoPassDuplex);
  EXPECT_TRUE(this->Scan());
  EXPECT_THAT(pictures,
              ElementsAre(Page(1).Image(), Page(2).Image(), Page(3).Image(), Page(4).Image(), Page(5).Image()));
  EXPECT_GT(progressReports, 0);
  EXPECT_THAT(this->scanner.Recorded().complaints, testing::IsEmpty());
}

// A scanner that puts the tone tables it is sent to use, as a real one does.
template <class Layout>
class TonedScanning : public Scanning<Layout> {
 protected:
  TonedScanning() : Scanning<Layout>({.appliesToneTables = true}) {}
};
TYPED_TEST_SUITE(TonedScanning, Layouts);

// The host's own tone response, taken by the second LUT in place of the source's tables, comes back applied exactly
// once; plain tables give the page as it is.
TYPED_TEST(TonedScanning, TheHostsToneResponseIsAppliedOnce) {
  std::array<std::uint8_t, 3 * 256> response{};
  for (std::size_t i = 0; i < 256; ++i) {
    response[i] = static_cast<std::uint8_t>(255 - i);
    response[256 + i] = static_cast<std::uint8_t>(i / 2);
    response[512 + i] = static_cast<std::uint8_t>(std::min<std::size_t>(255, 2 * i));
  }
  this->Choose(kDocFlatbed);
  ASSERT_TRUE(this->object->CapLUT1(kSet, ByValue(0)) && this->object->CapRgbResponse(kSet, response.data()) &&
              this->object->CapLUT2(kSet, ByValue(2)));
  EXPECT_TRUE(this->Scan());
  ASSERT_TRUE(this->object->CapLUT2(kSet, ByValue(1)));
  EXPECT_TRUE(this->Scan());

  ASSERT_EQ(pictures.size(), 2u);
  Picture expected = Page(1).Image();
  for (std::uint32_t y = 0; y < expected.Height(); ++y) {
    const auto row = expected.Row(y);
    for (std::size_t i = 0; i < row.size(); ++i) row[i] = response[256 * (i % 3) + row[i]];
  }
  EXPECT_TRUE(pictures[0] == expected) << "the response, once";
  EXPECT_TRUE(pictures[1] == Page(1).Image()) << "plain tables";
}

TYPED_TEST(Scanning, ScansAgainAfterTheCallbackStoppedAJob) {
  this->scanner.LoadFeeder(std::vector(8, Page(2)));
  for (const std::uint32_t source : {kDocFlatbed, kDocFeeder}) {
    for (const StripCode last : {StripCode::kImageStart, StripCode::kStrip, StripCode::kImageEnd}) {
      SCOPED_TRACE(testing::Message() << source << " " << int(last));
      pictures.clear();
      goOn = [=](StripCode code) { return code != last; };
      this->Choose(source);
      EXPECT_FALSE(this->Scan());
      EXPECT_EQ(this->error, last == StripCode::kImageStart ? kIFRefused : kIFNoError);

      goOn = nullptr;
      this->Choose(kDocFlatbed);
      EXPECT_TRUE(this->Scan());
      EXPECT_THAT(pictures, ElementsAre(testing::_, Page(1).Image()));
    }
  }
}

TYPED_TEST(Scanning, AJamCancelsTheRestOfTheJob) {
  this->scanner.LoadFeeder({Page(2), Page(3)});
  this->scanner.Inject(sim::Fault::kJam, {.afterScans = 1, .line = 100});
  this->Choose(kDocFeeder);
  EXPECT_FALSE(this->Scan());
  EXPECT_EQ(this->error, kIFCancelled);
  EXPECT_EQ(pictures.at(0), Page(2).Image());
}

TYPED_TEST(Scanning, EventsFollowTheState) {
  auto& object = *this->object;
  TW_EVENT event{};
  this->scanner.PressButton(1);
  AwaitButtonPoll();
  EXPECT_EQ(object.ProcessEvent(&event), TWRC_DSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_OLDEVICEEVENT);

  ASSERT_TRUE(object.PrepareScan(nullptr, Collect));
  EXPECT_EQ(object.ProcessEvent(&event), TWRC_DSEVENT);
  EXPECT_EQ(event.TWMessage, MSG_XFERREADY);

  object.EndProc();
  EXPECT_EQ(object.ProcessEvent(&event), TWRC_NOTDSEVENT);
  EXPECT_TRUE(object.StartProc(nullptr, &this->source, &this->application, nullptr)) << "it was closed while enabled";
}

TYPED_TEST(Scanning, ASourceThatDoesNotOpenLeavesTheObjectUsable) {
  auto& object = *this->object;
  TW_IDENTITY unknown = Identity("Sim Offic");
  object.EndProc();
  EXPECT_FALSE(object.StartProc(nullptr, &this->source, nullptr, nullptr));
  EXPECT_FALSE(object.StartProc(nullptr, &unknown, &this->application, nullptr));
  EXPECT_EQ(object.GetLastError(), kIFRefused);
  EXPECT_TRUE(object.EndProc());

  this->scanner.Unplug();
  EXPECT_FALSE(object.StartProc(nullptr, &this->source, &this->application, nullptr));
  EXPECT_EQ(object.GetLastError(), kIFRefused);
  EXPECT_FALSE(object.PrepareScan(nullptr, Collect));
  this->scanner.Replug();
  EXPECT_TRUE(object.StartProc(nullptr, &this->source, &this->application, nullptr));
}

// Inside a data source the scan window gets TwainBroker's entry from ScanSource and drives it directly through the
// bridge, for ScanStation and for any other host.
TEST(ScanningInsideTheSource, DeliversTheGlassThroughTheEntryItIsHanded) {
  platform::SetClockSpeed(100);
  sim::PluggedScanner scanner;
  scanner.PlaceOnGlass(Page(1));
  test::DataSourceCopy copy;
  const platform::BundlePtr broker = copy.PlugIn(kTwainBrokerBundleName);
  DSENTRYPROC entry = nullptr;
  DSInitializeProc initialize = nullptr;
  DSCloseProc close = nullptr;
  ASSERT_TRUE(broker->Bind("DS_Entry", entry) && broker->Bind("DS_Initialize", initialize) &&
              broker->Bind("DS_Close", close));

  const auto scan = [&](std::string_view host) {
    TW_IDENTITY application = Identity(host), source = Identity("Sim Office");
    EXPECT_TRUE(initialize(copy.Reg()));
    EXPECT_EQ(entry(&application, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_SUCCESS);
    const auto object = Connect<bridge::IIF>(false);
    EXPECT_TRUE(object->StartProc(nullptr, &source, &application, entry));
    tag_EF_RANGE dpi{.CurrentValue = kDpi};
    tag_EF_RECT area{0, 0, kWidth, kHeight};
    EXPECT_TRUE(object->CapDocumentSource(kSet, ByValue(kDocFlatbed)) &&
                object->CapImageType(kSet, ByValue(kImageColor | 8)) && object->CapXResolution(kSet, &dpi) &&
                object->CapYResolution(kSet, &dpi) && object->CapScanArea(kSet, &area, TWUN_PIXELS));
    pictures.clear();
    EXPECT_TRUE(object->PrepareScan(nullptr, Collect));
    const bool done = object->StartScan();
    const IFError error = object->GetLastError();
    EXPECT_TRUE(object->EndScan() && object->EndProc());
    EXPECT_EQ(entry(&application, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), TWRC_SUCCESS);
    close();
    return std::pair(done, error);
  };
  for (const std::string_view host : {kOwnApplicationName, std::string_view("Another host")}) {
    EXPECT_EQ(scan(host), std::pair(true, kIFNoError)) << host;
    EXPECT_THAT(pictures, ElementsAre(Page(1).Image())) << host;
  }
}

}  // namespace
