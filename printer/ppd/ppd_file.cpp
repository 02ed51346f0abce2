// libcups 2.4 marks the PPD interface deprecated; the attributes that the maker's PPDs carry are read through it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "printer/ppd/api/ppd_file.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/core/api/descriptor.h"
#include "platform/core/api/files.h"

namespace printer::ppd {
namespace {

// A descriptor that holds exactly `bytes`, read from its start; not open when it could not be made.
platform::Descriptor InMemory(platform::ByteSpan bytes) {
  platform::Descriptor memory(memfd_create("ppd", MFD_CLOEXEC));
  if (!memory) return {};
  for (platform::ByteSpan left = bytes; !left.empty();) {
    const ssize_t count = TEMP_FAILURE_RETRY(write(memory.Get(), left.data(), left.size()));
    if (count <= 0) return {};
    left = left.subspan(static_cast<std::size_t>(count));
  }
  if (lseek(memory.Get(), 0, SEEK_SET) != 0) return {};
  return memory;
}

}  // namespace

void PpdFile::Close::operator()(ppd_file_s* ppd) const { ppdClose(ppd); }

std::optional<PpdFile> PpdFile::Open(const std::string& path, std::uint64_t mostBytes) {
  const platform::Result<platform::Bytes> bytes = platform::ReadFile(platform::FileRef(path), mostBytes);
  if (!bytes || bytes->empty()) return std::nullopt;
  // The parser reads from a descriptor, never from memory: it is given one that holds exactly what was read, so that
  // what it parses is what the bound was checked on.
  const platform::Descriptor memory = InMemory(*bytes);
  if (!memory) return std::nullopt;
  // The parser's file closes the descriptor that it is given, so it gets a copy of its own: closing the one held here
  // twice could close what another thread had opened in the meantime under the same number.
  const int handed = dup(memory.Get());
  if (handed < 0) return std::nullopt;
  cups_file_t* file = cupsFileOpenFd(handed, "r");
  if (!file) {
    close(handed);
    return std::nullopt;
  }
  ppd_file_t* ppd = ppdOpen2(file);
  cupsFileClose(file);
  if (!ppd) return std::nullopt;
  return PpdFile(ppd);
}

std::optional<std::string> PpdFile::Attribute(const char* name) {
  ppd_attr_t* attribute = ppdFindAttr(ppd_.get(), name, nullptr);
  if (!attribute || !attribute->value) return std::nullopt;
  return std::string(attribute->value);
}

}  // namespace printer::ppd
