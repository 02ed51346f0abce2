// The printer information loader behind PrinterInformationAccess_Create.
#pragma once

#include <memory>
#include <optional>

#include "printer/link/api/printer_access.h"
#include "printer/link/facade.h"

namespace printer::link {

class InformationAccess final : public PrinterInformationAccess, public PrinterAccessDelegate {
 public:
  explicit InformationAccess(std::unique_ptr<AccessController> facade);

  int LoadPrinterInformation() override;
  std::optional<PropertyList> PrinterInformation() override { return information_; }
  bool IsPrinterConnecting() override { return facade_->IsPrinterConnecting(); }

  void DidLoadPrinterList() override;

 private:
  std::unique_ptr<AccessController> facade_;
  std::optional<PropertyList> information_;
};

}  // namespace printer::link
