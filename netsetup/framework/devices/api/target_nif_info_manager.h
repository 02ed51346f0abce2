// The device chosen for setup and its commands. Only the device's MAC address is kept: the record stays in the
// communication manager's list and is looked up on every use, so a probe that replaces the list leaves nothing
// dangling here.
#pragma once

#include <functional>
#include <map>

#include "netsetup/devices/api/ecm.h"
#include "netsetup/framework/api/manager_base.h"
#include "netsetup/framework/api/types.h"
#include "netsetup/framework/devices/api/nif_info.h"

class COVXmlElement;

class CEFWTargetNIFInfoManager : public CEFWManagerBase {
 public:
  CEFWTargetNIFInfoManager() = default;
  ~CEFWTargetNIFInfoManager() override;

  virtual void Initialize(COVEFW* fw, const COVXmlElement* element);
  virtual void Terminate();

  // Null when none is chosen, or the chosen one is no longer among the devices found.
  virtual COVEFWNIFInfo* GetTargetNIFInfo() const;
  virtual COVString GetTargetNIFInfoMACAddress() const { return m_strTargeNIFMACAddress; }
  // 0 when chosen (or chosen already); 2 not initialised, 4 no address, 19 not found, 15 refused by the sequence.
  virtual _OVEFW_RESULT SetTargetNIFInfo(const char* mac);
  virtual void ClearTargetNIFInfo();

  // --- the chosen device's values ---
  virtual COVString GetCurrentValue(const char* item) const;
  virtual COVString GetSetupValue(const char* item) const;
  virtual _OVEFW_RESULT CheckSetupValue(const char* item, const char* value, COVString& msg) const;
  virtual _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP group, const std::map<COVString, COVString>& values,
                                         COVString& item, COVString& msg) const;
  virtual _OVEFW_RESULT SetSetupValue(const char* item, const char* value, COVString& msg);
  virtual void DeleteSetupValue(const char* item);
  virtual void DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group);
  virtual bool IsExistSetupValue(const char* item) const;

  // --- commands: each answers at once, its completion comes through the communication manager ---
  virtual _OVEFW_RESULT GetDetail(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetDetailRetry(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetWirelessLANInfo(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT CheckPassword(_OVEFW_USE_CONNECT_TYPE type, const char* password);
  virtual _OVEFW_RESULT SetDetail(_OVEFW_USE_CONNECT_TYPE type, const char* password, const char* newPassword);
  virtual _OVEFW_RESULT RebootPolling(_OVEFW_USE_CONNECT_TYPE type);
  virtual _OVEFW_RESULT GetNetworkDiagnosis(_OVEFW_USE_CONNECT_TYPE type);
  // Ends the running command and waits for its thread; every status still running becomes stopped.
  virtual void StopCommand();
  virtual bool IsGetDetailComplete() const;

 protected:
  // The chosen record: throws 2 when not initialised, 19 when there is none.
  virtual COVEFWNIFInfo& getTargeNIFInfo() const;
  // The connection of a command (an _OVECM_COMMAND) as the caller asked for it.
  virtual _OVECM_CONNECT_TYPE getConnectType(COVEFWNIFInfo& record, _OVECM_COMMAND command,
                                             _OVEFW_USE_CONNECT_TYPE requested) const;

 private:
  using Start = std::function<_OVECM_RESULT(COVEFWNIFInfo&, _OVECM_CONNECT_TYPE)>;
  // Marks the slot running, starts the command and keeps a failed start's code in the slot.
  _OVEFW_RESULT run(COVEFWNIFInfo& record, _TARGETNIF_COMMAND slot, _OVECM_CONNECT_TYPE type, const Start& start);
  bool inPhaseOfSending() const;

  COVString m_strTargeNIFMACAddress{OV_CHARSET_UTF8};
};
