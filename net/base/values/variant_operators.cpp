/*
 * Implements the comparison, arithmetic, bit and shift operators of COVVariant by visiting the
 * value that the left operand holds and converting the right operand to suit it. The left operand
 * therefore decides how two values are compared and which type a result has, so swapping the
 * operands can change the outcome. The binary operators hand an Operation to Apply, which goes
 * through Combine to Calculate or Shift and wraps the number with Make. Combinations that have no
 * meaning here end in Refuse, which throws.
 */
#include <compare>

#include "net/base/api/variant.h"
#include "net/base/api/xml_document.h"
#include "net/base/values/visiting.h"

namespace {

using net::Overloaded;

enum class Operation { kAdd, kSubtract, kMultiply, kDivide, kRemainder, kAnd, kOr, kXor, kShiftLeft, kShiftRight };
using enum Operation;

[[noreturn]] void Refuse() { net::Throw<EOVInvalidParamException>(net::kVariantModule); }

template <std::floating_point T>
T Calculate(Operation operation, T a, T b) {
  switch (operation) {
    case kAdd: return a + b;
    case kSubtract: return a - b;
    case kMultiply: return a * b;
    case kDivide: return a / b;
    // Remainders, bit operations and shifts of floating-point numbers end here. Division by zero
    // does not: it follows the floating-point rules and is not checked.
    default: Refuse();
  }
}

// Unsigned 64-bit arithmetic wraps without being undefined, and its low bits are right for every width and sign.
template <std::integral T>
T Calculate(Operation operation, T a, T b) {
  // Signed operands are sign-extended to 64 bits, and the cast back keeps the low bits. For 32-bit
  // -2 * 3, x is 2^64 - 2, the product wraps to 2^64 - 6, and the result is -6.
  const auto x = static_cast<std::uint64_t>(a), y = static_cast<std::uint64_t>(b);
  const bool byMinusOne = std::is_signed_v<T> && y == UINT64_MAX;  // Would trap for the smallest number.
  // Integer division by zero is undefined, so it has to be refused before the switch.
  if ((operation == kDivide || operation == kRemainder) && b == 0) Refuse();
  switch (operation) {
    case kAdd: return static_cast<T>(x + y);
    case kSubtract: return static_cast<T>(x - y);
    case kMultiply: return static_cast<T>(x * y);
    // Division by -1 is a negation that wraps: the smallest 32-bit number, -2147483648, gives
    // itself. Other divisors work on a and b in their own type, because a quotient, unlike a sum,
    // depends on the sign.
    case kDivide: return byMinusOne ? static_cast<T>(0 - x) : static_cast<T>(a / b);
    case kRemainder: return byMinusOne ? T{} : static_cast<T>(a % b);
    case kAnd: return static_cast<T>(x & y);
    case kOr: return static_cast<T>(x | y);
    case kXor: return static_cast<T>(x ^ y);
    default: Refuse();
  }
}

template <std::integral T>
T Shift(Operation operation, T value, std::int32_t count) {
  // Keeps the count within the width of the promoted operand, as a larger or negative one would be
  // undefined: 33 shifts a 32-bit value by 1, and -1 shifts it by 31. Types narrower than int are
  // shifted as int and cut back, so 8-bit 1 << 8 gives 0.
  count &= sizeof(T) == 8 ? 63 : 31;
  return static_cast<T>(operation == kShiftLeft ? value << count : value >> count);
}

}  // namespace

class VariantOperators {
 public:
  static bool Equals(const COVVariant& a, const COVVariant& b) {
    // Resolve may return a reference to this object, so it must live until the visit is over.
    COVVariant scratch;
    return std::visit(Overloaded{
                          [&](const bool& value) { return value == b.ToBoolean(false); },
                          [&]<net::Number T>(const T& value) { return value == b.ToNumber(T{}); },
                          [&](const COVString& text) { return text == b.ToString(); },
                          [&](const COVByteArray& bytes) { return bytes.Equals(b.ToByteArray()); },
                          [&](const COVDateTime& time) { return time.Equals(b.ToDateTime()); },
                          [&](const COVSocketAddress& address) { return address == b.ToIPv4Address(); },
                          [&](const COVVariant::Document& document) {
                            // The type is tested first, because b is not converted here: a
                            // document equals only another document.
                            return b.type_ == OV_VALUE_TYPE_XML_DOCUMENT && document->Equals(b.GetXmlDocument());
                          },
                          [&](const auto&) { return b.IsEmpty(); },
                      },
                      a.Resolve(scratch).value_);
  }

