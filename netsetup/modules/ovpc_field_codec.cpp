// How fields are read from replies into properties and written from properties into requests.
#include <arpa/inet.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "net/base/api/base64.h"
#include "net/base/api/exception.h"
#include "net/base/api/socket_address.h"
#include "net/base/api/variant.h"
#include "netsetup/base/api/digests.h"
#include "netsetup/base/api/exceptions.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/ovpc_definitions.h"
#include "netsetup/modules/api/ovpc_packet.h"
#include "platform/core/api/bytes.h"

namespace {

constexpr net::Module kField{"OVMDOVPC", "OVPCField"};
constexpr net::Module kFieldList{"OVMDOVPC", "OVPCFieldList"};
constexpr std::int32_t kHeader = COVPCPacket::kHeaderSize;

// A number of `width` bytes at `position`, which the packet checks lies within its data.
std::uint32_t Number(const COVPCPacket* packet, std::int32_t position, int width,
                     std::endian order = std::endian::big) {
  platform::ByteReader in(platform::ByteSpan(packet->GetBuffer(position, width), static_cast<std::size_t>(width)),
                          order);
  return static_cast<std::uint32_t>(in.Unsigned(static_cast<std::size_t>(width)));
}

COVString Text(const std::uint8_t* bytes, std::int32_t length) {
  return COVString(std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)).c_str());
}

// The default value as a variant holding text, for its conversions.
COVVariant TextValue(const COVString& text) {
  COVVariant value;
  value.Set(text);
  return value;
}

// Writes bytes at the position; past the buffer it fails like any write there.
void Put(COVPCPacket* packet, std::int32_t position, const std::uint8_t* bytes, std::int32_t length) {
  if (length <= 0) return;
  packet->Write(position, bytes, length);
}

