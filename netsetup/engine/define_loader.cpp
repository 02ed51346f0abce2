// The definition package, all numbers big-endian:
//
//   header   "OVCM", version (0 or 1), 0, 58 zero bytes
//   section  kind (1 XML, 2 script), payload size (4), 11 zero bytes, payload
//   XML      string table: entries of a length byte and that many bytes, ended by a zero byte;
//            body: items, each a marker and its fields, ended by a zero marker (see kMarker...)
//   script   the function's byte code as the interpreter takes it
//
// Attribute values are stored with every byte complemented. One bounded cursor reads a whole package, and a
// sub-reader each payload; nothing is read past its range, and the bytes are never changed.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/base/api/file_utility.h"
#include "netsetup/base/api/file_stream.h"
#include "netsetup/base/api/script_compiler.h"
#include "netsetup/engine/api/define_loader.h"
#include "platform/core/api/bytes.h"

namespace {

constexpr net::Module kModule{"OVCMApi", "OVDefineLoader"};
constexpr std::string_view kMagic = "OVCM";
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kXmlSection = 1;
constexpr std::uint8_t kScriptSection = 2;
constexpr std::size_t kReservedInHead = 11;

constexpr std::uint8_t kMarkerEnd = 0x00;
constexpr std::uint8_t kMarkerName = 0x01;
constexpr std::uint8_t kMarkerVersion = 0x02;
constexpr std::uint8_t kMarkerEncoding = 0x03;
constexpr std::uint8_t kMarkerStart = 0x10;
constexpr std::uint8_t kMarkerClose = 0x11;
constexpr std::uint8_t kMarkerShortValue = 0x20;
constexpr std::uint8_t kMarkerLongValue = 0x21;
constexpr std::uint8_t kMarkerEmptyValue = 0x22;
constexpr std::uint8_t kMarkerText = 0x30;

constexpr std::size_t kMaxShortString = 255;
constexpr std::size_t kMaxStrings = 65536;
constexpr std::size_t kMaxLongString = 65535;

std::string UpToZero(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::string Inverted(std::string_view text) {
  std::string inverted(text);
  for (char& c : inverted) c = static_cast<char>(~static_cast<unsigned char>(c));
  return inverted;
}

}  // namespace

EOVDefineFormatException::EOVDefineFormatException(const char* logId, const char* fileName, std::int32_t line,
                                                   const char* tagName, const char* attributeName)
    : EOVException(logId, fileName, line), tag_(tagName), attribute_(attributeName) {}

COVString EOVDefineFormatException::ToTraceString() const {
  COVString trace = GetClassName();
  trace += Labelled(": Tag name=", tag_);
  trace += Labelled(": Attribute name=", attribute_);
  return trace;
}

// Reads one package. Every failure names the file that the loader last read.
class COVDefineLoader::PackageReader {
 public:
  PackageReader(COVDefineLoader& loader, platform::ByteSpan bytes) : loader_(loader), package_(bytes) {}

  void Read() {
    if (package_.size() < kHeaderSize) Unsupported();
    platform::ByteReader in(package_);
    if (platform::AsText(in.Take(kMagic.size())) != kMagic) Unsupported();
    if (in.U8() > kVersion) Unsupported();
    if (in.U8() != 0) Unsupported();
    in.Seek(kHeaderSize);
    while (!in.AtEnd()) {
      const std::uint8_t kind = in.U8();
      const std::uint32_t size = in.U32();
      in.Skip(kReservedInHead);
      platform::ByteReader payload = in.Sub(size);
      if (in.Overran()) Fail();  // A head or payload that runs past the package.
      if (kind == kXmlSection) {
        ReadXml(payload);
      } else if (kind == kScriptSection) {
        ReadScript(payload.Rest());
      } else {
        Fail();
      }
    }
  }

 private:
  [[noreturn]] void Unsupported() const { net::Throw<EOVUnsupportedException>(kModule, "analyzesHeader"); }
  [[noreturn]] void Fail(std::int32_t line = __builtin_LINE()) const {
    throw new EOVIOException(kModule.logId, kModule.name, line, loader_.fileName_, 0);
  }

