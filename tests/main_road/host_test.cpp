// The whole suite as a TWAIN application sees it.
#include "companions/scan/api/host.h"

#include <malloc.h>

#include <filesystem>

#include "platform/events/api/run_loop.h"
#include "scan/twain/api/ol_twain.h"
#include "tests/main_road/desk.h"
#include "tests/support/api/folders.h"

using picture::Picture;
using testing::IsEmpty;
using twain::Value;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Drives one application session. Open comes first, then Choose for another paper source; Scan
// then runs a whole job, while Start and TakeImage let a test stop partway.
class Host : public Desk {
 protected:
  enum Source { kGlass, kFeeder, kDuplex };

  void Open() {
    ASSERT_TRUE(host.Open("Sim Office"));
    for (const TW_UINT16 id : {ICAP_XRESOLUTION, ICAP_YRESOLUTION}) host.Set(id, Value::Real(kDpi));
    // A gamma of 1 is a straight line, which matters because the tests compare pixels exactly.
    host.Set(ICAP_GAMMA, Value::Real(1));
    Choose(kGlass);
  }

  // Sets all three values each time, so nothing of the previous choice remains. The frame of 1 by
  // 2 inches is the size of the pages that Pages makes.
  void Choose(Source source) {
    ASSERT_TRUE(host.Set(CAP_FEEDERENABLED, Value::Flag(source != kGlass)));
    ASSERT_TRUE(host.Set(CAP_DUPLEXENABLED, Value::Flag(source == kDuplex)));
    ASSERT_TRUE(host.Set(ICAP_FRAMES, Value::Frame(0, 0, 1, 2)));
  }

  // True only if the source reports an image ready. A refused Enable, a different message or a
  // minute without one gives false.
  bool Start() {
    const auto limit = std::chrono::steady_clock::now() + 60s;
    return host.Enable() &&
           host.WaitForMessage([&] { return std::chrono::steady_clock::now() > limit; }) == MSG_XFERREADY;
  }

  std::optional<Picture> TakeImage() {
    TW_IMAGEINFO info;
    if (!host.Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info)) return std::nullopt;
    Picture image(info.ImageWidth, info.ImageLength, info.SamplesPerPixel, info.BitsPerSample[0]);
    // Each band says where it belongs: with a YOffset of 100 and 50 rows it fills rows 100 to 149.
    // Its rows may be longer than the picture's, so only RowBytes() of each are copied.
    const auto outcome = host.TransferBands([&](const TW_IMAGEMEMXFER& band, std::span<std::uint8_t> rows) {
      for (std::uint32_t y = 0; y < band.Rows; ++y)
        std::ranges::copy(rows.subspan(y * band.BytesPerRow, image.RowBytes()), image.Row(band.YOffset + y).begin());
      return true;
    });
    // A transfer that breaks off gives no image at all, though some rows may have been filled.
    return outcome ? std::optional(image) : std::nullopt;
  }

  // The images that arrive whole.
  std::vector<Picture> Scan() {
    std::vector<Picture> images;
    // EndTransfer also follows an image that failed, and sets whether another one is waiting. If
    // the start fails, the loop is skipped and the result is empty.
    for (bool more = Start(); more; host.EndTransfer(more))
      if (const auto image = TakeImage()) images.push_back(*image);
    host.Disable();
    return images;
  }

  // From the glass and from the feeder, where the last trouble may have left something behind.
  void ExpectCleanScans() {
    // Four pages go into the feeder and a fifth, different one onto the glass, so an image left
    // over or taken from the wrong place spoils the comparison. The glass is the chosen source
    // afterwards.
    const auto pages = Pages(5);
    scanner.PlaceOnGlass(pages[4]);
    scanner.LoadFeeder({pages.begin(), pages.begin() + 4});
    Choose(kDuplex);
    EXPECT_EQ(Scan(), Images(pages, {0, 1, 2, 3}));
    Choose(kGlass);
    EXPECT_EQ(Scan(), Images(pages, {4}));
  }

  // As a member of the derived class it is destroyed before the scanner, which belongs to the
  // base.
  twain::Host host{"Test host"};
};

