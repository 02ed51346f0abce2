/*
 * Builds the document tree from the events of the pull parser. Load keeps the node being filled in
 * `open`: a start tag adopts a new element into it and descends, an end tag climbs back to the
 * parent, and texts and comments are adopted where it stands. Text may arrive in pieces and
 * becomes one node when its last piece is there. Errors leave as exceptions that carry the
 * stream's name.
 */
#include <string>

#include "net/base/api/xml_document.h"
#include "net/base/xml/tree.h"

namespace {

// Keeps one buffer for all the names of a document.
class NameJoiner {
 public:
  // The result for a prefixed name lies in the shared buffer and is valid only until the next call
  // with a prefix: "a" and "b" give "a:b". Without a prefix the local name is returned as it is.
  const char* operator()(const char* prefix, const char* localName) {
    if (!prefix) return localName;
    name_ = prefix;
    return (name_ += ':') += localName;
  }

 private:
  COVString name_;
};

bool IsNamespaceDeclaration(const PXP_Parser& parser, std::int32_t index) {
  const std::string_view name = parser.getAttributeName(index);
  // Expects a declaration as a whole name without a separate prefix: "xmlns:p" is one, "xmlnsp" is
  // not.
  return !parser.getAttributePrefix(index) && (name == "xmlns" || name.starts_with("xmlns:"));
}

// The namespace declarations come before the other attributes.
void SetAttributes(const PXP_Parser& parser, NameJoiner& join, COVXmlElement& element) {
  const std::int32_t count = parser.getAttributeCount();
  for (const bool declarations : {true, false}) {
    for (std::int32_t i = 0; i < count; ++i) {
      if (IsNamespaceDeclaration(parser, i) != declarations) continue;
      element.SetAttribute(join(parser.getAttributePrefix(i), parser.getAttributeName(i)), parser.getAttributeValue(i));
    }
  }
}

}  // namespace

void COVXmlDocument::Load(IOVStream& stream) try {
  net::StreamUse use(stream, OPEN_MODE_READ);
  // Comes after the stream is taken into use, so that a failure there keeps the old content.
  Clear();

  COVXmlStream input(stream);
  PXP_Parser parser;
  if (parser.initialize(pxp::kDocumentLimits)) parser.setInput(&input);

  NameJoiner join;
  IOVXmlNode* open = this;
  // Not reset by an end tag, so an error after one still names the element that was started last.
  COVXmlElement* lastElement = nullptr;
  std::string text;  // The pieces of a text whose end has not yet come.
  while (parser.hasNext()) {
    switch (parser.next()) {
      case PXP_START_DOCUMENT:
        version_ = parser.getVersion();
        if (version_ != "1.0") {
          net::Throw<EOVXmlException>(net::kDocumentModule, OVXML_ERROR_VERSION, 0, stream.GetStreamName());
        }
        encoding_ = parser.getCharacterEncodingScheme();
        break;
      case PXP_START_TAG:
        open = lastElement = net::Adopt(*open, CreateElement(join(parser.getPrefix(), parser.getLocalName())));
        SetAttributes(parser, join, *lastElement);
        break;
      // The parent pointers serve as the stack: in <a><b></b></a>, the end of b makes a the open
      // node again.
      case PXP_END_TAG: open = open->GetParentNode(); break;
      case PXP_TEXT:
        text += parser.getText();
        // Checked after every piece, so an endless text is stopped while it is still being
        // collected.
        if (text.size() > pxp::kMaxWholeText) {
          net::Throw<EOVXmlException>(net::kDocumentModule, OVXML_ERROR_PARSER, PXP_BUFFER_OVERFLOW_ERROR,
                                      stream.GetStreamName(), lastElement);
        }
        if (parser.isTextContinue()) break;
        net::Adopt(*open, CreateText(text.c_str()));
        text.clear();
        break;
      case PXP_COMMENT: net::Adopt(*open, CreateComment(parser.getText())); break;
      // The model keeps no node for these; the element notes them, so that a reader of its value can tell that its
      // text was not whole.
      case PXP_CDSECT:
      case PXP_PROCESSING_INSTRUCTION:
        // Outside the root element the open node is the document, and nothing is noted.
        if (COVXmlElement* element = net::AsElement(open)) {
          element->dropped_ |=
              parser.getEventType() == PXP_CDSECT ? COVXmlElement::kDroppedCdata : COVXmlElement::kDroppedInstruction;
        }
        break;
      case PXP_EVENT_ERROR:
        net::Throw<EOVXmlException>(net::kDocumentModule, OVXML_ERROR_PARSER, parser.getError(), stream.GetStreamName(),
                                    lastElement);
      default: break;
    }
  }
  // Reached only when no event has thrown.
  use.Finish();
} catch (...) {
  net::ConvertAtBorder(net::kDocumentModule);
}
