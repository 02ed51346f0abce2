// The framework's device record: every record that the device communication manager makes comes from the factory
// below, so every device the framework meets is a COVEFWNIFInfo.
#pragma once

#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/nif_info.h"

class COVEFW;

class COVEFWNIFInfo : public COVECMNIFInfo {
 public:
  explicit COVEFWNIFInfo(COVCMApi* api) : COVECMNIFInfo(api) {}
  void* GetObject() override { return this; }

  virtual COVEFW* GetOwnerOVEFWInstance() const { return m_pOwnerOVEFWInstance; }
  virtual void SetOwnerOVEFWInstance(COVEFW* fw) { m_pOwnerOVEFWInstance = fw; }

 private:
  COVEFW* m_pOwnerOVEFWInstance = nullptr;
};

class COVEFWNIFInfoFactory : public IOVECMNIFInfoFactoryIF {
 public:
  COVECMNIFInfo* CreateNIFInfo(COVECM* /*manager*/, COVECMApi* engine) override {
    auto* record = new COVEFWNIFInfo(engine);
    record->SetOwnerOVEFWInstance(m_pOwnerOVEFWInstance);
    return record;
  }
  void DestroyNIFInfo(COVECM* /*manager*/, COVECMApi* /*engine*/, COVECMNIFInfo* record) override { delete record; }
  virtual void SetOwnerOVEFWInstance(COVEFW* fw) { m_pOwnerOVEFWInstance = fw; }
  virtual COVEFW* GetOwnerOVEFWInstance() const { return m_pOwnerOVEFWInstance; }

 private:
  COVEFW* m_pOwnerOVEFWInstance = nullptr;
};
