/*
 * Keeps the lists of scanners that are attached by USB or reported by the printer side, and finds
 * the names they go by. ReloadScannerList gathers both sources into local lists and then publishes
 * names, records and MAC addresses under mutex_; the getters hand out copies taken under the same
 * lock. Until a reload has run there is nothing to hand out. USB devices are named by ScannerName,
 * which searches several installed tables in turn, while network scanners bring their own name.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/core/api/folders.h"
#include "platform/usb/api/usb.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/driver_info.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update::devices {
namespace {

// The installed lists of scanners and their names: a few hundred entries at most.
constexpr std::uint64_t kListMostBytes = 4 << 20;

std::string DataSourceFolder() { return platform::FolderPath(platform::Folder::kDataSources); }

// The installed lists use this form as their key: product 298 is "0x012A".
std::string ProductText(std::uint16_t product) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", product);
  return text;
}

}  // namespace

// Four characters or fewer come back whole, as there is nothing left to hide in front of them.
std::string MaskedSerial(std::string_view serial) {
  return serial.size() <= 4 ? std::string(serial) : "..." + std::string(serial.substr(serial.size() - 4));
}

// Brings the spellings of an address to one form, so that it can serve as a key in the MAC address
// list. Separators may stand anywhere or be missing; only the twelve digits count, and any other
// character refuses the text.
std::optional<std::string> MacAddressText(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) {
      digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    } else if (c != ':' && c != '-' && c != '.' && c != ' ') {
      return std::nullopt;
    }
  }
  if (digits.size() != 12) return std::nullopt;
  std::vector<std::string> pairs;
  for (std::size_t i = 0; i < 12; i += 2) pairs.push_back(digits.substr(i, 2));
  return Join(pairs, ":");
}

ScannerInfoManager& ScannerInfoManager::Shared() {
  static ScannerInfoManager manager;
  return manager;
}

// The folder is read once, when the manager is built, so a driver installed later is not seen by
// it. With the error code given, a missing folder leaves the list empty instead of throwing.
// Sorting makes the search order in ScannerName independent of the order in which the file system
// lists entries.
ScannerInfoManager::ScannerInfoManager() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(DataSourceFolder(), error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("OLVEX ") && name.ends_with(".ds")) twainDrivers_.push_back(entry.path().string());
  }
  std::sort(twainDrivers_.begin(), twainDrivers_.end());
}

// The first source with a name wins: the driver table, the installed data sources, the
// application's own list, then the ModelInfo file. The first is keyed by the decimal number and
// the last two by the hexadecimal text, so product 298 is looked up as "298" and later as
// "0x012A".
std::optional<std::string> ScannerInfoManager::ScannerName(std::uint16_t productId) const {
  const PropertyList table = DriverInfoManager::Shared().PidTwainIdInfo();
  if (const std::string* name = FindText(table, std::to_string(productId))) return *name;
  for (const std::string& path : twainDrivers_) {
    const auto info = BundleInfo(path);
    const PropertyList* usb = info ? info->Find("usb") : nullptr;
    const auto* devices = usb ? usb->Find<PropertyList::Array>("IOUSBDevice") : nullptr;
    if (!devices) continue;
    for (const PropertyList& device : *devices) {
      // DeviceInfo.plist is read only for a driver that lists the product; without a TwainName in
      // it the search goes on.
      if (IntegerOf(device, "product") != productId) continue;
      const auto deviceInfo = ReadDictionaryFile(JoinPath(path, "Contents/Resources/DeviceInfo.plist"), kListMostBytes);
      if (auto twain = deviceInfo ? TextOf(*deviceInfo, "TwainName") : std::nullopt) return twain;
    }
  }
  const std::string key = ProductText(productId);
  if (const platform::BundlePtr app = ApplicationBundle()) {
    const auto list = ReadDictionaryFile(
        JoinPath(app->FolderPath(platform::BundleFolder::kResources), "com.olvex.Fetchwise.SupportScannerList.plist"),
        kListMostBytes);
    if (auto name = list ? TextOf(*list, key) : std::nullopt) return name;
  }
  const auto models = ReadDictionaryFile(
      MachinePath("/Library/Image Capture/Devices/OLVEX Scanner.app/Contents/Resources/ModelInfo.plist"),
      kListMostBytes);
  if (const PropertyList* entry = models ? models->Find(key) : nullptr) {
    if (const PropertyList* regions = entry->Find("Region Name")) {
      if (auto name = TextOf(*regions, "WW")) return name;
      if (auto name = TextOf(*regions, "Generic")) return name;
    }
  }
  return std::nullopt;
}

// The devices and the controller are asked before the lock is taken, so readers are not held up
// meanwhile. Two scanners of one name give two entries in names but a single record, the later
// one; as the controller's entries come second, they replace a USB record of the same name.
void ScannerInfoManager::ReloadScannerList(printer::link::OlvexPrinterAccessController* controller) {
  std::vector<std::string> names;
  std::map<std::string, PropertyList> records;
  PropertyList macs;
  const std::uint16_t vendor = platform::usb::MakerVendorId();
  for (const platform::usb::DeviceInfo& device : platform::usb::ListDevices()) {
    if (device.bus != platform::usb::Bus::kUsb || device.vendor != vendor) continue;
    const auto name = ScannerName(device.product);
    if (!name) continue;
    names.push_back(*name);
    PropertyList record;
    record.Set("DeviceName", Text(device.name));
    record.Set("ProductID", Number(device.product));
    record.Set("LocationID", Number(device.location));
    records[*name] = record;
  }
  if (controller) {
    if (const auto list = controller->NoConfScannerList()) {
      for (const PropertyList& entry : *list->As<PropertyList::Array>()) {
        auto name = TextOf(entry, "InfoScannerName");
        if (!name) continue;
        // An entry whose address cannot be read is still listed as a scanner and is only left out
        // of the MAC addresses.
        if (const auto mac = TextOf(entry, "InfoMACAddress")) {
          if (const auto text = MacAddressText(*mac)) {
            PropertyList model;
            model.Set("Model Name", Text(*name));
            macs.Set(*text, model);
          }
        }
        // Done after the MAC entry was made, so that entry keeps the name as reported: "Net
        // Scanner" there, "OLVEX Net Scanner" in names and as the record's key.
        if (!name->starts_with("OLVEX ")) name = "OLVEX " + *name;
        names.push_back(*name);
        records[*name] = entry;
      }
    }
  }
  const DebugPlistManager* debug = DebugPlistManager::Shared();
  const bool ignoreFound = debug && debug->IsIgnoreFoundScanners();
  if (debug && debug->IsDummyScannerExist()) {
    if (ignoreFound) names.clear();
    for (const std::string& name : debug->ObjectsFromDummyScanners("ProductName")) names.push_back(name);
  }
  const std::lock_guard lock(mutex_);
  // Nothing found is kept as no list at all, not as an empty one.
  if (names.empty()) {
    names_.reset();
  } else {
    names_ = SettingModeManager::Shared().RemoveDebugScannerModels(names);
  }
  // A reload that finds no address keeps those of an earlier one. The records likewise stay as
  // they were when found scanners are ignored.
  if (EntryCount(macs) > 0) macAddresses_ = macs;
  if (!ignoreFound) records_ = std::move(records);
}

std::optional<std::vector<std::string>> ScannerInfoManager::ScannerNameList() const {
  const std::lock_guard lock(mutex_);
  return names_;
}

// The lock is not taken here because ScannerNameList takes it. The cut at the bracket comes before
// trimming, so that the blank in front of the bracket goes too.
std::vector<std::string> ScannerInfoManager::TrimmedScannerNameList() const {
  std::vector<std::string> trimmed;
  for (const std::string& name : ScannerNameList().value_or(std::vector<std::string>{})) {
    std::string text = RemoveFirst(RemoveFirst(name, "OLVEX"), "Olvex");
    if (const std::size_t paren = text.find('('); paren != std::string::npos) text.resize(paren);
    trimmed.push_back(Trim(text));
  }
  return trimmed;
}

std::optional<PropertyList> ScannerInfoManager::MacAddressList() const {
  const std::lock_guard lock(mutex_);
  return macAddresses_;
}

std::map<std::string, PropertyList> ScannerInfoManager::ScannerInfo() const {
  const std::lock_guard lock(mutex_);
  return records_;
}

// A network record carries InfoScannerName and a USB record DeviceName; a record with neither
// gives an empty text.
std::string ScannerRecordName(const PropertyList& record) {
  return TextOf(record, "InfoScannerName").value_or(TextOf(record, "DeviceName").value_or(""));
}

std::string ScannerShortName(const PropertyList& record) { return ConvertDeviceId(ScannerRecordName(record)); }

bool IsUsbConnected(const PropertyList& record) { return Has(record, "LocationID"); }

bool IsNetworkConnected(const PropertyList& record) { return Has(record, "InfoTargetName"); }

// Goes by the MAC address, not by the target name that IsNetworkConnected looks for, so a record
// with only the latter is left out.
std::vector<PropertyList> ScannerInfoManager::NetworkScannerInfo() const {
  std::vector<PropertyList> found;
  for (const auto& [name, record] : ScannerInfo()) {
    if (Has(record, "InfoMACAddress")) found.push_back(record);
  }
  return found;
}

// No result means that no scanner is known, whereas an empty list means that all of them are also
// among the printers. Names are compared exactly, and without printer models nothing is skipped.
std::optional<std::vector<std::string>> ScannerInfoManager::SingleFunctionsScannerNames(
    const std::optional<std::vector<std::string>>& printerModels) const {
  const auto records = ScannerInfo();
  if (records.empty()) return std::nullopt;
  std::vector<std::string> names;
  const std::vector<std::string> printers = printerModels.value_or(std::vector<std::string>{});
  for (const auto& [key, record] : records) {
    const std::string name = TextOf(record, "InfoScannerName").value_or(TextOf(record, "DeviceName").value_or(key));
    if (std::find(printers.begin(), printers.end(), name) != printers.end()) {
      WriteLog("Skip to check scanner FW Update, because " + name + " is All-in-one");
      continue;
    }
    names.push_back(name);
  }
  return names;
}

// The identifier becomes a file name in the data source folder, so it has to pass as a single path
// component before it is joined.
std::optional<std::string> ScannerInfoManager::VersionForTwainId(std::string_view identifier) {
  if (identifier.empty() || !IsSafeComponent(identifier)) return std::nullopt;
  return BundleShortVersion(JoinPath(DataSourceFolder(), std::string(identifier) + ".ds"));
}

std::string ScannerInfoManager::ConvertSlashToUnderbar(std::string_view text) { return ReplaceAll(text, "/", "_"); }

}  // namespace update::devices
