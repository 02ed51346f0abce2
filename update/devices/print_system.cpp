// libcups 2.4 marks the PPD interface deprecated; the updater fetches a queue's PPD through it all the same.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "update/devices/api/print_system.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cstdio>

#include "printer/ppd/api/ppd_file.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update::devices {
namespace {

// The largest PPDs of any maker run to a few megabytes. A queue's PPD is the print system's copy of what the queue's
// server sent, another machine for a shared queue, and an installed one is unpacked from a driver package: one
// larger than this, as it lies or once unpacked, is taken as damaged.
constexpr std::uint64_t kPpdMostBytes = 16 << 20;

}  // namespace

std::optional<QueuePpd> ReadQueue(const std::string& queue) {
  const char* copy = cupsGetPPD(queue.c_str());
  if (!copy) return std::nullopt;
  const std::string path = copy;
  QueuePpd result{.queue = queue, .modelName = {}, .product = {}, .deviceId = {}, .market = {}};
  if (std::optional<printer::ppd::PpdFile> ppd = printer::ppd::PpdFile::Open(path, kPpdMostBytes)) {
    result.modelName = ppd->Attribute("ModelName");
    result.product = ppd->Attribute("Product");
    result.deviceId = ppd->Attribute("OLIJ1284DeviceID");
    result.market = ppd->Attribute("OLIJMarket");
    result.manufacturer = ppd->Attribute("Manufacturer");
    result.utilityPath = ppd->Attribute("APPrinterUtilityPath");
  }
  unlink(path.c_str());
  return result;
}

std::vector<QueuePpd> ReadQueues() {
  cups_dest_t* destinations = nullptr;
  const int count = cupsGetDests(&destinations);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.emplace_back(destinations[i].name);
  cupsFreeDests(count, destinations);
  std::vector<QueuePpd> queues;
  for (const std::string& name : names) {
    if (auto queue = ReadQueue(name)) queues.push_back(std::move(*queue));
  }
  return queues;
}

std::optional<std::string> TrimProduct(std::string_view product) {
  if (product.empty()) return std::nullopt;
  const std::string trimmed = Trim(product, "()");
  const std::size_t at = trimmed.find("OLVEX ");
  return at == std::string::npos ? trimmed : trimmed.substr(at + 6);
}

std::optional<std::string> DeviceIdField(std::string_view deviceId, std::string_view field) {
  for (const std::string& part : Split(deviceId, ";")) {
    const std::string upper = Upper(part);
    if (!upper.starts_with(field)) continue;
    const std::vector<std::string> pieces = Split(upper, ":");
    if (pieces.size() == 2) return pieces[1];
  }
  return std::nullopt;
}

std::optional<PropertyList> PpdInfoWithQueueName(const std::string& queue) {
  const auto read = ReadQueue(queue);
  if (!read || !read->product || !read->market) return std::nullopt;
  const auto model = TrimProduct(*read->product);
  if (!model) return std::nullopt;
  PropertyList info;
  info.Set("device_ID", Text(*model));
  info.Set("olij_market", Text(*read->market));
  return info;
}

PropertyList RegistrationPrinterList() {
  cups_dest_t* destinations = nullptr;
  const int count = cupsGetDests(&destinations);
  struct Queue {
    std::string name, type, display;
  };
  std::vector<Queue> queues;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& dest = destinations[i];
    const char* type = cupsGetOption("printer-make-and-model", dest.num_options, dest.options);
    const char* info = cupsGetOption("printer-info", dest.num_options, dest.options);
    const char* remote = cupsGetOption("printer-type", dest.num_options, dest.options);
    const bool isRemote = remote && (std::strtoul(remote, nullptr, 10) & CUPS_PRINTER_REMOTE);
    if (isRemote || !type) continue;
    queues.push_back({dest.name, type, info ? info : dest.name});
  }
  cupsFreeDests(count, destinations);
  PropertyList::Array entries;
  for (const Queue& queue : queues) {
    const auto info = PpdInfoWithQueueName(queue.name);
    if (!info || !Contains(Upper(queue.type), "OLVEX")) continue;
    PropertyList entry;
    entry.Set("queue_name", Text(queue.name));
    entry.Set("printer_type", Text(queue.type));
    entry.Set("display_name", Text(queue.display));
    entry.Set("device_ID", *info->Find("device_ID"));
    entry.Set("olij_market", *info->Find("olij_market"));
    entries.push_back(entry);
  }
  return PropertyList(PropertyList::Value(std::move(entries)));
}

std::optional<std::string> PrinterAddressOfQueue(const std::string& queue) {
  cups_dest_t* destinations = nullptr;
  const int count = cupsGetDests(&destinations);
  std::optional<std::string> address;
  if (cups_dest_t* dest = cupsGetDest(queue.c_str(), nullptr, count, destinations)) {
    if (const char* uri = cupsGetOption("device-uri", dest->num_options, dest->options)) address = uri;
  }
  cupsFreeDests(count, destinations);
  return address;
}

std::optional<std::time_t> LastPrintDateWithQueueName(const std::string& queue) {
  char server[1024];
  std::snprintf(server, sizeof server, "%s", cupsServer());
  http_t* connection = httpConnectEncrypt(server, ippPort(), cupsEncryption());
  if (!connection) return std::nullopt;
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(connection, &jobs, queue.c_str(), 1, CUPS_WHICHJOBS_ALL);
  std::optional<std::time_t> latest;
  for (int i = 0; i < count; ++i) {
    const ipp_jstate_t state = jobs[i].state;
    if (state == IPP_JSTATE_PENDING || state == IPP_JSTATE_HELD || state == IPP_JSTATE_PROCESSING) continue;
    if (!latest || jobs[i].completed_time > *latest) latest = jobs[i].completed_time;
  }
  cupsFreeJobs(count, jobs);
  httpClose(connection);
  return latest;
}

std::optional<PpdFileAccess> PpdFileAccess::Open(std::string_view model, bool postScript, std::string folder) {
  if (model.empty()) return std::nullopt;
  const std::string name = ConvertDeviceId(model);
  if (folder.empty()) folder = MachinePath("/Library/Printers/PPDs/Contents/Resources");
  std::string path;
  if (postScript) {
    path = JoinPath(folder, "OLVEX " + name + "PS.gz");
    if (!PathExists(path)) path = JoinPath(folder, "OLVEX " + name + " PS3.gz");
  } else {
    path = JoinPath(folder, "OLVEX " + name + ".gz");
  }
  if (!IsSafeComponent(LastComponent(path)) || !PathExists(path)) return std::nullopt;
  // Unpacked within the bound that holds for a queue's PPD too.
  const std::optional<platform::Bytes> bytes = printer::ppd::ReadPpdText(path, kPpdMostBytes);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!IsValidUtf8(text)) return std::nullopt;
  return PpdFileAccess(std::move(text));
}

std::optional<std::string> PpdFileAccess::ValueForKey(std::string_view key) const {
  if (key.empty()) return std::nullopt;
  const std::string expression = "^\\*" + std::string(key) + ":[[:space:]]*\"(.*)\"";
  for (const std::string& line : Split(text_, "\n")) {
    std::string value;
    if (MatchesRegex(expression, line, &value)) return value.empty() ? std::nullopt : std::optional(value);
  }
  return std::nullopt;
}

}  // namespace update::devices
