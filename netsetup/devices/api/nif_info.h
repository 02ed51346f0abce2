// One network interface of a found device: an engine target that the manager's engine makes through its factory.
#pragma once

#include "netsetup/devices/api/ecm_types.h"
#include "netsetup/engine/api/target.h"

class COVECM;

class COVECMNIFInfo : public COVTarget {
 public:
  COVECMNIFInfo() = default;
  explicit COVECMNIFInfo(COVCMApi* api) : COVTarget(api) {}
  ~COVECMNIFInfo() override = default;

  virtual void SetOVECM(COVECM* manager) { manager_ = manager; }
  virtual COVECM* GetOVECM() const { return manager_; }

  // Whether the host has been told of this record by OnProbe.
  virtual bool IsProbeCallbackCompletion() const { return probeReported_; }
  virtual void SetProbeCallbackCompletion(bool reported) { probeReported_ = reported; }

 private:
  COVECM* manager_ = nullptr;
  bool probeReported_ = false;
};

class COVECMNIFInfoList : public COVTargetList {
 public:
  using COVTargetList::COVTargetList;
};
