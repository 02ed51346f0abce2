// The keys that each kind of edit box takes, as one table.
#include "imaging/tone/widgets/key_filter.h"

#include <gtest/gtest.h>

namespace tone::test {
namespace {

// Runs FilterKey over a table of edit box kinds, box contents and keys, and compares the verdict
// with the expected one. A verdict has two parts, whether the key goes through to the box and
// whether to beep. The table's calls depend on their arguments alone, so its rows can stand in any
// order; the second test adds a flag that FilterKey changes, which makes the order of its calls
// matter.
constexpr KeyVerdict kPass{true, false};
constexpr KeyVerdict kBeep{false, true};
// Neither passed on nor beeped at: in a name box Return, Enter and Escape are kept out of the text
// without counting as mistakes, whereas a number box beeps at Return.
constexpr KeyVerdict kSilent{false, false};

// Length is judged by the result of the key, not by the present text. "1234" refuses a fifth
// digit, but with two characters selected it would become 4 - 2 + 1 = 3 long, so the digit passes.
// The limits shown are 4 for numbers and gammas, 3 for rgb and 32 for names.
TEST(KeyFilter, EachBoxTakesItsOwnKeys) {
  const struct {
    const char* name;
    BoxKind kind;
    // Text, selection start and end, length limit, length of the text to paste, and whether there
    // is any. A row with only the text has no selection. For pastes, "Curve" with 27 more makes
    // exactly 32 and passes, 28 makes 33 and beeps, and 32 over all five selected characters fits
    // again.
    BoxState box;
    std::uint16_t key;
    // The command modifier turns a letter into a shortcut: c passes in a full name box, where a
    // plain x beeps, and v is then measured by the paste length.
    std::uint16_t modifiers;
    KeyVerdict verdict;
  } cases[] = {
      {"number: a digit", BoxKind::kNumber, {"12"}, '3', 0, kPass},
      {"number: a fifth character", BoxKind::kNumber, {"1234"}, '5', 0, kBeep},
      {"number: a fifth over a selection", BoxKind::kNumber, {"1234", 0, 2}, '5', 0, kPass},
      {"number: minus into an empty box", BoxKind::kNumber, {""}, '-', 0, kPass},
      {"number: minus before a number", BoxKind::kNumber, {"12"}, '-', 0, kBeep},
      {"number: minus over a selection", BoxKind::kNumber, {"12", 0, 2}, '-', 0, kPass},
      {"number: minus after the start", BoxKind::kNumber, {"12", 1, 1}, '-', 0, kBeep},
      {"number: Tab", BoxKind::kNumber, {"12"}, 9, 0, kBeep},
      {"number: Return", BoxKind::kNumber, {"12"}, 13, 0, kBeep},
      {"number: a letter", BoxKind::kNumber, {"12"}, 'a', 0, kBeep},
      {"number: backspace", BoxKind::kNumber, {"12"}, 8, 0, kPass},
      {"number: an arrow", BoxKind::kNumber, {"12"}, 30, 0, kPass},
      {"number: delete", BoxKind::kNumber, {"12"}, 127, 0, kPass},
      {"gamma: a digit", BoxKind::kGamma, {"1."}, '5', 0, kPass},
      {"gamma: a point", BoxKind::kGamma, {"1"}, '.', 0, kPass},
      {"gamma: a second point", BoxKind::kGamma, {"1."}, '.', 0, kBeep},
      {"gamma: a fifth character", BoxKind::kGamma, {"1.00"}, '0', 0, kBeep},
      {"gamma: a fifth over a selection", BoxKind::kGamma, {"1.00", 0, 4}, '2', 0, kPass},
      {"gamma: minus", BoxKind::kGamma, {""}, '-', 0, kBeep},
      {"gamma: an arrow", BoxKind::kGamma, {"1.00"}, 31, 0, kPass},
      {"rgb: a third digit", BoxKind::kRGB, {"25"}, '5', 0, kPass},
      {"rgb: a fourth digit", BoxKind::kRGB, {"255"}, '1', 0, kBeep},
      {"rgb: a fourth over a selection", BoxKind::kRGB, {"255", 2, 3}, '1', 0, kPass},
      {"rgb: minus", BoxKind::kRGB, {""}, '-', 0, kBeep},
      {"rgb: delete", BoxKind::kRGB, {"255"}, 127, 0, kPass},
      {"name: a letter", BoxKind::kName, {"Curve"}, 'x', 0, kPass},
      {"name: at the limit", BoxKind::kName, {std::string_view("abcdefghijklmnopqrstuvwxyz012345")}, 'x', 0, kBeep},
      {"name: at the limit over a selection",
       BoxKind::kName,
       {std::string_view("abcdefghijklmnopqrstuvwxyz012345"), 0, 1},
       'x',
       0,
       kPass},
      {"name: Return", BoxKind::kName, {"Curve"}, 13, 0, kSilent},
      {"name: Enter", BoxKind::kName, {"Curve"}, 3, 0, kSilent},
      {"name: Escape", BoxKind::kName, {"Curve"}, 27, 0, kSilent},
      {"name: copy at the limit",
       BoxKind::kName,
       {std::string_view("abcdefghijklmnopqrstuvwxyz012345")},
       'c',
       kCommandModifier,
       kPass},
      {"name: cut", BoxKind::kName, {"Curve"}, 'X', kCommandModifier, kPass},
      {"name: a paste that fits", BoxKind::kName, {"Curve", 5, 5, 32, 27, true}, 'v', kCommandModifier, kPass},
      {"name: a paste one too long", BoxKind::kName, {"Curve", 5, 5, 32, 28, true}, 'v', kCommandModifier, kBeep},
      {"name: a long paste over a selection",
       BoxKind::kName,
       {"Curve", 0, 5, 32, 32, true},
       'V',
       kCommandModifier,
       kPass},
      {"name: nothing to paste", BoxKind::kName, {"Curve", 5, 5, 32, 0, false}, 'v', kCommandModifier, kPass},
      {"name: v without the command key", BoxKind::kName, {"Curve"}, 'v', 0, kPass},
  };
  // EXPECT lets the remaining rows run after a failure, and the printed name tells which row it
  // was.
  for (const auto& c : cases) EXPECT_EQ(FilterKey(c.kind, c.box, c.key, c.modifiers), c.verdict) << c.name;
}

// A minus in front of "12" is normally refused. A nonzero flag lets it through once, and FilterKey
// clears the flag as it does so.
TEST(KeyFilter, TheSharedFlagLetsOneMinusThrough) {
  std::int32_t flag = 1;
  EXPECT_EQ(FilterKey(BoxKind::kNumber, {"12"}, '-', 0, &flag), kPass);
  EXPECT_EQ(flag, 0);
  // The same call as before now beeps, because the first one used up the flag; swapping or
  // dropping a call would change the result.
  EXPECT_EQ(FilterKey(BoxKind::kNumber, {"12"}, '-', 0, &flag), kBeep);
}

}  // namespace
}  // namespace tone::test