  // Empty values and NaN are unordered, while types without an order, such as bool and byte
  // arrays, throw.
  static std::partial_ordering Order(const COVVariant& a, const COVVariant& b) {
    using Ordering = std::partial_ordering;
    COVVariant scratch;
    return std::visit(Overloaded{
                          [](const std::monostate&) -> Ordering { return Ordering::unordered; },
                          [&]<net::Number T>(const T& value) -> Ordering { return value <=> b.ToNumber(T{}); },
                          [&](const COVString& text) -> Ordering { return text <=> b.ToString(); },
                          [&](const COVSocketAddress& address) -> Ordering { return address <=> b.ToIPv4Address(); },
                          [](const auto&) -> Ordering { Refuse(); },
                      },
                      a.Resolve(scratch).value_);
  }

  static COVVariant Apply(Operation operation, const COVVariant& a, const COVVariant& b) {
    COVVariant scratch;
    const COVVariant& left = a.Resolve(scratch);
    // Adding to a text appends and must be handled before the numeric check: "5" + 2 gives "52",
    // whereas "5" - 2 goes on to the visit and gives the number 3. The text is copied first, so
    // the left operand stays unchanged.
    if (operation == kAdd && left.type_ == OV_VALUE_TYPE_STRING) {
      return Make(left.type_, COVString(left.GetString()) += b.ToString());
    }

    if (!left.IsNumeric() || !b.IsNumeric()) Refuse();
    // The result keeps the left operand's type, however wide the right one is, so an 8-bit 100 +
    // 100 wraps to -56. Text is calculated as a LONG.
    return std::visit(
        Overloaded{
            [](const std::monostate&) { return COVVariant(); },
            [&]<net::Number T>(const T& value) { return Make(left.type_, Combine(operation, value, b)); },
            [&](const COVString& text) { return Make(OV_VALUE_TYPE_LONG, Combine(operation, text.ToLong(0), b)); },
            [](const auto&) -> COVVariant { Refuse(); },
        },
        left.value_);
  }

  // Types narrower than 4 bytes become INT, because ~ promotes them to int: an unsigned 8-bit 1
  // gives -2. Values that are neither integers, text nor objects give an empty variant instead of
  // throwing.
  static COVVariant Complement(const COVVariant& a) {
    return std::visit(
        Overloaded{
            [&]<net::Integer T>(const T& value) { return Make(sizeof(T) < 4 ? OV_VALUE_TYPE_INT : a.type_, ~value); },
            [](const COVString& text) { return Make(OV_VALUE_TYPE_LONG, ~text.ToLong(0)); },
            [](IOVVariantObjectIF* const& object) {
              // An object is asked for its value, and the operator is applied again to whatever it
              // presents.
              COVVariant presented;
              object->ToVariant(presented);
              return ~presented;
            },
            [](const auto&) { return COVVariant(); },
        },
        a.value_);
  }

 private:
  template <class T>
  static T Combine(Operation operation, T left, const COVVariant& right) {
    // Only integers have shifts. The test is made at compile time, so Shift is never instantiated
    // for a floating-point type, whose shifts fall through to Calculate and are refused there.
    if constexpr (std::integral<T>) {
      if (operation == kShiftLeft || operation == kShiftRight) return Shift(operation, left, right.ToLong(0));
    }
    return Calculate(operation, left, right.ToNumber(T{}));
  }

  // The type tag and T must describe the same value, and nothing here checks that they do. Naming
  // T in place keeps the held alternative from being picked by conversion.
  template <class T>
  static COVVariant Make(_OV_VALUE_TYPE type, const T& value) {
    COVVariant result;
    result.Replace(type, COVVariant::Value(std::in_place_type<T>, value));
    return result;
  }
};

bool COVVariant::Equals(const COVVariant& other) const { return VariantOperators::Equals(*this, other); }

// An unordered result makes all four of these false, so !(a < b) does not mean a >= b.
bool operator<(const COVVariant& a, const COVVariant& b) { return VariantOperators::Order(a, b) < 0; }
bool operator<=(const COVVariant& a, const COVVariant& b) { return VariantOperators::Order(a, b) <= 0; }
bool operator>(const COVVariant& a, const COVVariant& b) { return VariantOperators::Order(a, b) > 0; }
bool operator>=(const COVVariant& a, const COVVariant& b) { return VariantOperators::Order(a, b) >= 0; }

COVVariant operator+(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kAdd, a, b); }
COVVariant operator-(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kSubtract, a, b); }
COVVariant operator*(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kMultiply, a, b); }
COVVariant operator/(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kDivide, a, b); }
COVVariant operator%(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kRemainder, a, b); }
COVVariant operator&(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kAnd, a, b); }
COVVariant operator|(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kOr, a, b); }
COVVariant operator^(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kXor, a, b); }
COVVariant operator<<(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kShiftLeft, a, b); }
COVVariant operator>>(const COVVariant& a, const COVVariant& b) { return VariantOperators::Apply(kShiftRight, a, b); }
COVVariant operator~(const COVVariant& a) { return VariantOperators::Complement(a); }
