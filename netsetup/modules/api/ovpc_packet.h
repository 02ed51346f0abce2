// One configuration-protocol datagram: the 14-byte header, the data, and the data's protection.
#pragma once

#include <cstdint>

#include "net/base/api/byte_array.h"
#include "net/base/api/mac_address.h"
#include "netsetup/definitions/api/ovpc_tables.h"

class COVPCFunction;
class COVProperty;
class COVTarget;
class COVPCPacketFormat;

// What a packet needs of the worker that sends or reads it: the device's keys.
class COVPCKeys {
 public:
  virtual ~COVPCKeys() = default;
  virtual std::uint8_t GetDeviceNumber() const { return deviceNumber_; }
  virtual std::uint8_t GetEncryptionMode() const { return encryptionMode_; }
  virtual std::uint8_t GetEncryptionType() const { return encryptionType_; }
  virtual const COVMACAddress& GetMACAddress() const { return macAddress_; }
  virtual const netsetup::OVPCProtectionTables& GetProtectionTables() const { return tables_; }
  // The target's property that the definitions assign to a key name; null when there is none.
  virtual COVProperty* GetKeyProperty(COVTarget* /*target*/, const char* /*keyName*/, bool /*create*/) const {
    return nullptr;
  }

  void SetDeviceNumber(std::uint8_t number) { deviceNumber_ = number; }
  void SetEncryptionMode(std::uint8_t mode) { encryptionMode_ = mode; }
  void SetEncryptionType(std::uint8_t type) { encryptionType_ = type; }
  void SetMACAddress(const COVMACAddress& address) { macAddress_ = address; }
  void SetProtectionTables(const netsetup::OVPCProtectionTables& tables) { tables_ = tables; }

 private:
  std::uint8_t deviceNumber_ = 0;
  std::uint8_t encryptionMode_ = 0;
  std::uint8_t encryptionType_ = 0;
  COVMACAddress macAddress_;
  netsetup::OVPCProtectionTables tables_ = netsetup::DefaultOVPCProtectionTables();
};

class COVPCPacket : public COVByteArray {
 public:
  static constexpr std::int32_t kBufferSize = 512;
  static constexpr std::int32_t kHeaderSize = 14;
  static const std::uint8_t OVPC_PROTOCOL_ID[5];
  static const std::uint8_t m_ErrorResult[2];

  COVPCPacket();
  virtual ~COVPCPacket() = default;

  virtual void MakeHeader(const COVPCKeys* pc, const COVPCFunction* function);
  virtual void WriteDataLength();
  virtual std::uint8_t* GetDataBuffer(std::int32_t offset, std::int32_t length) {
    return GetBuffer(offset + kHeaderSize, length);
  }
  virtual std::uint16_t ReadDataLength() const;
  // True when the header's length and the bytes held disagree.
  virtual bool CheckDataLength() const { return ReadDataLength() + kHeaderSize != GetDataLength(); }
  virtual bool CheckHeaderSize() const { return GetDataLength() >= kHeaderSize; }
  virtual bool CheckProtocolID() const;
  virtual bool CheckReplyPacketType(std::uint8_t requestType) const;
  virtual bool CheckFunction(const std::uint8_t* function) const;
  virtual const std::uint8_t* GetResultBytes() const;
  virtual std::uint16_t GetResult() const;
  virtual std::uint8_t GetPacketType() const { return *GetBuffer(5, 1); }
  virtual std::uint8_t GetDeviceType() const { return *GetBuffer(6, 1); }
  virtual std::uint8_t GetDeviceNumber() const { return *GetBuffer(7, 1); }
  virtual const std::uint8_t* GetFunction() const { return GetBuffer(8, 2); }
  // 0 no protection, 1 mode 0, 2 mode 2.
  virtual std::int32_t CheckEncrypt(const COVPCKeys* pc, const COVPCPacketFormat* format) const;
  virtual void Encrypts(const COVPCKeys* pc, const COVPCPacketFormat* format) { encryptsOrDencrypts(pc, format, true); }
  virtual void Dencrypts(const COVPCKeys* pc, const COVPCPacketFormat* format) {
    encryptsOrDencrypts(pc, format, false);
  }
  static std::uint16_t rotate(std::uint16_t value, unsigned count, bool left);

 protected:
  virtual void encryptsOrDencrypts(const COVPCKeys* pc, const COVPCPacketFormat* format, bool protect);
  virtual void encryptsOrDencryptsMode0(const COVPCKeys* pc, const COVPCPacketFormat* format, bool protect,
                                        COVByteArray& data);
  virtual void encryptsOrDencryptsMode2(const COVPCKeys* pc, const COVPCPacketFormat* format, bool protect,
                                        COVByteArray& data);
};
