// The grammar behind PXP_Parser.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "net/base/api/pxp_info.h"
#include "net/base/api/pxp_parser.h"
#include "net/base/xml/buffer.h"
#include "net/base/xml/input.h"

namespace pxp {

// Thrown by the reader; PXP_Parser turns it into its error event.
struct Failure {
  PXP_Error error;
};

// A text of at most `kLimit` bytes, held in place. A byte too many is a buffer overflow.
template <std::size_t kLimit>
class ShortText {
 public:
  void Append(char c) {
    if (size_ == kLimit) throw Failure{PXP_BUFFER_OVERFLOW_ERROR};
    bytes_[size_++] = c;
    bytes_[size_] = '\0';
  }
  void Assign(std::string_view text) {
    Clear();
    for (const char c : text) Append(c);
  }
  void Clear() { bytes_[size_ = 0] = '\0'; }

  std::string_view View() const { return {bytes_.data(), size_}; }
  const char* Text() const { return bytes_.data(); }
  const char* TextOrNull() const { return size_ > 0 ? Text() : nullptr; }

 private:
  std::array<char, kLimit + 1> bytes_{};
  std::size_t size_ = 0;
};

// Zero-terminated texts, one behind the other.
class TextPool {
 public:
  TextPool(std::size_t size, TextPool* previous) : bytes_(Recycle(previous ? &previous->bytes_ : nullptr, size)) {}

  void Append(char c) {
    if (used_ == bytes_.size()) throw Failure{PXP_BUFFER_OVERFLOW_ERROR};
    bytes_[used_++] = c;
  }
  std::string_view Finish();  // Terminates and returns the text appended since the last call.
  void Clear() { start_ = used_ = 0; }

 private:
  Table<char> bytes_;
  std::size_t start_ = 0;
  std::size_t used_ = 0;
};

// The tables are allocated once, so the records can point to one another.
class Reader : public PXP_Object {
 public:
  // Takes over the buffers and tables of a previous reader whose sizes are those wanted.
  Reader(const PXP_ConfigData& limits, Reader* previous);

  Input& Source() { return input_; }
  PXP_EventType Next(PXP_EventType previous);

  std::string_view Content() const { return {content_.data(), contentSize_}; }  // Zero-terminated.
  bool ContentContinues() const { return contentContinues_; }
  const PXP_ElementInfo& Element() const { return elements_[depth_ - 1]; }
  std::span<const PXP_AttributeInfo> Attributes() const { return attributes_.First(attributeCount_); }
  std::span<const PXP_NamespaceInfo> Namespaces() const { return namespaces_.First(namespaceCount_); }
  const PXP_NamespaceInfo* FindNamespace(std::string_view prefix) const;
  const char* Version() const { return version_.TextOrNull(); }
  const char* DeclaredEncoding() const { return encoding_.TextOrNull(); }

 private:
  static constexpr std::size_t kReferenceSize = 16;

  char Take();  // The end of the input is a syntax error.
  bool Accept(char c);
  void Expect(std::string_view text);
  bool SkipSpace();
  void SkipPast(char c);

  PXP_EventType ReadMarkup();
  PXP_EventType ReadDeclaration();
  template <std::size_t kLimit>
  void ReadPseudoAttribute(std::string_view name, ShortText<kLimit>& value);
  char OpenQuote();
  PXP_EventType SkipProcessingInstruction();
  PXP_EventType SkipDocumentType();

  PXP_EventType ReadStartTag();
  void ReadAttribute();
  std::string_view ReadAttributeValue();
  void DeclareNamespace(std::string_view prefix, std::string_view uri);
  void ResolveAttributePrefixes();
  PXP_EventType ReadEndTag();
  void CloseElement();

  void ReadText();
  void TakePlainRun();
  PXP_EventType ReadSection(PXP_EventType kind);
  std::string_view ReadReference(char forbidden);
  void BeginContent();
  void AppendContent(std::string_view bytes);
  bool IsContentFull() const { return contentSize_ >= maxContent_; }
  void CompleteCharacter();

  PXP_ConfigData limits_;
  Input input_;
  Table<PXP_ElementInfo> elements_;
  Table<PXP_NamespaceInfo> namespaces_;
  Table<PXP_AttributeInfo> attributes_;
  std::size_t depth_ = 0;
  std::size_t namespaceCount_ = 0;
  std::size_t attributeCount_ = 0;
  TextPool names_;
  TextPool values_;

  std::size_t maxContent_;
  Table<char> content_;
  std::size_t contentSize_ = 0;
  bool contentContinues_ = false;
  std::array<char, kReferenceSize> reference_{};
  std::string_view pendingText_;  // A reference's replacement that did not fit into the last piece.
  int pendingMarks_ = 0;          // The '-' or ']' that may yet turn out to end a section.

  ShortText<8> version_;
  ShortText<12> encoding_;
  bool emptyElement_ = false;
  bool sawRoot_ = false;
  bool sawDocumentType_ = false;
};

}  // namespace pxp
