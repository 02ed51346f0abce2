/*
 * Keeps a list of items, each an id with its bytes, and turns that list into a multipart MIME text
 * and back. Encoding makes each item a Base64 part of a message; decoding parses such a text and
 * replaces the list with what its parts hold. Whatever touches the list first takes the lock from
 * Sync(), while joining and splitting an XML text and a MIME text work on their arguments alone.
 * Buffers handed to the caller come from new[] and go back through DeleteBuffer. Exceptions raised
 * while adding, encoding or decoding are turned into result codes.
 */
#include "net/streamkit/mime/mime_utility.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "net/base/api/base64.h"
#include "net/base/api/exception.h"
#include "net/streamkit/mime/mime_entity.h"
#include "net/streamkit/mime/mime_multipart.h"

namespace {

constexpr net::Module kModule{"OVMIME", "OVMIMEUtility"};

// Gives null instead of throwing when memory runs out, so callers must test the result.
char* NewBuffer(std::size_t size) { return new (std::nothrow) char[size]; }

// The exceptions of the codecs as results: memory apart, everything is unexpected.
int Result(EOVException* error) {
  // The exception arrives as a pointer; the holder keeps it alive for the type test below and
  // frees it on return.
  const net::ExceptionPtr owned(error);
  return dynamic_cast<EOVMemoryAllocException*>(error) ? net::kMimeNoMemory : net::kMimeUnexpected;
}

// Rethrows the exception in flight to sort it by type, so it may be called only from inside a
// catch handler: with no exception in flight, a bare throw ends the process.
int Caught() {
  try {
    throw;
  } catch (EOVException* error) {
    return Result(error);
  } catch (const std::bad_alloc&) {
    return net::kMimeNoMemory;
  } catch (...) {
    return net::kMimeUnexpected;
  }
}

// Where a message is written: with no buffer it only counts, so that the caller's buffer is made once, of the size
// that the text needs, and the text is then written straight into it.
class CMeasuredOutput final : public IOVStream {
 public:
  CMeasuredOutput() = default;
  CMeasuredOutput(char* buffer, std::int32_t capacity) : buffer_(buffer), capacity_(capacity) {}

  COVString GetClassName() const override { return "CMeasuredOutput"; }
  const char* GetStreamType() const override { return "Memory"; }
  // Any mode but append starts again at the front of the buffer. Write refuses a stream that has
  // not been opened.
  void Open(_OV_OPEN_MODES mode) override {
    if (mode != OPEN_MODE_APPEND) length_ = 0;
    open_ = true;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  // The output only grows at its end, so reading and seeking are errors.
  std::int32_t Read(std::uint8_t*, std::int32_t) override { net::Throw<EOVIOException>(kModule, "Memory", 0); }
  void Write(const std::uint8_t* data, std::int32_t size) override {
    // Comparing with the room left, not with a sum, keeps length_ + size from overflowing. With
    // capacity 10 and 8 bytes written, 2 more fit and 3 throw; when only counting, the limit is
    // INT32_MAX.
    const std::int32_t room = buffer_ ? capacity_ - length_ : INT32_MAX - length_;
    if (!open_ || size < 0 || size > room) net::Throw<EOVIOException>(kModule, "Memory", 0);
    if (buffer_ && size > 0) std::memcpy(buffer_ + length_, data, static_cast<std::size_t>(size));
    length_ += size;
  }
  void Flush() override {}
  void Seek(std::int32_t) override { net::Throw<EOVIOException>(kModule, "Memory", 0); }
  std::int32_t GetDataLength() override { return length_; }
  void Clear() override { length_ = 0; }

 private:
  char* buffer_ = nullptr;
  std::int32_t capacity_ = 0;
  std::int32_t length_ = 0;
  bool open_ = false;
};

}  // namespace

// The caller must hold the lock. Ids are compared byte by byte, and the first match wins: a later
// item with the same id is reached only once the earlier one is deleted.
std::list<_OVMIME_DATA_INFO>::iterator COVMIMEUtility::Find(const char* id) {
  return std::find_if(items_.begin(), items_.end(),
                      [id](const _OVMIME_DATA_INFO& item) { return std::strcmp(item.id, id) == 0; });
}

int COVMIMEUtility::Add(const char* id, const char* data, int length) try {
  if (!id || !data) return net::kMimeInvalidParam;
  // Thrown into this function's own handler, so a negative length comes back as kMimeUnexpected,
  // not as kMimeInvalidParam.
  if (length < 0) net::Throw<EOVInvalidParamException>(kModule);
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return net::kMimeUnexpected;
  _OVMIME_DATA_INFO item;
  item.id = COVString(id, OV_CHARSET_UTF8);
  item.data = COVByteArray(std::span(reinterpret_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length)));
  // The item is complete before it joins the list, so a failure while copying leaves the list as
  // it was.
  items_.push_back(std::move(item));
  return net::kMimeSuccess;
} catch (...) {
  return Caught();
}

