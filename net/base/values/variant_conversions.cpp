#include <algorithm>
#include <cmath>
#include <cstring>

#include "net/base/api/iconv_wrapper.h"
#include "net/base/api/string_stream.h"
#include "net/base/api/variant.h"
#include "net/base/api/xml_document.h"
#include "net/base/values/visiting.h"
#include "platform/core/api/bytes.h"

namespace {

using net::Overloaded;

// The whole part in two's complement. A plain cast would be undefined outside the target's range.
std::uint64_t Truncated(double value) {
  if (std::isnan(value)) return 0;
  if (value < 0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(std::max(value, -0x1p63)));
  return value < 0x1p64 ? static_cast<std::uint64_t>(value) : UINT64_MAX;
}

template <class T, net::Scalar From>
T FromScalar(From value) {
  if constexpr (std::integral<T> && std::floating_point<From>) {
    return static_cast<T>(Truncated(value));
  } else {
    return static_cast<T>(value);
  }
}

template <class T>
T FromText(const COVString& text, T fallback) {
  if constexpr (std::floating_point<T>) {
    return static_cast<T>(text.ToDouble(fallback));
  } else if constexpr (std::is_signed_v<T>) {
    return static_cast<T>(sizeof(T) == 8 ? text.ToInt64(fallback) : text.ToLong(static_cast<std::int32_t>(fallback)));
  } else {
    return static_cast<T>(sizeof(T) == 8 ? text.ToUInt64(fallback)
                                         : text.ToULong(static_cast<std::uint32_t>(fallback)));
  }
}

// Fewer bytes than an integer has are its low ones.
template <class T>
T FromBytes(platform::ByteSpan bytes, T fallback) {
  if (bytes.size() == sizeof(T)) return COVByteOrder::To<T>(COVByteOrder::GetSystemByteOrder(), bytes.data());
  if (bytes.empty() || bytes.size() > sizeof(T) || std::floating_point<T>) return fallback;
  return static_cast<T>(platform::ByteReader(bytes, std::endian::native).Unsigned(bytes.size()));
}

template <net::Scalar T>
COVString TextOf(T value) {
  COVString text;
  if constexpr (std::same_as<T, bool>) {
    text.BooleanToString(value);
  } else if constexpr (std::floating_point<T>) {
    text.DoubleToString(value);
  } else if constexpr (std::is_signed_v<T>) {
    text.Int64ToString(value);
  } else {
    text.UInt64ToString(value);
  }
  return text;
}

COVDateTime DateTimeOf(const COVByteArray& bytes) {
  COVDateTime time;
  time.Set(bytes.Data().data(), static_cast<std::int32_t>(bytes.Data().size()));
  return time;
}

COVString TextOf(const COVByteArray& bytes) {
  const COVDateTime time = DateTimeOf(bytes);
  return time != COVDateTime() ? time.ToString() : COVString(platform::AsText(bytes.Data()));
}

COVByteArray BytesOf(const COVString& text) { return COVByteArray(platform::AsBytes(text.View())); }

COVString HexOf(platform::ByteSpan bytes) {
  return COVString().ByteArrayToHexString(bytes.data(), static_cast<std::int32_t>(bytes.size()), true);
}

COVString TraceOf(const COVString& text) {
  COVString trace;
  switch (const OV_CHARSET charset = text.GetCharset()) {
    case OV_CHARSET_UTF8: trace = text; break;
    case OV_CHARSET_CP932:
    case OV_CHARSET_UTF16:
    case OV_CHARSET_UTF16BE:
    case OV_CHARSET_UTF16LE:
      trace += text.Convert(OV_CHARSET_UTF8, true);
      ((trace += '[') += COVIconvWrapper::CharsetEnumToString(charset)) += ']';
      break;
    default: break;
  }
  if (text.GetLength() > 0) (trace += "][binary:") += HexOf(platform::AsBytes(text.View()));
  return trace;
}

}  // namespace

