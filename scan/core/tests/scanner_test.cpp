// The scanner object against a driver whose answers each test chooses.

#include <gmock/gmock.h>

#include <filesystem>

#include "platform/core/api/fsspec.h"
#include "scan/core/api/scan_img.h"
#include "scan/core/dialogs/error_msg.h"
#include "scan/core/scanner/scanner.h"
#include "scan/core/tests/mock_pmdd.h"

namespace test {
namespace {

using testing::NiceMock;
using testing::Return;

// Gives the tests a CScanner that can be constructed: the virtual functions get the simplest
// bodies, and the steps under test are made public by the using declarations.
class Scanner final : public CScanner {
 public:
  // The driver is only borrowed, so each test declares it before the scanner and thereby destroys
  // it after. The error messages live in a global, which every new scanner replaces.
  explicit Scanner(IPmdd& driver) {
    pmdd_ = &driver;
    g_pErrMsg = std::make_unique<CErrorMsg>();
  }

  using CScanner::AcquireImageData;
  using CScanner::IPInitGrainReduction;
  using CScanner::IPInitMoire;
  using CScanner::IPInitZoom;

  // A request of the defaults.
  void Adopt(OptionType option = OptionType::kFlatbed) {
    CScanPara request;
    request.CreateInstance();
    request.Initialize();
    request.OptionType = option;
    AdoptRequest(&request);
  }

  // An open scanner with a feeder that takes one sheet at a time.
  void OpenWithFeeder() {
    // The state is set by hand instead of by opening the scanner, so the driver needs no answers
    // for the opening.
    hardwareInfo_.wOptionFlags = kFeederPageFed;
    openState_ = OpenState::kOpen;
    Adopt(OptionType::kFeeder);
  }

  ScErrCode DoSetColorSmoothing(const ColorSmoothingPara*) override { return kScOk; }
  ScErrCode DoMakeGlimra3LUT(const AutoExposurePara*, std::uint8_t*, std::int16_t) override { return kScOk; }
  // Rows are packed to whole bytes and the alignment is ignored: 203 pixels of one bit need (203 +
  // 7) / 8 = 26 bytes.
  std::uint32_t GetBytesPerRow(std::uint32_t width, std::uint32_t bits, ImageAlignment) const override {
    return (width * bits + 7) / 8;
  }

 private:
  ScErrCode DoBackgroundRemove(const TW_IMAGEINFO*, std::uint8_t*, const GammaStruct*) override { return kScOk; }
  void DeleteColReduction() override {}
  Memory CreateMemory(std::size_t size) override { return Memory(new std::uint8_t[size]); }
};

TEST(Refusal, WithoutAReasonIsStillAFailure) {
  using Ask = ScErrCode (*)(Scanner&);
  // The lambdas capture nothing and so convert to plain function pointers, which lets calls with
  // quite different arguments share one table.
  const Ask asks[] = {
      [](Scanner& scanner) {
        std::uint8_t band[16];
        PMImageInfo info;
        return scanner.AcquireImageData(band, sizeof band, &info);
      },
      [](Scanner& scanner) {
        MoireInfo moire;
        return scanner.IPInitMoire(moire);
      },
      [](Scanner& scanner) {
        MoireInfo grain;
        return scanner.IPInitGrainReduction(grain);
      },
      [](Scanner& scanner) {
        ResizeInfo resize;
        bool needed = false;
        return scanner.IPInitZoom(resize, kResizeAny, &needed);
      },
  };
  // The driver's last error decides the code. If it names none although the call was refused, the
  // result must still be a failure and not the success that "no error" would translate to.
  for (const auto& [word, code] : {std::pair(kPMNoError, kScInternal), {kPMErrGeneral, kScGeneralFailure}}) {
    for (const Ask ask : asks) {
      // Calls without a chosen answer return googlemock's default, which is false for a bool and
      // so counts as a refusal. Each round has its own driver and scanner, so no error carries
      // over.
      NiceMock<MockPmdd> driver;
      ON_CALL(driver, IPMGetLastError).WillByDefault(Return(word));
      Scanner scanner(driver);
      scanner.Adopt();
      EXPECT_EQ(ask(scanner), code) << word;
    }
  }
}

TEST(Refusal, OfTheNextSheetEndsTheJobWithAnError) {
  NiceMock<MockPmdd> driver;
  ON_CALL(driver, IPMGetLastError).WillByDefault(Return(kPMNoError));
  // Selecting the feeder and asking for the status succeed, so the refusal comes from a later step
  // towards the next sheet.
  ON_CALL(driver, IPMSelectOption).WillByDefault(Return(true));
  ON_CALL(driver, IPMGetScannerStatus)
      .WillByDefault(testing::DoAll(testing::SetArgPointee<1>(kPMStatusReady), Return(true)));
  Scanner scanner(driver);
  scanner.OpenWithFeeder();
  std::uint16_t pending = kMoreImagesPending;
  EXPECT_EQ(scanner.DoEndXferHandling(&pending, true, true), kScInternal);
  // The count is cleared along with the error; a host that went by it alone would otherwise go on
  // asking for images.
  EXPECT_EQ(pending, 0);
}

TEST(Refusal, OfACaptureIsNoCapture) {
  NiceMock<MockPmdd> driver;
  ON_CALL(driver, IPMGetLastError).WillByDefault(Return(kPMNoError));
  Scanner scanner(driver);
  EXPECT_EQ(scanner.CaptureScanner(true), kScInternal);
  // Of several ON_CALLs that match, the latest one applies, so this replaces the answer above for
  // the same scanner.
  ON_CALL(driver, IPMGetLastError).WillByDefault(Return(kPMErrCaptureUnsupported));
  EXPECT_EQ(scanner.CaptureScanner(true), kScCaptureRefused);
}

// A device fault has no alert of its own, so nothing could end a wait for it but a refusal.
TEST(DeviceFault, WithoutWatchingTheScannerIsReportedAtOnce) {
  NiceMock<MockPmdd> driver;
  Scanner scanner(driver);
  // Checked when the driver is destroyed: showing the error must not lead to a single selection of
  // an option.
  EXPECT_CALL(driver, IPMSelectOption).Times(0);
  EXPECT_EQ(scanner.DoShowErrorMessageNoPolling(kScDeviceFault, nullptr), kScOk);
}

}  // namespace
}  // namespace test

namespace test {
namespace {

// A work file's name is appended to the work area's path, so the path must end where the folder's contents begin.
TEST(Setting, TheWorkAreaTakesAFileNameInsideIt) {
  CSetting setting;
  std::string path, folder;
  ASSERT_TRUE(setting.GetWorkArea(0x0101, path, &folder));
  // The colon is the separator of the path, so "FC.raw" can be appended as it is. Without it the
  // name would run together with the folder's and the file would land one level higher.
  EXPECT_EQ(path, folder + ":");
  const platform::FileRef file = platform::FileRef::FromColonPath(path + "FC.raw");
  EXPECT_EQ(std::filesystem::path(file.Path()).parent_path(), platform::FileRef::FromColonPath(folder).Path());
}

}  // namespace
}  // namespace test
