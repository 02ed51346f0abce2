#include "apps/carehost/printers/printer_info_data.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "platform/core/api/folders.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/property_list.h"
#include "plugins/care/research/api/file_utility.h"

namespace carehost::printers {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

constexpr char kDriverRoot[] = "/Library/Printers/OLVEX";

// A driver's description of itself: a few keys.
constexpr std::uint64_t kDriverInfoMostBytes = 1 << 20;

std::optional<PropertyList> ReadDictionary(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return std::nullopt;
  auto read = PropertyList::Read(platform::FileRef(file.string()), kDriverInfoMostBytes);
  if (!read || !read->As<PropertyList::Dictionary>()) return std::nullopt;
  return *read;
}

std::string Text(const std::optional<PropertyList>& dictionary, std::string_view key) {
  const std::string* value = dictionary ? dictionary->Find<std::string>(key) : nullptr;
  return value ? *value : std::string();
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string WithoutSpaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

fs::path DriverBasePath(const fs::path& root, int major) {
  return major <= 2   ? root
         : major <= 7 ? root / "InkjetPrinter/PrintingModule"
                      : root / "InkjetPrinter2/SupportPrinters";
}

// The entries of a folder, by name, so that the first match does not hang on the order of the file system.
std::vector<fs::path> Contents(const fs::path& folder) {
  std::vector<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.push_back(it->path());
  std::ranges::sort(entries);
  return entries;
}

bool IsBundle(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path / "Contents/Info.plist", error);
}

struct Found {
  fs::path file, bundle;
};

// The driver's description file for the model, and the bundle that holds it.
std::optional<Found> FindSupportPrinter(const fs::path& root, const std::string& model, int major) {
  for (const fs::path& bundle : Contents(DriverBasePath(root, major))) {
    if (!IsBundle(bundle)) continue;
    const fs::path resources = bundle / "Contents/Resources";
    if (major >= 8) {
      const fs::path file = resources / "SupportPrinter.xml";
      const std::string name = Text(ReadDictionary(file), "OLBrowserName");
      if (!name.empty() && Contains(model, name)) return Found{file, bundle};
      continue;
    }
    const auto printers = major >= 3 ? Contents(resources / "SupportPrinters") : std::vector<fs::path>{};
    if (!printers.empty()) {
      for (const fs::path& file : printers) {
        const auto description = ReadDictionary(file);
        const std::string display = Text(description, "OLBrowserDisplayName");
        const std::string printer = Text(description, "OLPrinterName");
        if ((!display.empty() && Contains(model, display)) || (!printer.empty() && Contains(model, printer)))
          return Found{file, bundle};
      }
      continue;
    }
    const fs::path information = bundle / "Contents/Info.plist";
    const auto dictionary = ReadDictionary(information);
    const std::string printer = Text(dictionary, "OLPrinterName");
    const std::string bundleName = Text(dictionary, "CFBundleName");
    const std::string compact = WithoutSpaces(model);
    const bool matches = Contains(model, printer) || (!bundleName.empty() && Contains(compact, bundleName)) ||
                         (major >= 3 && !compact.empty() && Contains(bundleName, compact));
    if (!printer.empty() && matches) return Found{information, bundle};
  }
  return std::nullopt;
}

// "3.10.2" -> 3 and 10: the driver's release as its PPD names it. Nullopt when there is no text.
std::optional<PrinterInfo> ReadDriver(const fs::path& root, const Queue& queue, const std::string& model) {
  if (!queue.fileVersion || queue.fileVersion->empty()) return std::nullopt;
  PrinterInfo info;
  info.versionText = *queue.fileVersion;
  const auto number = [&](std::size_t index) -> std::uint8_t {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
      start = info.versionText.find('.', start);
      if (start == std::string::npos) return 0;
      ++start;
    }
    int value = 0;
    for (std::size_t at = start;
         at < info.versionText.size() && std::isdigit(static_cast<unsigned char>(info.versionText[at])); ++at)
      value = std::min(value * 10 + (info.versionText[at] - '0'), 255);
    return static_cast<std::uint8_t>(value);
  };
  info.version.majorRev = number(0);
  info.version.minorAndBugRev = number(1);
  if (const auto found = FindSupportPrinter(root, model, info.version.majorRev)) {
    info.supportPrinterPath = found->file.string();
    info.bundlePath = found->bundle.string();
    info.supported = info.version.majorRev != 0;
  }
  return info;
}

