// One value of any of the kinds that protocol fields, parameters and properties have.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "net/base/api/byte_array.h"
#include "net/base/api/date_time.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/string.h"

class COVVariant;
class COVXmlDocument;

enum _OV_VALUE_TYPE : std::int32_t {
  OV_VALUE_TYPE_EMPTY = 0,
  OV_VALUE_TYPE_BOOLEAN = 1,
  OV_VALUE_TYPE_CHAR = 2,
  OV_VALUE_TYPE_BYTE = 3,
  OV_VALUE_TYPE_SHORT = 4,
  OV_VALUE_TYPE_USHORT = 5,
  OV_VALUE_TYPE_INT = 6,
  OV_VALUE_TYPE_UINT = 7,
  OV_VALUE_TYPE_LONG = 8,  // 32 bits, as is ULONG.
  OV_VALUE_TYPE_ULONG = 9,
  OV_VALUE_TYPE_INT64 = 10,
  OV_VALUE_TYPE_UINT64 = 11,
  OV_VALUE_TYPE_FLOAT = 12,
  OV_VALUE_TYPE_DOUBLE = 13,
  OV_VALUE_TYPE_STRING = 14,
  OV_VALUE_TYPE_BYTE_ARRAY = 15,
  OV_VALUE_TYPE_DATE_TIME = 16,
  OV_VALUE_TYPE_IPV4_ADDRESS = 17,  // May be an IPv6 address too.
  OV_VALUE_TYPE_XML_DOCUMENT = 18,
  OV_VALUE_TYPE_VARIANT_PTR = 19,  // This and the next refer to what the variant does not own.
  OV_VALUE_TYPE_OBJECT = 20,
};

// An object that can stand in a variant as a value.
class IOVVariantObjectIF {
 public:
  virtual ~IOVVariantObjectIF() = default;
  virtual _OV_VALUE_TYPE GetObjectValueType() const = 0;
  virtual void AssignVariant(const COVVariant& value) = 0;
  virtual void ToVariant(COVVariant& out) const = 0;
};

// Following references that lead in a circle throws EOVInvalidCallException.
class COVVariant {
 public:
  COVVariant();
  COVVariant(const COVVariant& other);
  COVVariant(COVVariant&& other) noexcept;
  COVVariant& operator=(const COVVariant& other);  // Copy(other, true)
  ~COVVariant();

  _OV_VALUE_TYPE GetValueType() const { return type_; }
  _OV_VALUE_TYPE GetRealValueType() const;  // At the end of the references.
  bool IsEmpty() const { return type_ == OV_VALUE_TYPE_EMPTY; }
  bool IsNumeric() const;
  std::int32_t GetLength() const;  // In bytes.

  // The flag is set by every change of type or value.
  bool IsModify() const { return modified_; }
  void SetModify(bool modified) { modified_ = modified; }
  void ResetModify() { modified_ = false; }

  // The getters follow no reference and convert nothing: another type throws EOVInvalidCallException.
  bool GetBoolean() const { return Held<bool>(OV_VALUE_TYPE_BOOLEAN); }
  std::int8_t GetChar() const { return Held<std::int8_t>(OV_VALUE_TYPE_CHAR); }
  std::uint8_t GetByte() const { return Held<std::uint8_t>(OV_VALUE_TYPE_BYTE); }
  std::int16_t GetShort() const { return Held<std::int16_t>(OV_VALUE_TYPE_SHORT); }
  std::uint16_t GetUShort() const { return Held<std::uint16_t>(OV_VALUE_TYPE_USHORT); }
  std::int32_t GetInt() const { return Held<std::int32_t>(OV_VALUE_TYPE_INT); }
  std::uint32_t GetUInt() const { return Held<std::uint32_t>(OV_VALUE_TYPE_UINT); }
  std::int32_t GetLong() const { return Held<std::int32_t>(OV_VALUE_TYPE_LONG); }
  std::uint32_t GetULong() const { return Held<std::uint32_t>(OV_VALUE_TYPE_ULONG); }
  std::int32_t GetInt32() const { return type_ == OV_VALUE_TYPE_LONG ? GetLong() : GetInt(); }
  std::uint32_t GetUInt32() const { return type_ == OV_VALUE_TYPE_ULONG ? GetULong() : GetUInt(); }
  std::int64_t GetInt64() const { return Held<std::int64_t>(OV_VALUE_TYPE_INT64); }
  std::uint64_t GetUInt64() const { return Held<std::uint64_t>(OV_VALUE_TYPE_UINT64); }
  float GetFloat() const { return Held<float>(OV_VALUE_TYPE_FLOAT); }
  double GetDouble() const { return Held<double>(OV_VALUE_TYPE_DOUBLE); }
  const COVString& GetString() const { return Held<COVString>(OV_VALUE_TYPE_STRING); }
  const std::uint8_t* GetByteArray() const { return Held<COVByteArray>(OV_VALUE_TYPE_BYTE_ARRAY); }
  const COVDateTime& GetDateTime() const { return Held<COVDateTime>(OV_VALUE_TYPE_DATE_TIME); }
  const COVSocketAddress& GetIPv4Address() const { return Held<COVSocketAddress>(OV_VALUE_TYPE_IPV4_ADDRESS); }
  COVXmlDocument& GetXmlDocument() const { return *Held<Document>(OV_VALUE_TYPE_XML_DOCUMENT); }
  COVVariant* GetVariantPtr() const { return Held<COVVariant*>(OV_VALUE_TYPE_VARIANT_PTR); }
  IOVVariantObjectIF* GetObjectIF() const { return Held<IOVVariantObjectIF*>(OV_VALUE_TYPE_OBJECT); }

