// The packet and its fields, and the interface through which each protocol's codec gives them meaning.
#pragma once

#include <Poco/SharedPtr.h>

#include <list>
#include <map>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

#include "net/packets/api/kvg.h"

class PXP_Parser;

namespace kvg {

class CPacket;

// Every field a codec adds outside OVPC carries this type name.
inline constexpr const char* OVPC_TYPENAME_UNKNOWN = "UNKNOWN";

// A protocol's codec. One instance serves every packet of its protocol on every thread.
class IProtocolBehavior {
 public:
  virtual ~IProtocolBehavior() = default;
  virtual KVERR GetDefaultPort(std::uint16_t& port) const = 0;
  virtual KVERR IsSupportIPv4(bool& supported) const = 0;
  virtual KVERR IsSupportIPv6(bool& supported) const = 0;
  // Called just after the section's start tag; consumes the section up to and including its end tag.
  virtual KVERR ParseXMLElement(PXP_Parser& parser) = 0;
  virtual KVERR DecodePacket(const std::string& data, CPacket& packet, KV_PRIVACY_MODE mode,
                             const std::string* key) const = 0;
  virtual KVERR GetCommandFromKeyName(const std::string& keyName, std::string& command) const = 0;
  virtual KVERR GetName(std::string& name) const = 0;
  virtual KVERR InitPacket(const std::string& command, CPacket& packet) const = 0;
  virtual KVERR EncodePacket(const CPacket& packet, std::string& out, KV_PRIVACY_MODE mode,
                             const std::string* key) const = 0;
  virtual KVERR IsPaired(const IKVPacket& request, const IKVPacket& reply, bool& paired) const = 0;
  virtual KVERR GetInitialValue(KV_FIELD_TYPE type, std::string& value) const = 0;
  virtual KVERR GetNumericField(const CPacket& packet, const std::string& name, std::int64_t& value) const = 0;
  virtual KVERR SetNumericField(std::int64_t value, const std::string& name, CPacket& packet) const = 0;
  virtual KVERR GetSizeConstraint(const CPacket& packet, const std::string& name, std::uint32_t& maxSize,
                                  bool& fixed) const = 0;
  virtual KVERR GetSeparateIndex(const CPacket& packet, std::list<std::int32_t>& groups,
                                 std::int32_t reserve) const = 0;
};

using BehaviorPtr = Poco::SharedPtr<IProtocolBehavior>;

// A field of a codec's fixed layout: its name and type.
struct FieldRow {
  const char* name;
  KV_FIELD_TYPE type;
};

// Adds the fields of `rows` in order, each with OVPC_TYPENAME_UNKNOWN, stopping at the first failure.
KVERR AddFields(CPacket& packet, std::span<const FieldRow> rows);

struct CFieldData {
  KV_FIELD_TYPE type;
  std::string value;
  std::string typeName;
};

// Integers as the shortest big-endian bytes, in two's complement when signed.
class CBinaryCoder {
 public:
  static KVERR Encode(std::int64_t value, std::string& out, bool isSigned);
  static KVERR Decode(const std::string& bytes, std::int64_t& value, bool isSigned);
};

class CPacket final : public IKVPacket {
 public:
  explicit CPacket(BehaviorPtr behavior);
  CPacket(const CPacket& source);
  CPacket& operator=(const CPacket&) = delete;
  ~CPacket() override;

  KVERR Init(const std::string& command);
  const BehaviorPtr& Behavior() const { return behavior_; }

  KVERR EnumFields(std::list<std::string>& names) const override;
  KVERR GetFieldType(const std::string& name, KV_FIELD_TYPE& type) const override;
  KVERR GetFieldTypeName(const std::string& name, std::string& typeName) const override;
  KVERR AddField(const std::string& name, KV_FIELD_TYPE type, const std::string& typeName) override;
  KVERR GetField(const std::string& name, std::string& value) const override;
  KVERR GetField(const std::string& name, std::int64_t& value) const override;
  KVERR GetField(const std::string& name, int& value) const override;
  KVERR GetField32(const std::string& name, std::int32_t& value) const override;
  KVERR GetField(const std::string& name, short& value) const override;
  KVERR GetField(const std::string& name, signed char& value) const override;
  KVERR GetField(const std::string& name, std::uint64_t& value) const override;
  KVERR GetField(const std::string& name, unsigned int& value) const override;
  KVERR GetField32(const std::string& name, std::uint32_t& value) const override;
  KVERR GetField(const std::string& name, unsigned short& value) const override;
  KVERR GetField(const std::string& name, unsigned char& value) const override;
  KVERR SetField(const std::string& name, const std::string& value) override;
  KVERR SetField(const std::string& name, std::int64_t value) override;
  KVERR SetField(const std::string& name, int value) override;
  KVERR SetField32(const std::string& name, std::int32_t value) override;
  KVERR SetField(const std::string& name, short value) override;
  KVERR SetField(const std::string& name, signed char value) override;
  KVERR SetField(const std::string& name, std::uint64_t value) override;
  KVERR SetField(const std::string& name, unsigned int value) override;
  KVERR SetField32(const std::string& name, std::uint32_t value) override;
  KVERR SetField(const std::string& name, unsigned short value) override;
  KVERR SetField(const std::string& name, unsigned char value) override;
  KVERR ToBinary(std::string& out, KV_PRIVACY_MODE mode, const std::string* key) const override;
  KVERR IsPaired(const IKVPacket& reply, bool& paired) const override;
  KVERR GetProtocolName(std::string& name) const override;
  KVERR GetSeparateIndex(std::list<std::int32_t>& groups, std::int32_t reserve) const override;

 private:
  template <class T>
  KVERR GetTyped(const std::string& name, T& value) const;
  // One member of a named field, read under the lock as the operation `operation`.
  template <class T>
  KVERR GetMember(const char* operation, const std::string& name, T CFieldData::*member, T& value) const;
  const CFieldData* Find(const std::string& name) const;

  BehaviorPtr behavior_;
  std::map<std::string, CFieldData> fields_;
  std::vector<std::string> order_;
  mutable std::shared_mutex lock_;
};

}  // namespace kvg