template <class T>
T COVVariant::ToNumber(T fallback) const {
  COVVariant scratch;
  return std::visit(Overloaded{
                        []<net::Scalar From>(const From& value) { return FromScalar<T>(value); },
                        [&](const COVString& text) { return FromText(text, fallback); },
                        [&](const COVByteArray& bytes) { return FromBytes(bytes.Data(), fallback); },
                        [&](const auto&) { return fallback; },
                    },
                    Resolve(scratch).value_);
}

template std::int8_t COVVariant::ToNumber(std::int8_t) const;
template std::uint8_t COVVariant::ToNumber(std::uint8_t) const;
template std::int16_t COVVariant::ToNumber(std::int16_t) const;
template std::uint16_t COVVariant::ToNumber(std::uint16_t) const;
template std::int32_t COVVariant::ToNumber(std::int32_t) const;
template std::uint32_t COVVariant::ToNumber(std::uint32_t) const;
template std::int64_t COVVariant::ToNumber(std::int64_t) const;
template std::uint64_t COVVariant::ToNumber(std::uint64_t) const;
template float COVVariant::ToNumber(float) const;
template double COVVariant::ToNumber(double) const;

std::int32_t COVVariant::ToInt32(std::int32_t fallback) const {
  COVVariant scratch;
  const COVVariant& real = Resolve(scratch);
  return real.type_ == OV_VALUE_TYPE_STRING ? real.GetString().ToInt32(fallback) : real.ToInt(fallback);
}

std::uint32_t COVVariant::ToUInt32(std::uint32_t fallback) const {
  COVVariant scratch;
  const COVVariant& real = Resolve(scratch);
  return real.type_ == OV_VALUE_TYPE_STRING ? real.GetString().ToUInt32(fallback) : real.ToUInt(fallback);
}

bool COVVariant::ToBoolean(bool fallback) const {
  COVVariant scratch;
  return std::visit(Overloaded{
                        []<net::Scalar T>(const T& value) { return value != T{}; },
                        [&](const COVString& text) { return text.ToBoolean(fallback); },
                        [&](const auto&) { return fallback; },
                    },
                    Resolve(scratch).value_);
}

COVString COVVariant::ToString(const char* fallback) const {
  COVVariant scratch;
  return std::visit(
      Overloaded{
          []<net::Scalar T>(const T& value) { return TextOf(value); },
          [](const COVString& text) { return text; },
          [&](const COVByteArray& bytes) { return bytes.Data().empty() ? COVString(fallback) : TextOf(bytes); },
          [](const COVDateTime& time) { return time.ToString(); },
          [](const COVSocketAddress& address) { return address.GetAddress(); },
          [&](const auto&) { return COVString(fallback); },
      },
      Resolve(scratch).value_);
}

COVByteArray COVVariant::ToByteArray(const std::uint8_t* fallback, std::int32_t fallbackLength) const {
  COVVariant scratch;
  return std::visit(
      Overloaded{
          []<net::Scalar T>(const T& value) {
            return COVByteArray({reinterpret_cast<const std::uint8_t*>(&value), sizeof value});
          },
          [](const COVString& text) {
            COVDateTime time;
            return time.Set(text) ? time.ToByteArray() : BytesOf(text);
          },
          [](const COVByteArray& bytes) { return bytes; },
          [](const COVDateTime& time) { return time.ToByteArray(); },
          [](const COVSocketAddress& held) {
            COVSocketAddress address = held;
            return COVByteArray({address.GetIPAddress(), static_cast<std::size_t>(address.GetIPAddressSize())});
          },
          [](const Document& document) { return BytesOf(document->ToString(false)); },
          [&](const auto&) {
            return COVByteArray({fallback, static_cast<std::size_t>(fallback ? std::max(fallbackLength, 0) : 0)});
          },
      },
      Resolve(scratch).value_);
}

COVDateTime COVVariant::ToDateTime() const {
  if (const auto* bytes = std::get_if<COVByteArray>(&value_)) return DateTimeOf(*bytes);
  if (const auto* held = std::get_if<COVDateTime>(&value_)) return *held;
  COVDateTime time;
  time.Set(ToString());
  return time;
}

