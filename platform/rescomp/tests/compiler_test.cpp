#include "platform/rescomp/compiler.h"

#include <gmock/gmock.h>

#include "platform/core/api/files.h"
#include "platform/core/api/layouts.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace rescomp {
namespace {

using namespace platform;

void CompileAndOpen(std::vector<Input> inputs) {
  const std::string path = test::Home() / "compiled.rsrc";
  ASSERT_EQ(SaveFile(path, Compile(std::move(inputs)).Serialize()), kNoErr);
  ASSERT_TRUE(OpenResFile(path, ::test::kFileMostBytes));
}

TEST(Compiler, MakesRecordsAndStrings) {
  CompileAndOpen({{"a.res", R"(
    data 'PRF1' 1000 "Settings" {  # A comment, with "quotes
      u16 0x1234 1
      i8 -2
      u32 'Pref'
      f32 1.5
      pstring 4 "a#"
      text 2 "\x01"
      offset 20
      file "logo.svg"
      size 22
    }
    version 1 "12.3.4" "Long"
  )"},
                  {"b.res", "strings 5 {\n \"one \" \\\n \"\\\"é\\\"\\n\"\n \"\"\n}\nstring -1 \"x\""},
                  {"art/logo.svg", "<>"}});

  const Bytes record{0x12, 0x34, 0, 1, 0xFE, 'P', 'r', 'e', 'f', 0x3F, 0xC0, 0, 0, 2, 'a', '#', 0, 1, 0, 0, '<', '>'};
  EXPECT_EQ(ReadResources(CurResFile(), 'PRF1'), (std::vector<Resource>{{'PRF1', 1000, "Settings", record}}));
  EXPECT_EQ(*GetResource('vers', 1), ByteWriter().U32(0x12348000).U16(0).Pascal("12.3.4").Pascal("Long").Take());
  EXPECT_THAT(*GetStringList(5), testing::ElementsAre("one \"é\"\n", ""));
  EXPECT_EQ(*GetResource('STR ', -1), (Bytes{1, 'x'}));
}

TEST(Compiler, MakesLayoutsThatThePlatformReads) {
  CompileAndOpen({{"a.res", R"(
    dialog 129 "Source" size 360 150 default 1 cancel 2 {
      button "OK" at 260 110 84 28
      popup at 1 2 3 4 menu 130 disabled
      label "Text" at 0 0 0 0
    }
    alert 200 size 10 20 {
    }
    control 7 slider at 0 0 200 24 range -100 100 value 5 reference 'slid' hidden
    menu 130 "File" {
      "Quit" key "Q" command 'quit'
      "-" disabled
    }
    menubar 128 130 131
  )"}});

  EXPECT_EQ(*GetDialogLayout(129), (DialogLayout{{0, 0, 150, 360}, "Source", 129, 1, 2}));
  EXPECT_THAT(
      *GetItemList(129),
      testing::ElementsAre(
          ControlLayout{.kind = ControlKind::kButton, .bounds = {110, 260, 138, 344}, .title = "OK"},
          ControlLayout{.kind = ControlKind::kPopUp, .bounds = {2, 1, 6, 4}, .resourceId = 130, .enabled = false},
          ControlLayout{.kind = ControlKind::kStaticText, .title = "Text", .enabled = false}));
  EXPECT_EQ(*GetAlertLayout(200), (DialogLayout{{0, 0, 20, 10}, "", 200}));
  EXPECT_EQ(*GetControlLayout(7),
            (ControlLayout{ControlKind::kSlider, {0, 0, 24, 200}, "", 5, -100, 100, 'slid', 0, false}));
  EXPECT_EQ(*GetMenuLayout(130), (MenuLayout{"File", {{"Quit", 'Q', 'quit'}, {"-", 0, 0, false}}}));
  EXPECT_THAT(*GetMenuBar(128), testing::ElementsAre(130, 131));
}

TEST(Compiler, ReportsMistakesWithTheirLine) {
  const auto inRecord = [](const std::string& fields) { return "data 'TEST' 1 {\n" + fields + "\n}"; };
  const std::pair<std::string, const char*> cases[] = {
      {"\nwindow 1", "a.res:2: unknown statement \"window\""},
      {"string 1 \"a\" \\\n\"b\"\nstring 1 \"c\"", "a.res:3: resource 1 of this type is defined twice"},
      {"string 1 \"open", "a.res:1: the closing quote is missing"},
      {"string 1 \"\\q\"", "a.res:1: unknown escape"},
      {"string 1 \"" + std::string(255, 'x') + "\" \"x\"", "a.res:1: the text is longer than 255 bytes"},
      {"strings 1 {\n\"a\"", "a.res:1: the closing brace is missing"},
      {"data 'AB' 1 {\n}", "a.res:1: 'AB' is not four characters"},
      {inRecord("u8 256"), "a.res:2: 256 is outside 0 to 255"},
      {inRecord("u8 1x"), "a.res:2: expected a number, not \"1x\""},
      {inRecord("pstring 3 \"abc\""), "a.res:2: the text is longer than 2 bytes"},
      {inRecord("zero 3\nsize 4"), "a.res:3: the record is 3 bytes long"},
      {inRecord("zero 3\noffset 2"), "a.res:3: the record is 3 bytes long already"},
      {inRecord("file \"logo.svg\""), "a.res:2: \"logo.svg\" is not among the later inputs"},
      {"control 1 button at 0 0 1 1 menu 3", "a.res:1: unexpected \"menu\""},
      {"dialog 1 size 9 9 default 1 {\n}", "a.res:1: the default or cancel item does not exist"},
  };
  for (const auto& [text, message] : cases) {
    const std::vector<Input> inputs{{"a.res", text}};
    EXPECT_THAT([&] { Compile(inputs); }, testing::ThrowsMessage<Error>(testing::StrEq(message)));
  }
}

}  // namespace
}  // namespace rescomp
