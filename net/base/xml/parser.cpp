#include <exception>
#include <new>

#include "net/base/api/pxp_parser.h"
#include "net/base/xml/reader.h"

namespace {

const char* PrefixOf(const PXP_NamespaceInfo* space) { return space ? space->getPrefix() : nullptr; }
const char* UriOf(const PXP_NamespaceInfo* space) { return space ? space->getNamespaceURI() : nullptr; }

// Exceptions of the input stream pass through.
PXP_Error Attempt(auto&& step) {
  try {
    step();
    return PXP_NO_ERROR;
  } catch (const pxp::Failure& failure) {
    return failure.error;
  } catch (const std::bad_alloc&) {
    return PXP_MEMORY_ALLOCATION_ERROR;
  }
}

}  // namespace

PXP_Parser::PXP_Parser() = default;
PXP_Parser::~PXP_Parser() = default;

bool PXP_Parser::initialize(const PXP_ConfigData& config) {
  event_ = PXP_NOT_STARTED;
  // Buffers and tables whose size stays are kept; the rest of the old state goes.
  const std::unique_ptr<pxp::Reader> previous = std::move(reader_);
  try {
    reader_ = std::make_unique<pxp::Reader>(config, previous.get());
  } catch (const std::exception&) {
    // Either there is no memory, or a limit is negative.
  }
  error_ = reader_ ? PXP_NO_ERROR : PXP_MEMORY_ALLOCATION_ERROR;
  return error_ == PXP_NO_ERROR;
}

bool PXP_Parser::setInput(PXP_InputStream* stream) {
  if (!reader_) return false;
  error_ = Attempt([&] {
    if (!stream || !reader_->Source().Open(*stream)) throw pxp::Failure{PXP_INPUT_STREAM_ERROR};
  });
  return error_ == PXP_NO_ERROR;
}

PXP_EventType PXP_Parser::next() {
  if (!hasNext()) return event_;
  if (error_ == PXP_NO_ERROR) {
    error_ = reader_ ? Attempt([this] { event_ = reader_->Next(event_); }) : PXP_INPUT_STREAM_ERROR;
  }
  if (error_ != PXP_NO_ERROR) event_ = PXP_EVENT_ERROR;
  return event_;
}

const char* PXP_Parser::getText() const { return IsContent() ? reader_->Content().data() : nullptr; }

bool PXP_Parser::isWhitespace() const {
  return IsContent() && reader_->Content().find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool PXP_Parser::isTextContinue() const { return IsContent() && reader_->ContentContinues(); }

const char* PXP_Parser::getLocalName() const { return IsTag() ? reader_->Element().getLocalName() : nullptr; }
const char* PXP_Parser::getPrefix() const { return IsTag() ? reader_->Element().getPrefix() : nullptr; }
const char* PXP_Parser::getNamespaceURI() const { return IsTag() ? reader_->Element().getNamespaceURI() : nullptr; }

std::int32_t PXP_Parser::getNamespaceCount() const {
  return IsTag() ? static_cast<std::int32_t>(reader_->Namespaces().size()) : -1;
}

const char* PXP_Parser::getNamespacePrefix(std::int32_t index) const {
  return HasNamespace(index) ? PrefixOf(&reader_->Namespaces()[index]) : nullptr;
}

const char* PXP_Parser::getNamespaceURI(std::int32_t index) const {
  return HasNamespace(index) ? UriOf(&reader_->Namespaces()[index]) : nullptr;
}

const char* PXP_Parser::getNamespaceURI(const char* prefix) const {
  return reader_ ? UriOf(reader_->FindNamespace(prefix ? prefix : "")) : nullptr;
}

std::int32_t PXP_Parser::getAttributeCount() const {
  return event_ == PXP_START_TAG ? static_cast<std::int32_t>(reader_->Attributes().size()) : -1;
}

const char* PXP_Parser::getAttributeName(std::int32_t index) const {
  return HasAttribute(index) ? reader_->Attributes()[index].getAttrName() : nullptr;
}

const char* PXP_Parser::getAttributeValue(std::int32_t index) const {
  return HasAttribute(index) ? reader_->Attributes()[index].getAttrValue() : nullptr;
}

const char* PXP_Parser::getAttributePrefix(std::int32_t index) const {
  return HasAttribute(index) ? PrefixOf(reader_->Attributes()[index].getNSInfo()) : nullptr;
}

const char* PXP_Parser::getAttributeNamespace(std::int32_t index) const {
  return HasAttribute(index) ? UriOf(reader_->Attributes()[index].getNSInfo()) : nullptr;
}

const char* PXP_Parser::getVersion() const { return event_ == PXP_START_DOCUMENT ? reader_->Version() : nullptr; }

const char* PXP_Parser::getCharacterEncodingScheme() const {
  return event_ == PXP_START_DOCUMENT ? reader_->DeclaredEncoding() : nullptr;
}

PXP_Encoding PXP_Parser::getEncoding() const { return reader_ ? reader_->Source().Encoding() : PXP_ENCODING_UNDECIDED; }
