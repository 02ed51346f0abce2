#include "netsetup/devices/api/data_types.h"

#include <vector>

#include "net/base/api/socket_address.h"
#include "net/base/api/variant.h"
#include "netsetup/engine/api/property.h"

namespace ovecm {
namespace {

constexpr std::int32_t kNone = -1;

struct DataType {
  const char* name;
  std::uint32_t dummyCode;
  std::int32_t fixCode;
  ValueStorage storage;
};

constexpr DataType kDataTypes[] = {
    {"Byte", 0, 0, ValueStorage::kByte},
    {"ByteArray", 1, 1, ValueStorage::kBytes},
    {"NullByteArray", 2, 2, ValueStorage::kBytes},
    {"VarByteArray", 3, 3, ValueStorage::kBytes},
    {"VarByteArrayBytePrefix", 4, kNone, ValueStorage::kBytes},
    {"String", 5, 4, ValueStorage::kText},
    {"NullString", 6, 5, ValueStorage::kText},
    {"VarString", 7, 6, ValueStorage::kText},
    {"LengthString", 8, 7, ValueStorage::kText},
    {"IPV4Address", 9, 8, ValueStorage::kAddress},
    {"MACAddress", 10, 9, ValueStorage::kText},
    {"ULong", 11, 10, ValueStorage::kULong},
    {"UInt32", 11, 10, ValueStorage::kULong},
    {"UShort", 12, 11, ValueStorage::kUShort},
    {"LEUShort", 13, 12, ValueStorage::kUShort},
    {"Password", 14, 13, ValueStorage::kText},
    {"CipherKey", 15, 14, ValueStorage::kBytes},
    {"WEPKeyInfo", 16, 15, ValueStorage::kText},
};

constexpr std::uint32_t kOtherDummyType = 17;
constexpr std::int32_t kOtherFixType = 16;

}  // namespace

std::uint32_t DummyDataTypeCode(const COVString& name) {
  for (const DataType& type : kDataTypes) {
    if (name == type.name) return type.dummyCode;
  }
  return kOtherDummyType;
}

std::int32_t FixDataTypeCode(const COVString& name) {
  for (const DataType& type : kDataTypes) {
    if (name == type.name && type.fixCode != kNone) return type.fixCode;
  }
  return kOtherFixType;
}

ValueStorage StorageOfDummyType(std::uint32_t code) {
  for (const DataType& type : kDataTypes) {
    if (type.dummyCode == code) return type.storage;
  }
  return ValueStorage::kText;
}

ValueStorage StorageOfFixType(std::int32_t code) {
  for (const DataType& type : kDataTypes) {
    if (type.fixCode == code) return type.storage;
  }
  return ValueStorage::kText;
}

void StoreValue(COVProperty& property, ValueStorage storage, const COVString& text) {
  COVVariant value;
  value.Set(text);
  switch (storage) {
    case ValueStorage::kByte: property.Set(value.ToByte(0)); break;
    case ValueStorage::kBytes: {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(text.GetLength() / 2 + 1));
      const std::int32_t length = text.HexStringToByteArray(bytes.data(), static_cast<std::int32_t>(bytes.size()));
      property.Set(bytes.data(), length);
      break;
    }
    case ValueStorage::kAddress: property.Set(value.ToIPv4Address()); break;
    case ValueStorage::kULong: property.Set(text.ToUInt32(0)); break;
    case ValueStorage::kUShort: property.Set(value.ToUShort(0)); break;
    case ValueStorage::kText: property.Set(text); break;
  }
}

}  // namespace ovecm
