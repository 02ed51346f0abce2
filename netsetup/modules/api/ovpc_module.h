// The configuration protocol's module factory: it reads the "OVPC" definitions once and answers the workers'
// lookups in them.
#pragma once

#include <cstdint>
#include <map>

#include "netsetup/engine/api/module.h"
#include "netsetup/modules/api/ovpc_definitions.h"

class COVMDOVPC : public virtual COVModule {
 public:
  COVMDOVPC() = default;
  ~COVMDOVPC() override;

  std::int32_t GetPacketCount(const char* listName) const override;
  virtual std::int32_t StringToVersion(const char* text);
  virtual std::int32_t ByteToVersion(std::uint8_t character);
  // Negative when the first version is below the second; an unknown version (-1) ranks above every known one.
  static std::int32_t CompareVersion(std::int32_t first, std::int32_t second);

  COVPCPacketList* GetPacketList(const char* name) const;
  COVPCPacketFormat* GetPacketFormat(const char* key) const;
  // Empty when the definitions name no path for the key.
  COVString GetKeyPropertyPath(const char* keyName) const;

 protected:
  void onInitialize(COVModuleParamCollection* params) override;
  void onTerminate(COVModuleParamCollection* params) override;
  IOVModInstanceIF* onNew() override;
  void onDelete(IOVModInstanceIF* worker) override;

 private:
  void initVersionMap();
  void analyzesPacketList(COVModuleController* controller, COVXmlElement* element);
  void analyzesPacketFormat(COVModuleController* controller, COVXmlElement* element);
  void analyzesVersionMap(COVModuleController* controller, COVXmlElement* element);

  std::map<COVString, COVPCPacketList*> packetLists_;
  std::map<COVString, COVPCPacketFormat*> packetFormats_;
  std::map<std::uint8_t, std::int32_t> versionMap_;
  std::map<COVString, COVString> keyProperties_;
};
