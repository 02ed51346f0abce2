// A stand-in for PrinterLink in tests: it answers every search and read from a property-list fixture that
// OLVEX_PRINTERLINK_FIXTURE names, so that the updater meets the printers and scanners a test lays out.
//
// The fixture: "PrinterList", "NoConfPrinterList" and "NoConfScannerList" (arrays of information dictionaries),
// and "Printers", address (as text) -> {"AppletData", "Serial40", "Serial", "D4Serial", "USBID", "Firmware"}.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/api/export.h"
#include "printer/link/api/printer_access.h"

namespace printer::link {
namespace {

std::optional<PropertyList> Fixture() {
  const char* path = std::getenv("OLVEX_PRINTERLINK_FIXTURE");
  if (!path || !*path) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  const std::string bytes = text.str();
  auto parsed = PropertyList::Parse(platform::AsBytes(bytes));
  if (!parsed) return std::nullopt;
  return std::move(parsed.value);
}

class StandIn : public OlvexPrinterAccessController {
 public:
  explicit StandIn(PropertyList fixture) : fixture_(std::move(fixture)) {}
  ~StandIn() override {
    if (search_.joinable()) search_.join();
  }
  void SetDelegate(PrinterAccessDelegate* delegate) override {
    if (delegate) delegate_ = delegate;
  }
  PrinterAccessDelegate* Delegate() const override { return delegate_; }
  int LoadPrinterInformation() override { return Search(false); }
  int LoadPrinterInformation(unsigned int, const std::string&, const std::string&) override { return Search(false); }
  bool IsPrinterConnecting() const override { return running_; }
  int LoadNoConfigPrinterList() override { return Search(true); }
  std::optional<PropertyList> PrinterList() override { return List("PrinterList"); }
  std::optional<PropertyList> NoConfPrinterList() override { return List("NoConfPrinterList"); }
  std::optional<PropertyList> NoConfScannerList() override { return List("NoConfScannerList"); }
  std::optional<Bytes> AppletDataWithAddress(const Bytes& address) override {
    const auto data = Field(address, "AppletData");
    constexpr std::string_view kHead = "@BDC PS\r\ncd:";
    if (!data || data->size() <= kHead.size() || data->compare(0, kHead.size(), kHead) != 0) return std::nullopt;
    return Bytes(data->begin(), data->end());
  }
  std::optional<std::string> PrinterSerialFromStatusReply40HeaderFromAddress(const Bytes& address) override {
    return Field(address, "Serial40");
  }
  std::optional<std::string> PrinterSerialFromStatusReplyFromAddress(const Bytes& address) override {
    return Field(address, "Serial");
  }
  std::optional<std::string> PrinterSerialFromD4Reply(const Bytes&, const Bytes& address) override {
    return Field(address, "D4Serial");
  }
  std::optional<std::string> PrinterUsbIdFromD4Reply(const Bytes&, const Bytes& address) override {
    return Field(address, "USBID");
  }
  std::optional<Bytes> PrinterFirmwareVersion(const Bytes& address, int) override {
    const auto firmware = Field(address, "Firmware");
    return firmware ? std::optional(Bytes(firmware->begin(), firmware->end())) : std::nullopt;
  }
  std::optional<std::string> CopyScannerFirmwareVersionFromIpAddress(const std::string&) override {
    return std::nullopt;
  }

