// CareHost's picture of the local print queues and of the maker's drivers behind them: for each queue its name,
// model, device ID, driver release and the driver's description file, from which follow whether a supported inkjet
// driver serves it, its utility program and its invitation kind. Built once, when it is made.
//
// Drivers lie below "/Library/Printers/OLVEX", by the major number of their release: 0 to 2 in the folder itself,
// 3 to 7 in "InkjetPrinter/PrintingModule" (a module's "SupportPrinters" files, or its information file), 8 and
// above in "InkjetPrinter2/SupportPrinters" (each bundle's "SupportPrinter.xml").
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/carehost/printers/queues.h"

namespace carehost::printers {

struct DriverVersion {
  std::uint8_t majorRev = 0, minorAndBugRev = 0, stage = 0, nonRelRev = 0;
  std::uint32_t Packed() const;
};

struct PrinterInfo {
  std::string versionText;
  DriverVersion version;
  std::optional<std::string> supportPrinterPath;  // the driver's description file
  std::optional<std::string> bundlePath;          // the driver bundle that holds it
  bool supported = false;                         // a description file, and a major release that is not 0
};

class PrinterInfoData {
 public:
  // The picture of the print system's queues now.
  PrinterInfoData();
  // Of these queues, with the drivers below `driverRoot` (the installation's maker's printer folder unless named).
  explicit PrinterInfoData(const std::vector<Queue>& queues, std::string driverRoot = {});

  // "a b" without "b": the string without every separator; nullopt when either is empty.
  static std::optional<std::string> CutStringFromString(std::string_view text, std::string_view separator);
  // Without a leading "OLVEX " and without the words that begin with "(".
  static std::string CutOLVEXandParentheses(std::string_view text);
  static std::string CutParentheses(std::string_view text);

  std::optional<std::string> PrinterNameFrom(const std::string& id) const;
  std::optional<std::string> PrinterModelNameFrom(const std::string& id) const;
  std::optional<std::string> QueueName(const std::string& model) const;
  int PrinterStateWithQueuname(const std::string& id) const;

  std::vector<std::string> InkjetPrinterListAsQueuName() const;
  std::vector<std::string> IndicateInkjetPrinterListAsQueuName() const;
  std::vector<std::string> NonInkJetPrintersAsQueuName() const;
  std::vector<std::string> NonInkJetPrintersAsModelname() const;

  // The same questions by model name: of the first queue whose model name it is (`QueueName`).
  bool CheckDriverSupport(const std::string& model) const;
  std::optional<std::string> PrinterDeviceURI(const std::string& model) const;
  int PrinterInterfaceType(const std::string& model) const;
  std::optional<std::string> PrinterVersion(const std::string& model, std::array<std::uint8_t, 4>* packed) const;
  std::optional<std::string> PrinterDeviceID(const std::string& model) const;
  std::optional<std::string> DeveiceImageURL(const std::string& model) const;

  bool CheckDriverSupportWith(const std::string& id) const;
  std::optional<std::string> PrinterDeviceURIWith(const std::string& id) const;
  // 6 for a remote queue, 1 for a local one, 0 for one that is not in the picture.
  int PrinterInterfaceTypeWith(const std::string& id) const;
  // The release text; `packed` gets the packed version, lowest byte first. Nullopt, and nothing written, for a
  // queue that is not in the picture.
  std::optional<std::string> PrinterVersionWith(const std::string& id, std::array<std::uint8_t, 4>* packed) const;
  std::optional<std::string> PrinterDeviceIDWith(const std::string& id) const;
  std::optional<std::string> PrinterFullDeviceIDWith(const std::string& id) const;
  std::vector<std::string> PrinterDeviceIdListWith(const std::vector<std::string>& ids) const;
  std::vector<std::string> PrinterNotDuplicationDeviceIdListWith(const std::vector<std::string>& ids) const;
  std::optional<std::string> DefaultPrinterQueueNameWith(const std::vector<std::string>& ids) const;
  std::optional<std::string> PrinterBundlePathWith(const std::string& id) const;
  std::optional<std::string> SupportPrinterPathWith(const std::string& id) const;
  // The printer's utility: the PPD's, else the driver bundle's "PMUtilityURL" with "%20" read as a space.
  std::optional<std::string> PrinterSTMPathWith(const std::string& id) const;
  bool IsValidSTM(const std::string& id) const;
  // A "file://" address of the printer's icon. For a release of 8 and above it is a resource of the icon bundle that
  // the description file names below "InkjetPrinter2/PrinterIcon", and nullopt when that bundle lacks it; below 8
  // it is the "Printer.icns" beside the driver's resources.
  std::optional<std::string> DeviceImageURLWith(const std::string& id) const;
  bool IsPrinterSupportedByMXP(const std::string& id) const;
  bool IsDeviceRegistered(const std::string& id) const;
  bool IsPrinterSupportInvitationKind(const std::string& id) const;

  // The print system's queue of that name as it is now, not as it was pictured; nullopt when there is none.
  static std::optional<Queue> CreatePMPrinterFromPrinterID(const std::string& id);

 private:
  struct Entry {
    Queue queue;
    std::string model;
    std::optional<std::string> deviceId, fullDeviceId;
    std::optional<PrinterInfo> info;  // nullopt: the driver's release could not be read
  };
  const Entry* Find(const std::string& id) const;
  std::string ByModel(const std::string& model) const;  // the queue's ID, or empty

  std::string driverRoot_;

  std::vector<Entry> entries_;  // in the print system's order
};

}  // namespace carehost::printers
