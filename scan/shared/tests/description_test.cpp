/*
 * Checks the readers of description, identifier and version files against bytes that the compiler
 * makes from text or that a test lays out by hand. Typically text is compiled, the bytes are saved
 * in the test's home folder, and a reader given that file has its fields, tables and last error
 * compared with what was written. Damage is done to the bytes or to the file's length before the
 * reading. The same few file names are written again and again, so a reader sees whatever was
 * saved last.
 */
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "scan/shared/api/file_io_hrd.h"
#include "scan/shared/compiler/api/compiler.h"
#include "scan/shared/tests/scratch_file.h"

namespace {

using platform::Bytes;
using platform::ByteWriter;
using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

constexpr std::size_t kMatricesSize = 216;

std::string Version(int version) { return "wVersion = " + std::to_string(version) + "\n"; }
// In this version a description without a preview row does not read, so every text built on this
// one brings its own.
const std::string kNewest = Version(1329) + "PreviewBWRGB[0] = 1 2 3\n";

class Description : public testing::Test {
 protected:
  bool Read(const Bytes& bytes, bool withTables = true) {
    file_ = ScratchFile("HRD", bytes);
    hrd_ = std::make_unique<CFileIoHRD>(&file_);
    const bool done = hrd_->ReadFile(withTables);
    EXPECT_FALSE(hrd_->IsOpen());
    return done;
  }
  bool Read(const std::string& text) { return Read(hrd::CompileDescription(text)); }