void PutBig(COVPCPacket* packet, std::int32_t position, std::uint32_t value, int width) {
  std::uint8_t bytes[4];
  for (int i = 0; i < width; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
  Put(packet, position, bytes, width);
}

std::string Hex(const std::uint8_t* bytes, std::int32_t length, bool upper) {
  static const char* lower = "0123456789abcdef";
  static const char* capital = "0123456789ABCDEF";
  std::string out;
  for (std::int32_t i = 0; i < length; ++i) {
    out += (upper ? capital : lower)[bytes[i] >> 4];
    out += (upper ? capital : lower)[bytes[i] & 15];
  }
  return out;
}

std::string Md5Hex(const std::string& text) {
  COVMD5 md5;
  md5.MakeMessageDigest(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  return Hex(md5.GetMessageDigest(), md5.GetMessageDigestLength(), false);
}

COVMACAddress MACOf(const COVProperty& property) {
  // An address is held as text, or as its six bytes (the cable-less probe's filter, FF FF FF FF FF FF for any).
  if (property.GetRealValueType() == OV_VALUE_TYPE_BYTE_ARRAY) {
    const COVByteArray bytes = property.ToByteArray();
    return bytes.GetDataLength() >= COVMACAddress::kSize ? COVMACAddress(bytes.GetBuffer()) : COVMACAddress();
  }
  COVString text = property.ToString();
  std::string digits;
  for (char c : text.View()) {
    if (c != ':' && c != '-') digits += c;
  }
  COVMACAddress address;
  address.SetAddress(digits.c_str());
  return address;
}

}  // namespace

COVProperty* COVPCField::resolve(const COVPCFunction* function, COVTarget* target, COVProperty* property,
                                 bool create) const {
  COVString path = function ? function->GetFieldPropertyPath(name_) : COVString();
  if (path.GetLength() == 0) path = propertyPath_;
  if (path.GetLength() == 0) return nullptr;
  COVProperty* base = property ? property : (target ? target->GetRootProperty() : nullptr);
  return base ? base->PathToProperty(path, create) : nullptr;
}

std::int32_t COVPCField::readPacket(COVPCPacket* packet, COVProperty* property, std::int32_t position,
                                    std::int32_t& length) const {
  const bool counts = group_ && !group_->IsEmpty();
  const std::int32_t end = packet->GetDataLength();
  switch (type) {
    case OVPC_FIELD_TYPE_BYTE: {
      const std::uint8_t value = *packet->GetBuffer(position, 1);
      if (property) property->Set(value);
      return counts ? value : 0;
    }
    case OVPC_FIELD_TYPE_ULONG: {
      const std::uint32_t value = Number(packet, position, 4);
      if (property) property->Set(value);
      return counts ? static_cast<std::int32_t>(value) : 0;
    }
    case OVPC_FIELD_TYPE_USHORT:
    case OVPC_FIELD_TYPE_LE_USHORT: {
      const auto value = static_cast<std::uint16_t>(
          Number(packet, position, 2, type == OVPC_FIELD_TYPE_USHORT ? std::endian::big : std::endian::little));
      if (property) property->Set(value);
      return counts ? value : 0;
    }
    case OVPC_FIELD_TYPE_BYTE_ARRAY:
      if (property) property->Set(packet->GetBuffer(position, size), size);
      return 0;
    case OVPC_FIELD_TYPE_STRING:
      if (property) {
        packet->GetBuffer(position, size);
        const std::int32_t n = std::min(size, packet->GetLengthToNULL(position));
        property->Set(Text(packet->GetBuffer(position, n), n));
      }
      return 0;
    case OVPC_FIELD_TYPE_NULL_BYTE_ARRAY:
    case OVPC_FIELD_TYPE_NULL_STRING: {
      const std::int32_t n = packet->GetLengthToNULL(position);
      length = n + 1;
      if (property && type == OVPC_FIELD_TYPE_NULL_STRING) property->Set(Text(packet->GetBuffer(position, n), n));
      if (property && type == OVPC_FIELD_TYPE_NULL_BYTE_ARRAY) property->Set(packet->GetBuffer(position, n), n);
      return 0;
    }
    case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY:
    case OVPC_FIELD_TYPE_CIPHER_KEY:
    case OVPC_FIELD_TYPE_VAR_STRING:
    case OVPC_FIELD_TYPE_LENGTH_STRING:
    case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX:
    case OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX: {
      const bool onePrefix =
          type == OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX || type == OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX;
      const int prefix = onePrefix ? 1 : 2;
      std::int32_t n = static_cast<std::int32_t>(Number(packet, position, prefix));
      if (type == OVPC_FIELD_TYPE_LENGTH_STRING) n = n == 0 ? 0 : n - 2;
      if (n < 0) packet->GetBuffer(end, 1);  // A length that counts less than itself: no such bytes.
      length = n + prefix;
      if (property) {
        const std::uint8_t* bytes = packet->GetBuffer(position + prefix, n);
        const bool text = type == OVPC_FIELD_TYPE_VAR_STRING || type == OVPC_FIELD_TYPE_LENGTH_STRING ||
                          type == OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX;
        if (text) {
          property->Set(Text(bytes, n));
        } else {
          property->Set(bytes, n);
        }
      }
      return 0;
    }
    case OVPC_FIELD_TYPE_IPV4_ADDRESS:
      if (property) {
        const std::uint8_t* bytes = packet->GetBuffer(position, std::max(size, 4));
        COVSocketAddress address;
        address.SetIPv4Address(bytes);
        property->Set(address);
      }
      return 0;
    case OVPC_FIELD_TYPE_MAC_ADDRESS:
      if (property) {
        const std::uint8_t* bytes = packet->GetBuffer(position, std::max(size, 6));
        property->Set(Hex(bytes, 6, true).c_str());
      }
      return 0;
    default: return 0;
  }
}

void COVPCField::ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet,
                              COVTarget* target, COVProperty* property, std::int32_t& position) {
  expand(pc, function, packet, target, property, position, nullptr);
}

void COVPCField::CheckPacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target, COVProperty* sink,
                             std::int32_t& position) {
  expand(nullptr, function, packet, target, nullptr, position, sink);
}

