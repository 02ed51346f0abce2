// A MIME entity: header fields, a body of bytes and, for a multipart entity, a body of further entities.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "net/base/api/byte_array.h"
#include "net/base/api/stream.h"
#include "net/base/api/string.h"

class COVMIMEMultipart;

enum _OVMIME_DECODE_STATE : std::int32_t {
  OVMIME_DECODE_NOTHING = 0,
  OVMIME_DECODE_HEADER = 1,  // The body is still missing.
  OVMIME_DECODE_COMPLETE = 2,
};

class COVMIMEEntity {
 public:
  using FieldMap = std::map<std::string, std::string>;  // Ordered by the names' bytes.

  COVMIMEEntity() = default;
  COVMIMEEntity(const COVMIMEEntity&) = delete;
  COVMIMEEntity& operator=(const COVMIMEEntity&) = delete;
  virtual ~COVMIMEEntity();

  virtual void GetMediaType(const char* contentType, std::string& type, std::string& subtype);
  virtual void SetContentLength(std::int32_t length);
  virtual std::int32_t GetContentLength();
  virtual void AddField(const char* name, const char* value, bool replace);
  virtual const char* GetField(const char* name) const;  // The name as stored: lower case.
  virtual FieldMap::const_iterator GetFieldBegin() const { return fields_.begin(); }
  virtual FieldMap::const_iterator GetFieldEnd() const { return fields_.end(); }
  virtual void RemoveField(const char* name);
  virtual void AddContentType(const char* text);
  virtual void AddContentType(const char* name, const char* value, bool quote);
  virtual std::string GetContentType(std::int32_t index);  // -1: all pieces.
  virtual void SetContent(const std::uint8_t* data, std::int32_t length);
  void SetContent(std::vector<std::uint8_t>&& content);  // Taken over, not copied. Nothing changes for none.
  virtual void GetContent(COVByteArray& out) const;
  std::span<const std::uint8_t> Content() const { return content_; }  // The same bytes, in place.
  virtual void Encode(IOVStream* stream);
  virtual void Decode(IOVStream* stream, std::int32_t start, bool decodeMultipart);  // start -1: where it stands.
  virtual _OVMIME_DECODE_STATE GetDecodeState() const { return state_; }
  virtual void SetDecodeState(_OVMIME_DECODE_STATE state) { state_ = state; }
  virtual bool IsDecoded() const { return state_ == OVMIME_DECODE_COMPLETE; }
  virtual bool IsMultipart() const { return multipart_; }
  virtual void SetMultipart(bool multipart) { multipart_ = multipart; }
  virtual std::string MakeBoundary();
  virtual void SetBoundary(const char* boundary);
  virtual std::string GetBoundary();
  virtual COVMIMEMultipart* GetMultipart();
  virtual void Clear();

  // One line with its CR LF, or empty when the data ends first.
  static std::string GetLine(IOVStream* stream, std::int32_t start);
  static std::vector<std::string> Split(const char* text, char separator, bool respectQuotes);

  // How deep this entity lies in nested multipart bodies: the message is 0.
  std::int32_t GetNesting() const { return nesting_; }
  void SetNesting(std::int32_t nesting) { nesting_ = nesting; }
  // The most body bytes a part may hold, a nested body's included: what lies between its header and the next
  // delimiter. -1: no bound.
  void SetBodyLimit(std::int32_t limit) { bodyLimit_ = limit; }

 protected:
  virtual bool decodeHeaderFields(const std::vector<std::string>& lines);
  virtual void decodeContentType();

  std::int32_t m_lPosition = 0;

 private:
  std::vector<std::string> ContentTypePieces() const;
  void DecodeBody(IOVStream& stream, bool decodeMultipart);

  std::int32_t contentLength_ = -1;
  FieldMap fields_;
  std::vector<std::uint8_t> content_;
  _OVMIME_DECODE_STATE state_ = OVMIME_DECODE_NOTHING;
  bool multipart_ = false;
  COVMIMEMultipart* body_ = nullptr;
  std::int32_t nesting_ = 0;
  std::int32_t bodyLimit_ = -1;
};

// One body part of a multipart body.
class COVMIMEPart : public virtual COVMIMEEntity {
 public:
  COVMIMEPart() = default;
  ~COVMIMEPart() override = default;
};

// A whole message: an entity that declares its MIME version.
class COVMIMEMessage : public virtual COVMIMEEntity {
 public:
  using COVMIMEEntity::Decode;

  ~COVMIMEMessage() override = default;
  void Encode(IOVStream* stream) override;
  // True for version "1.0", false for none; EOVUnsupportedException for another.
  virtual bool Decode(IOVStream* stream);
  virtual bool IsMIME(IOVStream* stream);
};

namespace net {

// Bodies nest no deeper than this: a message, its parts, their parts ...
inline constexpr std::int32_t kMaxMimeNesting = 16;

// Bytes that are in memory already, such as a text handed in, read as a stream in place: the decoders take what they
// search and what a part holds straight from them, where another stream's bytes are copied out first. It reads as a
// memory stream that holds the bytes, and cannot be written.
class InPlaceInput final : public IOVStream {
 public:
  explicit InPlaceInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  COVString GetClassName() const override { return "COVMemoryStream"; }
  const char* GetStreamType() const override { return "Memory"; }
  void Open(_OV_OPEN_MODES mode) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;
  void Write(const std::uint8_t* data, std::int32_t size) override;
  void Flush() override {}
  void Seek(std::int32_t position) override;
  std::int32_t GetDataLength() override { return static_cast<std::int32_t>(bytes_.size()); }
  void Clear() override;

  // The bytes from `position` on, at most `length` of them; the stream then stands after them, as after a read.
  std::span<const std::uint8_t> Take(std::int32_t position, std::int32_t length);

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool open_ = false;
};

}  // namespace net
