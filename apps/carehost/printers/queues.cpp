// libcups 2.4 marks the PPD interface deprecated; the attributes that the maker's PPDs carry are read through it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "apps/carehost/printers/queues.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"

namespace carehost::printers {
namespace {

// The largest PPDs of any maker run to a few megabytes. A queue's is the print system's copy of what the queue's
// server sent, which for a shared queue is another machine: a larger one is taken as damaged.
constexpr std::uint64_t kPpdMostBytes = 16 << 20;

// Parsed from a bounded read of the copy that libcups made; null when it is past the bound or does not parse.
ppd_file_t* OpenQueuePpd(const std::string& path) {
  const platform::Result<platform::Bytes> bytes = platform::ReadFile(platform::FileRef(path), kPpdMostBytes);
  if (!bytes || bytes->empty()) return nullptr;
  // The parser reads from a descriptor, never from memory: it is given one that holds exactly what was read.
  const platform::Descriptor memory(memfd_create("ppd", MFD_CLOEXEC));
  if (!memory) return nullptr;
  for (platform::ByteSpan left(*bytes); !left.empty();) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(memory.Get(), left.data(), left.size()));
    if (count <= 0) return nullptr;
    left = left.subspan(static_cast<std::size_t>(count));
  }
  if (lseek(memory.Get(), 0, SEEK_SET) != 0) return nullptr;
  // The parser's file closes the descriptor that it is given, so it gets a copy of its own: closing the one held here
  // twice could close what another thread had opened in the meantime under the same number.
  const int handed = dup(memory.Get());
  if (handed < 0) return nullptr;
  cups_file_t* file = cupsFileOpenFd(handed, "r");
  if (!file) {
    close(handed);
    return nullptr;
  }
  ppd_file_t* ppd = ppdOpen2(file);
  cupsFileClose(file);
  return ppd;
}

std::optional<std::string> Attribute(ppd_file_t* ppd, const char* name) {
  ppd_attr_t* attribute = ppdFindAttr(ppd, name, nullptr);
  if (!attribute || !attribute->value) return std::nullopt;
  return std::string(attribute->value);
}

std::string Option(const cups_dest_t& destination, const char* name) {
  const char* value = cupsGetOption(name, destination.num_options, destination.options);
  return value ? value : "";
}

void ReadPpd(Queue& queue) {
  const char* copy = cupsGetPPD(queue.id.c_str());
  if (!copy) return;
  const std::string path = copy;
  if (ppd_file_t* ppd = OpenQueuePpd(path)) {
    queue.modelName = Attribute(ppd, "ModelName");
    queue.utilityPath = Attribute(ppd, "APPrinterUtilityPath");
    queue.fileVersion = Attribute(ppd, "FileVersion");
    ppdClose(ppd);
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