std::optional<std::string> FullDeviceId(const PrinterInfo& info) {
  const int major = info.version.majorRev;
  if (!info.supportPrinterPath || major == 0) return std::nullopt;
  const fs::path file(*info.supportPrinterPath);
  std::string id;
  if (major <= 2) {
    id = Text(ReadDictionary(file), "OLPrinterName");
  } else if (major <= 7) {
    id = file.stem().string();
  } else {
    const auto data = std::ranges::find_if(file, [](const fs::path& part) { return part.extension() == ".data"; });
    if (data == file.end()) return std::nullopt;
    id = data->stem().string();
  }
  if (major >= 3) id = care::RemoveMakerWords(id, care::kMakerWordUpper);
  return id;
}

// "file://" and the path, with what may not stand in an address escaped.
std::string FileURL(const fs::path& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path.string()) {
    if (std::isalnum(c) || std::string_view("/-._~").find(static_cast<char>(c)) != std::string_view::npos) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 0xF];
    }
  }
  return url;
}

}  // namespace

std::uint32_t DriverVersion::Packed() const {
  return static_cast<std::uint32_t>(majorRev) << 24 | static_cast<std::uint32_t>(minorAndBugRev) << 16 |
         static_cast<std::uint32_t>(stage) << 8 | nonRelRev;
}

PrinterInfoData::PrinterInfoData() : PrinterInfoData(ReadQueues()) {}

PrinterInfoData::PrinterInfoData(const std::vector<Queue>& queues, std::string driverRoot)
    : driverRoot_(driverRoot.empty() ? platform::SystemPath(kDriverRoot) : std::move(driverRoot)) {
  const fs::path root = driverRoot_;
  for (const Queue& queue : queues) {
    if (queue.remote || queue.makeAndModel.empty() || queue.id.empty() || queue.displayName.empty()) continue;
    Entry entry{.queue = queue,
                .model = CutParentheses(queue.makeAndModel),
                .deviceId = {},
                .fullDeviceId = {},
                .info = ReadDriver(root, queue, CutOLVEXandParentheses(queue.makeAndModel))};
    if (entry.info) entry.fullDeviceId = FullDeviceId(*entry.info);
    if (entry.fullDeviceId) {
      entry.deviceId = care::RemoveMakerWords(*entry.fullDeviceId, care::kMakerWordsWithBlank);
    }
    entries_.push_back(std::move(entry));
  }
}

std::optional<std::string> PrinterInfoData::CutStringFromString(std::string_view text, std::string_view separator) {
  if (text.empty() || separator.empty()) return std::nullopt;
  return care::CutStringFromString(text, separator);
}

std::string PrinterInfoData::CutOLVEXandParentheses(std::string_view text) {
  if (text.starts_with("OLVEX ")) text.remove_prefix(6);
  return CutParentheses(text);
}

std::string PrinterInfoData::CutParentheses(std::string_view text) {
  std::string result;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string_view word = text.substr(start, end - start);
    if (!word.starts_with('(')) {
      if (!result.empty()) result += ' ';
      result += word;
    }
    start = end + 1;
  }
  return result;
}

std::string PrinterInfoData::ByModel(const std::string& model) const { return QueueName(model).value_or(""); }

bool PrinterInfoData::CheckDriverSupport(const std::string& model) const {
  return CheckDriverSupportWith(ByModel(model));
}

std::optional<std::string> PrinterInfoData::PrinterDeviceURI(const std::string& model) const {
  return PrinterDeviceURIWith(ByModel(model));
}

int PrinterInfoData::PrinterInterfaceType(const std::string& model) const {
  return PrinterInterfaceTypeWith(ByModel(model));
}