  // Setting a value that equals the one held changes nothing, not even a string's tag or an address's port.
  void Set(bool value);
  void Set(char value) { Set(static_cast<std::int8_t>(value)); }
  void Set(std::int8_t value);
  void Set(std::uint8_t value);
  void Set(std::int16_t value);
  void Set(std::uint16_t value);
  void Set(std::int32_t value);
  void Set(std::uint32_t value);
  void SetLong(std::int32_t value);  // By name, since no C++ type tells Long from Int.
  void SetULong(std::uint32_t value);
  void Set(std::int64_t value);
  void Set(std::uint64_t value);
  void Set(float value);
  void Set(double value);
  void Set(const char* text, OV_CHARSET charset = OV_CHARSET_UTF8);
  void Set(const COVString& value);
  void Set(const std::uint8_t* data, std::int32_t length);
  void Set(const COVByteArray& value);
  void Set(const COVDateTime& value);
  void Set(const COVSocketAddress& value);
  void Set(const COVXmlDocument& value);
  void Set(COVVariant* target);  // Null makes the variant empty, here and below.
  void Set(IOVVariantObjectIF* object);
  void Set(const void*) = delete;  // Would otherwise be taken for a bool.

  // Changes to `type` and its default value, unless that is the type already. A reference has none: that gives Empty.
  void AllocValue(_OV_VALUE_TYPE type);
  void SetEmpty() { AllocValue(OV_VALUE_TYPE_EMPTY); }
  void Clear();  // Empty, and not modified.

  // These two do nothing to other values than date-times.
  void SetTimeZone(std::int32_t minutes);
  void SetFaxTime(bool faxTime);

  void Copy(const COVVariant& source, bool withModify);  // A reference is copied as a reference.
  void Assign(const COVVariant& source);                 // Reads and writes through references.
  void Convert(_OV_VALUE_TYPE type, const COVVariant& source);

  // The converters follow references, and give the fallback for a value that has no such form. Integers keep their
  // low bits; a byte array no longer than the result is read in the machine's order.
  bool ToBoolean(bool fallback) const;
  std::int8_t ToChar(std::int8_t fallback) const { return ToNumber(fallback); }
  std::uint8_t ToByte(std::uint8_t fallback) const { return ToNumber(fallback); }
  std::int16_t ToShort(std::int16_t fallback) const { return ToNumber(fallback); }
  std::uint16_t ToUShort(std::uint16_t fallback) const { return ToNumber(fallback); }
  std::int32_t ToInt(std::int32_t fallback) const { return ToNumber(fallback); }
  std::uint32_t ToUInt(std::uint32_t fallback) const { return ToNumber(fallback); }
  std::int32_t ToLong(std::int32_t fallback) const { return ToNumber(fallback); }
  std::uint32_t ToULong(std::uint32_t fallback) const { return ToNumber(fallback); }
  std::int32_t ToInt32(std::int32_t fallback) const;  // These two read a text as COVString's namesakes do.
  std::uint32_t ToUInt32(std::uint32_t fallback) const;
  std::int64_t ToInt64(std::int64_t fallback) const { return ToNumber(fallback); }
  std::uint64_t ToUInt64(std::uint64_t fallback) const { return ToNumber(fallback); }
  float ToFloat(float fallback) const { return ToNumber(fallback); }
  double ToDouble(double fallback) const { return ToNumber(fallback); }

