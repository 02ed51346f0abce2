/*
 * Finds the printers and scanners connected to this machine and answers questions about their
 * models, serials and firmware. PrinterInfoManager loads a framework bundle, drives its controller
 * through facade_ and waits for searches on the run loop. RegistrationModelList is the main path:
 * it reads the print queues, runs the search without configuration, adds the scanners and caches
 * the joined list. LoadPrinterInformation is a separate path that fills connected_, from which the
 * lookups by serial answer. Searches and the filling of the caches run under mutex_, and debug
 * settings can add dummy devices or leave real ones out.
 */
#include <algorithm>
#include <chrono>

#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "update/devices/api/devices.h"

#include "update/devices/api/io_access.h"
#include "update/devices/api/print_system.h"
#include "update/devices/api/wxci2.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update::devices {
namespace {

// Keeps the order in which values were first seen, which a set would lose. The comparison is
// exact, so "A1" and "a1" both stay in the list.
void AppendOnce(std::vector<std::string>& list, const std::string& value) {
  if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The address may be stored as raw bytes or as text. Text is copied byte for byte, not parsed, so
// "10" becomes 0x31 0x30. A missing entry or another type gives empty bytes, which the callers
// take as no address.
platform::Bytes AddressOf(const PropertyList& entry) {
  const PropertyList* address = entry.Find("InfoAddress");
  if (!address) return {};
  if (const auto* bytes = address->As<platform::Bytes>()) return *bytes;
  if (const auto* text = address->As<std::string>()) return platform::Bytes(text->begin(), text->end());
  return {};
}

// Returns a copy, so a loop can run over the result after the temporary list passed in is gone. No
// list, or a value that is not an array, gives an empty vector and the loop is skipped.
std::vector<PropertyList> Items(const std::optional<PropertyList>& list) {
  std::vector<PropertyList> items;
  if (const auto* array = list ? list->As<PropertyList::Array>() : nullptr) items = *array;
  return items;
}

}  // namespace

// Makes the manager on the first call that succeeds and returns the same one afterwards. A failure
// at any step returns null and is not remembered, so the next call tries the whole load again. The
// lock keeps two threads from creating two controllers.
PrinterInfoManager* PrinterInfoManager::Shared() {
  static std::mutex mutex;
  static PrinterInfoManager* shared = nullptr;
  const std::lock_guard lock(mutex);
  if (shared) return shared;
  const platform::BundlePtr app = ApplicationBundle();
  if (!app) return nullptr;
  const std::string path = app->FolderPath(platform::BundleFolder::kFrameworks) + "/" + printer::link::kFrameworkName;
  platform::BundlePtr bundle = platform::OpenBundle(path);
  if (!bundle || !bundle->Load()) return nullptr;
  printer::link::CreateController* create = nullptr;
  bundle->Bind(printer::link::kCreateControllerEntry, create);
  if (!create) return nullptr;
  const std::string resources = bundle->FolderPath(platform::BundleFolder::kResources);
  printer::link::OlvexPrinterAccessController* facade = create(resources.c_str());
  if (!facade) return nullptr;
  // The manager takes over the bundle because the controller's code lives in it: unloading it
  // while facade_ is in use would leave calls with nowhere to go.
  shared = new PrinterInfoManager(std::move(bundle), facade);
  return shared;
}

PrinterInfoManager::PrinterInfoManager(platform::BundlePtr bundle, printer::link::OlvexPrinterAccessController* facade)
    : bundle_(std::move(bundle)), facade_(facade) {
  facade_->SetDelegate(this);
}

// The controller goes back through the framework's own entry, as it was created there. The members
// are destroyed after this body, so bundle_ is still held while destroy runs.
PrinterInfoManager::~PrinterInfoManager() {
  printer::link::DestroyController* destroy = nullptr;
  bundle_->Bind(printer::link::kDestroyControllerEntry, destroy);
  if (destroy) destroy(facade_);
}

// Starts one of the two searches and runs this thread's loop until loading_ falls or the time is
// up. Results are not returned here: the caller reads them from facade_ afterwards.
bool PrinterInfoManager::WaitForSearch(bool noConfiguration) {
  // Raised before the start call. Raised after it, the flag would overwrite an end that was told
  // during the call, and the wait would run to its time-out.
  loading_ = true;
  const int started = noConfiguration ? facade_->LoadNoConfigPrinterList() : facade_->LoadPrinterInformation();
  // A search without configuration that cannot start still counts as done, so SearchPrinterInfo
  // goes on to read the list facade_ has. For the other search the same refusal gives false.
  if (started != 0) return noConfiguration;
  // The search without configuration gets 60 seconds, the other 30. Near the end the step shrinks
  // to the time left: with 40 ms remaining the loop waits 40 ms, not 100.
  const platform::Deadline deadline(std::chrono::seconds(noConfiguration ? 60 : 30));
  // The wait ends as soon as the search has told its end. The search may tell it from another thread, which does
  // not wake the loop, so the loop looks again at least every 100 ms.
  const auto loop = platform::RunLoop::Current();
  while (!loop->RunUntil([this] { return !loading_; },
                         std::min<platform::Duration>(deadline.Remaining(), std::chrono::milliseconds(100)))) {
    if (deadline.Passed()) {
      WriteLog(noConfiguration ? "### Load Printer timeout" : "Load Printer List timeout...");
      return false;
    }
  }
  return true;
}

// Collects the models of the installed print queues and, on the way, rebuilds queueModels_ (queue
// name to model) and notes RIDs. queueModels_ is cleared first so that removed queues disappear,
// while rids_ keeps its older entries.
std::vector<std::string> PrinterInfoManager::QueueModels() {
  std::vector<std::string> models;
  queueModels_.clear();
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsDummyPrinterExist()) {
    for (const std::string& id : debug->DeviceIdsFromQueuedPrinters()) {
      AppendOnce(models, id);
      if (auto queue = debug->CorrespondingPrinterObject(id, "DeviceID", "QueueName")) queueModels_[*queue] = id;
    }
    // Dummy queues can stand in for the real ones. Without this setting the real queues are added
    // after them, and a real queue of the same name replaces the dummy's entry in queueModels_.
    if (debug->IsIgnoreQueuedPrinters()) return models;
  }
  for (const QueuePpd& queue : ReadQueues()) {
    if (!queue.modelName || !Contains(Upper(*queue.modelName), "OLVEX")) continue;
    const auto model = TrimProduct(queue.product.value_or(""));
    if (!model) continue;
    AppendOnce(models, *model);
    if (!queue.queue.empty() && !model->empty()) queueModels_[queue.queue] = *model;
    if (queue.deviceId) {
      // The RID is filed under the model without its brand prefix, in either spelling: a model
      // "OLVEX 100" gets the key "100". SearchPrinterInfo looks the RID up by the converted model
      // name.
      const std::string key = RemoveFirst(RemoveFirst(*model, "OLVEX "), "Olvex ");
      if (auto rid = DeviceIdField(*queue.deviceId, "RID")) rids_[key] = *rid;
    }
  }
  return models;
}

