// A response document of the configuration service: its first byte picks the operation, whether WS-Addressing was
// asked for and the command whose properties the answer fills; the rest is the document. Reading it and converting
// its data gives a result code, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "net/base/api/memory_stream.h"
#include "netsetup/devices/api/ecm.h"
#include "netsetup/devices/api/ocss_converter.h"
#include "netsetup/devices/api/ocss_manager.h"
#include "tests/support/api/folders.h"

namespace {

constexpr const char* kMessage = "urn:uuid:4a2b9f00-0000-4000-8000-00000000000a";
// Six bits of the first input byte index this table, so reordering it changes what a stored input
// tests.
constexpr _OVECM_COMMAND kCommands[] = {OVECM_COMMAND_GetListInfo,     OVECM_COMMAND_GetDetail,
                                        OVECM_COMMAND_RefreshSSIDList, OVECM_COMMAND_GetWirelessLANInfo,
                                        OVECM_COMMAND_CheckPassword,   OVECM_COMMAND_GetNetworkDiagnosis,
                                        OVECM_COMMAND_SetDetail,       OVECM_COMMAND_SetupWebService};

// Built once and shared by all runs. The callback is declared before the manager that is given its
// address, so it is destroyed after it.
struct Setting {
  Setting() {
    const std::filesystem::path root = test::Home() / "fuzz-root";
    std::filesystem::create_directories(root);
    // Overwriting lets a run start in a folder where an earlier one left its copy; otherwise the
    // copy would throw.
    std::filesystem::copy_file(OVRES_PACKAGE, root / "ovres200.dat", std::filesystem::copy_options::overwrite_existing);
    const OVECMOptionMap options{{"Initialize.RootDir", COVString(root.c_str())},
                                 {"Initialize.DisableLocalizeUtility", "true"},
                                 {"Initialize.XMLDefineFileConfFile", ""},
                                 {"Initialize.USBDriverWrapper.Disable", "true"}};
    if (manager.Initialize(&callback, nullptr, nullptr, &options) != OVECM_RESULT_SUCCESS) std::abort();
  }
  ~Setting() { manager.Terminate(); }
  IOVECMCallbackIF callback;
  COVECM manager;
  COVEFWOCSSXMLConverter converter;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setting setting;
  if (size < 1 || size > 64 * 1024) return 0;
  // Bit 0 is the operation, bit 1 the addressing, the rest the command: 0x0D gives SetData, no
  // addressing, and 3, which is GetWirelessLANInfo.
  const auto operation = (data[0] & 1) ? OCSS_OPERATION_SetData : OCSS_OPERATION_GetData;
  const bool wsa = (data[0] & 2) != 0;
  const _OVECM_COMMAND command = kCommands[(data[0] >> 2) % std::size(kCommands)];

  COCSSOperation reader;
  reader.SetWSAInfo(wsa, kMessage);
  COVMemoryStream answer;
  // The reader puts the data it extracts into this stream, which the converter then takes as its
  // input, so it is set before the analysis.
  reader.SetAnswerStream(&answer);
  COVMemoryStream response;
  response.Open(OPEN_MODE_WRITE);
  response.Write(data + 1, static_cast<std::int32_t>(size - 1));
  response.Close();
  const _OVECM_RESULT read = ovecm::Guarded([&] { reader.analyzeSOAPResponseMessage(operation, response); });
  // A device error that still carried data goes on to the conversion; any other failure, or an
  // empty answer, ends the run here.
  if ((read != OVECM_RESULT_SUCCESS && read != OVECM_RESULT_DEVICE_ERROR) || answer.GetDataLength() == 0) return 0;

  auto* record = dynamic_cast<COVECMNIFInfo*>(setting.manager.GetOVECMApi()->CreateTarget());
  if (record == nullptr) std::abort();
  // These properties are in place before the conversion, which gets the record as well as the
  // answer.
  record->SetPropertyString("USB.ModelName", "Fuzz");
  record->SetPropertyString("OVPC.00_0008.SupportTopology", "4");
  record->SetPropertyString("SupportDevice", "16");
  const _OVECM_RESULT converted =
      setting.converter.CreatePropertyTree(answer, *record, OVECM_CONNECT_TYPE_OCSS_USB, command, operation);
  // Refusing the data is a valid outcome; only the unexpected result counts as a failure.
  if (converted == OVECM_RESULT_UNEXPECTED) std::abort();
  // The manager outlives this run, so the record is handed back before the next input; the early
  // returns above come before it is created.
  setting.manager.RemoveNIFInfo(record);
  return 0;
}
