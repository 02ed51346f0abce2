#include "net/streamkit/function/function_table.h"

#include <new>
#include <string_view>
#include <vector>

#include "net/base/api/exception.h"
#include "net/base/api/xml_text.h"
#include "net/packets/api/kvg.h"
#include "net/streamkit/mime/mime_utility.h"

namespace {

constexpr const char* kDirectPacket = "SNMPv1.Default";

bool Contains(const COVString& text, const char* part) { return text.View().find(part) != std::string_view::npos; }

std::vector<COVXmlElement*> ChildElements(const IOVXmlNode& parent) {
  std::vector<COVXmlElement*> elements;
  for (IOVXmlNode* node : *parent.GetChildNodes()) {
    if (node->GetNodeType() == OVXML_NODE_ELEMENT) elements.push_back(static_cast<COVXmlElement*>(node));
  }
  return elements;
}

bool HasTwoChildren(const COVXmlElement& element) { return element.GetChildNodes()->GetCount() >= 2; }

std::unique_ptr<COVXmlDocument> Parse(std::string_view text) {
  auto document = std::make_unique<COVXmlDocument>();
  net::ParseXml(text, *document);
  return document;
}

// The items of a table request, depth first and in document order.
class TableReader {
 public:
  explicit TableReader(COVRequestDataList& list) : list_(list) {}

  void Add(const COVString& id, std::uint8_t only, const COVString& parent) {
    auto item = std::make_unique<COVRequestData>();
    item->Set(id, only, &parent);
    list_.ADD(std::move(item));
  }

  void GetList(const IOVXmlNode& nodes, const COVString& parent) {
    for (COVXmlElement* element : ChildElements(nodes)) {
      const COVString& id = element->GetAttribute("id");
      if (element->GetTagName() == "d") {
        Add(id, 1, parent);
      } else if (element->GetTagName() == "Group") {
        Add(id, 1, COVString("Group"));
        if (HasTwoChildren(*element)) GetList(*element, id);
      } else if (element->GetTagName() == "List" && HasTwoChildren(*element)) {
        Add(id, 1, COVString("List"));
        const COVXmlElement* group = element->GetFirstElementByTagName("Group");
        GetListList(*element, group ? group->GetAttribute("id") : id);
      }
    }
  }

 private:
  void GetListList(const IOVXmlNode& nodes, const COVString& parent) {
    for (COVXmlElement* element : ChildElements(nodes)) {
      const COVString& id = element->GetAttribute("id");
      if (element->GetTagName() == "d") {
        Add(id, 1, parent);
      } else if (element->GetTagName() == "Group") {
        Add(id, 1, COVString("SUB"));
        if (HasTwoChildren(*element)) GetListList(*element, id);
      }
    }
  }

  COVRequestDataList& list_;
};

// The access records of a direct request. Each Group's attribute is a text of "key=value;" pairs; its element text,
// taken whole, is the value of the record that the pairs left open, so that a value may hold '=' or ';'.
class DirectReader {
 public:
  DirectReader(AccessList& records, const COVMIMEUtil* items) : records_(records), items_(items) {}

  // Null when every record was read; otherwise the function text that refuses the request, and nothing is sent:
  // a MIME item that the request names is missing, or a value is not one whole text.
  const char* Read(const COVXmlElement& data) {
    for (COVXmlElement* group : ChildElements(data)) {
      if (group->GetTagName() == "Group") {
        if (const char* refused = ReadGroup(*group)) return refused;
      }
      if (const char* refused = Read(*group)) return refused;
    }
    return nullptr;
  }

 private:
  const char* ReadGroup(const COVXmlElement& group) {
    // A value cut by a CDATA section, a comment or an instruction would reach the device as a piece of itself.
    const COVString* value = net::WholeText(group);
    if (!value) return net::kXmlFormError;
    const std::string text(group.GetAttribute(items_ ? "mimeid" : "id").View());
    std::vector<std::string> tokens;
    for (std::size_t from = 0; from <= text.size();) {
      const std::size_t end = std::min(text.find_first_of("=;", from), text.size());
      if (end > from) tokens.push_back(text.substr(from, end - from));
      from = end + 1;
    }
    for (std::size_t at = 0; at + 1 < tokens.size(); at += 2) {
      if (!Apply(tokens[at], tokens[at + 1])) return net::kMimeItemError;
    }
    if (value->GetLength() > 0 && !Apply("value", std::string(value->View()))) return net::kMimeItemError;
    return nullptr;
  }

