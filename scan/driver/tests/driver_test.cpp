// Initialisation, the settings utility's entry, the commands outside a page, and the description's tables.
#include "platform/core/api/files.h"
#include "scan/driver/tests/fixture.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"
#include "tests/support/api/folders.h"

namespace test {
namespace {

using testing::ElementsAre;
using testing::FieldsAre;

// The connection is chosen from settings and hand-off files that other cases leave behind: each case has a home of its
// own.
class Init : public testing::Test {
  OwnHome home_;
};

// One driver object goes through a chain of broken set-ups. The steps build on each other: what
// one step plugs in, overrides or removes stays so for the next, so their order matters.
TEST_F(Init, NamesWhatIsMissing) {
  LoadedDriver driver("wCommandType = 4");
  EXPECT_EQ(driver.Error(), kPMNoError);
  EXPECT_FALSE(driver->IPMOpenScanner(&driver.info));
  // Looks at the error word only when Init fails, so that a word left by an earlier step cannot
  // pass for this one's.
  const auto initError = [&] { return driver.Init() ? kPMNoError : driver.Error(); };
  EXPECT_EQ(initError(), kPMErrGeneral);

  // The command type is usable now but the resolution is zero. Without a scanner the open stops at
  // the device; with one plugged in, the same description gets further and fails with the general
  // error.
  driver.source.Override("wCommandType = 1  dwOpticalResolutionX = 0");
  EXPECT_FALSE(driver.Open());
  EXPECT_EQ(driver.Error(), kPMErrDeviceOpen);
  const sim::PluggedScanner scanner;
  EXPECT_FALSE(driver.Open());
  EXPECT_EQ(driver.Error(), kPMErrGeneral);

  driver.source.RemovePlugIn("DevPipe.bundle");
  EXPECT_EQ(initError(), kPMErrDeviceMissing);
  // The plug-in is still gone here, yet the error is the general one again: the description is
  // found unusable before the missing plug-in is noticed.
  std::filesystem::resize_file(driver.source.DescriptionPath(), 1000);
  EXPECT_EQ(initError(), kPMErrGeneral);
}

// Goes up the order of precedence: the machine-wide file, then the user's record, then the
// temporary files. Each stronger setting is tried against a weaker one that says the opposite.
TEST_F(Init, ChoosesTheConnectionFromTemporaryUserAndMachineSettings) {
  LoadedDriver driver;
  const FSSpec& userFile = *driver.source.Reg()->pSettingsSpec;
  const FSSpec machineFile = *MachineSettingsFile(*driver.source.Reg()->pDataSourceSpec);
  const auto choosesNetwork = [&] {
    // The result of Init is ignored, because only the interface type that it chose counts here.
    driver.Init();
    return driver.interfaceType == kHwInterfaceNetwork;
  };
  const auto setUserRecord = [&](const OlSettingPrefs& record) {
    OlSettingPrefs old{};
    return OlGetResSettingInfo(&userFile, &old, false) && OlSetResSettingInfo(&userFile, &record);
  };

  ASSERT_TRUE(OlSetResSettingUseNet(&machineFile, 1));
  EXPECT_TRUE(choosesNetwork());
  // A machine-wide file that any user could have written steers nobody's scans.
  const std::string machinePath = *platform::PosixPath(machineFile);
  std::filesystem::permissions(machinePath, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
  EXPECT_FALSE(choosesNetwork());
  std::filesystem::permissions(machinePath, std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  EXPECT_TRUE(choosesNetwork());
  // A user record that carries nothing but its version makes no choice, so the machine-wide
  // network setting still holds, and no user file is left afterwards.
  ASSERT_TRUE(setUserRecord({.version = kNewRecordVersion}));
  EXPECT_TRUE(choosesNetwork());
  EXPECT_FALSE(platform::Exists(userFile));
  // A user who chose USB wins over the machine-wide network setting, which is still in place.
  ASSERT_TRUE(setUserRecord({.version = kNewRecordVersion, .interfaceType = kInterfaceUsb}));
  EXPECT_FALSE(choosesNetwork());

  // Nothing listens at this address, and so it holds for one attempt only.
  char address[kTempAddressSize] = "127.0.0.1";
  ASSERT_TRUE(OlSetTempIPAddress("Sim Office", address, sizeof address));
  EXPECT_TRUE(choosesNetwork());
  EXPECT_FALSE(choosesNetwork());

  // The user's record now asks for the network, so only the temporary request for local use can
  // explain a local connection.
  ASSERT_TRUE(setUserRecord({.version = kNewRecordVersion, .useNetwork = 1}));
  ASSERT_TRUE(OlSetTempLocalUse("Sim Office"));
  EXPECT_FALSE(choosesNetwork());
}

TEST(SettingsUtility, ReachesTheScannerThroughTheFlatExports) {
  Bench bench;
  decltype(&PMSUInterface) serve = nullptr;
  decltype(&PMQueryHwInfo) query = nullptr;
  ASSERT_TRUE(bench.driver.bundle->Bind("PMSUInterface", serve) && bench.driver.bundle->Bind("PMQueryHwInfo", query));
  char address[256] = {};
  std::uint32_t word = 0;
  PMSUInitArguments arguments{bench.driver.source.Reg(), &word, address};
  ASSERT_TRUE(serve(kPMSUInit, 0, &arguments) && serve(kPMSUOpen, 0, nullptr));

  HardwareInfo::PascalName name{};
  std::int32_t size = 32;
  // The size must be exact: 32 is refused. The call with a null buffer stores the size wanted, and
  // && makes sure that it runs before the call that fills the name.
  EXPECT_FALSE(query(QueryHwInfo::kProductName, &size, name.data()));
  EXPECT_TRUE(query(QueryHwInfo::kProductName, &size, nullptr) && query(QueryHwInfo::kProductName, &size, name.data()));
  EXPECT_EQ(HardwareInfo::Text(name), "Sim Office");

  // The total is the sum of counters 7 and 8, 70000 + 23 = 70023, while counter 12 holds the
  // roller count. 70000 would not fit in 16 bits.
  bench.scanner.SetCounter(7, 70000);
  bench.scanner.SetCounter(8, 23);
  bench.scanner.SetCounter(12, 5);
  // A refused call gives 0xBAD and not the value that an earlier call left in `word`.
  const auto read = [&](PMSUSelector selector) { return serve(selector, 0, &word) ? word : 0xBAD; };
  EXPECT_EQ(read(kPMSUGetTotalCount), 70023u);
  EXPECT_EQ(read(kPMSUGetRollerCount), 5u);
  EXPECT_TRUE(serve(kPMSUResetRollerCount, 0, nullptr));
  EXPECT_EQ(read(kPMSUGetRollerCount), 0u);
  // Joined by ||, the three calls are all made only if each is refused, and one that succeeds
  // fails the test.
  EXPECT_FALSE(serve(kPMSUGetPadCount, 0, &word) || serve(kPMSUResetPadCount, 0, nullptr) || serve(12, 0, &word));

  // The status call only says that it failed; the reason has to be fetched with kPMSUGetLastError.
  bench.scanner.SetCondition(sim::Condition::kBusy);
  EXPECT_FALSE(serve(kPMSUGetStatus, 0, &word));
  EXPECT_EQ(read(kPMSUGetLastError), kPMErrInUse);
  // This refused call, unlike the status call above, is expected to leave its error in `word`
  // itself.
  EXPECT_FALSE(serve(kPMSUCancelNetworkInit, 0, &word));
  EXPECT_EQ(word, kPMErrFile);
  EXPECT_TRUE(serve(kPMSUClose, 0, nullptr) && serve(kPMSUExit, 0, nullptr));
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(Buttons, ArePolledOnceASecond) {
  Bench bench;
  ASSERT_TRUE(bench.driver.Open());
  const auto poll = [&] {
    std::uint32_t event = 0;
    return bench.driver->IPMGetEventStatus(4, &event) ? event : 0xBAD;
  };
  // The clock is slowed so that both polls fall within one second of driver time, however long the
  // test machine takes between them.
  platform::SetClockSpeed(0.01);
  bench.scanner.PressButton(1);
  EXPECT_EQ(poll(), kPMEventStartButton);
  // This press is not lost: the poll that comes too early reports nothing, and the one after the
  // pause delivers it.
  bench.scanner.PressButton(4);
  EXPECT_EQ(poll(), kPMEventNone);
  // At this speed the second that must pass costs about a hundredth of a second of real time.
  platform::SetClockSpeed(100);
  platform::SleepFor(std::chrono::seconds(1));
  EXPECT_EQ(poll(), kPMEventSecondButton);
}

TEST(Focus, IsSetAndFoundWithoutDisturbingTheArmedPage) {
  for (const int commandType : {0, 1}) {
    Bench bench(commandType, {.focus = sim::FocusConfig{}}, "FocusRange = 1 -20 60");
    ASSERT_TRUE(bench.driver.Open());
    EXPECT_EQ(bench.driver.info.lFocusMin, -20);
    EXPECT_TRUE(bench.driver->IPMSetFocus(-5));
    EXPECT_EQ(bench.scanner.FocusPosition(), -5);
    // The range ends at 60, so 61 is the first position past it.
    EXPECT_FALSE(bench.driver->IPMSetFocus(61));
    EXPECT_EQ(bench.driver.Error(), kPMErrFocusPosition);

    platform::SetClockSpeed(100);
    PMScanParameter request = ScanOf(0, 0, 8, 1, Bench::kDpi);
    // The page is armed before the focus is sought and read only afterwards. If the search upset
    // the page settings, the line compared below would differ or not come at all.
    ASSERT_TRUE(bench.driver->IPMInitAcquire(&request, nullptr));
    PMAFParameter area{600, 16, 16, 64, 64};
    std::int32_t position = 0;
    EXPECT_TRUE(bench.driver->IPMGetFocus(&position, &area));
    EXPECT_EQ(position, 25);
    picture::Picture line(8, 1, 3, 8);
    PMImageInfo info;
    EXPECT_TRUE(bench.driver->IPMAcquireImage(line.Bytes().data(), line.RowBytes(), &info));
    EXPECT_EQ(line, bench.page.Image().Crop(0, 0, 8, 1));
  }
}

TEST(FilmUnit, IsDescribedSelectedAndScanned) {
  Bench bench(1, {.feeder = std::nullopt, .filmUnit = sim::FilmUnitConfig{.secondArea = {{4800, 6000}}, .holder = 3}},
              "wHolderKind = 2");
  const sim::Page film = sim::NoisePage(101, 90, Bench::kDpi, 9);
  bench.scanner.PlaceFilm(film);
  ASSERT_TRUE(bench.driver.Open());
  EXPECT_EQ(bench.driver.info.wTPUKind, kTPUKindLid);
  EXPECT_EQ(bench.driver.info.dwTPUWidth, 3240u);
  EXPECT_EQ(bench.driver.info.dwTPUHolderWidth, 9600u);
  std::uint16_t holder = 0;
  EXPECT_TRUE(bench.driver->IPMGetHolderType(&holder));
  EXPECT_EQ(holder, 3);
  // Infrared is refused on this unit, while the two film options in the loop below are accepted.
  EXPECT_FALSE(bench.driver->IPMSelectOption(OptionType::kFilmInfrared));

  for (const OptionType option : {OptionType::kFilmLidArea, OptionType::kFilm}) {
    ASSERT_TRUE(bench.driver->IPMSelectOption(option));
    PMScanParameter request = ScanOf(0, 0, 101, 90, Bench::kDpi);
    request.eOptionType = option;
    request.eFilmType = FilmType::kColorNegative;
    // The film is declared negative, yet the image must equal the page as placed: the driver
    // passes the film type on to the scanner, as the record shows, and does not invert the
    // samples.
    EXPECT_EQ(bench.driver.Scan(request).image, film.Image());
    EXPECT_EQ(bench.scanner.Recorded().scans.back().linesPerBlock, 32);
    EXPECT_EQ(bench.scanner.Recorded().scans.back().negativeFilm, 1);
  }
  bench.scanner.SetCondition(sim::Condition::kFilmCoverOpen);
  EXPECT_EQ(bench.Status(OptionType::kFilm), kPMStatusFilmCoverOpen);
  EXPECT_NO_COMPLAINTS(bench);
}

TEST(Tables, GiveTheResolutionThatTheScannerWillUse) {
  // Tables come in pairs, the even index for X and the odd one for Y. An entry is the highest
  // request it serves and the resolution to use, where 0 means the request itself.
  LoadedDriver driver(R"(
      Resolution[0] = 300 300; 600 0
      Resolution[1] = 200 200; 1200 1200
      Resolution[2] = 1200 600
      Resolution[20..21] = 1200 1200
      DICEResolution[2..3] = 600 800)");
  ASSERT_TRUE(driver.Init());
  const auto lookUp = [&](OptionType option, std::uint32_t pixelType, FilmType film, std::uint32_t dpi) {
    PM_ResoInfo in{0, option, pixelType, film, dpi, dpi}, out;
    return driver->IPMGetResolution(&in, &out, ScanSpeedType::kNormal)
               ? std::to_string(out.dwResolutionX) + "x" + std::to_string(out.dwResolutionY)
               : "none";
  };
  // X takes 300 from the entry up to 300, and Y takes 200 from the entry up to 200.
  EXPECT_EQ(lookUp(OptionType::kFlatbed, 2, {}, 200), "300x200");
  // One more than 300 moves X to the entry up to 600, whose 0 keeps 301; Y goes to the entry up to
  // 1200. At 601 the X table has no entry left, and the lookup fails.
  EXPECT_EQ(lookUp(OptionType::kFlatbed, 2, {}, 301), "301x1200");
  EXPECT_EQ(lookUp(OptionType::kFlatbed, 2, {}, 601), "none");
  EXPECT_EQ(lookUp(OptionType::kFlatbed, 1, {}, 72), "72x72");  // one of the two tables is missing
  EXPECT_EQ(lookUp(OptionType::kFilm, 2, FilmType::kColorNegative, 72), "1200x1200");
  EXPECT_EQ(lookUp(OptionType::kFilmInfrared, 2, {}, 72), "none");

  PM_DICEResolution in{2, 0, 300, 600}, out;
  // Each axis is looked up by itself: 300 and 600 both lie within the entry up to 600, which gives
  // 800.
  ASSERT_TRUE(driver->IPMGetDICEResolution(&in, &out, ScanSpeedType::kNormal));
  EXPECT_THAT(out, FieldsAre(2, 0, 800, 800));
  in.dwKind = 1;
  EXPECT_FALSE(driver->IPMGetDICEResolution(&in, &out, ScanSpeedType::kNormal));
}

TEST(Tables, GiveTheProcessingParameters) {
  LoadedDriver driver(R"(
      UnSharpMask[0] = 100 300000 3 4; 300 700000 6 9; 600 9000000 6 9
      Descreening[3] = 300 400 1 2 3 4
      DustRemoval[2] = 1 2 3 4 5 6 7 8
      USMNoise[1] = 1 1 1 1; 2 2 2 2; 3 3 3 3; 4 4 4 4
      USMBlur[1] = 9
      ClipRevParm = 1 2; 3 4; 5 6; 7 8)");
  ASSERT_TRUE(driver.Init());
  const auto sharpening = [&](std::uint32_t dpi, USMLevel level, BLCLevel backlight) {
    PM_USMParam usm;
    EXPECT_TRUE(driver->IPMGetUSMParam(dpi, level, FilmType::kReflective, &usm, OptionType::kFlatbed, backlight));
    return usm;
  };
  // 50 lies below the first entry, at 100, so that entry's 3 and 4 are used as they stand.
  EXPECT_THAT(sharpening(50, USMLevel::kMedium, BLCLevel::kOff), FieldsAre(100, 3, 4));
  // 200 lies halfway between the entries at 100 and 300. The last two values become 4.5 and 6.5,
  // rounded up to 5 and 7.
  EXPECT_THAT(sharpening(200, USMLevel::kHigh, BLCLevel::kLow), FieldsAre(112, 5, 7));
  EXPECT_THAT(sharpening(600, USMLevel::kLow, BLCLevel::kOff), FieldsAre(500, 6, 9));

  PM_MoireParam moire;
  ASSERT_TRUE(driver->IPMGetMoireParam(300, DescreeningLevel::kGeneral, &moire));
  // The leading 300 is the resolution that selects the entry; the five numbers after it are the
  // result.
  EXPECT_THAT(moire.dwValues, ElementsAre(400, 1, 2, 3, 4));
  PM_DustRemoveParam dust;
  EXPECT_TRUE(driver->IPMGetDustRemoveParam(DustRemoveLevel::kLow, FilmType::kPositive, &dust));
  EXPECT_EQ(dust.dwValues[7], 8u);
  // Only the table for the low level is given, and a level without a table fails instead of
  // borrowing another's values.
  EXPECT_FALSE(driver->IPMGetDustRemoveParam(DustRemoveLevel::kMedium, FilmType::kPositive, &dust));
  PM_ReviseBaseParam revise;
  ASSERT_TRUE(driver->IPMGetReviseParam(FilmType::kMonoNegative, &revise, OptionType::kFilm));
  // The third and fourth rows of USMNoise fill the two arrays, and USMBlur gives the 9.
  EXPECT_THAT(revise, FieldsAre(testing::Each(3), testing::Each(4), 9));
  PM_ClipCtlParm clip;
  ASSERT_TRUE(driver->IPMGetClipCtlParam(&clip));
  // The third of the four pairs is the last in dwRevParms, so the 7 and 8 are not part of that
  // array.
  EXPECT_THAT(clip.dwRevParms.back(), ElementsAre(5, 6));
}

}  // namespace
}  // namespace test
