// The XML text of a tree. Devices receive it, so it is fixed to the byte.

#include <initializer_list>

#include "net/base/api/string_stream.h"
#include "net/base/api/xml_document.h"
#include "net/base/xml/tree.h"

namespace {

// A text of nothing but these is taken for an earlier writer's layout. Spaces and carriage returns are real text.
constexpr std::string_view kLayout = "\t\n";

void Write(IOVStream& stream, std::initializer_list<std::string_view> pieces) {
  for (const std::string_view piece : pieces) net::WriteText(stream, piece);
}

struct Content {
  bool any = false;
  bool realText = false;
};

Content ContentOf(const COVXmlNodeList& children) {
  Content content;
  for (const IOVXmlNode* child : children) {
    if (child->GetNodeType() != OVXML_NODE_TEXT) {
      content.any = true;
    } else if (child->GetNodeValue().View().find_first_not_of(kLayout) != std::string_view::npos) {
      return {.any = true, .realText = true};
    }
  }
  return content;
}

std::string_view WithoutLayoutAtEnds(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kLayout);
  return first == std::string_view::npos ? "" : text.substr(first, text.find_last_not_of(kLayout) + 1 - first);
}

}  // namespace

COVString net::EscapeMarkup(std::string_view text) {
  constexpr std::string_view kMarkup = "<>&'\"";
  constexpr const char* kEntities[] = {"&lt;", "&gt;", "&amp;", "&apos;", "&quot;"};

  COVString escaped;
  while (true) {
    const std::size_t run = std::min(text.find_first_of(kMarkup), text.size());
    escaped.Append(text.data(), static_cast<std::int32_t>(run));
    if (run == text.size()) return escaped;
    escaped += kEntities[kMarkup.find(text[run])];
    text.remove_prefix(run + 1);
  }
}

const COVXmlDocument& IOVXmlNode::Settings() const {
  if (owner_) return *owner_;
  static const COVXmlDocument kDefaults;
  return kDefaults;
}

void IOVXmlNode::ToStream(IOVStream& stream, bool tagOnly) const {
  stream.Open(OPEN_MODE_WRITE);
  SaveNode(stream, 0, tagOnly, false);
  stream.Close();
}

COVString IOVXmlNode::ToString(bool tagOnly) const {
  COVStringStream stream;
  ToStream(stream, tagOnly);
  return stream.GetString();
}

COVString COVXmlDocument::GetTabString(std::int32_t depth) const {
  COVString indentation;
  for (; depth > 0; --depth) indentation += tab_;
  return indentation;
}

void COVXmlDocument::escapeString(const COVString& source, COVString& target) const {
  if (escaping_) {
    target += net::EscapeMarkup(source.View());
  } else {
    target += source;
  }
}

void COVXmlDocument::writeTab(IOVStream& stream, std::int32_t depth) const {
  if (flags_.format) GetTabString(depth).WriteStream(stream);
}

void COVXmlDocument::writeCrLf(IOVStream& stream) const {
  if (flags_.format && flags_.lineBreaks) lineBreak_.WriteStream(stream);
}

void COVXmlDocument::SaveTree(const IOVXmlNode& top, IOVStream& stream, bool escape) const try {
  escaping_ = escape;
  net::StreamUse use(stream, OPEN_MODE_WRITE);
  top.SaveNode(stream, 0, false, false);
  use.Finish();
  escaping_ = false;
} catch (...) {
  escaping_ = false;
  net::ConvertAtBorder(net::kDocumentModule);
}

void COVXmlDocument::Save(IOVStream& stream) const { SaveTree(*this, stream, flags_.escape); }

void COVXmlElement::Save(IOVStream& stream, bool escape) const {
  net::RequirePresent(GetOwnerDocument(), net::Module{"OVStd", "OVXmlElement"});
  GetOwnerDocument()->SaveTree(*this, stream, escape);
}

void COVXmlDocument::SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool /*inText*/) const {
  Write(stream, {"<?xml"});
  if (version_.GetLength() > 0) Write(stream, {" version=\"", version_.View(), "\""});
  if (encoding_.GetLength() > 0) Write(stream, {" encoding=\"", encoding_.View(), "\""});
  Write(stream, {"?>"});

  const Content content = ContentOf(children_);
  if (!content.any || tagOnly) return;
  if (!content.realText) writeCrLf(stream);
  for (const IOVXmlNode* child : children_) child->SaveNode(stream, depth, false, content.realText);
}

void COVXmlElement::SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const {
  const COVXmlDocument& settings = Settings();
  if (!inText) settings.writeTab(stream, depth);
  Write(stream, {"<", name_.View()});
  for (const IOVXmlNode* attribute : attributes_) attribute->SaveNode(stream, depth, false, false);

  if (const Content content = ContentOf(children_); content.any && !tagOnly) {
    Write(stream, {">"});
    if (!content.realText) settings.writeCrLf(stream);
    for (const IOVXmlNode* child : children_) child->SaveNode(stream, depth + 1, false, content.realText);
    if (!content.realText) settings.writeTab(stream, depth);
    Write(stream, {"</", name_.View(), ">"});
  } else {
    Write(stream, {"/>"});
  }
  if (!tagOnly && !inText) settings.writeCrLf(stream);
}

void COVXmlAttribute::SaveNode(IOVStream& stream, std::int32_t, bool, bool) const {
  COVString text = " ";
  (text += name_) += "=\"";
  Settings().escapeString(GetNodeValue(), text);
  (text += '"').WriteStream(stream);
}

void COVXmlText::SaveNode(IOVStream& stream, std::int32_t, bool, bool) const {
  const COVXmlDocument& settings = Settings();
  COVString text;
  settings.escapeString(GetNodeValue(), text);
  if (settings.IsFormatFlag() && settings.IsTrimingFlag()) text.Trim();
  net::WriteText(stream, settings.IsFormatFlag() ? WithoutLayoutAtEnds(text.View()) : text.View());
}

void COVXmlComment::SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const {
  if (!inText) Settings().writeTab(stream, depth);
  Write(stream, {"<!--", GetNodeValue().View(), "-->"});
  if (!tagOnly && !inText) Settings().writeCrLf(stream);
}