  std::string_view Checked(platform::ByteReader& in, std::string_view value) const {
    if (in.Overran()) Fail();
    return value;
  }
  std::string_view Bytes(platform::ByteReader& in) const {
    const std::uint16_t length = in.U16();
    return Checked(in, platform::AsText(in.Take(length)));
  }
  std::uint16_t Index(platform::ByteReader& in, std::size_t tableSize) const {
    const std::uint16_t index = in.U16();
    if (in.Overran() || index >= tableSize) Fail();
    return index;
  }

  // The strings of one section's table, each made once: as a name, and inverted back as a value.
  struct Table {
    std::vector<std::string_view> entries;
    std::vector<std::optional<COVString>> names;
    std::vector<std::optional<std::string>> values;

    const COVString& Name(std::uint16_t index) {
      if (!names[index]) names[index].emplace(entries[index]);
      return *names[index];
    }
    const std::string& Value(std::uint16_t index) {
      if (!values[index]) values[index] = Inverted(entries[index]);
      return *values[index];
    }
  };

  void ReadXml(platform::ByteReader& in) {
    Table table;
    for (;;) {
      const std::uint8_t length = in.U8();
      if (in.Overran()) Fail();
      if (length == 0) break;
      table.entries.push_back(Checked(in, platform::AsText(in.Take(length))));
    }
    table.names.resize(table.entries.size());
    table.values.resize(table.entries.size());
    const std::size_t tableSize = table.entries.size();

    std::unique_ptr<COVXmlDocument> building;
    COVXmlDocument* document = nullptr;
    COVXmlElement* current = nullptr;
    std::string name, version, encoding;
    bool hasName = false, hasVersion = false, hasEncoding = false, rootClosed = false;
    int depth = 0;
    while (!in.AtEnd()) {
      const std::uint8_t marker = in.U8();
      if (marker == kMarkerEnd) break;
      if (rootClosed) Fail();  // Nothing may follow the root element's end.
      const bool heading = marker == kMarkerName || marker == kMarkerVersion || marker == kMarkerEncoding;
      if (!heading && marker != kMarkerStart && !current) Fail();
      switch (marker) {
        case kMarkerName: name = Bytes(in), hasName = true; break;
        // A declaration is text up to a zero byte; an empty one is none, as Save writes none for an empty text.
        case kMarkerVersion: version = UpToZero(Bytes(in)), hasVersion = !version.empty(); break;
        case kMarkerEncoding: encoding = UpToZero(Bytes(in)), hasEncoding = !encoding.empty(); break;
        case kMarkerStart: {
          const COVString& tag = table.Name(Index(in, tableSize));
          if (!current) {
            auto made = std::make_unique<COVXmlDocument>();
            COVXmlElement* root = made->CreateElement(tag);
            made->AppendChild(root);
            if (hasVersion) made->SetVersion(version.c_str());
            if (hasEncoding) made->SetEncoding(encoding.c_str());
            document = made.get();
            loader_.AddDocument(hasName ? COVString(name.c_str()) : tag, made.release());
            current = root;
            depth = 1;
          } else {
            if (++depth > kMaxDepth) Fail();
            COVXmlElement* element = document->CreateElement(tag);
            current->AppendChild(element);
            current = element;
          }
          break;
        }
        case kMarkerClose: {
          const COVString& tag = table.Name(Index(in, tableSize));
          if (current->GetTagName().CompareNoCase(tag) != 0) Fail();
          if (--depth == 0) {
            rootClosed = true;
            current = nullptr;
          } else {
            current = static_cast<COVXmlElement*>(current->GetParentNode());
          }
          break;
        }
        case kMarkerShortValue:
        case kMarkerLongValue:
        case kMarkerEmptyValue: {
          const COVString& attributeName = table.Name(Index(in, tableSize));
          // The whole item is read before the node is made, so that a failure leaves nothing unowned.
          std::string value;
          if (marker == kMarkerShortValue) value = table.Value(Index(in, tableSize));
          if (marker == kMarkerLongValue) value = Inverted(Bytes(in));
          COVXmlAttribute* attribute = document->CreateAttribute(attributeName);
          current->SetAttributeNode(attribute);
          attribute->SetNodeValue(value.c_str());
          break;
        }
        case kMarkerText: {
          const std::string text(Bytes(in));
          current->AppendChild(document->CreateText(text.c_str()));
          break;
        }
        default: break;  // Unknown items carry nothing.
      }
    }
    if (in.Overran()) Fail();
  }

