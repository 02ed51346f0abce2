// Where the framework's results arrive. Every operation does nothing unless overridden, so a receiver takes only what
// it needs. The device record is good during the call only: look it up by MAC address afterwards.
#pragma once

#include "net/base/api/string.h"
#include "netsetup/framework/api/types.h"

class COVEFWNIFInfo;

class IOVEFWCallbackIF {
 public:
  // On the framework's worker thread, at the end of initialising (also when it failed) and of terminating.
  virtual void OnInitialize(_OVEFW_RESULT /*result*/) {}
  virtual void OnTerminate() {}
  // On the communication manager's threads.
  virtual void OnProbe(COVEFWNIFInfo* /*nif*/, COVString /*mac*/, _OVEFW_CONNECT_TYPE /*connectType*/,
                       bool /*isUnicast*/, bool /*nifInfoUpdated*/) {}
  virtual void OnCheckUnicast(COVEFWNIFInfo* /*nif*/, COVString /*mac*/, _OVEFW_CONNECT_TYPE /*connectType*/,
                              _OVEFW_RESULT /*result*/, bool /*isUnicast*/) {}
  virtual void OnGetSupportInformation(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnGetListInfo(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnGetDetail(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnGetWirelessLANInfo(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnCheckPassword(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnSetDetail(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnFactReset(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnRebootPolling(COVEFWNIFInfo* /*nif*/, COVString /*mac*/, _OVEFW_CONNECT_TYPE /*connectType*/,
                               _OVEFW_RESULT /*result*/, bool /*isUnicast*/) {}
  virtual void OnGetNetworkDiagnosis(COVEFWNIFInfo*, COVString, _OVEFW_CONNECT_TYPE, _OVEFW_RESULT) {}
  virtual void OnCommandProgress(COVEFWNIFInfo*, COVString, _OVEFW_COMMAND, int /*progress*/) {}
  // On the thread of the page operation whose transition failed.
  virtual void OnInternalError(_OVEFW_ERROR /*error*/) {}
  // On the cable-less setup manager's thread.
  virtual void OnExecuteCablelessSetup(_OVECS_RESULT /*result*/, COVEFWNIFInfo* /*nif*/,
                                       _OVEASYAPP_EXIT_CODE /*exitCode*/) {}
  virtual void OnCablelessSetupProgress(_OVECS_STEP /*step*/) {}
  virtual void OnUpdateButtonsInCablelessSetup() {}
  virtual ~IOVEFWCallbackIF() = default;
};
