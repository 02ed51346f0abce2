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

class StandIn : public PrinterAccessController {
 public:
  explicit StandIn(PropertyList fixture) : fixture_(std::move(fixture)) {}
  ~StandIn() override {
    if (search_.joinable()) search_.join();
  }
  void SetDelegate(PrinterAccessDelegate* delegate) override {
    if (delegate) delegate_ = delegate;
  }
  int LoadPrinterInformation() override { return Search(false); }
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
  std::optional<std::string> PrinterSerialFromStatusReply40Header(const Bytes& address) override {
    return Field(address, "Serial40");
  }
  std::optional<std::string> PrinterSerialFromStatusReply(const Bytes& address) override {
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

OLVEX_EXPORT printer::link::PrinterAccessController* OlvexPrinterAccessControllerCreate(const char*) {
  return platform::ExportGuard(static_cast<printer::link::PrinterAccessController*>(nullptr),
                               []() -> printer::link::PrinterAccessController* {
                                 auto fixture = printer::link::Fixture();
                                 return fixture ? new printer::link::StandIn(std::move(*fixture)) : nullptr;
                               });
}

OLVEX_EXPORT void OlvexPrinterAccessControllerDestroy(printer::link::PrinterAccessController* controller) {
  platform::ExportGuard([controller] { delete controller; });
}