  void ReadScript(platform::ByteSpan payload) {
    auto script = std::make_unique<COVScript>();
    // The script refers to the package's bytes and never writes them.
    script->SetBinaryCode(const_cast<std::uint8_t*>(payload.data()), static_cast<std::uint32_t>(payload.size()), true);
    if (script->GetFunctionName().GetLength() == 0) return;
    COVScript* entry = loader_.scripts_.Add(script->GetFunctionName());
    *entry = *script;
  }

  COVDefineLoader& loader_;
  platform::ByteSpan package_;
};

// Writes one package into bytes of its own.
class COVDefineLoader::PackageWriter {
 public:
  explicit PackageWriter(COVDefineLoader& loader) : loader_(loader) {}

  platform::Bytes Write() {
    platform::ByteWriter out;
    out.Text(kMagic).U8(kVersion).U8(0).Fill(kHeaderSize - kMagic.size() - 2);
    for (const auto& [name, document] : loader_.documents_) {
      const platform::Bytes payload = XmlSection(*document);
      out.U8(kXmlSection).U32(static_cast<std::uint32_t>(payload.size())).Fill(kReservedInHead).Put(payload);
    }
    for (COVScriptConstIterator it = loader_.scripts_.ConstIterator(); !it.IsDone(); it.Next()) {
      const COVScript* script = it.Current();
      out.U8(kScriptSection).U32(script->GetBinarySize()).Fill(kReservedInHead);
      out.Put({script->GetBinaryCode(), script->GetBinarySize()});
    }
    return out.Take();
  }

 private:
  platform::Bytes XmlSection(const COVXmlDocument& document) {
    table_ = platform::ByteWriter();
    body_ = platform::ByteWriter();
    indexes_.clear();
    Heading(kMarkerVersion, document.GetVersion());
    Heading(kMarkerEncoding, document.GetEncoding());
    // Only the elements stand at the document's level: a text there could not be read back.
    for (const IOVXmlNode* node : *document.GetChildNodes()) {
      if (node->GetNodeType() == OVXML_NODE_ELEMENT) Element(static_cast<const COVXmlElement&>(*node), 1);
    }
    table_.U8(0);
    body_.U8(kMarkerEnd);
    platform::Bytes payload = table_.Take();
    const platform::ByteSpan body = body_.Written();
    payload.insert(payload.end(), body.begin(), body.end());
    return payload;
  }

  void Heading(std::uint8_t marker, const COVString& text) {
    if (text.GetLength() == 0) return;
    LongString(marker, text.View());
  }
  void LongString(std::uint8_t marker, std::string_view bytes) {
    if (bytes.size() > kMaxLongString) net::Throw<EOVInvalidParamException>(kModule);
    body_.U8(marker).U16(static_cast<std::uint16_t>(bytes.size())).Text(bytes);
  }

  std::uint16_t Index(std::string_view text) {
    if (const auto found = indexes_.find(std::string(text)); found != indexes_.end()) return found->second;
    if (text.empty() || text.size() > kMaxShortString) net::Throw<EOVInvalidParamException>(kModule);
    if (indexes_.size() >= kMaxStrings) net::Throw<EOVMemoryAllocException>(kModule);
    const auto index = static_cast<std::uint16_t>(indexes_.size());
    indexes_.emplace(std::string(text), index);
    table_.Pascal(text);
    return index;
  }