// Adds the printers found by the search to the queue models given, without repeats. If the wait
// fails, the queue models still go on to the debug step and are returned.
std::vector<std::string> PrinterInfoManager::SearchPrinterInfo(std::vector<std::string> models) {
  if (WaitForSearch(true)) {
    for (const PropertyList& entry : Items(facade_->NoConfPrinterList())) {
      const auto name = TextOf(entry, "InfoPrinterName");
      if (!name) continue;
      const std::string model = ConvertModelName(*name);
      if (model.empty()) continue;
      AppendOnce(models, model);
      const std::string deviceId = TextOf(entry, "InfoDeviceID").value_or("");
      // A RID from the search replaces one that a queue has already supplied, and a model with no
      // RID so far gets none here. A CMD is stored for any model, as the queues supply none.
      if (rids_.count(model)) {
        if (auto rid = DeviceIdField(deviceId, "RID"); rid && !rid->empty()) {
          rids_[model] = *rid;
          WriteLog("*** IOModelName[" + model + "] RID=[" + *rid + "]");
        }
      }
      if (auto cmd = DeviceIdField(deviceId, "CMD"); cmd && !cmd->empty()) {
        cmds_[model] = *cmd;
        WriteLog("*** IOModelName[" + model + "] CMD=[" + *cmd + "]");
      }
    }
  }
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  // Clearing drops the queue models as well as the found ones. The dummies are added after it, so
  // they survive; in the other order they would be lost too.
  if (debug && debug->IsIgnoreFoundPrinters()) models.clear();
  if (debug && debug->IsDummyPrinterExist()) {
    for (const std::string& id : debug->ObjectsFromDummyPrinters("DeviceID")) models.push_back(id);
  }
  return models;
}

