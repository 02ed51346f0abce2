// A reply to a request of one of the shipped layouts: its first byte picks the layout, its second the request's
// device number and whether it went to one device; the rest is the datagram. Checking and expanding it gives a
// verdict or one of the engine's exceptions, never a crash or a hang.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/base/api/xml_document.h"
#include "netsetup/engine/api/cm_api.h"
#include "netsetup/engine/api/property.h"
#include "netsetup/engine/api/target.h"
#include "netsetup/modules/api/ovpc.h"
#include "netsetup/modules/api/ovpc_module.h"

namespace {

// Formats and functions are filled in step, so one index picks a matching pair. The functions are
// owned here and deleted in the destructor; the formats are borrowed from the factory.
struct Setting {
  Setting() {
    config.SetDefineFilePath(OVRES_PACKAGE);
    api.Initialize(&config, nullptr);
    // The factory is initialized with the controller that the api supplies, so the api has to be
    // initialized first.
    params.SetModuleController(api.getModuleController());
    factory.Initialize(&params);
    COVXmlDocument document;
    for (const char* key : {"000000", "000005", "000010", "000020", "000056", "000058", "000093", "000100", "020000",
                            "0000A0", "000008", "000064"}) {
      COVPCPacketFormat* format = factory.GetPacketFormat(key);
      // A layout that the package lacks stops the run at once, as the pairs would otherwise be
      // incomplete.
      if (!format) std::abort();
      net::Owner<COVXmlElement> element(document.CreateElement("Function"));
      element->SetAttribute("deviceType", format->GetDeviceType());
      element->SetAttribute("function", format->GetFunction());
      element->SetAttribute("packetType", "Q");
      element->SetAttribute("saveDeviceNumber", "true");
      auto* function = new COVPCFunction;
      function->Analyzes(nullptr, element.get());
      formats.push_back(format);
      functions.push_back(function);
    }
  }
  // Teardown runs backwards: the functions, then the factory, then the api whose controller the
  // factory was given.
  ~Setting() {
    for (COVPCFunction* function : functions) delete function;
    factory.Terminate(&params);
    api.Terminate();
  }
  COVCMApiConfig config;
  COVCMApi api;
  COVModuleParamCollection params;
  COVMDOVPC factory;
  std::vector<COVPCPacketFormat*> formats;
  std::vector<COVPCFunction*> functions;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Setting setting;
  // Two bytes make the choices, and what remains may fill the packet buffer but not exceed it.
  if (size < 2 || size > 2 + COVPCPacket::kBufferSize) return 0;
  // With twelve layouts, a first byte of 25 picks index 1, the key 000005.
  const std::size_t pick = data[0] % setting.formats.size();
  COVTarget* target = setting.api.CreateTarget();
  // The mask leaves four device numbers: 0x00, 0x01, 0x80 and 0x81. The worker gets the same
  // number and MAC address below, so that target and request agree.
  target->GetRootProperty()->PathToProperty("OVPC.DeviceNumber", true)->Set(static_cast<std::uint8_t>(data[1] & 0x81));
  target->GetRootProperty()->PathToProperty("MACAddress", true)->Set("001B2C3D4E5F");
  COVPC worker(&setting.factory);
  COVModuleParamCollection params;
  params.SetTarget(target);
  params.SetModuleController(setting.api.getModuleController());
  worker.SetDeviceNumber(static_cast<std::uint8_t>(data[1] & 0x81));
  worker.SetMACAddress(COVMACAddress("001B2C3D4E5F"));
  COVPCPacket& request = worker.GetSendPacket();
  // The header is made from the worker, so its device number and address must be set before this.
  request.MakeHeader(&worker, setting.functions[pick]);
  request.WriteDataLength();
  COVPCPacket& reply = worker.GetRecvPacket();
  reply.Clear();
  reply.SetDataLength(0);
  // With only the two choice bytes, the reply stays empty and is checked as such.
  if (size > 2) reply.Write(data + 2, static_cast<std::int32_t>(size - 2));
  try {
    const std::int32_t verdict =
        worker.checkAndExpandReplyData(target, reply, request, setting.functions[pick], setting.formats[pick], nullptr);
    // The four verdicts 0 to 3 are all accepted, whatever the datagram holds.
    if (verdict < 0 || verdict > 3) std::abort();
  } catch (EOVException* error) {
    // Control goes on after the handler, so the target is destroyed on this path too.
    error->Destroy();
  }
  target->Destroy(false);
  return 0;
}
