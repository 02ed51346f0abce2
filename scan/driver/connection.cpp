#include "scan/driver/connection.h"

#include "scan/driver/api/work_file.h"
#include "scan/shared/api/connection_prefs.h"
#include "scan/shared/api/model_files.h"
#include "scan/shared/api/temp_connection.h"

namespace PMDD {
namespace {

constexpr std::size_t kLongestKey = 31;

ConnectionType MachineWideConnection(const FSSpec* dataSourceFile) {
  if (!dataSourceFile) return ConnectionType::kRefused;
  const auto file = MachineSettingsFile(*dataSourceFile);
  std::uint8_t useNetwork = 0;
  const bool network = file && OlGetResSettingUseNet(&*file, &useNetwork) && useNetwork != 0;
  return network ? ConnectionType::kNetwork : ConnectionType::kLocal;
}

}  // namespace

ConnectionType GetConnectionType(const RegInfo& reg) {
  CSettingPrefs settings(reg.pSettingsSpec);
  if (settings.Open()) {
    OlSettingPrefs record{};
    if (!settings.GetPrefsData(&record)) return ConnectionType::kLocal;
    if (record != OlSettingPrefs{.version = kNewRecordVersion}) {
      return record.useNetwork == 1 ? ConnectionType::kNetwork : ConnectionType::kLocal;
    }
    settings.Close();
    const OSErr deleted = DeleteFileRetry(*reg.pSettingsSpec);
    if (deleted != platform::kNoErr && deleted != platform::kFileNotFound) return ConnectionType::kRefused;
  }
  return MachineWideConnection(reg.pDataSourceSpec);
}

TemporaryConnection::TemporaryConnection(const FSSpec& dataSourceFile)
    : key_(ModelName(dataSourceFile).substr(0, kLongestKey)) {}

ConnectionType TemporaryConnection::Override(ConnectionType stored) const {
  char address[kTempAddressSize] = {};
  if (!OlGetTempIPAddress(key_.c_str(), address, sizeof address)) {
    return OlGetTempLocalUse(key_.c_str()) ? ConnectionType::kLocal : stored;
  }
  Forget(ConnectionType::kLocal);
  if (address[0] != '\0') return ConnectionType::kNetwork;
  Forget(ConnectionType::kNetwork);
  return stored;
}

void TemporaryConnection::Forget(ConnectionType failed) const {
  (failed == ConnectionType::kNetwork ? OlDeleteTempIPAddress : OlDeleteTempLocalUse)(key_.c_str());
}

}  // namespace PMDD
