#include "net/packets/model/packet.h"

#include <limits>
#include <mutex>

#include "net/packets/log/kv_log.h"

namespace kvg {

KVERR CBinaryCoder::Encode(std::int64_t value, std::string& out, bool isSigned) {
  std::string bytes;
  std::int64_t rest = value;
  while (rest < -256 || rest > 255) {
    bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
    rest >>= 8;
  }
  bytes.insert(bytes.begin(), static_cast<char>(rest & 0xFF));
  if (isSigned) {
    const bool topBit = (static_cast<unsigned char>(bytes.front()) & 0x80) != 0;
    if (value < 0 && !topBit) bytes.insert(bytes.begin(), '\xFF');
    if (value >= 0 && topBit) bytes.insert(bytes.begin(), '\0');
  }
  if (bytes.size() > 8) return KVERR_OVERFLOW;
  out = std::move(bytes);
  return KVERR_SUCCESS;
}

KVERR CBinaryCoder::Decode(const std::string& bytes, std::int64_t& value, bool isSigned) {
  if (bytes.empty()) {
    value = 0;
    return KVERR_SUCCESS;
  }
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool negative = isSigned && (byte(0) & 0x80) != 0;
  const unsigned char fill = negative ? 0xFF : 0x00;
  std::size_t start = 0;
  while (start < bytes.size() && byte(start) == fill) ++start;
  if (start == bytes.size()) {
    start = bytes.size() - 1;
  } else if (isSigned && start > 0 && ((byte(start) & 0x80) != 0) != negative) {
    --start;
  }
  if (bytes.size() - start > 8) return KVERR_OVERFLOW;
  std::uint64_t result = negative ? ~std::uint64_t{0} : 0;
  for (std::size_t i = start; i < bytes.size(); ++i) result = (result << 8) | byte(i);
  value = static_cast<std::int64_t>(result);
  return KVERR_SUCCESS;
}

namespace {

// Runs one field operation between its entry and exit lines.
template <class Work>
KVERR Logged(const char* name, Work&& work) {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log(name, result);
  result = work();
  return result;
}

}  // namespace

CPacket::CPacket(BehaviorPtr behavior) : behavior_(std::move(behavior)) {}

CPacket::CPacket(const CPacket& source) : IKVPacket(), behavior_(source.behavior_) {
  const std::shared_lock lock(source.lock_);
  fields_ = source.fields_;
  order_ = source.order_;
}

CPacket::~CPacket() = default;

KVERR AddFields(CPacket& packet, std::span<const FieldRow> rows) {
  for (const FieldRow& row : rows) {
    if (const KVERR code = packet.AddField(row.name, row.type, OVPC_TYPENAME_UNKNOWN); code != KVERR_SUCCESS)
      return code;
  }
  return KVERR_SUCCESS;
}

KVERR CPacket::Init(const std::string& command) { return behavior_->InitPacket(command, *this); }

const CFieldData* CPacket::Find(const std::string& name) const {
  const auto found = fields_.find(name);
  if (found == fields_.end()) {
    LogError("getFieldData", KVERR_INVALID_PARAM, "%s NOT EXISTS!", name);
    return nullptr;
  }
  return &found->second;
}

KVERR CPacket::EnumFields(std::list<std::string>& names) const {
  return Logged("EnumFields", [&] {
    const std::shared_lock lock(lock_);
    names.assign(order_.begin(), order_.end());
    return KVERR_SUCCESS;
  });
}

template <class T>
KVERR CPacket::GetMember(const char* operation, const std::string& name, T CFieldData::*member, T& value) const {
  return Logged(operation, [&] {
    const std::shared_lock lock(lock_);
    const CFieldData* field = Find(name);
    if (!field) return KVERR_INVALID_PARAM;
    value = field->*member;
    return KVERR_SUCCESS;
  });
}

KVERR CPacket::GetFieldType(const std::string& name, KV_FIELD_TYPE& type) const {
  return GetMember("GetFieldType", name, &CFieldData::type, type);
}

KVERR CPacket::GetFieldTypeName(const std::string& name, std::string& typeName) const {
  return GetMember("GetFieldTypeName", name, &CFieldData::typeName, typeName);
}

KVERR CPacket::AddField(const std::string& name, KV_FIELD_TYPE type, const std::string& typeName) {
  return Logged("AddField", [&] {
    std::string initial;
    if (const KVERR code = behavior_->GetInitialValue(type, initial); code != KVERR_SUCCESS) return code;
    const std::unique_lock lock(lock_);
    if (fields_.contains(name)) {
      LogError("AddField", KVERR_INVALID_PARAM, "%s ALREADY EXISTS!", name);
      return KVERR_INVALID_PARAM;
    }
    try {
      order_.push_back(name);
      try {
        fields_.emplace(name, CFieldData{type, std::move(initial), typeName});
      } catch (...) {
        order_.pop_back();
        throw;
      }
    } catch (const std::bad_alloc& failure) {
      LogError("AddField", KVERR_NO_MEMORY, "FAILED TO new CFieldData(eType, value, strFieldName)! %s",
               std::string(failure.what()));
      return KVERR_NO_MEMORY;
    }
    return KVERR_SUCCESS;
  });
}

KVERR CPacket::GetField(const std::string& name, std::string& value) const {
  return GetMember("GetField", name, &CFieldData::value, value);
}

KVERR CPacket::SetField(const std::string& name, const std::string& value) {
  return Logged("SetField", [&] {
    std::uint32_t maxSize = 0;
    bool fixed = false;
    if (const KVERR code = behavior_->GetSizeConstraint(*this, name, maxSize, fixed); code != KVERR_SUCCESS) {
      return code;
    }
    if (value.size() > maxSize) return KVERR_OVERFLOW;
    if (fixed && value.size() != maxSize) return KVERR_INVALID_PARAM;
    const std::unique_lock lock(lock_);
    const auto found = fields_.find(name);
    if (found == fields_.end()) {
      LogError("getFieldData", KVERR_INVALID_PARAM, "%s NOT EXISTS!", name);
      return KVERR_INVALID_PARAM;
    }
    found->second.value = value;
    return KVERR_SUCCESS;
  });
}

template <class T>
KVERR CPacket::GetTyped(const std::string& name, T& value) const {
  return Logged("getField", [&] {
    std::int64_t read = 0;
    if (const KVERR code = behavior_->GetNumericField(*this, name, read); code != KVERR_SUCCESS) return code;
    if constexpr (std::is_same_v<T, std::uint64_t>) {
      value = static_cast<std::uint64_t>(read);
    } else {
      if (read < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
          (read > 0 && static_cast<std::uint64_t>(read) > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
        return KVERR_OVERFLOW;
      }
      value = static_cast<T>(read);
    }
    return KVERR_SUCCESS;
  });
}

KVERR CPacket::GetField(const std::string& name, std::int64_t& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, int& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField32(const std::string& name, std::int32_t& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, short& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, signed char& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, std::uint64_t& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, unsigned int& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField32(const std::string& name, std::uint32_t& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, unsigned short& value) const { return GetTyped(name, value); }
KVERR CPacket::GetField(const std::string& name, unsigned char& value) const { return GetTyped(name, value); }

// Signed types widen by sign, unsigned ones by zeros; the codec gets all 64 bits either way.
KVERR CPacket::SetField(const std::string& name, std::int64_t value) {
  return Logged("setField", [&] { return behavior_->SetNumericField(value, name, *this); });
}
KVERR CPacket::SetField(const std::string& name, int value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField32(const std::string& name, std::int32_t value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField(const std::string& name, short value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField(const std::string& name, signed char value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField(const std::string& name, std::uint64_t value) {
  return SetField(name, static_cast<std::int64_t>(value));
}
KVERR CPacket::SetField(const std::string& name, unsigned int value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField32(const std::string& name, std::uint32_t value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField(const std::string& name, unsigned short value) { return SetField(name, std::int64_t{value}); }
KVERR CPacket::SetField(const std::string& name, unsigned char value) { return SetField(name, std::int64_t{value}); }

KVERR CPacket::ToBinary(std::string& out, KV_PRIVACY_MODE mode, const std::string* key) const {
  KVERR result = KVERR_ERROR;
  const CKVScopedLogFunc log("ToBinary", result);
  // The codec reads the fields through the locked getters. It works on a private copy, taken under the shared
  // lock, so that no thread takes this packet's lock twice and a writer cannot change the fields half-way.
  const CPacket snapshot(*this);
  std::string bytes;
  result = behavior_->EncodePacket(snapshot, bytes, mode, key);
  out = std::move(bytes);
  return result;
}

KVERR CPacket::IsPaired(const IKVPacket& reply, bool& paired) const {
  return behavior_->IsPaired(*this, reply, paired);
}

KVERR CPacket::GetProtocolName(std::string& name) const {
  return Logged("GetProtocolName", [&] { return behavior_->GetName(name); });
}

KVERR CPacket::GetSeparateIndex(std::list<std::int32_t>& groups, std::int32_t reserve) const {
  std::string name;
  if (behavior_->GetName(name) != KVERR_SUCCESS || name != "SNMPv1") return KVERR_PROTOCOL_ERROR;
  return behavior_->GetSeparateIndex(*this, groups, reserve);
}

}  // namespace kvg
