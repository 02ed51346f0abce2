#include "net/streamkit/mime/mime_entity.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "net/base/api/exception.h"
#include "net/base/api/random.h"
#include "net/streamkit/mime/mime_multipart.h"

namespace {

constexpr net::Module kModule{"OVMIME", "OVMIMEEntity"};
constexpr net::Module kInput{"OVStd", "OVMemoryStream"};
constexpr const char* kContentType = "content-type";
constexpr const char* kContentLength = "content-length";

bool IsBlank(unsigned char c) { return c <= 0x20 || c == 0x7F; }

std::string TrimRight(std::string text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  return text;
}

std::string TrimLeft(std::string text) {
  const auto first = std::find_if(text.begin(), text.end(), [](unsigned char c) { return !IsBlank(c); });
  return {first, text.end()};
}

std::string Trim(std::string text) { return TrimLeft(TrimRight(std::move(text))); }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool EqualsNoCase(const std::string& text, std::string_view other) { return Lower(text) == other; }

// Digits, '.' and ',' after one optional sign; anything else is no number. The leading integer counts, and a sign
// alone reads as 0.
std::int32_t ToLong(const std::string& text) {
  if (text.empty()) return -1;
  std::size_t at = text[0] == '+' || text[0] == '-' ? 1 : 0;
  std::int64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' || c == ',') break;
    if (c < '0' || c > '9') return -1;
    value = std::min<std::int64_t>(value * 10 + (c - '0'), std::int64_t{INT32_MAX} + 1);
  }
  for (; at < text.size(); ++at) {
    if (text[at] != '.' && text[at] != ',' && (text[at] < '0' || text[at] > '9')) return -1;
  }
  if (text[0] == '-') value = -value;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

void WriteText(IOVStream& stream, std::string_view text) {
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

}  // namespace

COVMIMEEntity::~COVMIMEEntity() { delete body_; }

void COVMIMEEntity::GetMediaType(const char* contentType, std::string& type, std::string& subtype) try {
  const std::vector<std::string> pieces = Split(contentType, ';', true);
  if (pieces.empty()) return;
  const std::vector<std::string> halves = Split(pieces[0].c_str(), '/', true);
  if (halves.size() != 2) net::Throw<EOVInvalidParamException>(kModule);
  type = Trim(halves[0]);
  subtype = Trim(halves[1]);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::SetContentLength(std::int32_t length) {
  AddField(kContentLength, std::to_string(length).c_str(), true);
}

std::int32_t COVMIMEEntity::GetContentLength() {
  const char* value = GetField(kContentLength);
  contentLength_ = value ? ToLong(value) : -1;
  return contentLength_;
}

void COVMIMEEntity::AddField(const char* name, const char* value, bool replace) try {
  if (!name || !value) net::Throw<EOVInvalidParamException>(kModule);
  std::string text = value;
  if (!text.empty() && text.back() == ';') text.pop_back();
  std::string& stored = fields_[Lower(name)];
  if (!replace && !stored.empty()) {
    stored += "; " + text;
  } else {
    stored = std::move(text);
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

const char* COVMIMEEntity::GetField(const char* name) const {
  if (!name) return nullptr;
  const auto found = fields_.find(name);
  return found == fields_.end() ? nullptr : found->second.c_str();
}

void COVMIMEEntity::RemoveField(const char* name) {
  if (name) fields_.erase(name);
}

void COVMIMEEntity::AddContentType(const char* text) { AddField(kContentType, text, false); }

void COVMIMEEntity::AddContentType(const char* name, const char* value, bool quote) try {
  if (!name || !value) net::Throw<EOVInvalidParamException>(kModule);
  const std::string mark = quote ? "\"" : "";
  AddContentType((std::string(name) + "=" + mark + value + mark).c_str());
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::vector<std::string> COVMIMEEntity::ContentTypePieces() const {
  const char* value = GetField(kContentType);
  return value ? Split(value, ';', true) : std::vector<std::string>();
}

std::string COVMIMEEntity::GetContentType(std::int32_t index) try {
  const std::vector<std::string> pieces = ContentTypePieces();
  if (index == -1) {
    std::string all;
    for (const std::string& piece : pieces) all += (all.empty() ? "" : "; ") + piece;
    return all;
  }
  return index >= 0 && static_cast<std::size_t>(index) < pieces.size() ? pieces[index] : std::string();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::SetContent(const std::uint8_t* data, std::int32_t length) try {
  if (data && length > 0) content_.assign(data, data + length);
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::SetContent(std::vector<std::uint8_t>&& content) {
  if (!content.empty()) content_ = std::move(content);
}

void COVMIMEEntity::GetContent(COVByteArray& out) const try {
  if (content_.empty()) {
    out.SetDataLength(0);
    return;
  }
  out.SetDataLength(0);
  out.AllocBuffer(static_cast<std::int32_t>(content_.size()));
  out.Write(content_.data(), static_cast<std::int32_t>(content_.size()));
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::string COVMIMEEntity::MakeBoundary() try {
  const auto address = static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(this));
  return "_OVMIME_NEXTPART_BOUNDARY_" + std::to_string(address) + "." + std::to_string(COVRandom::GetRandom());
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::SetBoundary(const char* boundary) try {
  if (!boundary) net::Throw<EOVInvalidParamException>(kModule);
  const std::string current = GetBoundary();
  if (current.empty()) {
    AddContentType((std::string("boundary=") + boundary).c_str());
    return;
  }
  std::string value = GetField(kContentType);
  for (std::size_t at = value.find(current); at != std::string::npos;
       at = value.find(current, at + std::strlen(boundary))) {
    value.replace(at, current.size(), boundary);
  }
  RemoveField(kContentType);
  AddContentType(value.c_str());
} catch (...) {
  net::ConvertAtBorder(kModule);
}

// The content type is split once: a header of many pieces costs no more than its length.
std::string COVMIMEEntity::GetBoundary() try {
  for (const std::string& piece : ContentTypePieces()) {
    const std::vector<std::string> halves = Split(piece.c_str(), '=', true);
    if (halves.empty() || !EqualsNoCase(Trim(halves[0]), "boundary")) continue;
    if (halves.size() < 2) return {};
    std::string value = Trim(halves[1]);
    std::erase(value, '"');
    return value;
  }
  return {};
} catch (...) {
  net::ConvertAtBorder(kModule);
}

COVMIMEMultipart* COVMIMEEntity::GetMultipart() try {
  if (!body_) {
    body_ = new (std::nothrow) COVMIMEMultipart(nesting_);
    if (!body_) net::Throw<EOVMemoryAllocException>(kModule);
  }
  body_->SetBoundary(GetBoundary().c_str());
  return body_;
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::Clear() {
  m_lPosition = 0;
  contentLength_ = -1;
  fields_.clear();
  content_.clear();
  state_ = OVMIME_DECODE_NOTHING;
  multipart_ = false;
  delete std::exchange(body_, nullptr);
}

std::string COVMIMEEntity::GetLine(IOVStream* stream, std::int32_t start) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  const std::int32_t size = stream->GetDataLength();
  if (size == 0) return {};
  if (start != -1) {
    if (size < start) return {};
    stream->Seek(start);
  }
  std::string line;
  bool quoted = false;
  std::uint8_t byte = 0;
  while (stream->Read(&byte, 1) == 1) {
    if (byte == 0) continue;
    if (byte == '"') quoted = !quoted;
    line += static_cast<char>(byte);
    if (byte != '\r' || quoted) continue;
    if (stream->Read(&byte, 1) != 1) return {};
    line += static_cast<char>(byte);
    if (byte == '\n') return line;
  }
  return {};
} catch (...) {
  net::ConvertAtBorder(kModule);
}

std::vector<std::string> COVMIMEEntity::Split(const char* text, char separator, bool respectQuotes) try {
  if (!text) net::Throw<EOVInvalidParamException>(kModule);
  std::vector<std::string> pieces;
  const auto keep = [&pieces](std::string piece) {
    piece = TrimRight(std::move(piece));
    if (!piece.empty()) pieces.push_back(std::move(piece));
  };
  const std::string_view all(text);
  bool quoted = false;
  std::size_t from = 0;
  for (std::size_t at = 0; at < all.size(); ++at) {
    if (all[at] == '"') quoted = !quoted;
    if (all[at] == separator && (!quoted || !respectQuotes)) {
      keep(std::string(all.substr(from, at - from)));
      from = at + 1;
    }
  }
  keep(std::string(all.substr(from)));
  return pieces;
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVMIMEEntity::decodeHeaderFields(const std::vector<std::string>& lines) try {
  std::string name;
  for (const std::string& line : lines) {
    const std::vector<std::string> pieces = Split(line.c_str(), ':', true);
    if (pieces.empty()) break;
    if (pieces.size() == 1) {
      if (pieces[0][0] != ' ' && pieces[0][0] != '\t') return false;
      AddField(name.c_str(), TrimLeft(pieces[0]).c_str(), false);
      continue;
    }
    name = pieces[0];
    std::string value;
    for (std::size_t i = 1; i < pieces.size(); ++i) value += (i > 1 ? ":" : "") + pieces[i];
    AddField(name.c_str(), TrimLeft(value).c_str(), true);
  }
  decodeContentType();
  return true;
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::decodeContentType() try {
  for (const std::string& piece : ContentTypePieces()) {
    if (piece.find('/') == std::string::npos) continue;
    std::string type, subtype;
    GetMediaType(piece.c_str(), type, subtype);
    if (EqualsNoCase(type, "multipart")) SetMultipart(true);
    return;
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::Encode(IOVStream* stream) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  net::StreamUse use(*stream, OPEN_MODE_WRITE);
  decodeContentType();
  if (IsMultipart() && GetBoundary().empty()) SetBoundary(MakeBoundary().c_str());
  std::string header;
  for (const auto& [name, value] : fields_) header += name + ":" + (value.empty() ? "" : " " + value) + "\r\n";
  WriteText(*stream, header + "\r\n");
  if (!content_.empty()) stream->Write(content_.data(), static_cast<std::int32_t>(content_.size()));
  // A multipart entity without a body yet is written with an empty one.
  if (IsMultipart()) GetMultipart()->Encode(stream);
  use.Finish();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::Decode(IOVStream* stream, std::int32_t start, bool decodeMultipart) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  net::StreamUse use(*stream, OPEN_MODE_READ);
  if (start != -1) {
    if (stream->GetDataLength() < start) return;
    m_lPosition = start;
    stream->Seek(start);
  }
  if (state_ == OVMIME_DECODE_COMPLETE) state_ = OVMIME_DECODE_NOTHING;
  if (state_ == OVMIME_DECODE_NOTHING) {
    std::vector<std::string> lines;
    std::int32_t position = m_lPosition;
    for (;;) {
      std::string line = GetLine(stream, -1);
      if (line.empty()) return;
      position += static_cast<std::int32_t>(line.size());
      const bool last = line == "\r\n";
      lines.push_back(std::move(line));
      if (last) break;
    }
    decodeHeaderFields(lines);
    m_lPosition = position;
    state_ = OVMIME_DECODE_HEADER;
  }
  DecodeBody(*stream, decodeMultipart);
  use.Finish();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVMIMEEntity::DecodeBody(IOVStream& stream, bool decodeMultipart) {
  if (IsMultipart() && decodeMultipart) {
    // Each level of nesting costs stack and memory: a message may not nest without end.
    if (nesting_ >= net::kMaxMimeNesting) net::Throw<EOVInvalidParamException>(kModule);
    COVMIMEMultipart* body = GetMultipart();
    body->SetBoundary(GetBoundary().c_str());
    body->SetEnd(bodyLimit_ < 0 ? -1 : m_lPosition + bodyLimit_);
    if (body->Decode(&stream, m_lPosition)) state_ = OVMIME_DECODE_COMPLETE;
    return;
  }
  const std::int32_t length = GetContentLength();
  if (length == -1) return;
  // A part may not claim bytes beyond its own delimiter, nor less than none.
  if (length < 0 || (bodyLimit_ >= 0 && length > bodyLimit_)) net::Throw<EOVInvalidParamException>(kModule);
  // What the stream cannot hold would never arrive: nothing is allocated for it.
  if (std::int64_t{stream.GetDataLength()} - m_lPosition < length) return;
  if (auto* const input = dynamic_cast<net::InPlaceInput*>(&stream)) {
    if (length > 0) {
      const std::span<const std::uint8_t> bytes = input->Take(m_lPosition, length);
      content_.assign(bytes.begin(), bytes.end());
    }
  } else if (length > 0) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    stream.Seek(m_lPosition);
    if (stream.Read(bytes.data(), length) != length) return;
    SetContent(std::move(bytes));
  }
  state_ = OVMIME_DECODE_COMPLETE;
}

void COVMIMEMessage::Encode(IOVStream* stream) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  net::StreamUse use(*stream, OPEN_MODE_WRITE);
  const char* version = GetField("mime-version");
  if (!version || !*version) AddField("mime-version", "1.0", true);
  COVMIMEEntity::Encode(stream);
  use.Finish();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVMIMEMessage::Decode(IOVStream* stream) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  net::StreamUse use(*stream, OPEN_MODE_READ);
  m_lPosition = 0;
  COVMIMEEntity::Decode(stream, 0, true);
  bool declared = false;
  if (GetDecodeState() != OVMIME_DECODE_NOTHING) {
    const char* version = GetField("mime-version");
    if (version && *version) {
      if (std::string_view(version) != "1.0") {
        net::Throw<EOVUnsupportedException>(kModule, "bool COVMIMEMessage::Decode(IOVStream* pInputStream)");
      }
      declared = true;
    }
  }
  use.Finish();
  return declared;
} catch (...) {
  net::ConvertAtBorder(kModule);
}

bool COVMIMEMessage::IsMIME(IOVStream* stream) try {
  if (!stream) net::Throw<EOVInvalidParamException>(kModule);
  net::StreamUse use(*stream, OPEN_MODE_READ);
  COVMIMEEntity::Decode(stream, 0, false);
  use.Finish();
  const char* version = GetField("mime-version");
  return version && std::string_view(version) == "1.0";
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void net::InPlaceInput::Open(_OV_OPEN_MODES mode) {
  if (mode < OPEN_MODE_READ || mode > OPEN_MODE_WRITE_UPDATE) net::Throw<EOVOpenException>(kInput, "Memory", 0);
  if (mode != OPEN_MODE_READ && mode != OPEN_MODE_READ_UPDATE) net::Throw<EOVIOException>(kInput, "Memory", 0);
  position_ = 0;
  open_ = true;
}

std::int32_t net::InPlaceInput::Read(std::uint8_t* buffer, std::int32_t size) {
  if (!open_) net::Throw<EOVOpenException>(kInput, "Memory", 0);
  const std::span<const std::uint8_t> taken = Take(static_cast<std::int32_t>(position_), std::max(size, 0));
  std::ranges::copy(taken, buffer);
  return static_cast<std::int32_t>(taken.size());
}

void net::InPlaceInput::Write(const std::uint8_t*, std::int32_t) { net::Throw<EOVIOException>(kInput, "Memory", 0); }

void net::InPlaceInput::Clear() { net::Throw<EOVIOException>(kInput, "Memory", 0); }

void net::InPlaceInput::Seek(std::int32_t position) {
  if (!open_) net::Throw<EOVOpenException>(kInput, "Memory", 0);
  if (position < 0 || static_cast<std::size_t>(position) > bytes_.size()) {
    net::Throw<EOVIOException>(kInput, "Memory", 0);
  }
  position_ = static_cast<std::size_t>(position);
}

std::span<const std::uint8_t> net::InPlaceInput::Take(std::int32_t position, std::int32_t length) {
  Seek(position);
  const std::span<const std::uint8_t> taken =
      bytes_.subspan(position_, std::min(bytes_.size() - position_, static_cast<std::size_t>(std::max(length, 0))));
  position_ += taken.size();
  return taken;
}
