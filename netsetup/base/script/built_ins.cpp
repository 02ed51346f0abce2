#include "netsetup/base/script/built_ins.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "net/base/api/byte_order.h"
#include "net/base/api/regex.h"
#include "net/base/api/socket_address.h"

namespace script {
namespace {

constexpr const char* kIPv4Pattern =
    "((25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])\\.){3}"
    "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|0[1-9][0-9]|[1-9][0-9]|00[0-9]|0[0-9]|[0-9])";

class Args {
 public:
  Args(COVScriptParams& params, std::int32_t least, std::int32_t most) : params_(params) {
    const std::int32_t count = params.GetCount();
    if (count < least || count > most) throw ArgumentCountError{};
    for (COVScriptParamIterator it = params.Iterator(); !it.IsDone(); it.Next()) values_.push_back(it.Current());
  }

  std::size_t Count() const { return values_.size(); }
  bool Has(std::size_t index) const { return index < values_.size(); }
  COVString Text(std::size_t index) const { return values_[index]->ToString(); }
  // A text is its own bytes, never a date-time that it reads as.
  COVByteArray Bytes(std::size_t index) const { return net::DataBytes(*values_[index]); }
  std::int32_t Int(std::size_t index) const { return values_[index]->ToInt(0); }
  const COVVariant& Value(std::size_t index) const { return *values_[index]; }

  template <class T>
  void Return(const T& value) {
    COVVariant result;
    result.Set(value);
    params_.GetReturn() = result;
  }
  void ReturnBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > static_cast<std::size_t>(script_limits::kMaxValueBytes)) throw LimitError{};
    Return(COVByteArray(bytes));
  }
  void ReturnText(const COVString& text) {
    if (text.GetLength() > script_limits::kMaxValueBytes) throw LimitError{};
    Return(text);
  }

 private:
  COVScriptParams& params_;
  std::vector<COVVariant*> values_;
};

// "Big" or "Little", in any case; null for anything else.
std::optional<OV_BYTE_ORDER> OrderOf(const Args& args, std::size_t index) {
  if (!args.Has(index)) return std::nullopt;
  const COVString order = args.Text(index);
  if (order.CompareNoCase("Big") == 0) return OV_BYTE_ORDER_BIG_ENDIAN;
  if (order.CompareNoCase("Little") == 0) return OV_BYTE_ORDER_LITTLE_ENDIAN;
  return std::nullopt;
}

template <class T>
void NumberToBinary(Args& args, T value) {
  const OV_BYTE_ORDER order = OrderOf(args, 1).value_or(COVByteOrder::GetSystemByteOrder());
  std::array<std::uint8_t, sizeof(T)> bytes{};
  COVByteOrder::ToBytes(value, order, bytes.data());
  args.ReturnBytes(bytes);
}

template <class T>
T BinaryToNumber(const Args& args) {
  const COVByteArray bytes = args.Bytes(0);
  if (bytes.GetDataLength() < static_cast<std::int32_t>(sizeof(T))) return 0;
  const OV_BYTE_ORDER order =
      OrderOf(args, 1) == OV_BYTE_ORDER_LITTLE_ENDIAN ? OV_BYTE_ORDER_LITTLE_ENDIAN : OV_BYTE_ORDER_BIG_ENDIAN;
  return COVByteOrder::To<T>(order, bytes.GetBuffer());
}

COVString Hex(std::span<const std::uint8_t> bytes) {
  if (bytes.size() * 2 > static_cast<std::size_t>(script_limits::kMaxValueBytes)) throw LimitError{};
  COVString text;
  if (!bytes.empty()) text.ByteArrayToHexString(bytes.data(), static_cast<std::int32_t>(bytes.size()), true);
  return text;
}

std::vector<std::uint8_t> Unhex(const COVString& text) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(text.GetLength()) / 2 + 1);
  const std::int32_t count = text.HexStringToByteArray(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(std::max(count, 0)));
  return bytes;
}

void Mid(COVScriptParams& params, bool letters) {
  Args args(params, 2, 3);
  const COVString text = args.Text(0);
  const std::int32_t start = args.Int(1);
  const std::int32_t count = args.Has(2) ? args.Int(2) : INT32_MAX;
  args.Return(letters ? text.SubStringLetter(start, count) : text.SubString(start, count));
}

void SubBinary(COVScriptParams& params) {
  Args args(params, 2, 3);
  const COVByteArray bytes = args.Bytes(0);
  const std::int64_t length = bytes.GetDataLength();
  const std::int64_t start = args.Int(1);
  if (args.Has(2) && args.Int(2) < 0) throw new EOVInvalidParamException("OVScript", "OVScript", __LINE__);
  if (start < 0 || start >= length) return args.ReturnBytes({});
  const std::int64_t count = args.Has(2) ? std::min<std::int64_t>(args.Int(2), length - start) : length - start;
  args.ReturnBytes(bytes.Data().subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(count)));
}

void MergeBinary(COVScriptParams& params) {
  Args args(params, 2, 2);
  const COVByteArray first = args.Bytes(0);
  const COVByteArray second = args.Bytes(1);
  if (static_cast<std::int64_t>(first.GetDataLength()) + second.GetDataLength() > script_limits::kMaxValueBytes) {
    throw LimitError{};
  }
  std::vector<std::uint8_t> merged(first.Data().begin(), first.Data().end());
  merged.insert(merged.end(), second.Data().begin(), second.Data().end());
  args.ReturnBytes(merged);
}