TEST_F(Host, FeederJobsDeliverEachSideOnceAndInOrder) {
  const auto pages = Pages(6);
  Open();
  Choose(kDuplex);
  scanner.LoadFeeder(pages);
  EXPECT_EQ(Scan(), Images(pages, {0, 1, 2, 3, 4, 5}));

  scanner.LoadFeeder(pages);
  host.Set(CAP_XFERCOUNT, Value::Number(TWTY_INT16, 4));
  EXPECT_EQ(Scan(), Images(pages, {0, 1, 2, 3}));
  // The limit of four sides used up two of the three sheets; the third is still in the feeder for
  // this job.
  EXPECT_EQ(Scan(), Images(pages, {4, 5}));

  Choose(kFeeder);
  scanner.LoadFeeder(pages);
  scanner.ClearRecord();
  // The limit of 4 is still in force, so two of the six pages stay behind. With one side scanned
  // per sheet, each page counts as a sheet.
  EXPECT_EQ(Scan(), Images(pages, {0, 1, 2, 3}));
  EXPECT_THAT(scanner.Recorded().scans, testing::Each(testing::Field(&sim::ScanSettings::unit, sim::Unit::kFeeder)));
  EXPECT_THAT(scanner.Recorded().complaints, IsEmpty());
}

TEST_F(Host, ADuplexJobThatEndsOnAFrontLeavesNoBackForTheNext) {
  const auto pages = Pages(4);
  Open();
  Choose(kDuplex);
  scanner.LoadFeeder(pages);
  host.Set(CAP_XFERCOUNT, Value::Number(TWTY_INT16, 1));
  EXPECT_EQ(Scan(), Images(pages, {0}));
  host.Set(CAP_XFERCOUNT, Value::Number(TWTY_INT16, -1));
  // Page 1 is the back of the sheet whose front ended the first job. It must be dropped, not
  // delivered as the first image here. The count of -1 means no limit.
  EXPECT_EQ(Scan(), Images(pages, {2, 3}));
}

TEST_F(Host, AnImageLeftHalfDoneIsFollowedByCleanScans) {
  Open();
  for (const Source source : {kGlass, kFeeder, kDuplex}) {
    for (const TW_UINT16 how : {MSG_RESET, MSG_ENDXFER, MSG_DISABLEDS}) {
      SCOPED_TRACE(testing::Message() << "source " << source << ", message " << how);
      Choose(source);
      if (source != kGlass) scanner.LoadFeeder(Pages(source == kDuplex ? 2 : 1));
      ASSERT_TRUE(Start());
      // Returning false at the first band stops the transfer partway through the image.
      EXPECT_EQ(host.TransferBands([](auto&, auto) { return false; }).code, TWRC_CANCEL);
      TW_PENDINGXFERS pending{};
      TW_USERINTERFACE ui{};
      // MSG_DISABLEDS is a message to the user interface, the other two go to the pending
      // transfers. In all three cases the session must accept it with an image unfinished.
      EXPECT_TRUE(how == MSG_DISABLEDS ? host.Call(DG_CONTROL, DAT_USERINTERFACE, how, &ui)
                                       : host.Call(DG_CONTROL, DAT_PENDINGXFERS, how, &pending));
      host.Disable();
      EXPECT_FALSE(scanner.Scanning());
      ExpectCleanScans();
    }
  }
}

// A scanner that goes silent mid-page holds the cancel up, until the driver breaks the exchange off; the session
// goes on with the link opened afresh and the scanner out of its page.
TEST_F(Host, ACancelBrokenOffAtASilentScannerIsFollowedByCleanScans) {
  Open();
  for (const Source source : {kGlass, kDuplex}) {
    SCOPED_TRACE(testing::Message() << "source " << source);
    Choose(source);
    if (source != kGlass) scanner.LoadFeeder(Pages(2));
    scanner.Inject(sim::Fault::kStall, {.line = 300});
    ASSERT_TRUE(Start());
    EXPECT_EQ(host.TransferBands([](auto&, auto) { return false; }).code, TWRC_CANCEL);
    TW_PENDINGXFERS pending{};
    EXPECT_TRUE(host.Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending));
    host.Disable();
    EXPECT_FALSE(scanner.Scanning());
    ExpectCleanScans();
  }
}