COVSocketAddress COVVariant::ToIPv4Address(const char* fallback) const {
  COVVariant scratch;
  const Value& value = Resolve(scratch).value_;
  if (const auto* held = std::get_if<COVSocketAddress>(&value)) return *held;

  COVSocketAddress address;
  address.SetAddress(fallback);
  if (const auto* text = std::get_if<COVString>(&value)) address.SetAddress(text->Convert(OV_CHARSET_UTF8, true));
  if (const auto* bytes = std::get_if<COVByteArray>(&value); bytes && bytes->Data().size() == 4) {
    address.SetIPAddress(*bytes);
  }
  return address;
}

void COVVariant::Convert(_OV_VALUE_TYPE type, const COVVariant& source) {
  switch (type) {
    case OV_VALUE_TYPE_EMPTY: return SetEmpty();
    case OV_VALUE_TYPE_BOOLEAN: return Set(source.ToBoolean(false));
    case OV_VALUE_TYPE_CHAR: return Set(source.ToChar(0));
    case OV_VALUE_TYPE_BYTE: return Set(source.ToByte(0));
    case OV_VALUE_TYPE_SHORT: return Set(source.ToShort(0));
    case OV_VALUE_TYPE_USHORT: return Set(source.ToUShort(0));
    case OV_VALUE_TYPE_INT: return Set(source.ToInt(0));
    case OV_VALUE_TYPE_UINT: return Set(source.ToUInt(0));
    case OV_VALUE_TYPE_LONG: return SetLong(source.ToLong(0));
    case OV_VALUE_TYPE_ULONG: return SetULong(source.ToULong(0));
    case OV_VALUE_TYPE_INT64: return Set(source.ToInt64(0));
    case OV_VALUE_TYPE_UINT64: return Set(source.ToUInt64(0));
    case OV_VALUE_TYPE_FLOAT: return Set(source.ToFloat(0));
    case OV_VALUE_TYPE_DOUBLE: return Set(source.ToDouble(0));
    case OV_VALUE_TYPE_STRING: return Set(source.ToString());
    case OV_VALUE_TYPE_BYTE_ARRAY: return Set(source.ToByteArray());
    case OV_VALUE_TYPE_DATE_TIME: return Set(source.ToDateTime());
    case OV_VALUE_TYPE_IPV4_ADDRESS: return Set(source.ToIPv4Address());
    case OV_VALUE_TYPE_XML_DOCUMENT: return ConvertToXml(source);
    case OV_VALUE_TYPE_VARIANT_PTR:
    case OV_VALUE_TYPE_OBJECT: return source.type_ == type ? Copy(source, false) : SetEmpty();
  }
}

void COVVariant::ConvertToXml(const COVVariant& source) {
  if (source.type_ == OV_VALUE_TYPE_XML_DOCUMENT) return Set(source.GetXmlDocument());

  COVStringStream text;
  text.SetString(source.ToString());
  AllocValue(OV_VALUE_TYPE_XML_DOCUMENT);
  modified_ = true;
  if (!net::Succeeds([&] { GetXmlDocument().Load(text); })) SetEmpty();
}

COVString COVVariant::ToTraceString() const try {
  COVString trace = "[";
  switch (type_) {
    case OV_VALUE_TYPE_EMPTY: trace += "<Empty>"; break;
    case OV_VALUE_TYPE_STRING: trace += TraceOf(GetString()); break;
    case OV_VALUE_TYPE_BYTE_ARRAY: (trace += "binary:") += HexOf(std::get<COVByteArray>(value_).Data()); break;
    default: trace += ToString(); break;
  }
  return trace += modified_ ? "](is modify)" : "]";
} catch (...) {
  net::ConvertAtBorder(net::kVariantModule);
}

COVByteArray net::DataBytes(const COVVariant& value) {
  return value.GetRealValueType() == OV_VALUE_TYPE_STRING ? BytesOf(value.ToString()) : value.ToByteArray();
}
