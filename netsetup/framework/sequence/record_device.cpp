#include "netsetup/framework/sequence/api/record_device.h"

#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"

// The setup property of that name, never made here: a value the user did not enter has no flag.
bool CEFWRecordSequenceDevice::IsSetupValueModify(const char* name) const {
  if (!name) return false;
  const COVTargetLock lock(&m_Record);
  const COVProperty* property = m_Record.getConstSetupProperty(name);
  return property && property->IsModify();
}

void CEFWRecordSequenceDevice::SetSetupValueModify(const char* name, bool modified) {
  if (!name) return;
  const COVTargetLock lock(&m_Record);
  if (COVProperty* property = m_Record.getSetupProperty(name, false)) property->SetModify(modified);
}
