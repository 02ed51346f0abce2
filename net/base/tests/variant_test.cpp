/*
 * Checks the variant type through small tables: each row holds a value or an operation together
 * with the results expected of it. Rows are built by helpers that wrap a plain C++ value, so the
 * C++ type of the argument decides which type the variant carries. Results are compared as text,
 * and for operators by value type as well. The tests share no state and may run in any order.
 */
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "net/base/api/variant.h"
#include "net/base/tests/helpers.h"

namespace {

// The overload of Set() follows from the deduced T, which is why callers spell out std::int32_t{1}
// and the like. A string literal arrives here as const char*, because T is taken by value.
template <class T>
COVVariant Of(T value) {
  COVVariant variant;
  variant.Set(value);
  return variant;
}

// Of() with a std::int32_t gives OV_VALUE_TYPE_INT, as the operator table shows, so a value stored
// through SetLong() needs a helper of its own.
COVVariant Long(std::int32_t value) {
  COVVariant variant;
  variant.SetLong(value);
  return variant;
}

// Copies the characters, so the text stays valid after the result of ToString() is gone.
std::string Text(const COVVariant& value) { return std::string(value.ToString().View()); }

TEST(VariantTest, ConversionsKeepTheLowBitsOrTheDefault) {
  const struct {
    COVVariant value;
    // The columns are 64 bits wide so that -1 and 4294967295 can both be written as they are. For
    // example 300 is 256 + 44, so its low byte is 44. The text "4294967296" saturates at
    // 2147483647, whose low byte is 255 and whose low 16 bits read as -1, while ToInt32() expects
    // 0, the low 32 bits of 2^32.
    std::int64_t asByte, asShort, asInt, asUInt, asInt32;  // a text is read saturated, then cut
    std::string text;
  } cases[] = {
      {Of(std::int32_t{300}), 44, 300, 300, 300, 300, "300"},
      {Of(std::int32_t{-1}), 255, -1, -1, 4294967295, -1, "-1"},
      {Of(std::int64_t{0x1'0000'0005}), 5, 5, 5, 5, 5, "4294967301"},
      {Of(std::uint16_t{65535}), 255, -1, 65535, 65535, 65535, "65535"},
      {Of(-2.9), 254, -2, -2, 4294967294, -2, "-2.9"},
      {Of(true), 1, 1, 1, 1, 1, "true"},
      {Of("4294967296"), 255, -1, 2147483647, 4294967295, 0, "4294967296"},
      {Of("abc"), 7, 7, 7, 7, 7, "abc"},
      {COVVariant(), 7, 7, 7, 7, 7, ""},
      {Long(std::numeric_limits<std::int32_t>::min()), 0, 0, std::numeric_limits<std::int32_t>::min(), 2147483648,
       std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& c : cases) {
    const std::string name = Text(c.value);
    // The argument 7 is the default. Just the rows for "abc" and the empty variant expect it back,
    // so a 7 means that no number could be read.
    EXPECT_EQ(c.value.ToByte(7), static_cast<std::uint8_t>(c.asByte)) << name;
    EXPECT_EQ(c.value.ToShort(7), static_cast<std::int16_t>(c.asShort)) << name;
    EXPECT_EQ(c.value.ToInt(7), static_cast<std::int32_t>(c.asInt)) << name;
    EXPECT_EQ(c.value.ToUInt(7), static_cast<std::uint32_t>(c.asUInt)) << name;
    EXPECT_EQ(c.value.ToInt32(7), static_cast<std::int32_t>(c.asInt32)) << name;
    EXPECT_EQ(Text(c.value), c.text);
  }
}

TEST(VariantTest, OperatorsWrapInTheLeftTypeAndRefuseDivisionByZero) {
  using Op = std::function<COVVariant(const COVVariant&, const COVVariant&)>;
  // Wrapping each operator in a std::function lets a table row carry it as data.
  const Op add = [](auto&a, auto&b) { return a + b; }, subtract = [](auto&a, auto&b) { return a - b; },
           multiply = [](auto&a, auto&b) { return a * b; }, divide = [](auto&a, auto&b) { return a / b; },
           remainder = [](auto&a, auto&b) { return a % b; }, left = [](auto&a, auto&b) { return a << b; },
           right = [](auto&a, auto&b) { return a >> b; }, bitAnd = [](auto&a, auto&b) { return a & b; };
  // Dividing this by -1 gives 2147483648, which an int32 cannot hold. In plain C++ that division
  // is undefined, so the operator has to produce the wrapped result itself.
  constexpr auto kInt32Min = std::numeric_limits<std::int32_t>::min();
  constexpr auto kInt64Max = std::numeric_limits<std::int64_t>::max();
  const struct {
    COVVariant a;
    Op op;
    COVVariant b;
    // Numbers keep the left operand's type whatever stands on the right: the USHORT 300 times 300
    // is 90000, less 65536 is 24464. Shift counts wrap at the width of int, so 1 shifted left by
    // 33 moves by 1 and gives 2. Texts differ: + joins them, and - turns "10" into a LONG.
    _OV_VALUE_TYPE type;
    std::string result;
  } cases[] = {
      {Of(std::uint8_t{255}), add, Of(std::int32_t{1}), OV_VALUE_TYPE_BYTE, "0"},
      {Of(std::int8_t{-128}), subtract, Of(std::int32_t{1}), OV_VALUE_TYPE_CHAR, "127"},
      {Of(std::int16_t{32767}), add, Of(std::int16_t{1}), OV_VALUE_TYPE_SHORT, "-32768"},
      {Of(std::int32_t{0x7FFFFFFF}), add, Of(std::int32_t{1}), OV_VALUE_TYPE_INT, "-2147483648"},
      {Of(std::uint32_t{0}), subtract, Of(std::int32_t{1}), OV_VALUE_TYPE_UINT, "4294967295"},
      {Of(kInt64Max), add, Of(std::int64_t{1}), OV_VALUE_TYPE_INT64, "-9223372036854775808"},
      {Of(std::int32_t{kInt32Min}), divide, Of(std::int32_t{-1}), OV_VALUE_TYPE_INT, "-2147483648"},
      {Of(std::int32_t{-7}), divide, Of(std::int32_t{2}), OV_VALUE_TYPE_INT, "-3"},
      {Of(std::int32_t{-7}), remainder, Of(std::int32_t{2}), OV_VALUE_TYPE_INT, "-1"},
      {Of(std::uint16_t{300}), multiply, Of(std::int32_t{300}), OV_VALUE_TYPE_USHORT, "24464"},
      {Of(std::uint8_t{1}), left, Of(std::int32_t{9}), OV_VALUE_TYPE_BYTE, "0"},
      {Of(std::int32_t{1}), left, Of(std::int32_t{33}), OV_VALUE_TYPE_INT, "2"},
      {Of(std::int32_t{-16}), right, Of(std::int32_t{2}), OV_VALUE_TYPE_INT, "-4"},
      {Of(std::uint32_t{0x80000000}), right, Of(std::int32_t{31}), OV_VALUE_TYPE_UINT, "1"},
      {Of(std::int64_t{1}), left, Of(std::int32_t{63}), OV_VALUE_TYPE_INT64, "-9223372036854775808"},
      {Of(std::uint8_t{0xF0}), bitAnd, Of(std::int32_t{0x3C}), OV_VALUE_TYPE_BYTE, "48"},
      {Of("ab"), add, Of(std::int32_t{5}), OV_VALUE_TYPE_STRING, "ab5"},
      {Of("10"), subtract, Of(std::int32_t{3}), OV_VALUE_TYPE_LONG, "7"},
      {Of(1.5), divide, Of(std::int32_t{2}), OV_VALUE_TYPE_DOUBLE, "0.75"},
  };
  for (const auto& c : cases) {
    const COVVariant result = c.op(c.a, c.b);
    // The type needs its own check, since a text such as "0" looks the same for every integer
    // type.
    EXPECT_EQ(result.GetValueType(), c.type) << Text(c.a) << " " << Text(c.b);
    EXPECT_EQ(Text(result), c.result) << Text(c.a) << " " << Text(c.b);
  }

  // Division by zero throws instead of ending the process; on doubles it is IEEE's.
  for (const COVVariant& zero : {Of(std::int32_t{0}), Of(std::int64_t{0}), Of(std::uint8_t{0})}) {
    for (const Op& op : {divide, remainder}) {
      // Both widths of the left operand are tried against each zero, because the division is done
      // in the left operand's type.
      EXPECT_TRUE(net::test::Thrown([&] { op(Of(std::int32_t{5}), zero); })) << Text(zero);
      EXPECT_TRUE(net::test::Thrown([&] { op(Of(std::int64_t{5}), zero); })) << Text(zero);
    }
  }
  EXPECT_TRUE(std::isinf((Of(1.0) / Of(std::int32_t{0})).GetDouble()));

  // Operands without arithmetic are refused.
  EXPECT_TRUE(net::test::Thrown<EOVInvalidParamException>([&] { Of(true) + Of(std::int32_t{1}); }));
  // Here the left operand is a valid number, so the refusal has to come from looking at the right
  // one.
  EXPECT_TRUE(net::test::Thrown<EOVInvalidParamException>([&] { Of(std::int32_t{3}) + Of(COVDateTime()); }));
  // An empty left operand is not refused: the result is empty too.
  EXPECT_TRUE((COVVariant() * Of(std::int32_t{1})).IsEmpty());
}

TEST(VariantTest, ComparisonsConvertTheRightOperand) {
  EXPECT_TRUE(Of(std::int32_t{5}) == Of("5"));
  EXPECT_TRUE(Of(std::uint8_t{44}) == Of(std::int32_t{300}));  // 300 read as a byte
  EXPECT_TRUE(Of(std::int32_t{-1}) < Of(std::int32_t{0}));
  EXPECT_FALSE(Of(std::uint32_t{1}) > Of(std::int32_t{-1}));  // -1 read as 4294967295
  // Empty equals empty but not zero, although an empty variant has no number of its own to differ
  // by.
  EXPECT_FALSE(COVVariant() == Of(std::int32_t{0}));
  EXPECT_TRUE(COVVariant() == COVVariant());
  EXPECT_TRUE(Of("12:34").ToByteArray().GetDataLength() == 2);  // a fax time
}

TEST(VariantTest, TraceTexts) {
  COVVariant empty;
  EXPECT_STREQ(empty.ToTraceString(), "[<Empty>]");
  // A text is traced as its characters, then its bytes in hexadecimal, then a mark that it was
  // modified.
  EXPECT_STREQ(Of("ab").ToTraceString(), "[ab][binary:6162](is modify)");
  const COVString wide = COVString("a").Convert(OV_CHARSET_UTF16LE, false);
  EXPECT_STREQ(Of(wide).ToTraceString(), "[a[UTF-16LE]][binary:6100](is modify)");
  const std::uint8_t bytes[2] = {0x12, 0x34};
  COVVariant array;
  array.Set(bytes, 2);
  // Clears the modified state that Set() left behind, so the trace below ends without its mark.
  array.ResetModify();
  EXPECT_STREQ(array.ToTraceString(), "[binary:1234]");
  // The two bytes are read in memory order, so the number depends on the machine: 12 34 is 0x3412
  // on a little-endian one.
  EXPECT_EQ(array.ToUShort(0), COVByteOrder::GetSystemByteOrder() == OV_BYTE_ORDER_LITTLE_ENDIAN ? 0x3412 : 0x1234);
  EXPECT_STREQ(Of(std::int32_t{-3}).ToTraceString(), "[-3](is modify)");
}

TEST(VariantTest, AssigningItselfKeepsTheValue) {
  COVVariant value = Of("text");
  // An alias of the same object: an assignment that cleared its target before reading the source
  // would lose the text.
  const COVVariant& same = value;
  value = same;
  EXPECT_EQ(Text(value), "text");
  value.Copy(value, true);
  EXPECT_EQ(Text(value), "text");
}

}  // namespace

// Data bytes are a text's own bytes, whatever date-time it reads as; a date-time and a byte array keep their form.
TEST(VariantTest, DataBytesOfATextAreItsOwn) {
  // The length is passed along, so a zero byte among the data would not end the string early.
  const auto bytes = [](const COVVariant& value) {
    const COVByteArray data = net::DataBytes(value);
    return std::string(reinterpret_cast<const char*>(data.GetBuffer()), static_cast<std::size_t>(data.GetDataLength()));
  };
  for (const char* text : {"12:30", "2027/01/01 10:00:00", "2027/02/30 10:00:00", "2027/01/01 10:00:00.250+09:00"}) {
    COVVariant value;
    value.Set(COVString(text));
    EXPECT_EQ(bytes(value), text);
    EXPECT_NE(value.ToByteArray().GetDataLength(), COVString(text).GetLength()) << text;  // The date reading stays.
    COVVariant reference;
    // A variant set from a pointer to another variant must yield the same bytes as the one pointed
    // to.
    reference.Set(&value);
    EXPECT_EQ(bytes(reference), text);
  }
  COVDateTime time;
  ASSERT_TRUE(time.Set("07:30"));
  COVVariant date;
  date.Set(time);
  // 07:30 becomes one byte for the hour and one for the minute, and 30 is 0x1E.
  EXPECT_EQ(bytes(date), "\x07\x1E");
  COVVariant raw;
  // The same five characters given as raw bytes must come back unchanged, with no reading as a
  // time.
  raw.Set(reinterpret_cast<const std::uint8_t*>("12:30"), 5);
  EXPECT_EQ(bytes(raw), "12:30");
}