  bool Apply(const std::string& key, const std::string& value) {
    if (key == "access") {
      records_.push_back(std::make_unique<CAccessData>());
      records_.back()->access = COVString(value.c_str());
      return true;
    }
    // Keys before the first "access" belong to no record: they are dropped.
    if (records_.empty()) return true;
    CAccessData& record = *records_.back();
    if (key == "type") {
      record.type = COVString(value.c_str());
    } else if (key == "rtype") {
      record.rtype = COVString(value.c_str());
    } else if (key == "command") {
      record.command = COVString(value.c_str());
    } else if (key == "oid" || key == "value") {
      std::string bytes = value;
      if (items_ && !Item(value, bytes)) return false;
      if (key == "oid") {
        // Read up to a zero byte, an item's name would be another object's.
        const std::optional<std::string> name = items_ ? net::ItemText(bytes) : bytes;
        if (!name) return false;
        record.oid = COVString(name->c_str());
      } else if (items_) {
        record.value.Set(reinterpret_cast<const std::uint8_t*>(bytes.data()), static_cast<std::int32_t>(bytes.size()));
      } else {
        record.value.Set(bytes.c_str());
      }
    }
    return true;
  }

  bool Item(const std::string& id, std::string& bytes) const {
    auto* items = const_cast<COVMIMEUtil*>(items_);
    char* data = nullptr;
    int length = 0;
    if (items->GetData(id.c_str(), &data, &length) != 0) return false;
    bytes.assign(data, static_cast<std::size_t>(length));
    items->DeleteBuffer(&data);
    return true;
  }

  AccessList& records_;
  const COVMIMEUtil* items_;
};

std::string DirectFunction(const AccessList& records, bool withMime) {
  if (records.empty()) return net::kUnknownFunction;
  std::string function;
  if (records.front()->access == "MIB") {
    function = net::kSnmpFunction;
  } else if (records.front()->access == "LOCAL") {
    function = records.back()->command == "TqGetStatus" ? net::kLocalStatusFunction : net::kLocalFunction;
  } else {
    return net::kUnknownFunction;
  }
  return withMime ? function + net::kWithMimeMarker : function;
}

// The last "d" names the value that chooses the packet. OVPC is reached over IPv4 only.
bool ChooseTablePacket(const COVXmlElement& group, std::uint8_t ipVersions, std::string& packetName) {
  COVString key;
  for (const COVXmlElement* element : ChildElements(group)) {
    if (element->GetTagName() == "d") key = element->GetAttribute("id");
  }
  packetName.clear();
  if (key.GetLength() == 0) return false;
  const std::string name(key.View());
  if (ipVersions & net::kIpVersion4) {
    kvg::GetCommandFromKeyName(name, "OVPC", packetName);
    if (packetName.empty()) kvg::GetCommandFromKeyName(name, "SNMPv1", packetName);
  } else if (ipVersions & net::kIpVersion6) {
    kvg::GetCommandFromKeyName(name, "SNMPv1", packetName);
  }
  return !packetName.empty();
}

}  // namespace

namespace net {}  // namespace net

void COVRequestDataList::ADD(std::unique_ptr<COVRequestData> item) {
  if (!item) return;
  net::ScopedLock lock(Sync());
  items_.push_back(std::move(item));
}

void COVRequestDataList::CLEAN() {
  {
    net::ScopedLock lock(Sync());
    items_.clear();
  }
  commandType_ = kCommandNone;
}

void COVFunction::SetDocument() { templates_ = Parse(net::TemplateText()); }

COVXmlElement* COVFunction::GetTemplatetDataByName(const char* format, const char* name) const {
  return templates_ ? TemplateElement(*templates_, format, name) : nullptr;
}