void COVPCField::expand(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                        COVProperty* property, std::int32_t& position, COVProperty* sink) try {
  if (offset > 0) position = offset + kHeader;
  if (!function || !target || !function->CheckFieldName(name_)) {
    position += size;
    return;
  }
  // A check reads every value into the one sink, as far as the expansion would read it into its own property.
  COVProperty* own = sink ? sink : resolve(function, target, property, true);
  if (packet->GetDataLength() <= position) {
    if (sink || !own || defaultValue_.GetLength() == 0) return;
    switch (type) {
      case OVPC_FIELD_TYPE_BYTE: own->Set(TextValue(defaultValue_).ToByte(0)); break;
      case OVPC_FIELD_TYPE_BYTE_ARRAY:
      case OVPC_FIELD_TYPE_NULL_BYTE_ARRAY:
      case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY:
      case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX:
      case OVPC_FIELD_TYPE_CIPHER_KEY: {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(defaultValue_.GetLength() / 2 + 1));
        const std::int32_t n =
            defaultValue_.HexStringToByteArray(bytes.data(), static_cast<std::int32_t>(bytes.size()));
        own->Set(bytes.data(), std::max(n, 0));
        break;
      }
      case OVPC_FIELD_TYPE_STRING:
      case OVPC_FIELD_TYPE_NULL_STRING:
      case OVPC_FIELD_TYPE_VAR_STRING:
      case OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX:
      case OVPC_FIELD_TYPE_LENGTH_STRING: own->Set(defaultValue_); break;
      case OVPC_FIELD_TYPE_IPV4_ADDRESS: own->Set(TextValue(defaultValue_).ToIPv4Address()); break;
      case OVPC_FIELD_TYPE_ULONG: own->Set(TextValue(defaultValue_).ToUInt32(0)); break;
      case OVPC_FIELD_TYPE_USHORT:
      case OVPC_FIELD_TYPE_LE_USHORT: own->Set(TextValue(defaultValue_).ToUShort(0)); break;
      default: break;
    }
    return;
  }
  std::int32_t length = size;
  const std::int32_t count = readPacket(packet, own, position, length);
  position += length;
  if (!group_ || group_->IsEmpty()) return;
  if (!sink && own && own->GetCount() > 0) own->RemoveAll();
  auto repeat = [&] {
    const std::int32_t before = position;
    if (sink) {
      group_->CheckPacket(function, packet, target, sink, position);
    } else {
      COVProperty* child = own ? own->Add(nullptr) : nullptr;
      group_->ExpandPacket(pc, function, packet, target, child, position);
    }
    return position != before;  // A repetition that reads nothing would repeat for ever.
  };
  if (terminate_ == 2) {
    // A count larger than the data stops where the data ends.
    for (std::int32_t i = 0; i < count && position < packet->GetDataLength(); ++i) {
      if (!repeat()) break;
    }
    return;
  }
  const std::int32_t marker = terminate_ == 0 ? 1 : 2;
  while (true) {
    const std::uint8_t* bytes = packet->GetBuffer(position, marker);
    if (bytes[0] == 0xFF && (marker == 1 || bytes[1] == 0xFF)) {
      position += marker;
      return;
    }
    if (!repeat()) packet->GetBuffer(packet->GetDataLength(), 1);  // Never reaching the marker: refused.
  }
} catch (...) {
  net::ConvertAtBorder(kField);
}

void COVPCField::encryptsPassword(const COVPCKeys* pc, COVTarget* target, const char* password,
                                  COVByteArray& out) const {
  const std::string text(password ? password : "");
  const COVProperty* cipher = pc ? pc->GetKeyProperty(target, "CipherType", false) : nullptr;
  const std::uint16_t cipherType = cipher ? cipher->ToUShort(0) : 0;
  out.AllocBuffer(COVPCPacket::kBufferSize);
  out.Clear();
  out.SetDataLength(0);
  std::string encoded;
  if (cipherType == 2) {
    encoded = Md5Hex(text);
  } else if (cipherType == 1) {
    const std::vector<std::uint8_t> base64 =
        COVBase64::Encode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    encoded.assign(base64.begin(), base64.end());
  } else {
    encoded = text;
  }
  out.Write(reinterpret_cast<const std::uint8_t*>(encoded.data()), static_cast<std::int32_t>(encoded.size()));
}

