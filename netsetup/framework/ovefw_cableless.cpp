// The framework's operations on the cable-less setup.
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/border.h"
#include "netsetup/framework/cableless/api/cableless_setup_manager.h"

bool COVEFW::IsCablelessSetupAvailable() const {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->IsAvailable(); });
}

_OVEFW_RESULT COVEFW::ExecuteCablelessSetup(int openingTimeout, int operationTimeout, bool singleScannerModel) {
  return ovefw::ResultBorder([&] {
    COVThreadLock lock(&m_AccessSyncObject);
    if (!lock.Lock()) return OVEFW_RESULT_UNEXPECTED;
    m_CablelessSetupManager->SetSingleScannerModel(singleScannerModel);
    return m_CablelessSetupManager->Execute(openingTimeout, operationTimeout);
  });
}

// The stop waits for the run without the access lock: the run takes that lock itself to choose the device it found.
void COVEFW::StopCablelessSetup() {
  ovefw::QueryBorder([&] { m_CablelessSetupManager->Stop(); });
}

_OVEFW_RESULT COVEFW::StopCablelessSetupAsync() {
  return ovefw::ResultBorder([&] { return m_CablelessSetupManager->StopAsync(); });
}

bool COVEFW::IsWLanUse5GHzFrequencyBand() const {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->IsWLanUse5GHzFrequencyBand(); });
}
bool COVEFW::IsWLanUseWPASecurityInAdhoc() const {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->IsWLanUseWPASecurityInAdhoc(); });
}
bool COVEFW::IsWLanUseUnsupportedWEPKeyIndex() const {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->IsWLanUseUnsupportedWEPKeyIndex(); });
}
bool COVEFW::GetStartupWLanInfo(std::map<COVString, COVString>& info) const {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->GetStartupWLanInfo(info); });
}
bool COVEFW::GetCurrentWLanInfo(std::map<COVString, COVString>& info, bool refresh) {
  return ovefw::QueryBorder(false, [&] { return m_CablelessSetupManager->GetCurrentWLanInfo(info, refresh); });
}