  void Element(const COVXmlElement& element, int depth) {
    if (depth > kMaxDepth) net::Throw<EOVInvalidParamException>(kModule);
    body_.U8(kMarkerStart).U16(Index(element.GetTagName().View()));
    for (const IOVXmlNode* attribute : *element.GetAttributes()) {
      const std::uint16_t name = Index(attribute->GetNodeName().View());
      const std::string_view value = attribute->GetNodeValue().View();
      if (value.empty()) {
        body_.U8(kMarkerEmptyValue).U16(name);
      } else if (value.size() <= kMaxShortString) {
        const std::uint16_t stored = Index(Inverted(value));
        body_.U8(kMarkerShortValue).U16(name).U16(stored);
      } else {
        if (value.size() > kMaxLongString) net::Throw<EOVInvalidParamException>(kModule);
        body_.U8(kMarkerLongValue).U16(name).U16(static_cast<std::uint16_t>(value.size())).Text(Inverted(value));
      }
    }
    for (const IOVXmlNode* child : *element.GetChildNodes()) {
      if (child->GetNodeType() == OVXML_NODE_ELEMENT) {
        Element(static_cast<const COVXmlElement&>(*child), depth + 1);
      } else if (child->GetNodeType() == OVXML_NODE_TEXT && child->GetNodeValue().GetLength() > 0) {
        LongString(kMarkerText, child->GetNodeValue().View());
      }
    }
    body_.U8(kMarkerClose).U16(Index(element.GetTagName().View()));
  }