std::optional<std::string> PrinterInfoData::PrinterVersion(const std::string& model,
                                                           std::array<std::uint8_t, 4>* packed) const {
  return PrinterVersionWith(ByModel(model), packed);
}

std::optional<std::string> PrinterInfoData::PrinterDeviceID(const std::string& model) const {
  return PrinterDeviceIDWith(ByModel(model));
}

std::optional<std::string> PrinterInfoData::DeveiceImageURL(const std::string& model) const {
  return DeviceImageURLWith(ByModel(model));
}

const PrinterInfoData::Entry* PrinterInfoData::Find(const std::string& id) const {
  const auto found = std::ranges::find(entries_, id, [](const Entry& entry) { return entry.queue.id; });
  return found == entries_.end() ? nullptr : &*found;
}

std::optional<std::string> PrinterInfoData::PrinterNameFrom(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry ? std::optional(entry->queue.displayName) : std::nullopt;
}

std::optional<std::string> PrinterInfoData::PrinterModelNameFrom(const std::string& id) const {
  const Entry* entry = Find(id);
  if (!entry) return std::nullopt;
  if (entry->queue.modelName && !entry->queue.modelName->empty()) return CutParentheses(*entry->queue.modelName);
  return entry->model;
}

std::optional<std::string> PrinterInfoData::QueueName(const std::string& model) const {
  const auto found = std::ranges::find(entries_, model, &Entry::model);
  return found == entries_.end() ? std::nullopt : std::optional(found->queue.id);
}

int PrinterInfoData::PrinterStateWithQueuname(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry ? entry->queue.state : 0;
}

std::vector<std::string> PrinterInfoData::InkjetPrinterListAsQueuName() const {
  std::vector<std::string> ids;
  for (const Entry& entry : entries_)
    if (entry.info && entry.info->supported) ids.push_back(entry.queue.id);
  return ids;
}

// Both flags are the same test: a description file, and a release whose major number is not 0.
std::vector<std::string> PrinterInfoData::IndicateInkjetPrinterListAsQueuName() const {
  return InkjetPrinterListAsQueuName();
}

std::vector<std::string> PrinterInfoData::NonInkJetPrintersAsQueuName() const {
  std::vector<std::string> ids;
  for (const Entry& entry : entries_)
    if (entry.info && !entry.info->supported) ids.push_back(entry.queue.id);
  return ids;
}

std::vector<std::string> PrinterInfoData::NonInkJetPrintersAsModelname() const {
  std::vector<std::string> models;
  for (const Entry& entry : entries_)
    if (entry.info && !entry.info->supported) models.push_back(entry.model);
  return models;
}

bool PrinterInfoData::CheckDriverSupportWith(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry && entry->info && entry->info->supported;
}

std::optional<std::string> PrinterInfoData::PrinterDeviceURIWith(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry ? std::optional(entry->queue.deviceUri) : std::nullopt;
}

int PrinterInfoData::PrinterInterfaceTypeWith(const std::string& id) const {
  const Entry* entry = Find(id);
  if (!entry) return 0;
  return entry->queue.remote ? 6 : 1;
}

std::optional<std::string> PrinterInfoData::PrinterVersionWith(const std::string& id,
                                                               std::array<std::uint8_t, 4>* packed) const {
  const Entry* entry = Find(id);
  if (!entry) return std::nullopt;
  const DriverVersion version = entry->info ? entry->info->version : DriverVersion{};
  if (packed) *packed = {version.nonRelRev, version.stage, version.minorAndBugRev, version.majorRev};
  return entry->info ? std::optional(entry->info->versionText) : std::nullopt;
}

std::optional<std::string> PrinterInfoData::PrinterDeviceIDWith(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry ? entry->deviceId : std::nullopt;
}

std::optional<std::string> PrinterInfoData::PrinterFullDeviceIDWith(const std::string& id) const {
  const Entry* entry = Find(id);
  if (!entry || !entry->fullDeviceId || entry->fullDeviceId->empty()) return std::nullopt;
  return entry->fullDeviceId;
}

