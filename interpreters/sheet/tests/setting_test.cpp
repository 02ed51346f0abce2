#include "interpreters/sheet/setting/setting.h"

#include "interpreters/sheet/setting/default_setting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace sheet {
namespace {

std::vector<int> Numbers(const ITEM* item) {
  if (item == nullptr || item->IsString()) return {};
  return {item->values, item->values + item->count};
}

class ParseTest : public testing::Test {
 protected:
  void Load(const std::string& text) { ASSERT_EQ(setting.InitialSettingData(text.data(), text.size()), 1); }
  CSetting setting;
  CParse& parse = setting.Parse();
};

TEST_F(ParseTest, ReadsNumbersStringsAndHexadecimalKeys) {
  Load(
      "Orphan=1\n"
      "[Init] ; the first\n"
      "Regx=01,a0,02,70 ; two pairs\n"
      "LineGainx=0x2000,0x2000,0x2000\n"
      "UnitDpi=600\n"
      "Neg=-5,12ab\n"  // letters are digits in both bases

      "Motor1=motor.1   ; name\n"
      "Path=a/b\n"
      "Spaced key =3\n"
      "LineDarkx=\n"
      "Long=1,2,\\ dropped\n"
      "  3,4\n"
      "[Mode]Reg=5\n");
  EXPECT_EQ(parse.SectionCount(), 2);
  EXPECT_EQ(Numbers(parse.GetKey("init", "reg")), (std::vector<int>{1, 0xA0, 2, 0x70}));
  // The 0 of 0x2000 ends the number, and the rest up to the comma is skipped.
  EXPECT_EQ(Numbers(parse.GetKey("Init", "LineGain")), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Numbers(parse.GetKey("Init", "UnitDpi")), (std::vector<int>{600}));
  EXPECT_EQ(Numbers(parse.GetKey("Init", "Neg")), (std::vector<int>{-5, 1311}));
  ASSERT_NE(parse.GetKey("Init", "Motor1"), nullptr);
  EXPECT_STREQ(parse.GetKey("Init", "Motor1")->text, "motor.1");
  EXPECT_STREQ(parse.GetKey("Init", "Path")->text, "a");
  EXPECT_NE(parse.GetKey("Init", "Spaced key "), nullptr);
  EXPECT_EQ(parse.GetKey("Init", "Spaced key"), nullptr);
  EXPECT_EQ(parse.GetKey("Init", "LineDark"), nullptr);
  EXPECT_EQ(Numbers(parse.GetKey("Init", "Long")), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(parse.GetKey("Init", "Orphan"), nullptr);
  EXPECT_EQ(Numbers(parse.GetKey("Mode", "Reg")), (std::vector<int>{5}));
  EXPECT_EQ(setting.GetAttributeInt("Init", "UnitDpi", 1), 600);
  EXPECT_EQ(setting.GetAttributeInt("Init", "Missing", 7), 7);
  EXPECT_EQ(setting.GetAttributeInt("Nowhere", "UnitDpi", 7), 7);
}

TEST_F(ParseTest, MalformedTextEndsSafely) {
  for (const std::string text : {"[open", "[a]\nkey", "[a]\nk=\\", "[a]\nk=1,", "[a]\nk=str\\", "=", "[a]\n=5", "[]"}) {
    Load(text);
    EXPECT_LE(parse.SectionCount(), 1) << text;
  }
}

TEST_F(ParseTest, ModeSectionsIncludeOthersAndOwnKeysWin) {
  Load(
      "[ADF]\nColor=600,300,200,150\nGray=600,300\n"
      "[Common]\nSystemClock=24\nRegx=01,a0\nAfex=01,35\n"
      "[C300]\nInclude=Common\nSystemClock=30\nRegx=02,70\n"
      "[A_C_300]\nInclude= Common , C300 ,Missing\nRegMaskx=04,0c,08\n"
      "[A_G_300]\nInclude=C300\n[A_G_300T]\nInclude=A_G_300\nSensorDpi=9\n"
      "[A_G_300T_16]\nSensorDpi=16\n"
      "[Loop]\nInclude=Loop\n");
  ASSERT_EQ(setting.GetScanSetting(8, 24, 250, 0, 1), 1);
  EXPECT_EQ(setting.ChosenResolution(), 300);
  EXPECT_EQ(setting.ModeSection(), "A_C_300");
  EXPECT_EQ(setting.Value("SystemClock", 0), 30);
  // Common, Common again through C300, C300, then the mode's own mask.
  ASSERT_EQ(setting.RegSettings().size(), 4U);
  EXPECT_EQ(Numbers(setting.RegSettings()[2].reg), (std::vector<int>{2, 0x70}));
  EXPECT_EQ(Numbers(setting.RegSettings()[3].mask), (std::vector<int>{4, 0x0C, 8}));

  setting.ClearRegSetting();
  ASSERT_EQ(setting.GetScanSetting(8, 16, 1200, CSetting::kGreyFromLights, 1), 1);
  EXPECT_EQ(setting.ChosenResolution(), 600);  // none large enough: the first
  ASSERT_EQ(setting.GetScanSetting(8, 16, 300, CSetting::kGreyFromLights, 1), 1);
  EXPECT_EQ(setting.ModeSection(), "A_G_300T_16");
  EXPECT_EQ(setting.Value("SensorDpi", 0), 16);
  EXPECT_EQ(setting.GetScanSetting(8, 4, 300, 0, 1), 0);
  EXPECT_EQ(setting.GetScanSetting(6, 24, 300, 0, 1), 1);  // no section for the source: nothing to do
  EXPECT_EQ(setting.GetSectionSetting("Loop"), 1);
  EXPECT_EQ(setting.GetSectionSetting("Missing"), 0);
}

// The built-in register lists have the sizes of the device's settings: each names a register once, and none writes the
// start of a move, the front end's data path or the status registers that the device reports in.
TEST_F(ParseTest, BuiltInRegisterListsSetEachRegisterOnce) {
  ASSERT_EQ(setting.InitialSettingData(DefIni, DefIniSize), 1);
  struct Case {
    const char* section;
    std::size_t asicPairs, frontEndPairs;
  };
  for (const Case c :
       {Case{"Common", 100, 9}, Case{"C600", 36, 10}, Case{"G600", 9, 9}, Case{"C300", 40, 9}, Case{"G300", 10, 10}}) {
    const std::vector<int> asic = Numbers(parse.GetKey(c.section, "Reg")),
                           frontEnd = Numbers(parse.GetKey(c.section, "Afe"));
    EXPECT_EQ(asic.size(), 2 * c.asicPairs) << c.section;
    EXPECT_EQ(frontEnd.size(), 2 * c.frontEndPairs) << c.section;
    std::set<int> seen;
    for (std::size_t i = 0; i + 1 < asic.size(); i += 2) {
      const int reg = asic[i];
      EXPECT_TRUE(seen.insert(reg).second) << c.section << " register " << reg;
      EXPECT_TRUE(reg != 15 && reg != 58 && reg != 59 && reg != 81 && (reg < 64 || reg > 77))
          << c.section << " " << reg;
      EXPECT_LE(asic[i + 1], 0xFF) << c.section << " register " << reg;
    }
  }
  EXPECT_EQ(setting.GetAttributeInt("CIS_Response", "CalibChartSize", 100), 100);
  EXPECT_NE(parse.GetKey("Init", "HardwareVID "), nullptr);
}

}  // namespace
}  // namespace sheet