COVXmlElement* COVFunction::TemplateElement(const COVXmlDocument& templates, const char* format, const char* name) {
  const COVXmlElement* root = templates.GetRootElement();
  if (!root || !format || !name) return nullptr;
  for (const COVXmlElement* candidate : ChildElements(*root)) {
    if (candidate->GetAttribute("name") != format) continue;
    for (const COVXmlElement* entry : ChildElements(*candidate)) {
      if (entry->GetAttribute("name") != name) continue;
      const std::vector<COVXmlElement*> content = ChildElements(*entry);
      return content.empty() ? nullptr : content.front();
    }
    return nullptr;
  }
  return nullptr;
}

net::ReadRequest COVFunction::GetFunction(const char* document, std::int32_t virtualHandle, std::uint8_t ipVersions,
                                          std::string& packetName) const try {
  net::ReadRequest read{.function = net::kXmlFormError};
  if (!document) return read;
  COVMIMEUtil splitter;
  char *xml = nullptr, *mime = nullptr;
  int xmlLength = 0, mimeLength = 0;
  if (splitter.SplitData(document, &xml, &xmlLength, &mime, &mimeLength) != 0) return read;
  const std::string xmlText = xml, mimeText = mime;
  splitter.DeleteBuffer(&xml);
  splitter.DeleteBuffer(&mime);

  std::unique_ptr<COVXmlDocument> parsed;
  try {
    parsed = Parse(xmlText);
  } catch (EOVException* error) {
    error->Destroy();
    return read;
  }
  const COVXmlElement* root = parsed->GetRootElement();
  const COVXmlElement* info = root ? root->GetFirstElementByTagName("DataInfo") : nullptr;
  const COVXmlElement* data = info ? info->GetFirstElementByTagName("Data") : nullptr;
  const COVXmlElement* group = data ? data->GetFirstElementByTagName("Group") : nullptr;
  if (!group) return read;
  const COVString& id = group->GetAttribute("id");
  const COVString& mimeId = group->GetAttribute("mimeid");
  if (id.GetLength() == 0 && mimeId.GetLength() == 0) return read;

  read.requests = std::make_unique<COVRequestDataList>();
  read.accesses = std::make_unique<AccessList>();
  read.requests->SetCommandType(root->GetTagName() == "GetData"   ? kCommandGetData
                                : root->GetTagName() == "SetData" ? kCommandSetData
                                                                  : kCommandNone);
  if (Contains(id, "access=")) {
    if (DirectReader(*read.accesses, nullptr).Read(*data)) return read;
    read.function = DirectFunction(*read.accesses, false);
    if (read.function != net::kUnknownFunction) {
      read.function += group->GetAttribute("recvtype") == "mime" ? net::kReturnMimeMarker : net::kReturnNormalMarker;
    }
    packetName = kDirectPacket;
    return read;
  }
  if (mimeId.GetLength() > 0) {
    COVMIMEUtil items;
    const char* refused =
        items.Decode(mimeText.c_str()) != 0 ? net::kMimeItemError : DirectReader(*read.accesses, &items).Read(*data);
    if (refused) {
      read.function = refused;
      read.requests.reset();
      read.accesses.reset();
      return read;
    }
    read.function = DirectFunction(*read.accesses, true);
    packetName = kDirectPacket;
    return read;
  }

  TableReader table(*read.requests);
  COVString first = id;
  if (id == "GetData") first += std::to_string(virtualHandle).c_str();
  table.Add(first, HasTwoChildren(*group) ? 1 : 0, COVString());
  if (id == "GetData") {
    if (!ChooseTablePacket(*group, ipVersions, packetName)) {
      read.requests.reset();
      read.accesses.reset();
      read.function = net::kUndefinedFunctionError;
      return read;
    }
    table.GetList(*group, COVString());
  }
  read.function = Contains(first, "GetStatus") ? net::kStatusFunction
                  : Contains(first, "GetData") ? net::kTableFunction
                                               : "";
  return read;
} catch (EOVException* error) {
  const bool memory = dynamic_cast<EOVMemoryAllocException*>(error) != nullptr;
  error->Destroy();
  return {.function = memory ? net::kMemoryAllocError : net::kXmlFormError};
} catch (const std::bad_alloc&) {
  return {.function = net::kMemoryAllocError};
} catch (...) {
  return {.function = net::kXmlFormError};
}
