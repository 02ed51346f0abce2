// PrinterInformationAccess: one search through a facade of its own, and one notification with what it found.
#include "printer/link/information_access.h"

#include "platform/events/api/notification_center.h"

namespace printer::link {
namespace {

PropertyList Text(std::string text) { return PropertyList(std::move(text)); }

}  // namespace

InformationAccess::InformationAccess(std::unique_ptr<AccessController> facade) : facade_(std::move(facade)) {
  facade_->SetDelegate(this);
}

int InformationAccess::LoadPrinterInformation() {
  if (facade_->IsPrinterConnecting()) return kPrinterInformationBusy;
  return facade_->LoadPrinterInformation();
}

void InformationAccess::DidLoadPrinterList() {
  information_.reset();
  int code = kPrinterInformationEmpty;
  const std::optional<PropertyList> list = facade_->PrinterList();
  PropertyList::Array entries;
  if (const auto* array = list ? list->As<PropertyList::Array>() : nullptr; array && !array->empty()) {
    code = 0;
    for (const PropertyList& printer : *array) {
      const std::string* name = printer.Find<std::string>(xio::kInfoPrinterName);
      if (!name || name->empty()) continue;
      const Bytes* found = printer.Find<Bytes>(xio::kInfoAddress);
      const Bytes address = found ? *found : Bytes();
      const Bytes* replyFound = printer.Find<Bytes>(xio::kInfoD4CDReply);
      const Bytes reply = replyFound ? *replyFound : Bytes();
      PropertyList entry;
      entry.Set("ModelName", Text(*name));
      std::string type = "Serial";
      std::optional<std::string> id = facade_->PrinterSerialFromD4Reply(reply, address);
      if (!id || id->empty()) {
        id = facade_->PrinterUsbIdFromD4Reply(reply, address);
        type = "USBID";
      }
      if (!id || id->empty()) {
        id = facade_->PrinterSerialFromStatusReplyFromAddress(address);
        type = "Serial";
      }
      if (id && !id->empty()) {
        entry.Set("IDKey", Text(*id));
        entry.Set("IDType", Text(type));
      }
      entries.push_back(std::move(entry));
    }
    information_ = PropertyList(entries);
  }
  PropertyList error;
  error.Set("domain", Text(kPrinterInformationErrorDomain));
  error.Set("code", PropertyList(std::int64_t{code}));
  PropertyList info;
  info.Set("error", std::move(error));
  if (!entries.empty()) info.Set("informationArray", PropertyList(std::move(entries)));
  platform::NotificationCenter::Default().Post(kPrinterInformationDidEndNotification,
                                               static_cast<PrinterInformationAccess*>(this), info);
}

}  // namespace printer::link
