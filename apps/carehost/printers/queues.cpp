// libcups 2.4 marks the PPD interface deprecated; a queue's PPD, which carries the maker's attributes, is fetched
// through it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "apps/carehost/printers/queues.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <unistd.h>

#include <cstdlib>

#include "printer/ppd/api/ppd_file.h"

namespace carehost::printers {
namespace {

// The largest PPDs of any maker run to a few megabytes. A queue's is the print system's copy of what the queue's
// server sent, which for a shared queue is another machine: a larger one is taken as damaged.
constexpr std::uint64_t kPpdMostBytes = 16 << 20;

std::string Option(const cups_dest_t& destination, const char* name) {
  const char* value = cupsGetOption(name, destination.num_options, destination.options);
  return value ? value : "";
}

void ReadPpd(Queue& queue) {
  const char* copy = cupsGetPPD(queue.id.c_str());
  if (!copy) return;
  const std::string path = copy;
  if (std::optional<printer::ppd::PpdFile> ppd = printer::ppd::PpdFile::Open(path, kPpdMostBytes)) {
    queue.modelName = ppd->Attribute("ModelName");
    queue.utilityPath = ppd->Attribute("APPrinterUtilityPath");
    queue.fileVersion = ppd->Attribute("FileVersion");
  }
  unlink(path.c_str());
}

// The queues without their PPDs, `only` the one named when it is not empty.
std::vector<Queue> ListQueues(const std::string& only) {
  cups_dest_t* destinations = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &destinations);
  std::vector<Queue> queues;
  for (int i = 0; i < count; ++i) {
    const cups_dest_t& destination = destinations[i];
    if (destination.instance) continue;  // an instance is the same queue with other options
    if (!only.empty() && only != destination.name) continue;
    Queue queue;
    queue.id = destination.name;
    queue.displayName = Option(destination, "printer-info");
    if (queue.displayName.empty()) queue.displayName = queue.id;
    queue.makeAndModel = Option(destination, "printer-make-and-model");
    queue.deviceUri = Option(destination, "device-uri");
    const long type = std::strtol(Option(destination, "printer-type").c_str(), nullptr, 10);
    queue.remote = (type & CUPS_PRINTER_REMOTE) != 0;
    queue.isDefault = destination.is_default != 0;
    queue.state = static_cast<int>(std::strtol(Option(destination, "printer-state").c_str(), nullptr, 10));
    queues.push_back(std::move(queue));
  }
  cupsFreeDests(count, destinations);
  return queues;
}

}  // namespace

std::vector<Queue> ReadQueues() {
  std::vector<Queue> queues = ListQueues({});
  for (Queue& queue : queues) ReadPpd(queue);
  return queues;
}

std::optional<Queue> ReadQueue(const std::string& id) {
  if (id.empty()) return std::nullopt;
  std::vector<Queue> queues = ListQueues(id);
  if (queues.empty()) return std::nullopt;
  ReadPpd(queues.front());
  return std::move(queues.front());
}

}  // namespace carehost::printers
