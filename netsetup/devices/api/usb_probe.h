// The USB side of a search: one pass on a thread of its own, which has the USB driver wrapper make a connection for
// every printer that speaks the configuration service, and hands each to its callback.
#pragma once

#include "net/base/api/thread.h"
#include "netsetup/devices/api/ecm_types.h"

class COVECM;
class COVECMUSBProbe;
class IOVECMUSBConnectionIF;

class IOVECMUSBProbeCallbackIF {
 public:
  virtual void OnUSBProbe(COVECMUSBProbe* /*probe*/, IOVECMUSBConnectionIF* /*connection*/) {}
  virtual ~IOVECMUSBProbeCallbackIF() = default;
};

class COVECMUSBProbe : public COVThread {
 public:
  COVECMUSBProbe() = default;
  COVECMUSBProbe(const COVECMUSBProbe&) = delete;
  COVECMUSBProbe& operator=(const COVECMUSBProbe&) = delete;
  ~COVECMUSBProbe() override;

  // Throws OVECM_RESULT_INVALID_ARGUMENT (as an unexpected failure) for a null argument.
  virtual void Initialize(COVECM* owner, IOVECMUSBProbeCallbackIF* callback);
  virtual void Terminate();
  // Ends a pass that still runs, then starts one, unless the manager's options keep USB off. Throws
  // OVECM_RESULT_NOT_INITIALIZED (as an unexpected failure) before Initialize.
  virtual void StartUSBProbe();
  virtual void StopUSBProbe();

 protected:
  void OnThread(void* argument) override;

 private:
  COVECM* owner_ = nullptr;
  IOVECMUSBProbeCallbackIF* callback_ = nullptr;
};
