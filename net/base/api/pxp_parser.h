// A pull parser for XML that works in memory of a fixed size and reports failure by codes. It reads UTF-8, UTF-16,
// Shift_JIS and EUC-JP, and delivers UTF-8. README.md says where it is more lenient than XML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "net/base/api/pxp_object.h"

enum PXP_EventType : std::int32_t {
  PXP_EVENT_ERROR = 0,
  PXP_START_DOCUMENT = 1,  // Only for a document with an XML declaration.
  PXP_END_DOCUMENT = 2,
  PXP_START_TAG = 3,
  PXP_END_TAG = 4,  // Also follows the start of an empty-element tag.
  PXP_TEXT = 5,
  PXP_PROCESSING_INSTRUCTION = 6,
  PXP_COMMENT = 7,
  PXP_CDSECT = 8,
  PXP_DOCDECL = 9,
  PXP_NOT_STARTED = 10,
};

enum PXP_Error : std::int32_t {
  PXP_NO_ERROR = 0,
  PXP_SYNTAX_ERROR = 1,
  PXP_ENCODING_DISAGREEMENT_ERROR = 2,
  PXP_INPUT_STREAM_ERROR = 3,
  PXP_NOT_SUPPORT_ENCODING_ERROR = 4,
  PXP_MEMORY_ALLOCATION_ERROR = 5,
  PXP_BUFFER_OVERFLOW_ERROR = 6,
};

enum PXP_Encoding : std::uint8_t {
  PXP_ENCODING_UTF8 = 0,
  PXP_ENCODING_UTF16LE = 1,
  PXP_ENCODING_UTF16BE = 2,
  PXP_ENCODING_SHIFT_JIS = 3,
  PXP_ENCODING_EUC_JP = 4,
  PXP_ENCODING_UNDECIDED = 10,
};

struct PXP_ConfigData {
  std::int32_t maxTextLength = 250;  // Bytes in one piece of text, comment or CDATA.
  std::int32_t maxAttributes = 32;
  std::int32_t maxDepth = 100;
  std::int32_t inputBufferSize = 8192;
  std::int32_t maxNamespaces = 32;
  std::int32_t attrNameBufferSize = 512;  // For all names of one tag, terminators included; likewise the values.
  std::int32_t attrValueBufferSize = 4096;
  std::int32_t maxEntities = 10;  // Without effect, since entity declarations are skipped.
};

class PXP_InputStream : public PXP_Object {
 public:
  // The number of bytes copied: 0 at the end, -1 on failure.
  virtual std::int32_t read(void* buffer, std::int32_t size) = 0;
};

namespace pxp {

// What the suite's documents and definitions are read with.
inline constexpr PXP_ConfigData kDocumentLimits{.maxTextLength = 32704};

// The parser hands a long text out in pieces; a document joins them, up to this many bytes. The bound leaves room
// for the largest value that one datagram of the network protocols carries, with the message around it. A longer
// text fails the load with PXP_BUFFER_OVERFLOW_ERROR rather than being kept in part.
inline constexpr std::size_t kMaxWholeText = 65000;

// The parser takes this byte for the end of its input.
inline constexpr char kEndMarker = 0x1A;

// Gives the bytes of a source, then one kEndMarker, then nothing. Without a source it gives nothing at all.
class MarkedInput : public PXP_InputStream {
 public:
  std::int32_t read(void* buffer, std::int32_t size) final;

 protected:
  virtual bool HasSource() const { return true; }
  virtual std::int32_t ReadSource(void* buffer, std::int32_t size) = 0;

  bool ended_ = false;
};

class Reader;

}  // namespace pxp

// Call initialize(), setInput(), and then next() while hasNext(). Texts are valid until the next next(); an accessor
// that does not apply to the event gives null, -1 or false.
class PXP_Parser : public PXP_Object {
 public:
  PXP_Parser();
  ~PXP_Parser() override;

  bool initialize(const PXP_ConfigData& config);
  bool setInput(PXP_InputStream* stream);
  PXP_EventType next();
  bool hasNext() const { return event_ != PXP_EVENT_ERROR && event_ != PXP_END_DOCUMENT; }
  PXP_EventType getEventType() const { return event_; }
  PXP_Error getError() const { return error_; }

  // Text, comments and CDATA.
  const char* getText() const;
  bool isWhitespace() const;
  bool isTextContinue() const;  // The piece was cut, and the next event continues it.

  // Start and end tags.
  const char* getLocalName() const;
  const char* getPrefix() const;
  const char* getNamespaceURI() const;
  std::int32_t getNamespaceCount() const;  // The declarations in scope, outermost first.
  const char* getNamespacePrefix(std::int32_t index) const;
  const char* getNamespaceURI(std::int32_t index) const;
  const char* getNamespaceURI(const char* prefix) const;  // Null asks for the default namespace.

  // Start tags. Namespace declarations are among the attributes, under their whole names.
  std::int32_t getAttributeCount() const;
  const char* getAttributeName(std::int32_t index) const;
  const char* getAttributeValue(std::int32_t index) const;
  const char* getAttributePrefix(std::int32_t index) const;
  const char* getAttributeNamespace(std::int32_t index) const;

  // The start of the document.
  const char* getVersion() const;
  const char* getCharacterEncodingScheme() const;

  PXP_Encoding getEncoding() const;

 private:
  bool IsTag() const { return event_ == PXP_START_TAG || event_ == PXP_END_TAG; }
  bool IsContent() const { return event_ == PXP_TEXT || event_ == PXP_COMMENT || event_ == PXP_CDSECT; }
  bool HasNamespace(std::int32_t index) const { return index >= 0 && index < getNamespaceCount(); }
  bool HasAttribute(std::int32_t index) const { return index >= 0 && index < getAttributeCount(); }

  std::unique_ptr<pxp::Reader> reader_;
  PXP_EventType event_ = PXP_NOT_STARTED;
  PXP_Error error_ = PXP_NO_ERROR;
};