  // The reader keeps this address, so assigning here points an existing reader at another file.
  // Declared before hrd_, it also outlives the reader.
  FSSpec file_{};
  std::unique_ptr<CFileIoHRD> hrd_;
};

// Reader and compiler share one statement of the layout, so this holds it against offsets written out by hand.
TEST_F(Description, FieldsLieAtTheirOffsets) {
  Bytes bytes(1375);
  // The bytes run from 'A' to 'u' and are never zero, so no name ends early. Neighbours differ,
  // and i / 26 keeps the pattern from repeating after 53 bytes, so a field read from the wrong
  // place shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = 'A' + (i * 7 + i / 26) % 53;
  ByteWriter(bytes, std::endian::little).U16(1329);
  // dwDescValue15 at 1321 and dwDescValue17 at 1327 can be read as zero, as DefaultsAndAdjustments
  // shows; with a 1 in the flag just before each, they come through as written.
  for (const int flag : {1319, 1325}) ByteWriter(std::span(bytes).subspan(flag), std::endian::little).U16(1);
  ASSERT_TRUE(Read(bytes, false));
  const HwFileInfo& i = hrd_->info;

  // Each field's own type says how many bytes to take, and the comma fold runs from left to right,
  // so the arguments must stand in file order without gaps. The position printed on a failure is
  // the one just past the field.
  const auto expectNumbers = [&](std::size_t offset, auto... fields) {
    platform::ByteReader in(bytes, std::endian::little);
    in.Seek(offset);
    const auto expect = [&](auto field) { EXPECT_EQ(field, in.Read<decltype(field)>()) << "before " << in.Position(); };
    (expect(fields), ...);
  };
  expectNumbers(101, i.wModelCode, i.wSpare1, i.wDescValue2, i.wCommandType, i.dwDescValue1);
  expectNumbers(608, i.dwMaxResolution, i.dwBaseResolution2, i.dwOpticalResolutionX, i.dwOpticalResolutionY,
                i.dwMaxMoireResolution, i.dwResolution5, i.dwResolution6, i.wCap10, i.wFeatureCheck, i.wCap11, i.wCap12,
                i.wCap13, i.wCap14, i.wCap15, i.wCap16, i.wInterpreter);
  expectNumbers(753, i.wDescValue3, i.wCap7, i.wADFAreaFlag, i.dwADFWidth, i.dwADFHeight, i.wSpare2,
                i.wMemoryTransferVolume, i.wUIMode1, i.wUIMode2, i.wUIMode3, i.wUIMode4, i.wCap5, i.wUsbDriverFlag,
                i.wUsbDriverIO);
  expectNumbers(950, i.wCap18, i.wCap19);
  expectNumbers(962, i.wDescValue4, i.dwTPU2OwnWidth, i.dwTPU2OwnHeight, i.wCap17, i.wNetworkProtocol, i.wCap20,
                i.wDescValue5, i.wCap21, i.wCap22, i.wHolderKind);
  expectNumbers(1085, i.wDescValue6, i.wDraftTables, i.wUsePixelConverters, i.wDescValue9, i.wCap24);
  expectNumbers(1194, i.dwDescValue11, i.dwDescValue10, i.wCap26, i.wCap27, i.wCap28, i.dwDDEParaID, i.wCap29,
                i.wDescValue13, i.wCap30);
  expectNumbers(1317, i.wCap31);
  expectNumbers(1321, i.dwDescValue15);
  expectNumbers(1327, i.dwDescValue17, i.dwDescValue18, i.wDescValue19, i.wSpare3, i.wDescValue20, i.dwDescValue21,
                i.wSpare4, i.wSpare5);
  expectNumbers(1359, i.dwSpare11, i.dwSpare12);
  expectNumbers(1369, i.wSpare14, i.dwSpare15);

  // No name here has a terminator.
  const std::pair<std::size_t, std::string_view> names[] = {
      {35, i.szDeviceName[1].View()},   {179, i.szProductName[2].View()},     {311, i.szName3[1][1].data()},
      {542, i.szName4[2][0].data()},    {720, i.szInterpreterName[2].View()}, {917, i.szDriverName[4].View()},
      {986, i.szDescString1[0].View()}, {1161, i.szDescString2[2].View()},    {1284, i.szDescString3[2].View()},
  };
  // A name field has 33 bytes, but only 32 characters come back: the reader has to end the text
  // itself when the file does not.
  for (const auto& [offset, name] : names) EXPECT_EQ(name, platform::AsText(bytes).substr(offset, 32));
}

TEST_F(Description, EachVersionHasItsOwnFieldsAndBlocks) {
  const struct {
    int version;
    std::size_t fixedPart;
    std::size_t counts;  // Bytes that the empty blocks take.
  } cases[] = {
      {527, 950, 104},   {528, 964, 120},   {543, 964, 120},   {544, 976, 128},   {559, 976, 128},   {560, 1085, 184},
      {575, 1085, 184},  {576, 1089, 348},  {656, 1091, 348},  {784, 1093, 348},  {800, 1194, 348},  {801, 1202, 348},
      {816, 1208, 348},  {832, 1212, 348},  {833, 1216, 348},  {848, 1317, 348},  {864, 1335, 348},  {865, 1337, 348},
      {886, 1337, 348},  {887, 1343, 348},  {888, 1343, 352},  {895, 1343, 352},  {896, 1345, 348},  {1279, 1345, 348},
      {1280, 1351, 352}, {1296, 1359, 352}, {1312, 1369, 352}, {1327, 1369, 352}, {1328, 1371, 364}, {1329, 1375, 364},
  };
  for (const auto& [version, fixedPart, counts] : cases) {
    SCOPED_TRACE(version);
    // The versions with more than 348 bytes of counts are given a preview row, which adds the 6
    // bytes below. For 1329 the file then has 1375 + 216 + 364 + 6 = 1961 bytes.
    const bool hasWeights = counts > 348;
    Bytes bytes = hrd::CompileDescription(Version(version) + (hasWeights ? "PreviewBWRGB[0] = 1 2 3" : ""));
    EXPECT_EQ(bytes.size(), fixedPart + kMatricesSize + counts + (hasWeights ? 6 : 0));
    EXPECT_TRUE(Read(bytes));
    bytes.pop_back();
    EXPECT_FALSE(Read(bytes));
    bytes.resize(fixedPart);
    EXPECT_TRUE(Read(bytes, false));
    bytes.pop_back();
    EXPECT_FALSE(Read(bytes, false));
    EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kReadFailed);
  }
}

