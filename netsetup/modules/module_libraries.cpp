// The modules compiled into NetSetupWizard's engine.
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/modules/api/exec_func_module.h"
#include "netsetup/modules/api/ovpc_module.h"
#include "netsetup/modules/api/probe_module.h"
#include "netsetup/modules/api/reboot_polling_module.h"
#include "netsetup/modules/api/sock_module.h"

void COVCMApi::InitializeModuleLibraries(COVCMApi& api) {
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDExecFunc", COVMDExecFunc);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDProbe", COVMDProbe);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDRebootPolling", COVMDRebootPolling);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDOVPC", COVMDOVPC);
  OV_ADD_MODULE_STATIC_LIBRARY(api, "OVMDSock", COVMDSock);
}
