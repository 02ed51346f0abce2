#pragma once

#include <string_view>

#include "net/base/api/pxp_parser.h"
#include "net/base/xml/buffer.h"
#include "net/base/xml/translater.h"

namespace pxp {

// Reads a document in chunks, and presents it byte by byte as UTF-8. The end, and a byte that is no UTF-8, read as
// kEndMarker. A zero byte ends its chunk.
class Input {
 public:
  // Takes over the input buffer of a previous input, when it has the size wanted.
  Input(std::size_t chunkSize, Input* previous);

  // Reads the first bytes and tells the encoding from them. False when the stream fails.
  bool Open(PXP_InputStream& stream);
  bool HasDeclaration() const { return hasDeclaration_; }
  PXP_Encoding Encoding() const { return encoding_; }

  // Takes the declaration's word for all that has not been read yet. False when the first bytes contradict it.
  bool Declare(std::string_view upperCaseName);
  void EndDeclaration();

  char Peek() {
    while (unread_.empty()) Refill();
    return unread_.front();
  }
  void Skip() { unread_.remove_prefix(1); }  // The byte that Peek() gave.

  // What can be had without reading, for callers that take runs of bytes.
  std::string_view Unread() const { return unread_; }
  void Skip(std::size_t count) { unread_.remove_prefix(count); }

 private:
  enum class Utf8State { kAfterSingleByte, kAfterLeadByte, kAfterContinuation };

  void Refill();
  void Present(std::string_view raw, bool last);
  void CheckUtf8(std::string_view bytes);
  void Decide(PXP_Encoding encoding);

  std::size_t chunkSize_;
  Table<char> raw_;
  Table<char> translated_;  // Only for an encoding that is translated.
  PXP_EncodeTranslater translater_;
  std::string_view unread_;  // In one of the two.
  std::string_view cut_;     // In raw_: the start of a character that the next chunk completes.
  PXP_InputStream* stream_ = nullptr;
  PXP_Encoding encoding_ = PXP_ENCODING_UNDECIDED;
  Utf8State utf8State_ = Utf8State::kAfterSingleByte;
  bool hasDeclaration_ = false;
};

}  // namespace pxp
