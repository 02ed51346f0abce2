// GUIDs, and XML text built by hand.
#pragma once

#include <cstdint>
#include <istream>

#include "net/base/api/pxp_parser.h"
#include "net/base/api/xml_document.h"

struct _OVGUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};

class COVGUIDUtility {
 public:
  static _OVGUID CreateGuid();  // Random, of version 4.
  // "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}", in lower case unless `upper`.
  static COVString ConvertGuidString(const _OVGUID& guid, bool upper, bool noBraces);
  static COVString CreateGuidString(bool upper, bool noBraces) {
    return ConvertGuidString(CreateGuid(), upper, noBraces);
  }
};

enum _OV_XML_TAGTYPE : std::int32_t {
  OV_XML_TAG_START = 0,  // <q>
  OV_XML_TAG_OPEN = 1,   // <q, left open for attributes
  OV_XML_TAG_END = 2,    // </q>
  OV_XML_TAG_EMPTY = 3,  // <q/>
};

// None of these throws. The Make forms empty `out` first, so it is empty after a failure. Values are taken as they
// stand: escape them with ConvertPredefinedEntities().
class COVXMLUtility {
 public:
  static bool ValidateXMLDeclaration(const COVXmlDocument& document);  // Version 1.0, encoding utf-8, any case.
  static bool ValidateElementName(const COVXmlElement& element, const char* name);
  static bool ValidateNamespaceURI(const COVXmlElement& element, const char* uri);
  static bool ValidateXMLElement(const COVXmlElement& element, const char* name, const char* uri);
  static bool ConvertPredefinedEntities(const char* text, COVString& out);
  static bool MakeNodeName(COVString& out, const char* name, const char* prefix);
  static bool MakeXMLAttribute(COVString& out, const char* name, const char* prefix, const char* value);
  static bool MakeXMLNamespaceDeclaration(COVString& out, const char* uri, const char* prefix);
  static bool MakeXMLElementTag(COVString& out, _OV_XML_TAGTYPE type, const char* name, const char* prefix);
  static bool OutputDebugStream(IOVStream& /*stream*/, const char*, const char*, bool) { return true; }
};

// Feeds a standard stream to the parser, ended by the parser's end marker. Without a stream it gives nothing.
class COVPXPStream : public pxp::MarkedInput {
 public:
  explicit COVPXPStream(std::istream* source) : source_(source) {}

 private:
  bool HasSource() const override { return source_ != nullptr; }
  std::int32_t ReadSource(void* buffer, std::int32_t size) override;

  std::istream* source_;
};
