// A framework device record as the wizard's procedures see it. It holds no state of its own: the framework makes one
// over the record it looked up, for as long as that lookup is good.
#pragma once

#include "netsetup/framework/devices/api/nif_info.h"
#include "netsetup/framework/sequence/api/app_sequence_context.h"

class CEFWRecordSequenceDevice final : public IEFWSequenceDevice {
 public:
  explicit CEFWRecordSequenceDevice(COVEFWNIFInfo& record) : m_Record(record) {}

  bool IsUSBConnected() const override { return m_Record.IsUSBConnected(); }
  bool IsLANConnected() const override { return m_Record.IsLANConnected(); }
  bool IsWiredLANConnected() const override { return m_Record.IsWiredLANConnected(); }
  bool IsWiFiDirectConnected() const override { return m_Record.IsWiFiDirectConnected(); }
  bool IsUDPUnicast() const override { return m_Record.IsUDPUnicast(); }
  bool IsCurrentTopologyWired() const override { return m_Record.IsCurrentTopologyWired(); }
  bool IsCurrentTopologyWireless() const override { return m_Record.IsCurrentTopologyWireless(); }
  bool IsWiredLANSupport() const override { return m_Record.IsWiredLANSupport(); }
  bool IsWirelessLANSupport() const override { return m_Record.IsWirelessLANSupport(); }
  bool IsStorageSupport() const override { return m_Record.IsStorageSupport(); }
  bool IsUsingAPIPA() const override { return m_Record.IsUsingAPIPA(); }
  bool IsVersionSupported() const override { return m_Record.IsVersionSupported(); }
  bool IsIPAddrssConflict() const override { return m_Record.IsIPAddrssConflict(); }
  bool ModifySetupValues(std::int32_t group) const override {
    return m_Record.ModifySetupValues(static_cast<_OVEFW_SETUP_ITEM_GROUP>(group));
  }
  COVString GetDeviceFamily() const override { return m_Record.GetDeviceFamily(); }
  std::int32_t GetCommandStatus(std::int32_t command) const override {
    return m_Record.GetCommandStatus(static_cast<_TARGETNIF_COMMAND>(command));
  }
  void SetCommandStatus(std::int32_t command, std::int32_t status) override {
    m_Record.SetCommandStatus(static_cast<_TARGETNIF_COMMAND>(command), static_cast<_OVEFW_RESULT>(status));
  }
  void SetLastSetupConnectType(std::int32_t type) override {
    m_Record.SetLastSetupConnectType(static_cast<_OVECM_CONNECT_TYPE>(type));
  }
  bool IsSetupValueModify(const char* name) const override;
  void SetSetupValueModify(const char* name, bool modified) override;

 private:
  COVEFWNIFInfo& m_Record;
};