  COVDefineLoader& loader_;
  platform::ByteWriter table_;
  platform::ByteWriter body_;
  std::map<std::string, std::uint16_t> indexes_;
};

void COVDefineLoader::Load(const char* path) try {
  fileName_ = path && *path ? path : kDefaultPackage;
  COVFileStream file;
  file.SetFilePath(fileName_);
  if (scripts_.GetCount() > 0) {
    earlier_.push_back(std::move(package_));
    package_ = COVByteArray();
  }
  package_.FreeBuffer();
  package_.ReadAll(&file);
  Load(package_.GetBuffer(), package_.GetDataLength());
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVDefineLoader::Load(const std::uint8_t* data, std::int32_t size) try {
  if (!data || size < 0) net::Throw<EOVInvalidParamException>(kModule);
  PackageReader(*this, {data, static_cast<std::size_t>(size)}).Read();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVDefineLoader::LoadFiles(const COVLocalizeUtility& paths, const char* listName) try {
  COVFileStream list;
  list.SetFilePath(paths.GetLocalizePath(listName));
  COVXmlDocument document;
  document.Load(list);
  COVXmlElement* root = document.GetRootElement();
  if (!root) return;
  for (IOVXmlNode* node : *root->GetChildNodes()) {
    COVXmlElement* file = net::AsElement(node);
    if (!file || !(file->GetTagName() == "File")) continue;
    const COVString& type = file->GetAttribute("type");
    const COVString path = paths.GetLocalizePath(file->GetAttribute("name"));
    if (type.GetLength() == 0 || type.CompareNoCase("xml") == 0) {
      loadXML(path);
    } else if (type.CompareNoCase("script") == 0) {
      loadScript(path);
    }
  }
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVDefineLoader::loadXML(const char* path) {
  COVFileStream file;
  file.SetFilePath(path);
  COVXmlDocument parsed;
  parsed.Load(file);
  const COVXmlElement* parsedRoot = parsed.GetRootElement();
  if (!parsedRoot) return;
  COVXmlDocument* document = GetDocument(parsedRoot->GetTagName(), true);
  if (COVXmlElement* root = document->GetRootElement()) {
    root->CopyChildNodes(*parsedRoot, false);  // Files of one root merge; the later root's attributes are not taken.
    return;
  }
  COVXmlElement* root = document->CreateElement(parsedRoot->GetTagName());
  document->AppendChild(root);
  *root = *parsedRoot;
}

void COVDefineLoader::loadScript(const char* path) {
  COVString folder, name;
  COVFileUtility::SplitFilePath(path, folder, name);
  COVFileStream file;
  file.SetFilePath(path);
  COVScriptCompiler().Compile(name, file, scripts_);
}

void COVDefineLoader::AddDocument(const COVString& name, COVXmlDocument* document) {
  auto [entry, added] = documents_.emplace(name, document);
  if (added) return;
  delete entry->second;
  entry->second = document;
}

COVXmlDocument* COVDefineLoader::GetDocument(const char* name, bool create) {
  const COVString key(name);
  if (const auto found = documents_.find(key); found != documents_.end()) return found->second;
  if (!create) return nullptr;
  auto* document = new COVXmlDocument;
  documents_.emplace(key, document);
  return document;
}

void COVDefineLoader::Clear() {
  scripts_.RemoveAll();
  for (auto& [name, document] : documents_) delete document;
  documents_.clear();
  package_.FreeBuffer();
  earlier_.clear();
}

void COVDefineLoader::Save(IOVStream& out) try {
  const platform::Bytes package = PackageWriter(*this).Write();
  net::StreamUse use(out, OPEN_MODE_WRITE);
  out.Write(package.data(), static_cast<std::int32_t>(package.size()));
  out.Flush();
  use.Finish();
} catch (...) {
  net::ConvertAtBorder(kModule);
}

void COVDefineLoader::GetModuleList(std::list<COVString>& modules) {
  modules.clear();
  COVXmlDocument* mapping = GetDocument("ModuleMapping", false);
  COVXmlElement* root = mapping ? mapping->GetRootElement() : nullptr;
  if (!root) return;
  COVXmlNodeList found(false);
  root->GetElementsByTagName("Module", found);
  for (IOVXmlNode* node : found) {
    const COVString& name = static_cast<COVXmlElement*>(node)->GetAttribute("name");
    if (name.GetLength() > 0) modules.push_back(name);
  }
}

namespace {

void WriteLine(IOVStream& out, std::string_view text) {
  net::WriteText(out, text);
  net::WriteText(out, "\r\n");
}

}  // namespace

void COVDefineLoader::OutputSourceFile(IOVStream& out, IOVStream* package) {
  std::list<COVString> modules;
  GetModuleList(modules);
  net::StreamUse use(out, OPEN_MODE_WRITE);
  COVString folder, fileName;
  COVFileUtility::SplitFilePath(out.GetStreamName(), folder, fileName);
  WriteLine(out, "#define __THIS_LOGID__\tOV_TEXT(\"OVCMApi\")");
  WriteLine(out, std::string("#define __THIS_FILE__\tOV_TEXT(\"") + static_cast<const char*>(fileName) + "\")");
  WriteLine(out, "");
  for (const COVString& module : modules)
    WriteLine(out, std::string("#include <") + std::string(module.View()) + ".h>");
  WriteLine(out, "");
  if (package) {
    COVByteArray bytes;
    bytes.ReadAll(package);
    WriteLine(out, "OV_BYTE g_OVCMDEF[] = {");
    const std::span<const std::uint8_t> data = bytes.Data();
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t line = 0; line < data.size(); line += 16) {
      std::string text = "\t";
      for (std::size_t i = line; i < std::min(line + 16, data.size()); ++i) {
        if (i > line) text += ' ';
        text += "0x";
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 15];
        if (i + 1 < data.size()) text += ',';
      }
      WriteLine(out, text);
    }
    WriteLine(out, "};");
  }
  WriteLine(out, "void COVCMApi::InitializeModuleLibraries(COVCMApi& api)");
  WriteLine(out, "{");
  for (const COVString& module : modules) {
    const std::string name(module.View());
    WriteLine(out, "\tOV_ADD_MODULE_STATIC_LIBRARY(api, \"" + name + "\", C" + name + ");");
  }
  WriteLine(out, "}");
  use.Finish();
}

void COVDefineLoader::OutputMakeFile(IOVStream& out, IOVStream& tmpl) {
  std::list<COVString> modules;
  GetModuleList(modules);
  std::string list = "\t\"$(OVCMAPI_INLIBDIR)/OVCMApiLib.lib\" \\\r\n";
  for (const COVString& module : modules) {
    list += "\t\"$(OVCMAPI_INLIBDIR)/" + std::string(module.View()) + "Lib.lib\" \\\r\n";
  }
  COVByteArray bytes;
  bytes.ReadAll(&tmpl);
  if (bytes.GetDataLength() == 0) return;
  COVString text;
  text.Assign(bytes.GetBuffer(), bytes.GetDataLength(), OV_CHARSET_UTF8);
  text.Replace("$(OVCMAPI_LIBLIST)", list.c_str());
  net::StreamUse use(out, OPEN_MODE_WRITE);
  net::WriteText(out, text.View());
  use.Finish();
}