// wSpare3 came in after wDescValue20 and dwDescValue21, yet stands before them in the file.
TEST_F(Description, LateFieldPrecedesTwoOlderOnes) {
  for (const int version : {890, 896}) {
    SCOPED_TRACE(version);
    const bool hasSpare3 = version > 895;
    Bytes bytes(1337);  // Up to wDescValue19, as in the newest layout.
    ByteWriter(bytes, std::endian::little).U16(version);
    ByteWriter(std::span(bytes).subspan(1319), std::endian::little).U16(1).U32(1).U16(1).U32(1).U32(1).U16(0x1919);
    ByteWriter tail(std::endian::little);
    if (hasSpare3) tail.U16(0x0303);
    // In version 890 wDescValue20 lies at 1337 and the file ends at 1343. In 896 wSpare3 takes
    // 1337 and the other two move up, to end at 1345; a reader that took wSpare3 last would put
    // 0x0303 into wDescValue20.
    tail.U16(0x2020).U32(0x21212121);
    bytes.insert(bytes.end(), tail.Written().begin(), tail.Written().end());
    ASSERT_TRUE(Read(bytes, false));
    EXPECT_EQ(hrd_->info.wDescValue19, 0x1919);
    EXPECT_EQ(hrd_->info.wSpare3, hasSpare3 ? 0x0303 : 0);
    EXPECT_EQ(hrd_->info.wDescValue20, 0x2020);
    EXPECT_EQ(hrd_->info.dwDescValue21, 0x21212121U);
  }
}

TEST_F(Description, DefaultsAndAdjustments) {
  ASSERT_TRUE(Read(Version(512)));
  EXPECT_EQ(hrd_->info.wDescValue9, 22);
  EXPECT_EQ(hrd_->info.dwSpare12, 1U);
  EXPECT_EQ(hrd_->info.dwSpare15, 0x100000U);

  // Values that are in the file can still be changed on reading: a negative dwSpare15 gives the
  // default, and a 2 becomes 1 in wDescValue20 but false in bDescValue14. In bSpare6, 256 is true
  // although its low byte is zero, so both bytes count.
  ASSERT_TRUE(Read(kNewest + "dwSpare15 = -5  wDescValue20 = 2  bDescValue14 = 2  dwDescValue15 = 9  bSpare6 = 256\n"
                             "dwDescValue17 = 9  wInterpreter = 1"));
  EXPECT_EQ(hrd_->info.wDescValue9, 0);
  EXPECT_EQ(hrd_->info.dwSpare15, 0x100000U);
  EXPECT_EQ(hrd_->info.wDescValue20, 1);
  EXPECT_FALSE(hrd_->info.bDescValue14);
  EXPECT_EQ(hrd_->info.dwDescValue15 + hrd_->info.dwDescValue17, 0U);
  EXPECT_TRUE(hrd_->info.bSpare6);
  EXPECT_EQ(hrd_->info.wInterpreter, 1);

  // While this variable is set, wInterpreter reads as 0 whatever the file says. It is removed
  // before the check so that later tests see the file's value.
  setenv("WXEmulator", "", 1);
  ASSERT_TRUE(Read(kNewest + "wInterpreter = 1"));
  unsetenv("WXEmulator");
  EXPECT_EQ(hrd_->info.wInterpreter, 0);
}

