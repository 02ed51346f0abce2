// libcups 2.4 marks the PPD interface deprecated; the attributes that the maker's PPDs carry are read through it.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "printer/ppd/api/ppd_file.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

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

// The first bytes of a gzip stream. The parser's file unpacks such a file as it reads, with no end to what it unpacks
// to, so it is only ever given text.
bool Packed(platform::ByteSpan bytes) { return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b; }

// How much is unpacked at a time, before it is checked against the bound.
constexpr std::size_t kUnpackChunkBytes = 16 << 10;

// What a packed file unpacks to, when that is whole and no larger than `mostBytes`.
std::optional<platform::Bytes> Unpacked(platform::ByteSpan packed, std::uint64_t mostBytes) {
  z_stream stream{};
  // 15 bits of window, and 16 more for a gzip header.
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return std::nullopt;
  stream.next_in = const_cast<Bytef*>(packed.data());
  stream.avail_in = static_cast<uInt>(packed.size());
  platform::Bytes text;
  int status = Z_OK;
  while (status == Z_OK) {
    std::uint8_t chunk[kUnpackChunkBytes];
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = sizeof chunk - stream.avail_out;
    if ((status != Z_OK && status != Z_STREAM_END) || (status == Z_OK && made == 0)) break;
    if (text.size() + made > mostBytes) {
      status = Z_BUF_ERROR;
      break;
    }
    text.insert(text.end(), chunk, chunk + made);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return text;
}

}  // namespace

void PpdFile::Close::operator()(ppd_file_s* ppd) const { ppdClose(ppd); }

std::optional<platform::Bytes> ReadPpdText(const std::string& path, std::uint64_t mostBytes) {
  platform::Result<platform::Bytes> bytes = platform::ReadFile(platform::FileRef(path), mostBytes);
  if (!bytes || bytes->empty()) return std::nullopt;
  if (!Packed(*bytes)) return std::move(*bytes);
  std::optional<platform::Bytes> unpacked = Unpacked(*bytes, mostBytes);
  if (!unpacked || unpacked->empty() || Packed(*unpacked)) {
    std::fprintf(stderr, "olvex: %s does not unpack to a PPD of at most %llu bytes and is taken as damaged\n",
                 path.c_str(), static_cast<unsigned long long>(mostBytes));
    return std::nullopt;
  }
  return unpacked;
}

std::optional<PpdFile> PpdFile::Open(const std::string& path, std::uint64_t mostBytes) {
  // A packed file is unpacked before the parser sees it, within the same bound, since the parser would unpack it
  // without one.
  const std::optional<platform::Bytes> text = ReadPpdText(path, mostBytes);
  if (!text) return std::nullopt;
  // The parser reads from a descriptor, never from memory: it is given one that holds exactly what was read, so that
  // what it parses is what the bound was checked on.
  const platform::Descriptor memory = InMemory(*text);
  if (!memory) return std::nullopt;
  // The parser's file closes the descriptor that it is given, so it gets a copy of its own: closing the one held here
  // twice could close what another thread had opened in the meantime under the same number. The copy, like the
  // original, is not inherited by a program that another thread starts meanwhile.
  const int handed = fcntl(memory.Get(), F_DUPFD_CLOEXEC, 0);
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