  // Between texts and byte arrays, whatever can be a date-time is taken for one: "12:34" gives two bytes.
  COVString ToString(const char* fallback = nullptr) const;
  COVByteArray ToByteArray(const std::uint8_t* fallback = nullptr, std::int32_t fallbackLength = 0) const;
  COVDateTime ToDateTime() const;
  COVSocketAddress ToIPv4Address(const char* fallback = nullptr) const;
  COVString ToTraceString() const;

  // Here and in the operators, the right operand is converted to the type of the left one.
  bool Equals(const COVVariant& other) const;

 private:
  friend class VariantOperators;

  using Document = std::unique_ptr<COVXmlDocument>;
  using Value = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                             std::uint32_t, std::int64_t, std::uint64_t, float, double, COVString, COVByteArray,
                             COVDateTime, COVSocketAddress, Document, COVVariant*, IOVVariantObjectIF*>;

  template <class T>
  const T& Held(_OV_VALUE_TYPE type) const {
    if (type_ != type) ThrowInvalidCall();
    return std::get<T>(value_);
  }
  [[noreturn]] static void ThrowInvalidCall();

  template <class T>
  void Store(_OV_VALUE_TYPE type, const T& value);
  void Replace(_OV_VALUE_TYPE type, Value&& value);

  // The variant at the end of the references. What an object presents is kept in `scratch`.
  const COVVariant& Resolve(COVVariant& scratch) const;

  template <class T>
  T ToNumber(T fallback) const;
  void ConvertToXml(const COVVariant& source);

  Value value_;
  _OV_VALUE_TYPE type_ = OV_VALUE_TYPE_EMPTY;
  bool modified_ = false;
};

inline bool operator==(const COVVariant& a, const COVVariant& b) { return a.Equals(b); }
inline bool operator!=(const COVVariant& a, const COVVariant& b) { return !a.Equals(b); }
inline bool operator&&(const COVVariant& a, const COVVariant& b) { return a.ToBoolean(false) && b.ToBoolean(false); }
inline bool operator||(const COVVariant& a, const COVVariant& b) { return a.ToBoolean(false) || b.ToBoolean(false); }

// False for an empty left operand. Booleans, byte arrays, date-times and documents throw EOVInvalidParamException.
bool operator<(const COVVariant& a, const COVVariant& b);
bool operator<=(const COVVariant& a, const COVVariant& b);
bool operator>(const COVVariant& a, const COVVariant& b);
bool operator>=(const COVVariant& a, const COVVariant& b);

// The result has the left operand's type and wraps around in it. A text on the left counts as a Long, except that '+'
// appends to it. Operands that are no numbers, and an integer division by zero, throw EOVInvalidParamException.
COVVariant operator+(const COVVariant& a, const COVVariant& b);
COVVariant operator-(const COVVariant& a, const COVVariant& b);
COVVariant operator*(const COVVariant& a, const COVVariant& b);
COVVariant operator/(const COVVariant& a, const COVVariant& b);
COVVariant operator%(const COVVariant& a, const COVVariant& b);
COVVariant operator&(const COVVariant& a, const COVVariant& b);
COVVariant operator|(const COVVariant& a, const COVVariant& b);
COVVariant operator^(const COVVariant& a, const COVVariant& b);
COVVariant operator<<(const COVVariant& a, const COVVariant& b);
COVVariant operator>>(const COVVariant& a, const COVVariant& b);

// Empty for all but integers, texts and objects that present one.
COVVariant operator~(const COVVariant& a);

namespace net {

// The bytes that a value stands for as data to be sent or stored: a text's own bytes, in its own character set, never
// its reading as a date-time ("12:30" is five bytes, not two); every other kind as ToByteArray gives it, so a date-time
// value or a byte array keeps its form. References and objects are resolved first.
COVByteArray DataBytes(const COVVariant& value);

}  // namespace net

// Presents a variant that it does not own.
class COVVariantAdapter : public IOVVariantObjectIF {
 public:
  explicit COVVariantAdapter(COVVariant* variant = nullptr) : variant_(variant) {}

  void SetVariant(COVVariant* variant) { variant_ = variant; }
  _OV_VALUE_TYPE GetObjectValueType() const override;
  void AssignVariant(const COVVariant& value) override;
  void ToVariant(COVVariant& out) const override;

 private:
  COVVariant* variant_;
};