void IPv4StringToUInt32(COVScriptParams& params) {
  Args args(params, 1, 1);
  const COVString text = args.Text(0);
  std::uint32_t value = 0;
  std::int32_t from = 0;
  for (int part = 0; part < 4; ++part) {
    const std::int32_t dot = part < 3 ? text.Find('.', from) : -1;
    const COVString piece = dot < 0 ? text.SubString(from) : text.SubString(from, dot - from);
    value = value << 8 | piece.ToUInt32(0);
    if (dot < 0) {
      value <<= 8 * (3 - part);
      break;
    }
    from = dot + 1;
  }
  args.Return(value);
}

constexpr BuiltIn kBuiltIns[] = {
    {"Mid", [](COVScriptParams& p) { Mid(p, true); }},
    {"MidB", [](COVScriptParams& p) { Mid(p, false); }},
    {"Len",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.Return(args.Text(0).GetLetterLength());
     }},
    {"LenB",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.Return(args.Text(0).GetLength());
     }},
    {"SubBinary", SubBinary},
    {"DataLength",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.Return(args.Bytes(0).GetDataLength());
     }},
    {"Convert",
     [](COVScriptParams& p) {
       Args args(p, 2, 3);
       const bool discard = args.Has(2) ? args.Value(2).ToBoolean(false) : true;
       args.ReturnText(args.Text(0).Convert(args.Text(1), discard));
     }},
    {"Compare",
     [](COVScriptParams& p) {
       Args args(p, 2, 2);
       args.Return(static_cast<std::int32_t>(args.Text(0).Compare(args.Text(1))));
     }},
    {"CompareNoCase",
     [](COVScriptParams& p) {
       Args args(p, 2, 2);
       args.Return(static_cast<std::int32_t>(args.Text(0).CompareNoCase(args.Text(1))));
     }},
    {"StringToHexString",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       const COVString text = args.Text(0);
       args.Return(Hex({text.Bytes(), static_cast<std::size_t>(text.GetLength())}));
     }},
    {"HexStringToString",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       const std::vector<std::uint8_t> bytes = Unhex(args.Text(0));
       COVString text;
       text.Assign(bytes.data(), static_cast<std::int32_t>(bytes.size()), OV_CHARSET_UTF8);
       args.Return(text);
     }},
    {"ConvertNetworkAddress",
     [](COVScriptParams& p) {
       Args args(p, 2, 2);
       COVSocketAddress address = args.Value(0).ToIPv4Address();
       COVSocketAddress mask = args.Value(1).ToIPv4Address();
       address.ConvertNetworkAddress(mask);
       args.Return(address);
     }},
    {"BinaryToHexString",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.Return(Hex(args.Bytes(0).Data()));
     }},
    {"HexStringToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.ReturnBytes(Unhex(args.Text(0)));
     }},
    {"StringToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       COVVariant bytes;
       bytes.Convert(OV_VALUE_TYPE_BYTE_ARRAY, args.Value(0));
       p.GetReturn() = bytes;
     }},
    {"BinaryToString",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       const COVByteArray bytes = args.Bytes(0);
       const COVString charset = args.Has(1) ? args.Text(1) : COVString("UTF-8");
       COVString text;
       text.Assign(bytes.GetBuffer(), bytes.GetDataLength(), static_cast<const char*>(charset));
       args.Return(text);
     }},
    {"ByteToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       const std::uint8_t byte = args.Value(0).ToByte(0);
       args.ReturnBytes({&byte, 1});
     }},
    {"BinaryToByte",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       const COVByteArray bytes = args.Bytes(0);
       if (bytes.GetDataLength() != 1) throw ArgumentCountError{};
       args.Return(bytes.GetBuffer()[0]);
     }},
    {"UShortToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       NumberToBinary(args, args.Value(0).ToUShort(0));
     }},
    {"BinaryToUShort",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       args.Return(BinaryToNumber<std::uint16_t>(args));
     }},
    {"ULongToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       NumberToBinary(args, args.Value(0).ToUInt32(0));
     }},
    {"UInt32ToBinary",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       NumberToBinary(args, args.Value(0).ToUInt32(0));
     }},
    {"BinaryToULong",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       args.Return(BinaryToNumber<std::uint32_t>(args));
     }},
    {"BinaryToUInt32",
     [](COVScriptParams& p) {
       Args args(p, 1, 2);
       args.Return(BinaryToNumber<std::uint32_t>(args));
     }},
    {"StringToUInt",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       args.Return(args.Value(0).ToUInt(0));
     }},
    {"MergeBinary", MergeBinary},
    {"IsIPv4String",
     [](COVScriptParams& p) {
       Args args(p, 1, 1);
       const COVString text = args.Text(0);
       args.Return(text.GetLength() > 0 && COVBoostWrapper::RegexMatch(kIPv4Pattern, text));
     }},
    {"IPv4StringToULong", IPv4StringToUInt32},
    {"IPv4StringToUInt32", IPv4StringToUInt32},
};

}  // namespace

const BuiltIn* FindBuiltIn(const char* name) {
  static const std::unordered_map<std::string_view, const BuiltIn*> byName = [] {
    std::unordered_map<std::string_view, const BuiltIn*> table;
    for (const BuiltIn& builtIn : kBuiltIns) table.emplace(builtIn.name, &builtIn);
    return table;
  }();
  if (!name) return nullptr;
  const auto found = byName.find(name);
  return found == byName.end() ? nullptr : found->second;
}

}  // namespace script