std::vector<std::string> PrinterInfoData::PrinterDeviceIdListWith(const std::vector<std::string>& ids) const {
  std::vector<std::string> deviceIds;
  for (const std::string& id : ids)
    if (const auto deviceId = PrinterDeviceIDWith(id)) deviceIds.push_back(*deviceId);
  return deviceIds;
}

std::vector<std::string> PrinterInfoData::PrinterNotDuplicationDeviceIdListWith(
    const std::vector<std::string>& ids) const {
  std::vector<std::string> unique;
  for (std::string& deviceId : PrinterDeviceIdListWith(ids))
    if (std::ranges::find(unique, deviceId) == unique.end()) unique.push_back(std::move(deviceId));
  return unique;
}

std::optional<std::string> PrinterInfoData::DefaultPrinterQueueNameWith(const std::vector<std::string>& ids) const {
  for (const std::string& id : ids) {
    const Entry* entry = Find(id);
    if (entry && entry->queue.isDefault) return id;
  }
  return std::nullopt;
}

std::optional<std::string> PrinterInfoData::PrinterBundlePathWith(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry && entry->info ? entry->info->bundlePath : std::nullopt;
}

std::optional<std::string> PrinterInfoData::SupportPrinterPathWith(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry && entry->info ? entry->info->supportPrinterPath : std::nullopt;
}

std::optional<std::string> PrinterInfoData::PrinterSTMPathWith(const std::string& id) const {
  const Entry* entry = Find(id);
  if (!entry) return std::nullopt;
  if (entry->queue.utilityPath && !entry->queue.utilityPath->empty()) return entry->queue.utilityPath;
  if (!entry->info || !entry->info->bundlePath) return std::nullopt;
  std::string url = Text(ReadDictionary(fs::path(*entry->info->bundlePath) / "Contents/Info.plist"), "PMUtilityURL");
  for (std::size_t at = url.find("%20"); at != std::string::npos; at = url.find("%20", at)) url.replace(at, 3, " ");
  return url.empty() ? std::nullopt : std::optional(url);
}

bool PrinterInfoData::IsValidSTM(const std::string& id) const {
  const auto path = PrinterSTMPathWith(id);
  return path && !path->empty() && !Contains(fs::path(*path).filename().string(), "Lite");
}

std::optional<std::string> PrinterInfoData::DeviceImageURLWith(const std::string& id) const {
  const Entry* entry = Find(id);
  if (!entry || !entry->info || !entry->info->supportPrinterPath || entry->info->version.majorRev == 0)
    return std::nullopt;
  const fs::path description(*entry->info->supportPrinterPath);
  std::error_code error;
  if (entry->info->version.majorRev >= 8) {
    const fs::path name(Text(ReadDictionary(description), "OLPrinterIconName"));
    if (name.empty()) return std::nullopt;
    const fs::path icon = fs::path(driverRoot_) / "InkjetPrinter2/PrinterIcon" /
                          fs::path(name).replace_extension(".pib") / "Contents/Resources" / name;
    if (!fs::is_regular_file(icon, error)) return std::nullopt;
    return FileURL(icon);
  }
  const fs::path beside = description.parent_path().parent_path() / "Printer.icns";
  if (entry->info->version.majorRev >= 3 && fs::exists(beside, error)) return FileURL(beside);
  return FileURL(description.parent_path() / "Resources/Printer.icns");
}

bool PrinterInfoData::IsPrinterSupportedByMXP(const std::string& id) const {
  const Entry* entry = Find(id);
  return entry && entry->info && entry->info->version.majorRev != 0;
}

bool PrinterInfoData::IsDeviceRegistered(const std::string& id) const { return Find(id) != nullptr; }

bool PrinterInfoData::IsPrinterSupportInvitationKind(const std::string& id) const {
  const auto path = SupportPrinterPathWith(id);
  return path && Text(ReadDictionary(*path), "OLInvitationKind") == "1";
}

std::optional<Queue> PrinterInfoData::CreatePMPrinterFromPrinterID(const std::string& id) {
  return id.empty() ? std::nullopt : ReadQueue(id);
}

}  // namespace carehost::printers
