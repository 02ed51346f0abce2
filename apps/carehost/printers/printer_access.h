// CareHost finds the printer it serves, and reads its serial, on its own: a search of the print queues through its
// own copy of the printer I/O plug-in, and two questions about a printer named by its device ID.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/carehost/host_printer_access.h"
#include "platform/core/api/property_list.h"
#include "printer/xio/api/client.h"

namespace carehost::printers {

class IOManagerDelegate {
 public:
  virtual ~IOManagerDelegate() = default;
  virtual void LoadPrinterList(const platform::PropertyList& printers) = 0;
};

// The plug-in work: the search, and a printer's status by its address.
class IOManager {
 public:
  // The application's resources hold "PortRelay.plugin" and "SupportInvitationList.xml".
  explicit IOManager(std::string resources);
  ~IOManager();

  void SetDelegate(IOManagerDelegate* delegate) { delegate_ = delegate; }
  // 0 when the search runs; -10 without the plug-in or the invitation list; -1 when no search can be made.
  int DoSearchPrinter();
  void DoSearchEnd();
  // Reads the printer's status into a buffer of kStatusBufferSize bytes: the first non-zero status, else 0.
  int PrinterStatus(char* buffer, const platform::Bytes& address);

 private:
  static void StaticPrnInfoHandler(void* context, const platform::PropertyList* info);
  void PrnInfoHandler(const platform::PropertyList& info);
  std::string PluginPath() const;

  std::string resources_;
  IOManagerDelegate* delegate_ = nullptr;
  std::optional<platform::PropertyList> invitationConfig_;
  std::unique_ptr<printer::xio::MakeXIOPortInfo> xioInfo_;
  std::int32_t pmCount_ = -1;
};

class TmoPrinterAccessController : public HostPrinterAccess, private IOManagerDelegate {
 public:
  explicit TmoPrinterAccessController(std::string resources);

  void SetDelegate(PrinterSearchDelegate* delegate) {
    if (delegate) delegate_ = delegate;
  }
  int LoadPrinterInformation() override;
  bool IsInvitationKind(const std::string& deviceID) override;
  std::optional<std::string> PrinterSerial(const std::string& deviceID) override;

  // The printers that the last search found with a device ID; empty before.
  platform::PropertyList::Array PrinterList() const;
  std::vector<std::string> DeviceIDList() const;

 private:
  void LoadPrinterList(const platform::PropertyList& printers) override;
  std::optional<platform::PropertyList> EntryOf(const std::string& deviceID) const;
  std::optional<std::string> SerialFromStatus(const platform::Bytes& address);

  PrinterSearchDelegate* delegate_ = nullptr;
  IOManager ioManager_;
  mutable std::mutex mutex_;  // the search answers on the plug-in's thread
  platform::PropertyList::Array printers_;
};

}  // namespace carehost::printers
