// The configuration protocol's definitions as the module holds them: packet lists of functions, and per device type
// and function the layouts of request and reply data, made of fields.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "net/base/api/string.h"
#include "net/base/api/xml_element.h"
#include "netsetup/engine/api/module_controller.h"

class COVMDOVPC;
class COVPCFunction;
class COVPCKeys;
class COVPCPacket;
class COVProperty;
class COVTarget;

enum OVPC_FIELD_TYPE : std::int32_t {
  OVPC_FIELD_TYPE_BYTE = 0,
  OVPC_FIELD_TYPE_BYTE_ARRAY = 1,
  OVPC_FIELD_TYPE_NULL_BYTE_ARRAY = 2,
  OVPC_FIELD_TYPE_VAR_BYTE_ARRAY = 3,
  OVPC_FIELD_TYPE_VAR_BYTE_ARRAY_BYTE_PREFIX = 4,
  OVPC_FIELD_TYPE_STRING = 5,
  OVPC_FIELD_TYPE_NULL_STRING = 6,
  OVPC_FIELD_TYPE_VAR_STRING = 7,
  OVPC_FIELD_TYPE_VAR_STRING_BYTE_PREFIX = 8,
  OVPC_FIELD_TYPE_LENGTH_STRING = 9,
  OVPC_FIELD_TYPE_IPV4_ADDRESS = 10,
  OVPC_FIELD_TYPE_MAC_ADDRESS = 11,
  OVPC_FIELD_TYPE_ULONG = 12,
  OVPC_FIELD_TYPE_USHORT = 13,
  OVPC_FIELD_TYPE_LE_USHORT = 14,
  OVPC_FIELD_TYPE_PASSWORD = 15,
  OVPC_FIELD_TYPE_PASSWORD_HASH = 16,
  OVPC_FIELD_TYPE_CIPHER_KEY = 17,
  OVPC_FIELD_TYPE_WEP_KEY_INFO = 18,
  OVPC_FIELD_TYPE_NONE = 19,
};

class COVPCFieldList;

class COVPCField {
 public:
  COVPCField() = default;
  COVPCField(const COVPCField&) = delete;
  COVPCField& operator=(const COVPCField&) = delete;
  virtual ~COVPCField();

  void Analyzes(COVModuleController* controller, COVXmlElement* element);
  // Reads this field and its group from a reply at the position, storing into properties, and moves past it.
  void ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                    COVProperty* property, std::int32_t& position);
  // Writes this field and its group at the position; true when a property it wrote from was changed.
  bool MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                  COVProperty* property, std::int32_t& position);
  // Reads this field and its group as the expansion does, every value into the sink, and stores nothing; throws as
  // the expansion would where the reply ends inside a field.
  void CheckPacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target, COVProperty* sink,
                   std::int32_t& position);
  const COVString& GetName() const { return name_; }
  const COVString& GetPropertyPath() const { return propertyPath_; }
  const COVString& GetDefaultValue() const { return defaultValue_; }
  std::int32_t GetTerminate() const { return terminate_; }
  COVPCFieldList* GetGroup() const { return group_; }

  std::int32_t offset = 0;
  std::int32_t size = 0;
  OVPC_FIELD_TYPE type = OVPC_FIELD_TYPE_NONE;

 private:
  COVString name_;
  std::int32_t terminate_ = 2;  // 0: one 0xFF ends the group, 1: two, 2: no marker.
  COVString defaultValue_;
  COVString propertyPath_;
  COVPCFieldList* group_ = nullptr;

  void expand(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
              COVProperty* property, std::int32_t& position, COVProperty* sink);
  COVProperty* resolve(const COVPCFunction* function, COVTarget* target, COVProperty* property, bool create) const;
  std::int32_t readPacket(COVPCPacket* packet, COVProperty* property, std::int32_t position,
                          std::int32_t& length) const;
  void encryptsPassword(const COVPCKeys* pc, COVTarget* target, const char* password, COVByteArray& out) const;
};

class COVPCFieldList {
 public:
  COVPCFieldList() = default;
  COVPCFieldList(const COVPCFieldList&) = delete;
  COVPCFieldList& operator=(const COVPCFieldList&) = delete;
  virtual ~COVPCFieldList() { Clear(); }

  virtual void Analyzes(COVModuleController* controller, COVXmlElement* element);
  virtual bool MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                          COVProperty* property, std::int32_t& position);
  virtual void ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target,
                            COVProperty* property, std::int32_t& position);
  void CheckPacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target, COVProperty* sink,
                   std::int32_t& position);
  bool IsEmpty() const { return fields_.empty(); }
  const std::list<COVPCField*>& GetFields() const { return fields_; }
  void Clear();

 private:
  std::list<COVPCField*> fields_;
};

class COVPCFunction {
 public:
  COVPCFunction() = default;
  COVPCFunction(const COVPCFunction&) = delete;
  COVPCFunction& operator=(const COVPCFunction&) = delete;
  virtual ~COVPCFunction() = default;

  virtual void Analyzes(COVModuleController* controller, COVXmlElement* element);
  // True when the function names no fields, or names this one.
  virtual bool CheckFieldName(const char* name) const;
  virtual COVString GetFieldPropertyPath(const char* name) const;
  virtual const COVString& GetKey() const { return key_; }
  virtual const COVString& GetDeviceType() const { return deviceType_; }
  virtual const COVString& GetFunction() const { return function_; }
  virtual char GetPacketType() const { return packetType_; }
  virtual std::uint8_t GetDeviceTypeByte() const { return deviceTypeByte_; }
  virtual const std::uint8_t* GetFunctionBytes() const { return functionBytes_; }
  virtual bool IsOnTimeout() const { return onTimeout_; }
  virtual bool IsOnError() const { return onError_; }
  virtual bool IsOnErrorWithData() const { return onErrorWithData_; }
  virtual bool IsErrorWithDataOK() const { return errorWithDataOK_; }
  virtual bool IsOnUnsupported() const { return onUnsupported_; }
  virtual bool IsForceSetup() const { return forceSetup_; }
  virtual bool IsSaveDeviceNumber() const { return saveDeviceNumber_; }
  virtual bool IsSendUnencryption() const { return sendUnencryption_; }
  virtual const COVString& GetCondition() const { return condition_; }
  virtual const COVString& GetDeviceNumber() const { return deviceNumber_; }

