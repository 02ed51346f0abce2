#include "net/streamkit/mime/mime_multipart.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "net/base/api/exception.h"

namespace {

constexpr net::Module kModule{"OVMIME", "OVMIMEMultipart"};

void WriteText(IOVStream& stream, std::string_view text) {
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

// The stream's bytes from `base` up to `end`, read once, so that the delimiter search costs no seek per byte. Bytes
// that are in memory already are searched where they lie.
struct Window {
  std::int64_t base = 0;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> copied;  // What `bytes` shows, for a stream that must be read.

  std::int64_t End() const { return base + static_cast<std::int64_t>(bytes.size()); }
};

void Snapshot(IOVStream& stream, std::int32_t base, std::int32_t end, Window& window) {
  window.base = base;
  if (end <= base) return;
  if (auto* const input = dynamic_cast<net::InPlaceInput*>(&stream)) {
    window.bytes = input->Take(base, end - base);
    return;
  }
  window.copied.resize(static_cast<std::size_t>(end - base));
  stream.Seek(base);
  window.copied.resize(static_cast<std::size_t>(
      std::max(stream.Read(window.copied.data(), static_cast<std::int32_t>(window.copied.size())), 0)));
  window.bytes = window.copied;
}

// Horspool's search: the window moves by the skip of its last byte. Positions are the stream's.
//
// A long pattern of one repeated byte over a run of that byte makes Horspool compare nearly the whole pattern at every
// step of one byte. Once the comparisons outweigh the bytes passed several times over, the C library's search, whose
// time stays linear, takes over from the current window: nothing before it can hold the pattern.
std::int32_t Search(const Window& data, const std::string& pattern, const std::array<std::int32_t, 256>& skip,
                    std::int64_t start) {
  const auto length = static_cast<std::int64_t>(pattern.size());
  const auto size = static_cast<std::int64_t>(data.bytes.size());
  if (length == 0) return -1;
  const std::int64_t first = std::max(start, data.base) - data.base;
  std::int64_t compared = 0;
  for (std::int64_t last = first + length - 1; last < size;) {
    if (compared > 8 * (last - first) + 1024) {
      const std::int64_t from = last - length + 1;
      const void* found =
          memmem(data.bytes.data() + from, static_cast<std::size_t>(size - from), pattern.data(), pattern.size());
      return found
                 ? static_cast<std::int32_t>(data.base + (static_cast<const std::uint8_t*>(found) - data.bytes.data()))
                 : -1;
    }
    std::int64_t matched = 0;
    while (matched < length && data.bytes[last - matched] == static_cast<std::uint8_t>(pattern[length - 1 - matched])) {
      ++matched;
    }
    if (matched == length) return static_cast<std::int32_t>(data.base + last - length + 1);
    compared += matched + 1;
    last += skip[data.bytes[last]];
  }
  return -1;
}

bool HoldsAt(const Window& data, std::int64_t at, std::string_view text) {
  return at >= data.base && at + static_cast<std::int64_t>(text.size()) <= data.End() &&
         std::equal(text.begin(), text.end(), data.bytes.begin() + (at - data.base));
}

}  // namespace

COVMIMEMultipart::~COVMIMEMultipart() {
  for (COVMIMEPart* part : parts_) delete part;
}

void COVMIMEMultipart::SetBoundary(const char* boundary) {
  if (!boundary) net::Throw<EOVInvalidParamException>(kModule);
  boundary_ = boundary;
}

COVMIMEPart* COVMIMEMultipart::AddPart() try {
  std::unique_ptr<COVMIMEPart> part(new (std::nothrow) COVMIMEPart);
  if (!part) net::Throw<EOVMemoryAllocException>(kModule);
  part->SetNesting(nesting_ + 1);
  parts_.push_back(part.get());  // Should the list find no memory, the part goes with the holder.
  return part.release();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

COVMIMEPart* COVMIMEMultipart::GetPart(const char* contentId) const {
  if (!contentId) net::Throw<EOVInvalidParamException>(kModule);
  for (COVMIMEPart* part : parts_) {
    const char* id = part->GetField("content-id");
    if (id && std::string_view(id) == contentId) return part;
  }
  return nullptr;
}

void COVMIMEMultipart::initBoundarySerch(const char* pattern) {
  if (!pattern) net::Throw<EOVInvalidParamException>(kModule);
  pattern_ = pattern;
  const auto length = static_cast<std::int32_t>(pattern_.size());
  skip_.fill(length);
  for (std::int32_t i = 0; i + 1 < length; ++i) skip_[static_cast<std::uint8_t>(pattern_[i])] = length - 1 - i;
}

std::int32_t COVMIMEMultipart::boundarySerch(IOVStream* stream, std::int32_t start) try {
  if (!stream || start < -1) net::Throw<EOVInvalidParamException>(kModule);
  if (pattern_.empty()) return -1;
  Window data;
  Snapshot(*stream, 0, stream->GetDataLength(), data);
  return Search(data, pattern_, skip_, start == -1 ? 0 : start);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEMultipart::Encode(IOVStream* stream) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  if (boundary_.empty()) net::Throw<EOVNullObjectException>(kModule);
  const std::string delimiter = "--" + boundary_;
  bool first = true;
  for (COVMIMEPart* part : parts_) {
    WriteText(*stream, (first ? "" : "\r\n") + delimiter + "\r\n");
    first = false;
    part->RemoveField("content-length");
    part->Encode(stream);
  }
  WriteText(*stream, "\r\n" + delimiter + "--");
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVMIMEMultipart::Decode(IOVStream* stream, std::int32_t start) try {
  if (!stream || start < -1) net::Throw<EOVInvalidParamException>(kModule);
  brokeOff_ = false;
  if (start != -1) {
    if (start > stream->GetDataLength()) return false;
    offset_ = start;
  }
  return DecodeParts(*stream, start == -1 ? 0 : start);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVMIMEMultipart::DecodeParts(IOVStream& stream, std::int32_t start) {
  const std::string delimiter = "--" + boundary_;
  const std::string closing = delimiter + "--";
  // A nested body may use its part's bytes only: its delimiters are looked for there and nowhere else.
  const std::int32_t size = stream.GetDataLength();
  Window data;
  Snapshot(stream, start, end_ < 0 ? size : std::min(end_, size), data);
  const auto afterDelimiter = static_cast<std::int64_t>(delimiter.size()) + 2;
  initBoundarySerch(delimiter.c_str());
  std::int64_t from = start;
  bool first = true;
  for (;;) {
    const std::int32_t found = Search(data, pattern_, skip_, from);
    if (found < 0) {
      brokeOff_ = !first;
      return false;
    }
    if (first) {
      first = false;
      // A body of no parts has the closing delimiter first.
      if (HoldsAt(data, found, closing)) return true;
      from = found + afterDelimiter;
      continue;
    }
    // The CR LF before a delimiter belongs to it. The part's header ends at its first empty line.
    const auto partStart = static_cast<std::int32_t>(std::min<std::int64_t>(from, size));
    std::int64_t contentStart = partStart;
    for (std::int32_t at = partStart;;) {
      const std::string line = COVMIMEEntity::GetLine(&stream, at);
      if (line.empty()) break;
      at += static_cast<std::int32_t>(line.size());
      contentStart = at;
      if (line == "\r\n") break;
    }
    const std::int64_t room = std::int64_t{found} - 2 - contentStart;
    // A header that runs into the delimiter leaves the part no room at all.
    if (room < 0) net::Throw<EOVInvalidParamException>(kModule);
    COVMIMEPart* part = AddPart();
    part->SetContentLength(static_cast<std::int32_t>(room));
    part->SetBodyLimit(static_cast<std::int32_t>(room));
    part->Decode(&stream, partStart, true);
    if (!part->IsDecoded()) {
      brokeOff_ = true;
      return false;
    }
    from = found + afterDelimiter;
    if (HoldsAt(data, found, closing)) return true;
  }
}