bool COVPCField::MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                            COVProperty* property, std::int32_t& position) try {
  if (offset > 0) position = offset + kHeader;
  bool modified = false;
  COVProperty* own = target ? resolve(function, target, property, false) : nullptr;
  if (own) modified = own->IsModify();
  std::int32_t advance = size;
  // A text goes as its bytes, never read as a date-time ("12:30" would become two bytes).
  auto bytesOf = [&] { return own ? net::DataBytes(*own) : COVByteArray(); };
  auto textOf = [&] { return own ? std::string(own->ToString().View()) : std::string(); };
  auto prefixed = [&](const std::uint8_t* bytes, std::int32_t n, int prefix, std::int32_t counted) {
    if (prefix == 1 && n > 255) net::Throw<EOVInvalidParamException>(kField);  // Beyond what one byte can say.
    PutBig(packet, position, static_cast<std::uint32_t>(counted), prefix);
    Put(packet, position + prefix, bytes, n);
    advance = n + prefix;
  };
  switch (type) {
    case OVPC_FIELD_TYPE_BYTE: {
      const std::uint8_t value = own ? own->ToByte(0) : 0;
      Put(packet, position, &value, std::min(size, 1));
      break;
    }
    case OVPC_FIELD_TYPE_ULONG: PutBig(packet, position, own ? own->ToUInt32(0) : 0, std::min(size, 4)); break;
    case OVPC_FIELD_TYPE_USHORT:
    case OVPC_FIELD_TYPE_LE_USHORT: {
      const std::uint16_t value = own ? own->ToUShort(0) : 0;
      std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
      if (type == OVPC_FIELD_TYPE_LE_USHORT) std::swap(bytes[0], bytes[1]);
      Put(packet, position, bytes, std::min(size, 2));
      break;
    }
    case OVPC_FIELD_TYPE_BYTE_ARRAY:
      if (own) {
        const COVByteArray bytes = bytesOf();
        Put(packet, position, bytes.GetBuffer(), std::min(size, bytes.GetDataLength()));
      }
      break;
    case OVPC_FIELD_TYPE_STRING: {
      const std::string text = textOf();
      Put(packet, position, reinterpret_cast<const std::uint8_t*>(text.data()),
          std::min<std::int32_t>(size, static_cast<std::int32_t>(text.size())));
      break;
    }
    case OVPC_FIELD_TYPE_NULL_BYTE_ARRAY:
    case OVPC_FIELD_TYPE_NULL_STRING: {
      COVByteArray bytes = bytesOf();
      std::string text;
      const std::uint8_t* data = bytes.GetBuffer();
      std::int32_t n = bytes.GetDataLength();
      if (type == OVPC_FIELD_TYPE_NULL_STRING) {
        text = textOf();
        data = reinterpret_cast<const std::uint8_t*>(text.data());
        n = static_cast<std::int32_t>(text.size());
      }
      const std::uint8_t zero = 0;
      Put(packet, position, data, n);
      Put(packet, position + n, &zero, 1);
      advance = n + 1;
      break;
    }
    case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY:
    case OVPC_FIELD_TYPE_CIPHER_KEY:
    case OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX: {
      const COVByteArray bytes = bytesOf();
      const int prefix = type == OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX ? 1 : 2;
      prefixed(bytes.GetBuffer(), bytes.GetDataLength(), prefix, bytes.GetDataLength());
      break;
    }
    case OVPC_FIELD_TYPE_VAR_STRING:
    case OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX:
    case OVPC_FIELD_TYPE_LENGTH_STRING: {
      const std::string text = textOf();
      const auto n = static_cast<std::int32_t>(text.size());
      const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
      if (type == OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX) prefixed(data, n, 1, n);
      if (type == OVPC_FIELD_TYPE_VAR_STRING) prefixed(data, n, 2, n);
      if (type == OVPC_FIELD_TYPE_LENGTH_STRING) prefixed(data, n, 2, n + 2);
      break;
    }
    case OVPC_FIELD_TYPE_IPV4_ADDRESS: {
      std::uint8_t bytes[4] = {0, 0, 0, 0};
      if (own) inet_pton(AF_INET, own->ToIPv4Address().GetAddress(), bytes);
      Put(packet, position, bytes, std::min(size, 4));
      break;
    }
    case OVPC_FIELD_TYPE_MAC_ADDRESS: {
      const COVMACAddress address = own ? MACOf(*own) : COVMACAddress();
      Put(packet, position, address.GetAddressBytes(), std::min(size, 6));
      break;
    }
    case OVPC_FIELD_TYPE_PASSWORD:
    case OVPC_FIELD_TYPE_PASSWORD_HASH: {
      const std::string password = target ? std::string(target->GetPassword().View()) : std::string();
      COVProperty* root = target ? target->GetRootProperty() : nullptr;
      const COVProperty* auth = root ? root->PathToProperty("OVPC.00_0100.SupportPasswordAuthType", false) : nullptr;
      if (type == OVPC_FIELD_TYPE_PASSWORD_HASH && auth && auth->ToShort(0) == 1 && !password.empty()) {
        std::string text = password;
        if (const COVProperty* mac = root->PathToProperty("MACAddress", false)) {
          text += std::string(MACOf(*mac).GetAddressString(":", true).View());
        }
        const std::string hash = Md5Hex(text);
        prefixed(reinterpret_cast<const std::uint8_t*>(hash.data()), 32, 2, 32);
      } else {
        COVByteArray encoded;
        encryptsPassword(pc, target, password.c_str(), encoded);
        prefixed(encoded.GetBuffer(), encoded.GetDataLength(), 2, encoded.GetDataLength());
      }
      break;
    }
    case OVPC_FIELD_TYPE_WEP_KEY_INFO: {
      std::vector<std::pair<int, COVByteArray>> keys;
      if (own) {
        for (auto it = own->Iterator(); !it.IsDone(); it.Next()) {
          COVProperty* child = it.Current();
          if (child->GetCount() > 0) {
            for (auto inner = child->Iterator(); !inner.IsDone(); inner.Next()) {
              COVByteArray bytes = net::DataBytes(*inner.Current());
              if (bytes.GetDataLength() > 0) keys.emplace_back(inner.Current()->GetName().ToInt32(0), bytes);
            }
          } else if ((child->GetObjectValueType() == OV_VALUE_TYPE_STRING ||
                      child->GetObjectValueType() == OV_VALUE_TYPE_BYTE_ARRAY)) {
            COVByteArray bytes = net::DataBytes(*child);
            if (bytes.GetDataLength() > 0) keys.emplace_back(static_cast<int>(keys.size()), bytes);
          }
        }
      }
      const std::int32_t keyLength = keys.empty() ? 0 : keys.front().second.GetDataLength();
      std::uint16_t mask = 0;
      std::int32_t slot = position + 4;
      for (const auto& [bit, bytes] : keys) {
        Put(packet, slot, bytes.GetBuffer(), std::min(keyLength, bytes.GetDataLength()));
        slot += keyLength;
        if (bit >= 0 && bit < 16) mask = static_cast<std::uint16_t>(mask | 1u << bit);
      }
      PutBig(packet, position, mask, 2);
      const std::uint8_t counts[2] = {static_cast<std::uint8_t>(keys.size()), static_cast<std::uint8_t>(keyLength)};
      Put(packet, position + 2, counts, 2);
      advance = 4 + keyLength * static_cast<std::int32_t>(keys.size());
      break;
    }
    default: break;
  }
  position += advance;
  if (position > COVPCPacket::kBufferSize) net::Throw<EOVInvalidParamException>(kField);
  if (position > packet->GetDataLength()) packet->SetDataLength(position);
  if (group_ && !group_->IsEmpty()) {
    if (own) {
      std::uint32_t left = own->ToUInt32(0);
      for (auto it = own->Iterator(); !it.IsDone() && left > 0; it.Next(), --left) {
        if (group_->MakePacket(pc, function, packet, target, it.Current(), position)) modified = true;
      }
    }
    if (terminate_ != 2) {
      const std::uint8_t marker[2] = {0xFF, 0xFF};
      Put(packet, position, marker, terminate_ == 0 ? 1 : 2);
      position += terminate_ == 0 ? 1 : 2;
      if (position > packet->GetDataLength()) packet->SetDataLength(position);
    }
  }
  return modified;
} catch (...) {
  net::ConvertAtBorder(kField);
}

