#include "net/base/xml/reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "net/base/api/string.h"
#include "net/base/xml/translater.h"

namespace pxp {
namespace {

constexpr std::size_t kMaxContinuationBytes = 3;

void Require(bool wellFormed) {
  if (!wellFormed) throw Failure{PXP_SYNTAX_ERROR};
}

void RequireRoom(std::size_t used, std::int32_t limit) {
  if (used >= static_cast<std::size_t>(limit)) throw Failure{PXP_BUFFER_OVERFLOW_ERROR};
}

std::size_t Count(std::int32_t limit) { return static_cast<std::size_t>(std::max(limit, 0)); }

constexpr bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsXmlCharacter(std::uint32_t c) {
  if (c < 0x20) return IsSpace(static_cast<char>(c));
  return c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

char32_t ParseCharacterNumber(std::string_view digits) {
  const bool hexadecimal = digits.starts_with('x');
  if (hexadecimal) digits.remove_prefix(1);
  std::uint32_t character = 0;
  const auto [end, error] = std::from_chars(digits.begin(), digits.end(), character, hexadecimal ? 16 : 10);
  Require(error == std::errc() && end == digits.end() && IsXmlCharacter(character));
  return character;
}

}  // namespace

std::string_view TextPool::Finish() {
  const std::string_view text(bytes_.data() + start_, used_ - start_);
  Append('\0');
  start_ = used_;
  return text;
}

Reader::Reader(const PXP_ConfigData& limits, Reader* previous)
    : limits_(limits),
      input_(std::max(limits.inputBufferSize, 1), previous ? &previous->input_ : nullptr),
      elements_(Recycle(previous ? &previous->elements_ : nullptr, Count(limits.maxDepth))),
      namespaces_(Recycle(previous ? &previous->namespaces_ : nullptr, Count(limits.maxNamespaces))),
      attributes_(Recycle(previous ? &previous->attributes_ : nullptr, Count(limits.maxAttributes))),
      names_(limits.attrNameBufferSize, previous ? &previous->names_ : nullptr),
      values_(limits.attrValueBufferSize, previous ? &previous->values_ : nullptr),
      maxContent_(std::max(limits.maxTextLength, 1)),
      content_(Recycle(previous ? &previous->content_ : nullptr,
                       std::max(maxContent_, kReferenceSize) + kMaxContinuationBytes + 1)) {}

inline char Reader::Take() {
  const char c = input_.Peek();
  Require(c != kEndMarker);
  input_.Skip();
  return c;
}

inline bool Reader::Accept(char c) {
  if (input_.Peek() != c) return false;
  input_.Skip();
  return true;
}

void Reader::Expect(std::string_view text) {
  for (const char c : text) Require(Take() == c);
}

bool Reader::SkipSpace() {
  bool skipped = false;
  for (; IsSpace(input_.Peek()); skipped = true) input_.Skip();
  return skipped;
}

void Reader::SkipPast(char c) {
  while (Take() != c) {
  }
}

PXP_EventType Reader::Next(PXP_EventType previous) {
  if (previous == PXP_NOT_STARTED && input_.HasDeclaration()) return ReadDeclaration();
  if (std::exchange(emptyElement_, false)) return PXP_END_TAG;
  if (previous == PXP_END_TAG) CloseElement();
  if (contentContinues_ && previous != PXP_TEXT) return ReadSection(previous);

  if (depth_ == 0) {
    SkipSpace();
    if (sawRoot_ && input_.Peek() == kEndMarker) return PXP_END_DOCUMENT;
  } else if (!pendingText_.empty() || input_.Peek() != '<') {
    ReadText();
    return PXP_TEXT;
  }
  Expect("<");
  return ReadMarkup();
}

PXP_EventType Reader::ReadMarkup() {
  if (Accept('/')) return ReadEndTag();
  if (Accept('?')) return SkipProcessingInstruction();
  if (!Accept('!')) return ReadStartTag();
  if (Accept('-')) {
    Expect("-");
    return ReadSection(PXP_COMMENT);
  }
  if (depth_ == 0) return SkipDocumentType();
  Expect("[CDATA[");
  return ReadSection(PXP_CDSECT);
}

char Reader::OpenQuote() {
  SkipSpace();
  Expect("=");
  SkipSpace();
  const char quote = Take();
  Require(quote == '"' || quote == '\'');
  return quote;
}

template <std::size_t kLimit>
void Reader::ReadPseudoAttribute(std::string_view name, ShortText<kLimit>& value) {
  Expect(name);
  const char quote = OpenQuote();
  for (char c; (c = Take()) != quote; value.Append(c)) Require(c > ' ' && c <= '~' && c != '>');
  Require(!value.View().empty());
}

PXP_EventType Reader::ReadDeclaration() {
  Expect("<?xml");
  Require(SkipSpace());
  ReadPseudoAttribute("version", version_);

  bool spaced = SkipSpace();
  if (spaced && input_.Peek() == 'e') {
    ReadPseudoAttribute("encoding", encoding_);
    decltype(encoding_) name;
    for (const char c : encoding_.View()) name.Append(COVString::ToUpper(c));
    if (!input_.Declare(name.View())) throw Failure{PXP_ENCODING_DISAGREEMENT_ERROR};
    spaced = SkipSpace();
  }
  const bool standalone = spaced && input_.Peek() == 's';
  standalone ? SkipPast('?') : Expect("?");
  Expect(">");
  input_.EndDeclaration();
  return PXP_START_DOCUMENT;
}

PXP_EventType Reader::SkipProcessingInstruction() {
  do {
    SkipPast('?');
  } while (!Accept('>'));
  return PXP_PROCESSING_INSTRUCTION;
}

PXP_EventType Reader::SkipDocumentType() {
  Require(!sawRoot_ && !std::exchange(sawDocumentType_, true));
  Expect("DOCTYPE");
  Require(SkipSpace());
  for (char c; (c = Take()) != '>';) {
    if (c != '[') continue;
    SkipPast(']');
    SkipSpace();
    Require(input_.Peek() == '>');
  }
  return PXP_DOCDECL;
}

const PXP_NamespaceInfo* Reader::FindNamespace(std::string_view prefix) const {
  for (std::size_t i = namespaceCount_; i-- > 0;) {
    const char* const declared = namespaces_[i].getPrefix();
    if (std::string_view(declared ? declared : "") == prefix) return &namespaces_[i];
  }
  return nullptr;
}

PXP_EventType Reader::ReadStartTag() {
  const auto endsName = [](char c) { return c == '>' || c == '/' || IsSpace(c); };
  const char first = input_.Peek();
  Require(!(sawRoot_ && depth_ == 0) && !endsName(first) && first != '<' && first != ':');
  RequireRoom(depth_, limits_.maxDepth);
  sawRoot_ = true;

  const std::size_t outerNamespaces = namespaceCount_;
  ShortText<PXP_ElementInfo::kMaxLocalName> localName;
  ShortText<PXP_NamespaceInfo::kMaxPrefix> prefix;
  while (!endsName(input_.Peek())) {
    if (Accept(':')) {
      Require(prefix.View().empty());
      prefix.Assign(localName.View());
      localName.Clear();
    } else {
      localName.Append(Take());
    }
  }

  attributeCount_ = 0;
  names_.Clear();
  values_.Clear();
  while (SkipSpace() && !endsName(input_.Peek())) ReadAttribute();
  emptyElement_ = Accept('/');
  Expect(">");

  const PXP_NamespaceInfo* const space = FindNamespace(prefix.View());
  Require(space || prefix.View().empty());
  ResolveAttributePrefixes();
  PXP_ElementInfo& element = elements_[depth_++];
  element.setLocalName(localName.View());
  element.setInfo(space, static_cast<std::int32_t>(namespaceCount_ - outerNamespaces), nullptr);
  return PXP_START_TAG;
}

void Reader::ReadAttribute() {
  Require(input_.Peek() != '<');
  while (input_.Peek() != '=' && !IsSpace(input_.Peek())) names_.Append(Take());
  const std::string_view name = names_.Finish();
  Require(!name.empty());
  const std::string_view value = ReadAttributeValue();

  RequireRoom(attributeCount_, limits_.maxAttributes);
  for (const PXP_AttributeInfo& other : Attributes()) Require(name != other.getAttrName());
  attributes_[attributeCount_++].setAttribute(name.data(), value.data(), false, nullptr);

  constexpr std::string_view kDeclaration = "xmlns:";
  if (name == "xmlns") DeclareNamespace("", value);
  if (name.starts_with(kDeclaration)) {
    const std::string_view prefix = name.substr(kDeclaration.size());
    Require(!prefix.empty() && !prefix.starts_with("xml"));
    DeclareNamespace(prefix, value);
  }
}

std::string_view Reader::ReadAttributeValue() {
  const char quote = OpenQuote();
  for (char c; (c = Take()) != quote;) {
    Require(c != '<');
    if (c == '\r') Accept('\n');
    if (c == '&') {
      for (const char replacement : ReadReference(quote)) values_.Append(replacement);
    } else {
      values_.Append(IsSpace(c) ? ' ' : c);
    }
  }
  return values_.Finish();
}

void Reader::DeclareNamespace(std::string_view prefix, std::string_view uri) {
  RequireRoom(namespaceCount_, limits_.maxNamespaces);
  if (!namespaces_[namespaceCount_].setNamespace(prefix, uri)) throw Failure{PXP_BUFFER_OVERFLOW_ERROR};
  ++namespaceCount_;
}

// Comes last, because a prefix may be declared behind its use.
void Reader::ResolveAttributePrefixes() {
  for (PXP_AttributeInfo& attribute : attributes_.First(attributeCount_)) {
    const std::string_view name = attribute.getAttrName();
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view prefix = name.substr(0, colon);
    if (prefix == "xml" || prefix == "xmlns") continue;
    const PXP_NamespaceInfo* const space = FindNamespace(prefix);
    Require(space && !prefix.empty());
    attribute.setAttribute(name.data() + colon + 1, attribute.getAttrValue(), true, space);
  }
}

PXP_EventType Reader::ReadEndTag() {
  Require(depth_ > 0);
  const PXP_ElementInfo& element = Element();
  if (const char* const prefix = element.getPrefix()) {
    Expect(prefix);
    Expect(":");
  }
  Expect(element.getLocalName());
  SkipSpace();
  Expect(">");
  return PXP_END_TAG;
}

void Reader::CloseElement() {
  namespaceCount_ -= static_cast<std::size_t>(Element().getXMLNSNum());
  --depth_;
}

// Comes after the '&'. A reference that is unknown or too long stands for itself.
std::string_view Reader::ReadReference(char forbidden) {
  constexpr std::pair<std::string_view, std::string_view> kPredefined[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&apos;", "'"}, {"&quot;", "\""}};

  std::size_t size = 0;
  reference_[size++] = '&';
  while (size < kReferenceSize && reference_[size - 1] != ';') Require((reference_[size++] = Take()) != forbidden);

  const std::string_view written(reference_.data(), size);
  if (written.starts_with("&#") && written.ends_with(';')) {
    return {reference_.data(), WriteUtf8(ParseCharacterNumber(written.substr(2, size - 3)), reference_.data())};
  }
  for (const auto& [name, replacement] : kPredefined) {
    if (written == name) return replacement;
  }
  return written;
}

void Reader::BeginContent() {
  content_[contentSize_ = 0] = '\0';
  contentContinues_ = false;
}

void Reader::AppendContent(std::string_view bytes) {
  contentSize_ += bytes.copy(content_.data() + contentSize_, bytes.size());
  content_[contentSize_] = '\0';
}

void Reader::CompleteCharacter() {
  for (std::size_t i = 0; i < kMaxContinuationBytes && (input_.Peek() & 0xC0) == 0x80; ++i) {
    const char c = Take();
    AppendContent({&c, 1});
  }
}

// Copies bytes that need no treatment, as many as there are at hand and there is room for.
void Reader::TakePlainRun() {
  const std::string_view bytes = input_.Unread().substr(0, maxContent_ - contentSize_);
  const auto end =
      std::ranges::find_if(bytes, [](char c) { return c == '<' || c == '&' || c == '\r' || c == kEndMarker; });
  Require(end != bytes.begin());
  AppendContent({bytes.begin(), end});
  input_.Skip(end - bytes.begin());
}

void Reader::ReadText() {
  BeginContent();
  AppendContent(std::exchange(pendingText_, {}));
  while (!IsContentFull() && input_.Peek() != '<') {
    if (Accept('\r')) {
      Accept('\n');
      AppendContent("\n");
    } else if (!Accept('&')) {
      TakePlainRun();
    } else if (const std::string_view text = ReadReference('<');
               contentSize_ == 0 || contentSize_ + text.size() <= maxContent_) {
      AppendContent(text);
    } else {
      pendingText_ = text;
      contentContinues_ = true;
      return;
    }
  }
  CompleteCharacter();
  contentContinues_ = input_.Peek() != '<';
}

// A comment ends with "-->" and a CDATA section with "]]>". Up to two marks are held back until it is clear whether
// they are content.
PXP_EventType Reader::ReadSection(PXP_EventType kind) {
  const char mark = kind == PXP_COMMENT ? '-' : ']';
  BeginContent();
  for (bool completed = false;;) {
    if (pendingMarks_ < 2 && Accept(mark)) {
      ++pendingMarks_;
    } else if (pendingMarks_ == 2 && Accept('>')) {
      pendingMarks_ = 0;
      return kind;
    } else if (!IsContentFull()) {
      const char c = pendingMarks_ > 0 ? mark : Take();
      pendingMarks_ = std::max(pendingMarks_ - 1, 0);
      AppendContent({&c, 1});
    } else if (pendingMarks_ == 0 && !std::exchange(completed, true)) {
      CompleteCharacter();
    } else {
      contentContinues_ = true;
      return kind;
    }
  }
}

}  // namespace pxp