TEST_F(Host, CancelJamAndEmptyFeederAreEachFollowedByCleanScans) {
  const auto pages = Pages(2);
  Open();
  host.Set(CAP_INDICATORS, Value::Flag(false));
  // The band callback below keeps returning true, so the cancel can come only from this progress
  // function. It has to be a lambda without captures to convert to a plain function pointer.
  host.Set(CAP_OLPROGRESS, Value::Of(TWTY_UINT32, PMProgressProc{[](DialogType, std::int32_t) { return true; }}));
  ASSERT_TRUE(Start());
  EXPECT_EQ(host.TransferBands([](auto&, auto) { return true; }), (twain::Outcome{TWRC_CANCEL, TWCC_SUCCESS}));
  host.Disable();
  // Without this the progress function would go on cancelling the scans that follow.
  host.Set(CAP_OLPROGRESS, Value::Number(TWTY_UINT32, 0));
  host.Set(CAP_INDICATORS, Value::Flag(true));
  ExpectCleanScans();

  Choose(kFeeder);
  scanner.LoadFeeder(pages);
  scanner.Inject(sim::Fault::kJam, {.afterScans = 1, .line = 300});
  // The second page jams halfway, and TakeImage gives nothing for it.
  EXPECT_EQ(Scan(), Images(pages, {0}));
  scanner.ClearJam();
  ExpectCleanScans();

  Choose(kFeeder);
  // The scans just before have used up the feeder's paper, and nothing was loaded since.
  EXPECT_THAT(Scan(), IsEmpty());
  ExpectCleanScans();
}

TEST_F(Host, MayTransferAndEvenCloseFromInsideTheCallback) {
  const auto pages = Pages(1);
  scanner.PlaceOnGlass(pages[0]);
  Open();
  std::optional<Picture> image;
  bool called = false;
  host.onMessage = [&](TW_UINT16) {
    image = TakeImage();
    host.Close();
    // Set last, so that the loop below runs on until the transfer and the close have both
    // returned.
    called = true;
  };
  ASSERT_TRUE(host.Enable());
  ASSERT_TRUE(platform::RunLoop::Current()->RunUntil([&] { return called; }, 1h));
  EXPECT_EQ(image, pages[0].Image());

  // Left in place, the callback would take the next image and close the session itself, and Scan
  // would have nothing to wait for.
  host.onMessage = nullptr;
  Open();
  EXPECT_EQ(Scan(), Images(pages, {0}));
}

TEST_F(Host, TheSourceManagerRefusesWhatIsOutOfPlace) {
  EXPECT_THAT(host.ListSources(), testing::Contains("Sim Office"));
  EXPECT_EQ(host.Open("No Such Scanner").condition, TWCC_NODS);
  TW_UINT32 group = 0;
  // The same question is answered further down, once a source is open.
  EXPECT_EQ(host.Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group).condition, TWCC_BADDEST);

  scanner.Unplug();
  EXPECT_EQ(host.Open("Sim Office").condition, TWCC_BUMMER);
  scanner.Replug();
  Open();
  EXPECT_EQ(twain::Host("Another").Open("Sim Office").condition, TWCC_MAXCONNECTIONS);
  // The manager will not close while a source is open, and the refusal leaves the session usable,
  // as the next call shows.
  EXPECT_EQ(host.Call(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr).condition, TWCC_SEQERROR);
  EXPECT_TRUE(host.Call(DG_CONTROL, DAT_XFERGROUP, MSG_GET, &group));
  EXPECT_EQ(group, DG_IMAGE);
}

// Under the sanitizers the leak checker judges the memory instead, at exit.
TEST_F(Host, TwoHundredSessionsLeaveNothingBehind) {
  const auto pages = Pages(1);
  scanner.PlaceOnGlass(pages[0]);
  const auto run = [&](int sessions) {
    // Stops at the first failure, so that one fault is not reported two hundred times.
    for (int i = 0; i < sessions && !HasFailure(); ++i) {
      Open();
      host.Set(CAP_INDICATORS, Value::Flag(false));
      host.Set(ICAP_FRAMES, Value::Frame(0, 0, 1, 0.25));
      host.Set(ICAP_ORIENTATION, i % 2 ? TWOR_ROT90 : TWOR_ROT0);  // A turned page is buffered.
      EXPECT_EQ(Scan().size(), 1u);
      host.Close();
      // Otherwise the simulator's own record of the scans could grow with each session and count
      // as a leak.
      scanner.ClearRecord();
    }
  };
  const auto count = [](const fs::path& folder) {
    return std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator());
  };
  platform::SetClockSpeed(2000);

  // Ten sessions first, so that whatever is set up once and then kept is already part of the
  // figures to compare with.
  run(10);
  const auto descriptors = count("/proc/self/fd"), files = count(test::Home());
  const std::size_t memory = mallinfo2().uordblks;
  run(200);
  EXPECT_EQ(count("/proc/self/fd"), descriptors);
  EXPECT_EQ(count(test::Home()), files);
  // Allows 64 bytes a session, 12,800 in all, so a steady leak of more than that fails the test.
  EXPECT_LT(mallinfo2().uordblks, memory + 200 * 64);
}

}  // namespace