// Gives the models of printers and scanners together, printers first. The first non-empty result
// is cached in models_ and written to two property lists, so later calls neither search nor write
// again.
std::optional<std::vector<std::string>> PrinterInfoManager::RegistrationModelList() {
  const std::lock_guard lock(mutex_);
  if (models_) return models_;
  const std::vector<std::string> printers = SearchPrinterInfo(QueueModels());
  // Called for its side effect: it fills serialModels_ from the list that the search just before
  // it has loaded. It locks mutex_ again on this thread, so the mutex has to be one that its owner
  // may lock twice.
  SerialModelNameInfo();
  ScannerInfoManager& scanners = ScannerInfoManager::Shared();
  scanners.ReloadScannerList(facade_);
  const std::vector<std::string> scannerNames = scanners.ScannerNameList().value_or(std::vector<std::string>{});
  if (!printers.empty()) {
    printers_ = printers;
    std::vector<std::string> all = printers;
    all.insert(all.end(), scannerNames.begin(), scannerNames.end());
    models_ = all;
  } else if (!scannerNames.empty()) {
    models_ = scannerNames;
  }
  // With neither printers nor scanners found, models_ stays unset, nothing is written and the next
  // call searches again.
  if (models_) {
    WriteLog("ModelList:" + Join(*models_, ", "));
    SettingModeManager::Shared().WriteInfoToFile(TextArray(*models_), "PC_Connected_ModelInfo.plist");
    PropertyList rids;
    for (const auto& [model, rid] : rids_) rids.Set(model, Text(rid));
    SettingModeManager::Shared().WriteInfoToFile(rids, "RIDInfo.plist");
  }
  return models_;
}

// Holds no value until RegistrationModelList has found at least one printer. Finding scanners
// alone does not set it.
std::optional<std::vector<std::string>> PrinterInfoManager::PrinterModelList() {
  const std::lock_guard lock(mutex_);
  return printers_;
}

std::optional<std::string> PrinterInfoManager::RidWithModelName(std::string_view model) {
  const std::lock_guard lock(mutex_);
  const auto found = rids_.find(std::string(model));
  return found == rids_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> PrinterInfoManager::CmdWithModelName(std::string_view model) {
  const std::lock_guard lock(mutex_);
  const auto found = cmds_.find(std::string(model));
  return found == cmds_.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> PrinterInfoManager::ScannerVersionForTwainId(std::string_view identifier) {
  return ScannerInfoManager::VersionForTwainId(identifier);
}

std::vector<std::string> PrinterInfoManager::ScannerNameList() {
  return ScannerInfoManager::Shared().ScannerNameList().value_or(std::vector<std::string>{});
}

// Reads the version from the model's PPD, in its PostScript or other variant. No value comes back
// when the file cannot be opened or has no "FileVersion".
std::optional<std::string> PrinterInfoManager::PrinterDriverFileVersion(std::string_view model, bool postScript) {
  const auto ppd = PpdFileAccess::Open(model, postScript);
  return ppd ? ppd->ValueForKey("FileVersion") : std::nullopt;
}

std::map<std::string, std::string> PrinterInfoManager::RegistrationPrinterInfo() {
  const std::lock_guard lock(mutex_);
  return queueModels_;
}

// Builds a table of connected printers keyed by serial, or by USB ID where no serial can be had.
// The result of the wait is ignored: after a time-out, whatever list the controller holds is still
// used.
void PrinterInfoManager::LoadPrinterInformation() {
  const std::lock_guard lock(mutex_);
  WaitForSearch(false);
  std::map<std::string, PropertyList> table;
  for (const PropertyList& entry : Items(facade_->PrinterList())) {
    const auto name = TextOf(entry, "InfoPrinterName");
    if (!name || name->empty() || ConvertModelName(*name).empty()) continue;
    const platform::Bytes address = AddressOf(entry);
    if (address.empty()) continue;
    const auto block = facade_->AppletDataWithAddress(address);
    if (!block || block->empty()) continue;
    // Three ways to the serial are tried in turn, each one run only when those before it gave
    // nothing or an empty text. The USB ID is the last resort.
    std::optional<std::string> serial = facade_->PrinterSerialFromStatusReply40HeaderFromAddress(address);
    if (!serial || serial->empty()) serial = facade_->PrinterSerialFromD4Reply(*block, address);
    if (!serial || serial->empty()) serial = facade_->PrinterSerialFromStatusReplyFromAddress(address);
    std::optional<std::string> usbId;
    if (!serial || serial->empty()) {
      // An empty text may still be held here. The code below asks whether serial has a value, not
      // whether it is empty, so without the reset an empty serial would hide the USB ID.
      serial.reset();
      usbId = facade_->PrinterUsbIdFromD4Reply(*block, address);
    }
    const std::string model = ConvertModelName(*name);
    PropertyList stored = entry;
    stored.Set("DeviceID", Text(model));
    stored.Set("AppletD4Data", PropertyList(PropertyList::Value(*block)));
    const std::optional<std::string> key = serial ? serial : usbId;
    // A log shows no more of a serial than its last four characters.
    WriteLog("*** loadPrinterInformation [" + std::string(serial ? "1" : "0") + "][" + model + "][" +
             MaskedSerial(key.value_or("")) + "]");
    if (!key || key->empty()) continue;
    // The field name records which kind of key this is, so SerialWithSerial does not pass a USB ID
    // off as a D4 serial.
    stored.Set(serial ? "D4_Serial" : "D4_USBID", Text(*key));
    table[*key] = stored;
  }
  // A search that yields no usable printer leaves the earlier table in place, so printers known
  // before can still be looked up.
  if (!table.empty()) connected_ = std::move(table);
}

std::vector<std::string> PrinterInfoManager::SerialList() const {
  std::vector<std::string> serials;
  for (const auto& [serial, entry] : connected_) serials.push_back(serial);
  return serials;
}

std::optional<PropertyList> PrinterInfoManager::PrinterInfoWithSerial(const std::string& serial) const {
  const auto found = connected_.find(serial);
  return found == connected_.end() ? std::nullopt : std::optional(found->second);
}

// The argument is a key of connected_ and may be a USB ID. Such an entry was given no D4_Serial
// here, so the answer is its StatusReply_Serial, if the entry carries one, or no value. With dummy
// printers the key is handed back unchecked.
std::optional<std::string> PrinterInfoManager::SerialWithSerial(const std::string& serial) const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsDummyPrinterExist()) return serial;
  const auto entry = PrinterInfoWithSerial(serial);
  if (!entry) return std::nullopt;
  auto value = TextOf(*entry, "D4_Serial");
  if (!value || value->empty()) value = TextOf(*entry, "StatusReply_Serial");
  return value;
}