int COVMIMEUtility::GetCount() {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return -1;
  return static_cast<int>(items_.size());
}

const char* COVMIMEUtility::GetIDName(int index) {
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return nullptr;
  // With three items, indexes 0 and 1 both give the first, 3 gives the last, and 4 gives null.
  if (index < 0 || static_cast<std::size_t>(index) > items_.size() || items_.empty()) return nullptr;
  auto item = items_.begin();
  std::advance(item, index == 0 ? 0 : index - 1);
  return item->id;
}

int COVMIMEUtility::GetData(const char* id, char** data, int* length) {
  if (!id || !data || !length) return net::kMimeInvalidParam;
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return net::kMimeNoItem;
  const auto item = Find(id);
  if (item == items_.end()) return net::kMimeNoItem;
  // An empty item still gets a buffer of one byte, so success always means a non-null pointer,
  // with length 0 here. No terminator is added.
  const std::int32_t size = item->data.GetDataLength();
  *data = NewBuffer(static_cast<std::size_t>(std::max(size, 1)));
  if (!*data) return net::kMimeNoMemory;
  if (size > 0) std::memcpy(*data, item->data.GetBuffer(), static_cast<std::size_t>(size));
  *length = size;
  return net::kMimeSuccess;
}

int COVMIMEUtility::Delete(const char* id) {
  if (!id) return net::kMimeInvalidParam;
  COVThreadLock lock(&Sync());
  if (!lock.Lock()) return net::kMimeNoItem;
  const auto item = Find(id);
  if (item == items_.end()) return net::kMimeNoItem;
  items_.erase(item);
  return net::kMimeSuccess;
}

void COVMIMEUtility::Clear() {
  COVThreadLock lock(&Sync());
  if (lock.Lock()) items_.clear();
}

int COVMIMEUtility::Encode(char** text, int* length) {
  if (!text || !length) return net::kMimeInvalidParam;
  *text = nullptr;
  try {
    COVThreadLock lock(&Sync());
    if (!lock.Lock()) return net::kMimeUnexpected;
    COVMIMEMessage message;
    message.AddContentType("multipart/related");
    COVMIMEMultipart* body = message.GetMultipart();
    for (const _OVMIME_DATA_INFO& item : items_) {
      std::vector<std::uint8_t> encoded = COVBase64::Encode(item.data.Data());
      COVMIMEPart* part = body->AddPart();
      part->AddContentType("text/plane");
      part->AddContentType("charset=US-ASCII");
      part->AddField("content-transfer-encoding", "base64", true);
      part->AddField("content-id", item.id, true);
      // The size must be checked and read before the move below, which hands the bytes over to the
      // part.
      if (encoded.size() > INT32_MAX) net::Throw<EOVIOException>(kModule, "Memory", 0);
      part->SetContentLength(static_cast<std::int32_t>(encoded.size()));
      part->SetContent(std::move(encoded));
    }
    // The first pass settles the boundary and the size; the second writes the same text into the caller's buffer.
    CMeasuredOutput measured;
    message.Encode(&measured);
    const std::int32_t size = measured.GetDataLength();
    // One more byte is needed for the terminator, and the returned length, size + 1, must still
    // fit an int.
    if (size == INT32_MAX) net::Throw<EOVIOException>(kModule, "Memory", 0);
    std::unique_ptr<char[]> buffer(NewBuffer(static_cast<std::size_t>(size) + 1));
    if (!buffer) return net::kMimeNoMemory;
    // The capacity leaves out the terminator's byte. A longer second pass therefore throws in
    // Write, and a shorter one is caught by the comparison after it.
    CMeasuredOutput out(buffer.get(), size);
    message.Encode(&out);
    if (out.GetDataLength() != size) net::Throw<EOVIOException>(kModule, "Memory", 0);
    buffer[size] = '\0';
    *text = buffer.release();
    *length = size + 1;
    return net::kMimeSuccess;
  } catch (...) {
    *length = 0;
    return Caught();
  }
}

