#include "netsetup/engine/api/cm_api.h"

namespace {

constexpr net::Module kUnit{"OVCMApi", "OVCMApi"};

}  // namespace

COVCMApi::COVCMApi() { controller_.SetApi(this); }

void COVCMApi::Initialize(COVCMApiConfig* config, IOVCustomCallbackIF* custom) try {
  controller_.Initialize(this, config, custom);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVCMApi::Terminate() try { controller_.Terminate(); } catch (...) {
  net::ConvertAtBorder(kUnit);
}

COVString COVCMApi::GetConst(const char* name, const char* moduleName, const char* instancePath) {
  COVString value;
  controller_.GetConst(name, value, moduleName, instancePath);
  return value;
}

COVModuleInstance* COVCMApi::Probe(IOVFunctionListener* listener, COVTargetList* list, const char* packetListName,
                                   const char* instanceName, COVModuleParamCollection* params) try {
  if (!listener) net::Throw<EOVInvalidParamException>(kUnit);
  return controller_.ExecFunction(nullptr, instanceName ? instanceName : "Probe",
                                  packetListName ? packetListName : "Probe", listener, nullptr, list, params, nullptr,
                                  nullptr);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}

void COVCMApi::GetVersion(std::uint8_t* major, std::uint8_t* minor) {
  if (!major || !minor) net::Throw<EOVInvalidParamException>(kUnit);
  *major = 1;
  *minor = 0;
}

void COVCMApi::AddModuleStaticLibrary(const char* name, COVModule* module) try {
  controller_.AddModuleStaticLibrary(name, module);
} catch (...) {
  net::ConvertAtBorder(kUnit);
}
