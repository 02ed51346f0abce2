#include "netsetup/base/api/xml_helpers.h"

#include <algorithm>
#include <cstdio>
#include <random>

#include "net/base/api/exception.h"

namespace {

bool Empty(const char* text) { return !text || !*text; }

COVString Qualified(const char* name, const char* prefix) {
  COVString out;
  if (!Empty(prefix)) (out = prefix) += ':';
  return out += name;
}

}  // namespace

_OVGUID COVGUIDUtility::CreateGuid() {
  std::random_device source;
  std::uint8_t bytes[16];
  for (int i = 0; i < 16; i += 4) {
    const std::uint32_t word = source();
    for (int b = 0; b < 4; ++b) bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
  }
  bytes[6] = (bytes[6] & 0x0F) | 0x40;  // Version 4: random.
  bytes[8] = (bytes[8] & 0x3F) | 0x80;  // The variant of RFC 4122.
  _OVGUID guid{};
  guid.Data1 = std::uint32_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid.Data2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  std::copy_n(bytes + 8, 8, guid.Data4);
  return guid;
}

COVString COVGUIDUtility::ConvertGuidString(const _OVGUID& guid, bool upper, bool noBraces) {
  char text[39];
  const auto* d = guid.Data4;
  std::snprintf(text, sizeof text, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2,
                guid.Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
  COVString result(noBraces ? COVString(text + 1, 36, OV_CHARSET_UTF8) : COVString(text));
  return upper ? result.GetAsciiToUpper() : result;
}

bool COVXMLUtility::ValidateXMLDeclaration(const COVXmlDocument& document) {
  return document.GetVersion().CompareNoCase("1.0") == 0 && document.GetEncoding().CompareNoCase("utf-8") == 0;
}

bool COVXMLUtility::ValidateElementName(const COVXmlElement& element, const char* name) {
  return element.GetLocalName() == (name ? name : "");
}

bool COVXMLUtility::ValidateNamespaceURI(const COVXmlElement& element, const char* uri) {
  bool same = false;
  net::Succeeds([&] { same = element.GetNamespaceURI().CompareNoCase(uri ? uri : "") == 0; });
  return same;
}

bool COVXMLUtility::ValidateXMLElement(const COVXmlElement& element, const char* name, const char* uri) {
  return ValidateElementName(element, name) && ValidateNamespaceURI(element, uri);
}

bool COVXMLUtility::ConvertPredefinedEntities(const char* text, COVString& out) {
  out.Clear();
  if (!text) return false;
  out = net::EscapeMarkup(text);
  return true;
}

bool COVXMLUtility::MakeNodeName(COVString& out, const char* name, const char* prefix) {
  out.Clear();
  if (Empty(name)) return false;
  out = Qualified(name, prefix);
  return true;
}

bool COVXMLUtility::MakeXMLAttribute(COVString& out, const char* name, const char* prefix, const char* value) {
  out.Clear();
  if (Empty(name)) return false;
  ((out = " ") += Qualified(name, prefix)) += "=\"";
  (out += value) += '"';
  return true;
}

bool COVXMLUtility::MakeXMLNamespaceDeclaration(COVString& out, const char* uri, const char* prefix) {
  out.Clear();
  if (Empty(uri)) return false;
  out = " xmlns";
  if (!Empty(prefix)) (out += ':') += prefix;
  ((out += "=\"") += uri) += '"';
  return true;
}

bool COVXMLUtility::MakeXMLElementTag(COVString& out, _OV_XML_TAGTYPE type, const char* name, const char* prefix) {
  out.Clear();
  if (Empty(name)) return false;
  const COVString q = Qualified(name, prefix);
  switch (type) {
    case OV_XML_TAG_START: ((out = "<") += q) += ">"; return true;
    case OV_XML_TAG_OPEN: (out = "<") += q; return true;
    case OV_XML_TAG_END: ((out = "</") += q) += ">"; return true;
    case OV_XML_TAG_EMPTY: ((out = "<") += q) += "/>"; return true;
  }
  return false;
}

std::int32_t COVPXPStream::ReadSource(void* buffer, std::int32_t size) {
  source_->read(static_cast<char*>(buffer), size);
  return static_cast<std::int32_t>(source_->gcount());
}