  // The updater uses none of these: the stand-in answers nothing to them.
  void SetPrinterList(const PropertyList*) override {}
  void SetNoConfPrinterList(const PropertyList*) override {}
  void SetNoConfScannerList(const PropertyList*) override {}
  std::optional<std::vector<std::string>> DeviceIDList() override { return std::nullopt; }
  std::optional<PropertyList> PrinterInformationDictionary(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PrinterSerial(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PrinterSerialFromD4Reply(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PrinterUsbIdFromD4Reply(const std::string&) override { return std::nullopt; }
  std::optional<std::string> PrinterSerialFromStatusReply(const std::string&) override { return std::nullopt; }
  bool IsInvitationKind(const std::string&) override { return false; }
  bool IsDriverLogForInvitationKind(const std::string&) override { return false; }
  bool IsPacketTypeOVD4(const std::string&) override { return false; }
  std::optional<int> ReplacedCartridgeNumber(const Bytes&) override { return std::nullopt; }
  std::optional<std::string> ServerSendDeviceID(const std::string&) override { return std::nullopt; }
  std::optional<std::string> CutStringFromString(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  bool IsDriverLogSupportInvitationKind(const std::string&) override { return false; }
  std::optional<Bytes> KuriloDataWithAddress(const Bytes&) override { return std::nullopt; }
  std::optional<Bytes> StatusReplyDataWithAddress(const Bytes&) override { return std::nullopt; }
  std::optional<Bytes> CsicDataWithAddress(const Bytes&) override { return std::nullopt; }
  std::optional<std::vector<Bytes>> IiDataWithAddress(const Bytes&, std::uint8_t) override { return std::nullopt; }
  std::optional<Bytes> AppletExtensionDataWithAddress(const Bytes&) override { return std::nullopt; }
  int AppletExtensionDataWithAddress(const Bytes&, std::int16_t, Bytes*) override { return -1; }
  int SendCommand(const Bytes&, Bytes*, std::int8_t, std::int8_t) override { return -1; }
  std::optional<PropertyList> EConvertPrinterData(const PropertyList&) override { return std::nullopt; }
  std::optional<std::string> EConvertDeviceID(const std::string&) override { return std::nullopt; }
  bool EIsD4DataCorrect(const Bytes&) override { return false; }
  std::optional<Bytes> EExtensionDataFromD4Reply(const Bytes&) override { return std::nullopt; }
  int EExtensionCdDataSize(const Bytes&, std::uint8_t*, std::uint8_t*) override { return -1; }
  bool ECanGetSerialOrUSBID(const PropertyList&) override { return false; }
  int ED4DataVersion(const Bytes&) override { return 7; }
  std::optional<std::string> EStringFromStatusReply(const Bytes&, std::uint8_t) override { return std::nullopt; }
  std::optional<std::string> ESerialFromStatusReplyData(const Bytes&) override { return std::nullopt; }
  std::optional<std::string> ESerialFromStatusReplyData40(const Bytes&) override { return std::nullopt; }
  std::optional<std::string> EUsbIdFromD4Data(const Bytes&, const Bytes&) override { return std::nullopt; }
  std::optional<std::string> ESerialFromD4Data(const Bytes&, const Bytes&) override { return std::nullopt; }

 private:
  int Search(bool noConfiguration) {
    if (running_.exchange(true)) return -1;
    if (search_.joinable()) search_.join();
    search_ = std::thread([this, noConfiguration] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      running_ = false;
      PrinterAccessDelegate* delegate = delegate_;
      if (!delegate) return;
      if (noConfiguration) {
        delegate->DidLoadNoConfPrinterList();
      } else {
        delegate->DidLoadPrinterList();
      }
    });
    return 0;
  }
  std::optional<PropertyList> List(const char* key) const {
    const PropertyList* list = fixture_.Find(key);
    const auto* array = list ? list->As<PropertyList::Array>() : nullptr;
    if (!array || array->empty()) return std::nullopt;
    return *list;
  }
  std::optional<std::string> Field(const Bytes& address, const char* key) const {
    const std::string name(address.begin(), address.end());
    const PropertyList* printers = fixture_.Find("Printers");
    const PropertyList* printer = printers ? printers->Find(name) : nullptr;
    const std::string* value = printer ? printer->Find<std::string>(key) : nullptr;
    if (!value || value->empty()) return std::nullopt;
    return *value;
  }

  PropertyList fixture_;
  std::atomic<PrinterAccessDelegate*> delegate_{nullptr};
  std::atomic<bool> running_{false};
  std::thread search_;
};

}  // namespace
}  // namespace printer::link

OLVEX_EXPORT printer::link::OlvexPrinterAccessController* OlvexPrinterAccessController_Create(const char*) {
  return platform::ExportGuard(static_cast<printer::link::OlvexPrinterAccessController*>(nullptr),
                               []() -> printer::link::OlvexPrinterAccessController* {
                                 auto fixture = printer::link::Fixture();
                                 return fixture ? new printer::link::StandIn(std::move(*fixture)) : nullptr;
                               });
}

OLVEX_EXPORT void OlvexPrinterAccessController_Destroy(printer::link::OlvexPrinterAccessController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}