std::optional<std::string> PrinterInfoManager::ModelNameWithSerial(const std::string& serial) const {
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  if (debug && debug->IsDummyPrinterExist()) return debug->CorrespondingPrinterObject(serial, "SerialID", "DeviceID");
  const auto entry = PrinterInfoWithSerial(serial);
  return entry ? TextOf(*entry, "DeviceID") : std::nullopt;
}

// Builds the table of serial to model from the list of the search without configuration. The first
// result is kept, even an empty one, so RegistrationModelList calls this after its search.
std::map<std::string, std::string> PrinterInfoManager::SerialModelNameInfo() {
  const std::lock_guard lock(mutex_);
  if (serialModels_) return *serialModels_;
  std::map<std::string, std::string> table;
  for (const PropertyList& entry : Items(facade_->NoConfPrinterList())) {
    const auto name = TextOf(entry, "InfoPrinterName");
    const platform::Bytes address = AddressOf(entry);
    if (!name || name->empty() || address.empty()) continue;
    const auto block = facade_->AppletDataWithAddress(address);
    if (!block) continue;
    std::optional<std::string> serial = facade_->PrinterSerialFromStatusReply40HeaderFromAddress(address);
    if (!serial || serial->empty()) serial = facade_->PrinterSerialFromD4Reply(*block, address);
    if (!serial || serial->empty()) serial = facade_->PrinterSerialFromStatusReplyFromAddress(address);
    if (!serial || serial->empty()) serial = facade_->PrinterUsbIdFromD4Reply(*block, address);
    const std::string model = ConvertModelName(*name);
    // A serial or USB ID of four characters or fewer is dropped: "AB12" is passed over, "AB123" is
    // kept.
    if (!serial || serial->size() <= 4 || model.empty()) continue;
    WriteLog("*** loadNoConfPrinterInformation [" + MaskedSerial(*serial) + "][" + model + "]");
    table[*serial] = model;
  }
  serialModels_ = table;
  return table;
}

// The model is converted like the stored names before comparing. When several printers share a
// model, the serial that sorts first is returned, as the map is walked in key order.
std::optional<std::string> PrinterInfoManager::SerialWithModName(std::string_view model) {
  const std::string wanted = ConvertModelName(model);
  for (const auto& [serial, name] : SerialModelNameInfo()) {
    if (name == wanted) return serial;
  }
  return std::nullopt;
}