TEST_F(Description, MasksBecomeEnumerations) {
  // The text lists bit numbers, here in falling order; the enumeration comes back rising, with a
  // 16-bit entry for each.
  ASSERT_TRUE(Read(kNewest + "holderTypes = 31 0"));
  std::uint16_t count = 9;
  const auto* kinds = reinterpret_cast<const std::uint16_t*>(GlobalLock(hrd_->GetHolderTypeEnum(&count)));
  EXPECT_THAT(std::vector(kinds, kinds + count), ElementsAre(0, 31));
  EXPECT_EQ(hrd_->GetFilmSizeEnum(&count), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(hrd_->GetHolderTypeEnum(nullptr), nullptr);
}

TEST_F(Description, OldLayoutHasAReaderOfItsOwn) {
  ByteWriter old(std::endian::little);
  // The numbers take 2 + 2 + 2 + 4 = 10 bytes, and six names of 33 follow. The product name is the
  // second of them, and the 99 bytes skip three more to reach the last, for 208 bytes in all.
  old.U16(511).U16(1).U16(7).U32(2).Fill(33).Text("Product", 33).Fill(99).Text("Device", 33);
  const Bytes bytes = old.Take();
  // ReadFile refuses this version, and the same reader then serves for ReadFileOld, which leaves
  // wVersion at 0 although the file says 511.
  EXPECT_FALSE(Read(bytes));
  EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kOldLayout);
  ASSERT_TRUE(hrd_->ReadFileOld());
  EXPECT_EQ(hrd_->info.wVersion, 0);
  EXPECT_EQ(hrd_->info.wDescValue2, 7);
  EXPECT_EQ(hrd_->info.szProductName[1].View(), "Product");
  EXPECT_EQ(hrd_->info.szDeviceName[2].View(), "Device");

  const Bytes compiled =
      hrd::CompileDescription(Version(511) + R"(szProductName[1] = "Product" szDeviceName[2] = "Device")");
  EXPECT_TRUE(std::ranges::equal(std::span(compiled).subspan(10), std::span(bytes).subspan(10)));

  ScratchFile("HRD", Bytes(bytes.begin(), bytes.end() - 1));
  EXPECT_FALSE(hrd_->ReadFileOld());
  EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kReadFailed);
  EXPECT_FALSE(hrd_->IsOpen());
}

