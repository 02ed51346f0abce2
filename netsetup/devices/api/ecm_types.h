// What every part of the device layer shares: its result codes, the ways a command or a search reaches a device,
// the commands, the result callback interface, and the two ways a failure leaves an operation.
#pragma once

#include <cstdint>

#include "net/base/api/exception.h"
#include "net/base/api/string.h"

class COVECMNIFInfo;

// Answered by the layer's operations, and thrown as a plain value inside it.
enum _OVECM_RESULT : std::int32_t {
  OVECM_RESULT_SUCCESS = 0,
  OVECM_RESULT_FAILED = 1,
  OVECM_RESULT_NOT_INITIALIZED = 2,
  OVECM_RESULT_NOT_SUPPORTED = 3,
  OVECM_RESULT_INVALID_ARGUMENT = 4,
  OVECM_RESULT_COMMUNICATION = 6,
  OVECM_RESULT_AUTHENTICATION = 7,
  OVECM_RESULT_DEVICE_ERROR = 8,
  OVECM_RESULT_NOT_ACCEPTED = 9,
  OVECM_RESULT_TIMEOUT = 10,
  OVECM_RESULT_NOT_EXIST = 11,
  OVECM_RESULT_FILE_MISSING = 12,
  OVECM_RESULT_XML = 14,
  OVECM_RESULT_INTERNAL = 15,
  OVECM_RESULT_MEMORY = 16,
  OVECM_RESULT_STOPPED = 17,
  OVECM_RESULT_UNEXPECTED = 18,
};

// How a command reaches a device. Other values make a command answer OVECM_RESULT_NOT_SUPPORTED.
enum _OVECM_CONNECT_TYPE : std::int32_t {
  OVECM_CONNECT_TYPE_OVPC = 0,       // the configuration protocol over the LAN
  OVECM_CONNECT_TYPE_OCSS_USB = 1,   // the configuration service over USB
  OVECM_CONNECT_TYPE_OCSS_HTTP = 2,  // the configuration service over HTTP
};

// What a search covers. Other values are refused.
enum _OVECM_PROBE_CONNECT_TYPE : std::int32_t {
  OVECM_PROBE_CONNECT_TYPE_ALL = 0,
  OVECM_PROBE_CONNECT_TYPE_LAN = 1,
  OVECM_PROBE_CONNECT_TYPE_USB = 2,
};

enum _OVECM_COMMAND : std::int32_t {
  OVECM_COMMAND_CheckUnicast = 0,
  OVECM_COMMAND_GetSupportInformation = 1,
  OVECM_COMMAND_GetListInfo = 2,
  OVECM_COMMAND_GetPowerMgmtState = 3,        // a step of waking a sleeping device; reported to nobody
  OVECM_COMMAND_ExecutePowerMgmtCommand = 4,  // likewise
  OVECM_COMMAND_GetDetail = 5,
  OVECM_COMMAND_RefreshSSIDList = 6,  // a step of GetWirelessLANInfo; reported to nobody
  OVECM_COMMAND_GetWirelessLANInfo = 7,
  OVECM_COMMAND_CheckPassword = 8,
  OVECM_COMMAND_SetDetail = 9,
  OVECM_COMMAND_FactReset = 10,
  OVECM_COMMAND_RebootPolling = 11,
  OVECM_COMMAND_GetNetworkDiagnosis = 12,
  OVECM_COMMAND_SetupWebService = 13,
  OVECM_COMMAND_DeleteWebService = 14,
};
inline constexpr std::int32_t kOVECMCommandCount = 15;

// Where the layer's results arrive. Every operation does nothing unless overridden. The record belongs to the
// search: do not keep it past RemoveNIFInfo or RemoveAllNIFInfo. A command that was stopped reports nothing.
class IOVECMCallbackIF {
 public:
  virtual void OnProbe(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, bool /*unicast*/, bool /*alreadyReported*/) {}
  // A failure of the search itself: a request that could not go out, or an answer that could not be judged (a
  // script error in a search condition), which ends that part of the search. A search that finds nothing says
  // nothing; one that failed says so here.
  virtual void OnProbeFailed(_OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnCheckUnicast(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT, bool /*unicast*/) {}
  virtual void OnGetSupportInformation(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnGetListInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnGetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnGetWirelessLANInfo(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnCheckPassword(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnSetDetail(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnFactReset(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnRebootPolling(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT, bool /*unicast*/) {}
  virtual void OnGetNetworkDiagnosis(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnSetupWebService(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnDeleteWebService(COVECMNIFInfo*, _OVECM_CONNECT_TYPE, _OVECM_RESULT) {}
  virtual void OnCommandProgress(COVECMNIFInfo*, const COVString&, _OVECM_COMMAND, std::int32_t) {}
  virtual ~IOVECMCallbackIF() = default;
};

namespace ovecm {

inline constexpr net::Module Module(const char* className) { return {"OVECM", className}; }

// For `catch (...)` at an operation that answers a result: a thrown result comes back as it was, each known
// family of failure gives its code, and every caught EOVException is destroyed.
_OVECM_RESULT CurrentResult();
// The code of a failure that another owns: the same families as CurrentResult, nothing destroyed.
_OVECM_RESULT ResultOf(const EOVException& failure);

// Runs `work` (which answers a result or nothing) and answers its result, or the code of what it threw.
_OVECM_RESULT Guarded(auto&& work) {
  try {
    if constexpr (requires { static_cast<_OVECM_RESULT>(work()); }) {
      return static_cast<_OVECM_RESULT>(work());
    } else {
      work();
      return OVECM_RESULT_SUCCESS;
    }
  } catch (...) {
    return CurrentResult();
  }
}

// For `catch (...)` at an operation that fails by throwing: an EOVException goes on, anything else becomes one
// (a thrown result too, which counts as of no known class here).
[[noreturn]] inline void ConvertAtBorder(net::Site site) { net::ConvertAtBorder(site); }

}  // namespace ovecm