int COVMIMEUtility::Decode(const char* text) {
  if (!text) return net::kMimeInvalidParam;
  try {
    COVThreadLock lock(&Sync());
    if (!lock.Lock()) return net::kMimeUnexpected;
    // The old items go before anything is parsed, so every failure from here on leaves the list
    // empty.
    items_.clear();
    // The text is read where it lies: a large item is then copied once, into its part, and decoded from there.
    const std::size_t length = std::strlen(text);
    if (length > INT32_MAX) return net::kMimeUnexpected;
    net::InPlaceInput stream(std::span(reinterpret_cast<const std::uint8_t*>(text), length));
    COVMIMEMessage message;
    message.Decode(&stream);
    // A text that is not multipart counts as success with no items.
    if (!message.IsMultipart()) return net::kMimeSuccess;
    COVMIMEMultipart* body = message.GetMultipart();
    // A body that began and then broke off has lost parts: that is no success.
    if (!message.IsDecoded() && body->BrokeOff()) return net::kMimeUnexpected;
    // Parts are gathered aside and moved in only when all have decoded: if the third is refused,
    // the first two are not kept either.
    std::list<_OVMIME_DATA_INFO> decoded;
    for (auto part = body->GetPartListBegin(); part != body->GetPartListEnd(); ++part) {
      _OVMIME_DATA_INFO item;
      const char* id = (*part)->GetField("content-id");
      // A part without a content-id is kept under an empty id.
      item.id = COVString(id ? id : "", OV_CHARSET_UTF8);
      // Text that is no Base64 would become an item without its bytes: refuse the message instead.
      auto bytes = COVBase64::Decode((*part)->Content());
      if (!bytes) return net::kMimeUnexpected;
      item.data = COVByteArray(std::move(*bytes));
      decoded.push_back(std::move(item));
    }
    items_ = std::move(decoded);
    return net::kMimeSuccess;
  } catch (...) {
    return Caught();
  }
}

int COVMIMEUtility::JoinData(const char* xml, const char* mime, char** out, int* length) {
  if (!xml || !mime || !out || !length) return net::kMimeInvalidParam;
  const std::size_t xmlSize = std::strlen(xml);
  const std::size_t mimeSize = std::strlen(mime);
  // The 2 stands for the newline between the texts and the final NUL, both counted in the returned
  // length: 4 and 10 characters give 16.
  if (xmlSize + mimeSize + 2 > INT32_MAX) return net::kMimeUnexpected;
  char* buffer = NewBuffer(xmlSize + mimeSize + 2);
  if (!buffer) {
    *out = nullptr;
    *length = 0;
    return net::kMimeNoMemory;
  }
  std::memcpy(buffer, xml, xmlSize);
  buffer[xmlSize] = '\n';
  std::memcpy(buffer + xmlSize + 1, mime, mimeSize);
  buffer[xmlSize + 1 + mimeSize] = '\0';
  *out = buffer;
  *length = static_cast<int>(xmlSize + mimeSize + 2);
  return net::kMimeSuccess;
}

int COVMIMEUtility::SplitData(const char* in, char** xml, int* xmlLength, char** mime, int* mimeLength) {
  if (!in || !xml || !xmlLength || !mime || !mimeLength) return net::kMimeInvalidParam;
  const std::string_view all(in);
  const std::size_t at = all.find("content-type");
  std::string_view xmlPart = all, mimePart;
  // Undoes JoinData: in "<a/>\ncontent-type: x" the name is found at 5, so the XML is the 4
  // characters before the newline and the MIME text starts at 5. The search is case-sensitive. If
  // the name is missing or stands at 0, the whole text is XML and the MIME text is empty, with
  // length 1 for its NUL.
  if (at != std::string_view::npos && at > 0) {
    xmlPart = all.substr(0, at - 1);
    mimePart = all.substr(at);
  }
  char* first = NewBuffer(xmlPart.size() + 1);
  char* second = first ? NewBuffer(mimePart.size() + 1) : nullptr;
  if (!second) {
    // Reached when either allocation failed; deleting a null first does nothing.
    delete[] first;
    *xml = *mime = nullptr;
    *xmlLength = *mimeLength = 0;
    return net::kMimeNoMemory;
  }
  if (!xmlPart.empty()) std::memcpy(first, xmlPart.data(), xmlPart.size());
  first[xmlPart.size()] = '\0';
  if (!mimePart.empty()) std::memcpy(second, mimePart.data(), mimePart.size());
  second[mimePart.size()] = '\0';
  *xml = first;
  *mime = second;
  *xmlLength = static_cast<int>(std::strlen(first) + 1);
  *mimeLength = static_cast<int>(std::strlen(second) + 1);
  return net::kMimeSuccess;
}

void COVMIMEUtility::DeleteBuffer(char** buffer) {
  if (!buffer) return;
  // The caller's pointer becomes null, so a second call with the same variable does nothing.
  delete[] std::exchange(*buffer, nullptr);
}

std::optional<std::string> net::ItemText(std::string_view bytes) {
  // Trailing NULs are dropped, so "ab\0\0" gives "ab". For empty or all-NUL input the search
  // returns npos, and npos + 1 wraps to 0, giving an empty text. A NUL further in, as in "a\0b",
  // gives no text at all.
  std::string text(bytes.substr(0, bytes.find_last_not_of('\0') + 1));
  if (text.find('\0') != std::string::npos) return std::nullopt;
  return text;
}