std::optional<platform::Bytes> PrinterInfoManager::PrinterFirmwareVersion(const platform::Bytes& address,
                                                                          int parameterType) {
  const std::lock_guard lock(mutex_);
  auto reply = facade_->PrinterFirmwareVersion(address, parameterType);
  // A printer that does not know the parameter, or is busy, refuses with "vi:NA;" or "vi:BUSY;": that is no
  // version, and read as one it would make every printer look older than any firmware offered.
  const std::string_view text =
      reply ? std::string_view(reinterpret_cast<const char*>(reply->data()), reply->size()) : std::string_view();
  if (text.starts_with("vi:NA;") || text.starts_with("vi:BUSY;")) return std::nullopt;
  return reply;
}

std::optional<std::string> PrinterInfoManager::ScannerFirmwareVersionFromIpAddress(const std::string& address,
                                                                                   const std::atomic<bool>* cancel) {
  const std::lock_guard lock(mutex_);
  return facade_->CopyScannerFirmwareVersionFromIpAddress(address, cancel);
}

bool PrinterInfoManager::IsExistIo() { return IOAccessManager::SharedManager().IsExistIO(); }

// Goes from queue name to address to reply, and gives each step that can fail its own result, so
// the caller can tell a queue without an address from a printer that gave no version.
PrinterFirmwareData PrinterInfoManager::PrinterFirmwareVersionData(std::string_view queue, std::string_view mdl,
                                                                   const std::atomic<bool>* cancel) {
  IOAccessManager& access = IOAccessManager::SharedManager();
  const auto address = access.PrinterAddressWithQueueName(std::string(queue));
  if (!address) return {.result = PrinterFirmwareData::Result::kNoAddress, .reply = {}};
  const auto data = access.ProcessPrinterData(*address, access.SearchInfoAttribute(std::string(mdl)),
                                              {std::string(kFirmwareVersionDataKey)}, cancel);
  const auto* dictionary = std::get_if<PropertyList>(&data);
  if (!dictionary) return {.result = PrinterFirmwareData::Result::kNotDictionary, .reply = {}};
  const PropertyList* reply = dictionary->Find(kFirmwareVersionDataKey);
  const auto* bytes = reply ? reply->As<platform::Bytes>() : nullptr;
  if (!bytes) return {.result = PrinterFirmwareData::Result::kNoValue, .reply = {}};
  return {.result = PrinterFirmwareData::Result::kValue, .reply = *bytes};
}

// Lists the scanners whose names are among the single-function ones, given the known printer
// models. Before any printer has been found, PrinterModelList passes on no value, so what counts
// as single-function may differ from a later call.
std::vector<FirmwareScanner> PrinterInfoManager::FirmwareScanners() {
  const ScannerInfoManager& scanners = ScannerInfoManager::Shared();
  const auto names = scanners.SingleFunctionsScannerNames(PrinterModelList()).value_or(std::vector<std::string>{});
  std::vector<FirmwareScanner> found;
  for (const auto& [key, record] : scanners.ScannerInfo()) {
    const std::string name = ScannerRecordName(record);
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    FirmwareScanner scanner{.name = name, .shortName = ScannerShortName(record)};
    if (IsUsbConnected(record)) {
      scanner.usbLocation = static_cast<std::uint32_t>(IntegerOf(record, "LocationID").value_or(0));
    }
    if (IsNetworkConnected(record)) scanner.ipAddress = TextOf(record, "InfoTargetName");
    found.push_back(std::move(scanner));
  }
  return found;
}

// USB is preferred when a scanner is reachable both ways. With neither a location nor an address
// no query is made.
std::optional<std::string> PrinterInfoManager::ScannerDirectFirmwareVersion(const FirmwareScanner& scanner,
                                                                            const std::atomic<bool>* cancel) {
  if (scanner.usbLocation) return UsbScannerFirmwareVersion(*scanner.usbLocation, nullptr, cancel);
  if (scanner.ipAddress) return IsScannerFirmwareVersion(*scanner.ipAddress, nullptr, cancel);
  return std::nullopt;
}

// Registers the manager as the source of device facts. False means the framework could not be
// loaded and nothing was registered.
bool InstallDeviceFacts() {
  PrinterInfoManager* manager = PrinterInfoManager::Shared();
  if (!manager) return false;
  SetDeviceFacts(manager);
  return true;
}

}  // namespace update::devices