TEST_F(Description, TablesAreConvertedAndFoundBySelector) {
  ASSERT_TRUE(Read(kNewest + R"(
      RedProfileMatrix[1] = 1 -0.25 0; 0 1 0; 0 0 1.5
      UnSharpMask[4] = 300 1 2 3
                       600 4 5 6
      ClipCtl = 11  ClipRev = 12  ClipRevParm = 13 14
      Descreening[3] = 1 2 3 4 5 6
      GrainReduction[2] = 7 8
      ColorSmoothing = 1 2 3 4 -5
      DustRemoval[1] = 1 2 3 4 5 6 7 8
      Resolution[25] = 20 21  DraftResolution[25] = 22 23  DICEResolution[3] = 24 25  DICEDraftResolution[3] = 26 27
      OptionMaxRes = 30; 31
      FocusRange = 1 -2 70000
      Sharpness = 7 1500
      USMNoise[1] = 1 2 3 4  USMBlur[1] = 5
      WaitTime = 0 0 1; 0 0 2; 1 2 3
      GlimraParam[1] = 1 1 1 1 1 1 1; 2 2 2 2 2 2 2; 3 3 3 3 3 3 3; 4 4 4 4 4 4 4)"));
  const CFileIoHRD& h = *hrd_;
  EXPECT_THAT((*h.GetProfileMatrix())[1], ElementsAre(1, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_THAT((*h.GetRedProfileMatrix())[1], ElementsAre(1, -0.25, 0, 0, 1, 0, 0, 0, 1.5));
  EXPECT_THAT(h.GetUnSharpMask(UnSharpType{4})->rows, ElementsAre(FieldsAre(300, 1, 2, 3), FieldsAre(600, 4, 5, 6)));
  // No rows were written for selector 0, and here that gives null. GetResolution differs: below,
  // type 0 gives an entry without rows, while type 7 gives null.
  EXPECT_EQ(h.GetUnSharpMask(UnSharpType{0}), nullptr);
  EXPECT_EQ(h.GetUnSharpMask(UnSharpType{5}), nullptr);
  EXPECT_THAT(h.GetClipCtl({})->rows, ElementsAre(11));
  EXPECT_THAT(h.GetClipRev({})->rows, ElementsAre(12));
  EXPECT_THAT(h.GetClipRevParm({})->rows[0], ElementsAre(13, 14));
  EXPECT_THAT(h.GetDescreening(DescreeningType{3})->rows[0], FieldsAre(1, ElementsAre(2, 3, 4, 5, 6)));
  EXPECT_THAT(h.GetGrainReduction(GrainReductionType{2})->rows[0], FieldsAre(7, 8));
  // The fourth number is scaled by 100, so 4 gives 400.0, but the fifth stays as written.
  EXPECT_THAT(h.GetColorSmoothing({})->rows[0], FieldsAre(ElementsAre(1, 2, 3), 400.0, -5.0));
  EXPECT_EQ(h.GetDustRemoval(DustRemovalFilmType{1})->rows[0][7], 8U);
  EXPECT_THAT(h.GetResolution(ResolutionType{25})->rows[0], FieldsAre(20, 21));
  // The draft rows 22 23 are in the file, but wDraftTables is off, so the ordinary table answers.
  // The DICE draft table below does not depend on that switch.
  EXPECT_THAT(h.GetDraftResolution(ResolutionType{25})->rows[0], FieldsAre(20, 21));
  EXPECT_THAT(h.GetDICEResolution(DICEResolutionType{3})->rows[0], FieldsAre(24, 25));
  EXPECT_THAT(h.GetDICEDraftResolution(DICEResolutionType{3})->rows[0], FieldsAre(26, 27));
  EXPECT_THAT(h.GetResolution(ResolutionType{0})->rows, IsEmpty());
  EXPECT_EQ(h.GetResolution(ResolutionType{7}), nullptr);
  EXPECT_EQ(*h.GetOptionMaxRes(OptionMaxResLabel{1}), 31U);
  EXPECT_THAT(h.GetFocusRange({})->rows[0], FieldsAre(1, 0xFFFFFFFE, 70000));
  EXPECT_THAT(h.GetSharpness({})->rows[0], FieldsAre(7.0, 1.5F));
  EXPECT_THAT(h.GetUSMNoise(USMNoiseType{1})->rows[0], ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(h.GetUSMBlur(USMBlurType{1})->rows, ElementsAre(5));
  EXPECT_THAT(*h.GetWaitTime(WaitTimeLabel{2}), FieldsAre(1, 2, 3));
  EXPECT_EQ(h.GetWaitTime(WaitTimeLabel{3}), nullptr);
  EXPECT_EQ(h.GetGlimraInfoTable(GlimraType{1})->rows.size(), 3U);
}

TEST_F(Description, OlderFilesBorrowResolutionTables) {
  const struct {
    int version;
    std::uint32_t type;
    std::uint32_t source;
  } cases[] = {{575, 22, 18}, {575, 25, 21}, {575, 12, 12}, {559, 2, 4},   {559, 9, 7},   {559, 10, 6},
               {559, 13, 1},  {559, 16, 4},  {544, 24, 20}, {543, 24, 18}, {543, 21, 19}, {576, 22, 22}};
  for (const auto& [version, type, source] : cases) {
    // Rows are written for the source type alone, so finding them under the other type shows where
    // the reader looked. The source can depend on the version: type 24 takes 20 in version 544 but
    // 18 in 543.
    ASSERT_TRUE(Read(Version(version) + "Resolution[" + std::to_string(source) + "] = 600 300"));
    const ResolutionEntry* entry = hrd_->GetResolution(ResolutionType{type});
    ASSERT_NE(entry, nullptr) << version << " " << type;
    EXPECT_THAT(entry->rows, ElementsAre(FieldsAre(600, 300))) << version << " " << type;
  }
}

TEST_F(Description, DraftTablesCountOnlyWhenSwitchedOn) {
  ASSERT_TRUE(Read(kNewest + "PreviewBWRGB[1] = 4 5 6; 7 8 9"));
  // With the switch off, the first draft row gives way to the ordinary one, but the second is
  // still the draft's own.
  EXPECT_THAT(hrd_->GetPreviewBWRGB(PreviewBWType::kDraft)[0], FieldsAre(1, 2, 3));
  EXPECT_THAT(hrd_->GetPreviewBWRGB(PreviewBWType::kDraft)[1], FieldsAre(7, 8, 9));

  ASSERT_TRUE(Read(kNewest + "wDraftTables = 1  PreviewBWRGB[1] = 4 5 6  Resolution = 1 1  DraftResolution = 2 2"));
  EXPECT_THAT(*hrd_->GetPreviewBWRGB(PreviewBWType::kDraft), FieldsAre(4, 5, 6));
  EXPECT_THAT(hrd_->GetDraftResolution({})->rows[0], FieldsAre(2, 2));

  // Either text lacks a preview row that is needed, the draft one or the ordinary one. Reading
  // then fails with no error set, so a caller must go by the result of ReadFile and not by
  // GetLastError.
  for (const char* lacking : {"wDraftTables = 1", "PreviewBWRGB ="}) {
    EXPECT_FALSE(Read(kNewest + "UnSharpMask = 1 2 3 4\n" + lacking));
    EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kNoError);
    EXPECT_EQ(hrd_->GetUnSharpMask({}), nullptr);
  }
}

TEST_F(Description, FalseRowCountsAndMissingFilesAreErrors) {
  // At 16 bytes a row, 0x0FFFFFFF rows take 0xFFFFFFF0 bytes, which fits in 32 bits, and the file
  // proves too short. One row more makes 2^32 bytes, which does not fit and is reported as a lack
  // of memory.
  for (const auto& [count, error] :
       {std::pair(0x0FFFFFFFU, CFileIoHRD::kReadFailed), {0x10000000, CFileIoHRD::kNoMemory}}) {
    Bytes bytes = hrd::CompileDescription(Version(512));
    ByteWriter(std::span(bytes).subspan(950 + kMatricesSize), std::endian::little).U32(count);
    EXPECT_FALSE(Read(bytes));
    EXPECT_EQ(hrd_->GetLastError(), error);
  }
  file_ = ScratchFile("missing");
  EXPECT_FALSE(hrd_->ReadFile(false));
  EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kOpenFailed);
}

TEST_F(Description, AFilePastAnyDescriptionIsDamaged) {
  // Its first table of 16-byte rows claims all but the last megabyte of a file that is sparse beyond the fixed part,
  // so that every count after it reads as none: well-formed, but sixty megabytes long.
  constexpr std::uint64_t kLength = std::uint64_t{64} << 20;
  Bytes bytes = hrd::CompileDescription(Version(512));
  ByteWriter(std::span(bytes).subspan(950 + kMatricesSize), std::endian::little).U32((kLength - (1 << 20)) / 16);
  file_ = ScratchFile("HRD", bytes);
  std::filesystem::resize_file(test::Home() / "HRD", kLength);
  hrd_ = std::make_unique<CFileIoHRD>(&file_);
  EXPECT_FALSE(hrd_->ReadFile(true));
  EXPECT_EQ(hrd_->GetLastError(), CFileIoHRD::kReadFailed);
  // The fixed part is whole, yet it is refused as well, so the limit applies to the file's length
  // and not just to the table.
  EXPECT_FALSE(hrd_->ReadFile(false));
  EXPECT_FALSE(hrd_->IsOpen());
}

TEST(DescriptionCompiler, NamesTheLineOfAMistake) {
  // Some of these break a limit of the layout: wCap18 starts at 950, just where the fixed part of
  // version 512 ends, 65536 is one more than 16 bits hold, and 33 characters leave a 33-byte field
  // no room for a terminator.
  const char* const mistakes[] = {
      "wCommandTyp = 1",
      "wCap18 = 1",
      "wModelCode = 65536",
      "wModelCode = 1 2",
      "wModelCode = \"1\"",
      "szProductName = bare",
      "szProductName = \"open",
      "szProductName[3] = \"x\"",
      "Resolution[2..1] = 1 1",
      "Resolution = 1 2 3",
      "ProfileMatrix = 1 0 0",
      "Resolution[2] = 1 1",
      "szDeviceName = \"123456789012345678901234567890123\"",
  };
  for (const std::string mistake : mistakes) {
    try {
      hrd::CompileDescription("wVersion = 512  # no later fields\n\n" + mistake);
      ADD_FAILURE() << mistake;
    } catch (const hrd::CompileError& error) {
      EXPECT_EQ(error.Line(), 3) << mistake;
    }
  }
}

TEST(IdentifierFile, FirstMatchInFileOrderWins) {
  Bytes bytes = hrd::CompileIdentifiers("model = \"First\" \"\" \"Desk\"\nmodel = \"Second\" \"Desk 2\" \"\" \"Film\"");
  ASSERT_EQ(bytes.size(), 6U + 2 * 232);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[6 + 132]), "Desk");
  // The last 34 bytes are the second model's name. Without a terminator it comes back below as 33
  // characters.
  std::fill(bytes.end() - 34, bytes.end(), 'x');
  const FSSpec file = ScratchFile("IDX", bytes);
  CFileIoID table(&file);
  ASSERT_TRUE(table.ReadFile());
  // The first model's "Desk" occurs in the text, so the closer match "Desk 2" of the second model
  // is not reached.
  EXPECT_THAT(*table.Find("My Desk 2"), FieldsAre("First", 1));
  EXPECT_FALSE(table.Find("FILM"));
  EXPECT_THAT(*table.Find("FILM", CFileIoID::Case::kIgnore), FieldsAre(std::string(33, 'x'), 2));

  bytes.pop_back();
  ScratchFile("IDX", bytes);
  EXPECT_FALSE(table.ReadFile());
  EXPECT_THAT(table.Records(), IsEmpty());
  EXPECT_FALSE(table.IsOpen());

  ScratchFile("IDX", hrd::CompileIdentifiers(""));
  EXPECT_TRUE(table.ReadFile());
}