 private:
  COVString key_;
  COVString deviceType_;
  COVString function_;
  COVString condition_;
  COVString deviceNumber_;
  char packetType_ = 0;
  bool onTimeout_ = true;
  bool onError_ = true;
  bool onErrorWithData_ = true;
  bool errorWithDataOK_ = false;
  bool onUnsupported_ = true;
  bool forceSetup_ = false;
  bool saveDeviceNumber_ = false;
  bool sendUnencryption_ = false;
  std::uint8_t deviceTypeByte_ = 0;
  std::uint8_t functionBytes_[2] = {0, 0};
  std::map<COVString, COVString> fieldNames_;
};

class COVPCPacketList {
 public:
  using Iterator = std::list<COVPCFunction*>::iterator;

  COVPCPacketList() = default;
  COVPCPacketList(const COVPCPacketList&) = delete;
  COVPCPacketList& operator=(const COVPCPacketList&) = delete;
  virtual ~COVPCPacketList();

  virtual const COVString& GetName() const { return name_; }
  virtual void SetName(const char* name) { name_ = name; }
  virtual void AnalyzesFunctions(COVModuleController* controller, COVXmlElement* element);
  virtual Iterator FunctionIterator() { return functions_.begin(); }
  virtual bool IsFunctionIteratorEnd(Iterator& it) { return it == functions_.end(); }
  virtual std::int32_t GetFunctionCount() const { return static_cast<std::int32_t>(functions_.size()); }

 private:
  COVString name_;
  std::list<COVPCFunction*> functions_;
};

class COVPCPacketDataFormat : public COVPCFieldList {
 public:
  void Analyzes(COVModuleController* controller, COVMDOVPC* factory, COVXmlElement* element);
  virtual std::int32_t GetVersion() const { return version_; }
  virtual const COVString& GetPacketType() const { return packetTypes_; }
  virtual const COVString& GetResult() const { return result_; }
  virtual const std::uint8_t* GetResultBytes() const { return resultBytes_; }
  virtual std::int32_t GetMACFieldOffset() const { return macFieldOffset_; }
  virtual bool CheckPacketData(COVMDOVPC* factory, std::int32_t version, const std::uint8_t* resultBytes,
                               char packetType) const;
  using COVPCFieldList::ExpandPacket;
  using COVPCFieldList::MakePacket;
  // From the first data byte, under the target's lock.
  virtual bool MakePacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target);
  virtual void ExpandPacket(const COVPCKeys* pc, const COVPCFunction* function, COVPCPacket* packet, COVTarget* target);
  // Whether the whole layout can be read from the reply, which ends inside none of its fields; nothing is stored.
  bool IsWholePacket(const COVPCFunction* function, COVPCPacket* packet, COVTarget* target);

 private:
  std::int32_t version_ = 0;
  COVString result_;
  COVString packetTypes_;
  std::uint8_t resultBytes_[2] = {0, 0};
  std::int32_t macFieldOffset_ = -1;
};

class COVPCPacketFormat {
 public:
  COVPCPacketFormat() = default;
  COVPCPacketFormat(const COVPCPacketFormat&) = delete;
  COVPCPacketFormat& operator=(const COVPCPacketFormat&) = delete;
  virtual ~COVPCPacketFormat();

  virtual void Analyzes(COVModuleController* controller, COVMDOVPC* factory, COVXmlElement* element);
  virtual const COVString& GetKey() const { return key_; }
  virtual const COVString& GetDeviceType() const { return deviceType_; }
  virtual const COVString& GetFunction() const { return function_; }
  virtual const COVString& GetPropertyPath() const { return propertyPath_; }
  virtual bool IsForceEncripts() const { return forceEncrypts_; }
  virtual COVPCPacketDataFormat* SearchPacketDataFormat(COVMDOVPC* factory, bool receiveSide, std::int32_t version,
                                                        const std::uint8_t* resultBytes, char packetType) const;
  virtual COVPCPacketDataFormat* SearchSendDataFormat(COVMDOVPC* factory, std::int32_t version, char packetType) const {
    return SearchPacketDataFormat(factory, false, version, nullptr, packetType);
  }
  virtual COVPCPacketDataFormat* SearchRecvDataFormat(COVMDOVPC* factory, std::int32_t version,
                                                      const std::uint8_t* resultBytes, char packetType) const {
    return SearchPacketDataFormat(factory, true, version, resultBytes, packetType);
  }
  virtual std::int32_t GetSendDataFormatCount() const { return static_cast<std::int32_t>(send_.size()); }
  virtual std::int32_t GetVersion() const { return version_; }

 protected:
  virtual COVPCPacketDataFormat* analyzesPacketData(COVModuleController* controller, COVMDOVPC* factory,
                                                    COVXmlElement* element);

 private:
  COVString key_;
  COVString deviceType_;
  COVString function_;
  COVString propertyPath_;
  std::int32_t version_ = 0;
  bool forceEncrypts_ = false;
  std::list<COVPCPacketDataFormat*> send_;
  std::list<COVPCPacketDataFormat*> recv_;
};