bool COVPCFieldList::MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet,
                                COVTarget* target, COVProperty* property, std::int32_t& position) try {
  bool modified = false;
  for (COVPCField* field : fields_) {
    if (field->MakePacket(pc, function, packet, target, property, position)) modified = true;
  }
  return modified;
} catch (...) {
  net::ConvertAtBorder(kFieldList);
}

void COVPCFieldList::ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet,
                                  COVTarget* target, COVProperty* property, std::int32_t& position) try {
  for (COVPCField* field : fields_) field->ExpandPacket(pc, function, packet, target, property, position);
} catch (...) {
  net::ConvertAtBorder(kFieldList);
}

void COVPCFieldList::CheckPacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                                 COVProperty* sink, std::int32_t& position) try {
  for (COVPCField* field : fields_) field->CheckPacket(function, packet, target, sink, position);
} catch (...) {
  net::ConvertAtBorder(kFieldList);
}

bool COVPCPacketDataFormat::MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet,
                                       COVTarget* target) {
  COVTargetLock lock(target);
  std::int32_t position = kHeader;
  return COVPCFieldList::MakePacket(pc, function, packet, target, nullptr, position);
}

void COVPCPacketDataFormat::ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet,
                                         COVTarget* target) {
  COVTargetLock lock(target);
  std::int32_t position = kHeader;
  COVPCFieldList::ExpandPacket(pc, function, packet, target, nullptr, position);
}

bool COVPCPacketDataFormat::IsWholePacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target) {
  COVTargetLock lock(target);
  COVProperty sink(target->GetRootProperty()->GetApi(), nullptr);
  std::int32_t position = kHeader;
  try {
    COVPCFieldList::CheckPacket(function, packet, target, &sink, position);
  } catch (EOVInvalidParamException* cut) {
    cut->Destroy();
    return false;
  }
  return true;
}