TEST(IdentifierFile, ACountPastAnyTableIsDamagedWithoutReadingOn) {
  // As long as it claims, with its records all zero: sparse, so it costs no disk.
  Bytes bytes = hrd::CompileIdentifiers("model = \"Only\" \"Desk\"");
  constexpr std::uint32_t kCount = 0x20000;
  // The count lies in bytes 2 to 5, low byte first, which become 0, 0, 2, 0. The file is made 6 +
  // 131072 * 232 = 30408710 bytes long to agree, so the count itself is refused and not a short
  // file.
  for (int i = 0; i < 4; ++i) bytes[2 + i] = static_cast<std::uint8_t>(kCount >> (8 * i));
  const FSSpec file = ScratchFile("IDX", bytes);
  std::filesystem::resize_file(test::Home() / "IDX", 6 + std::uintmax_t{kCount} * 232);
  CFileIoID table(&file);
  EXPECT_FALSE(table.ReadFile());
  EXPECT_THAT(table.Records(), IsEmpty());
  EXPECT_FALSE(table.IsOpen());
}

TEST(VersionFile, IsReadExactlyOrNotAtAll) {
  const FSSpec file = ScratchFile("VER", hrd::CompileVersion("version = \"1.2.3\""));
  CFileIoVer version(&file);
  char text[64] = {};
  ASSERT_TRUE(version.ReadVerFile(text, 3));
  EXPECT_STREQ(text, "1.2");
  // Asking for more than the file holds fails rather than giving a part.
  EXPECT_FALSE(version.ReadVerFile(text, sizeof text));
  EXPECT_FALSE(version.IsOpen());
}

}  // namespace
