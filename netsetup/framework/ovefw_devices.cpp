// The framework's operations on devices: the filters, discovery and the device records of the communication manager,
// and the chosen device with its commands of the target device manager.
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/devices/api/communication_manager.h"
#include "netsetup/framework/devices/api/target_nif_info_manager.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace {

constexpr std::int32_t kClearTargetNIFInfoLine = 569;
constexpr std::int32_t kStopCommandLine = 807;

}  // namespace

// --- device filters ---

void COVEFW::SetSupportDeviceFilterList(const std::list<COVEFWDeviceFilterInfo>& filters) {
  ovefw::QueryBorder([&] { m_CommunicationManager->SetSupportDeviceFilterList(filters); });
}
void COVEFW::ClearSupportDeviceFilterList() {
  ovefw::QueryBorder([&] { m_CommunicationManager->ClearSupportDeviceFilterList(); });
}
void COVEFW::GetSupportDeviceFilterList(std::list<COVEFWDeviceFilterInfo>& filters) {
  ovefw::QueryBorder([&] { m_CommunicationManager->GetSupportDeviceFilterList(filters); });
}
bool COVEFW::IsSupportDeviceFiltering() {
  return ovefw::QueryBorder(false, [&] { return m_CommunicationManager->IsSupportDeviceFiltering(); });
}
void COVEFW::GetSupportDeviceFilterListCurrent(std::list<COVEFWDeviceFilterInfo>& filters) {
  m_CommunicationManager->GetSupportDeviceFilterListCurrent(filters);
}
bool COVEFW::IsSupportDeviceFilteringCurrent() { return m_CommunicationManager->IsSupportDeviceFilteringCurrent(); }
void COVEFW::SetDisplayDeviceFilter(const COVEFWDeviceFilterInfo& filter) {
  m_CommunicationManager->SetDisplayDeviceFilter(filter);
}
void COVEFW::ClearDisplayDeviceFilter() { m_CommunicationManager->ClearDisplayDeviceFilter(); }
void COVEFW::GetDisplayDeviceFilter(COVEFWDeviceFilterInfo& filter) {
  m_CommunicationManager->GetDisplayDeviceFilter(filter);
}
bool COVEFW::IsDisplayDeviceFiltering() { return m_CommunicationManager->IsDisplayDeviceFiltering(); }
void COVEFW::GetDisplayDeviceFilterCurrent(COVEFWDeviceFilterInfo& filter) {
  m_CommunicationManager->GetDisplayDeviceFilterCurrent(filter);
}
bool COVEFW::IsDisplayDeviceFilteringCurrent() { return m_CommunicationManager->IsDisplayDeviceFilteringCurrent(); }

// --- devices ---

_OVEFW_RESULT COVEFW::Probe() {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    m_TargetNIFInfoManager->ClearTargetNIFInfo();
    m_CommunicationManager->Probe();
    m_AppSequenceManager->SetProbeTimeout(false);
    return OVEFW_RESULT_SUCCESS;
  });
}

_OVEFW_RESULT COVEFW::StopProbe() {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    m_CommunicationManager->StopProbe();
    return OVEFW_RESULT_SUCCESS;
  });
}

void COVEFW::GetProbeNIFInfoMACAddressList(std::list<COVString>& macs) {
  m_CommunicationManager->GetProbeNIFInfoMACAddressList(macs);
}

_OVEFW_RESULT COVEFW::RemoveAllNIFInfo() {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    m_CommunicationManager->RemoveAllNIFInfo();
    return OVEFW_RESULT_SUCCESS;
  });
}

COVEFWNIFInfo* COVEFW::CreateDummyNIFInfo(const char* mac, const char* family, const char* hardwareType,
                                          const char* modelName, unsigned int supportDevice) {
  return ovefw::QueryBorder(static_cast<COVEFWNIFInfo*>(nullptr), [&]() -> COVEFWNIFInfo* {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return nullptr;
    return m_CommunicationManager->CreateDummyNIFInfo(mac, family, hardwareType, modelName, supportDevice);
  });
}

// --- the chosen device ---

COVEFWNIFInfo* COVEFW::GetTargetNIFInfo() const {
  return ovefw::QueryBorder(static_cast<COVEFWNIFInfo*>(nullptr),
                            [&] { return m_TargetNIFInfoManager->GetTargetNIFInfo(); });
}

COVString COVEFW::GetTargetNIFInfoMACAddress() const {
  return ovefw::QueryBorder(COVString(), [&] { return m_TargetNIFInfoManager->GetTargetNIFInfoMACAddress(); });
}

_OVEFW_RESULT COVEFW::SetTargetNIFInfo(const char* mac) {
  // The manager's answer is passed on: a device that could not be chosen must not read as chosen.
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    return m_TargetNIFInfoManager->SetTargetNIFInfo(mac);
  });
}

void COVEFW::ClearTargetNIFInfo() {
  ovefw::WrappingBorder(kClearTargetNIFInfoLine, [&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (lock.Lock()) m_TargetNIFInfoManager->ClearTargetNIFInfo();
  });
}

COVString COVEFW::GetCurrentValue(const char* key) const {
  return ovefw::QueryBorder(COVString(), [&] { return m_TargetNIFInfoManager->GetCurrentValue(key); });
}

// --- commands of the chosen device ---

_OVEFW_RESULT COVEFW::GetDetail(_OVEFW_USE_CONNECT_TYPE type) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->GetDetail(type); });
}
_OVEFW_RESULT COVEFW::GetDetailRetry(_OVEFW_USE_CONNECT_TYPE type) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->GetDetailRetry(type); });
}
_OVEFW_RESULT COVEFW::GetWirelessLANInfo(_OVEFW_USE_CONNECT_TYPE type) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->GetWirelessLANInfo(type); });
}
_OVEFW_RESULT COVEFW::CheckPassword(_OVEFW_USE_CONNECT_TYPE type, const char* password) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->CheckPassword(type, password); });
}
_OVEFW_RESULT COVEFW::SetDetail(_OVEFW_USE_CONNECT_TYPE type, const char* password, const char* newPassword) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->SetDetail(type, password, newPassword); });
}
_OVEFW_RESULT COVEFW::RebootPolling(_OVEFW_USE_CONNECT_TYPE type) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->RebootPolling(type); });
}
_OVEFW_RESULT COVEFW::GetNetworkDiagnosis(_OVEFW_USE_CONNECT_TYPE type) {
  return ovefw::ResultBorder([&] { return m_TargetNIFInfoManager->GetNetworkDiagnosis(type); });
}
void COVEFW::StopCommand() {
  ovefw::WrappingBorder(kStopCommandLine, [&] { m_TargetNIFInfoManager->StopCommand(); });
}
bool COVEFW::IsGetDetailComplete() const {
  return ovefw::QueryBorder(false, [&] { return m_TargetNIFInfoManager->IsGetDetailComplete(); });
}
