#pragma once

#include "net/base/api/lock.h"
#include "net/base/api/pxp_parser.h"
#include "net/base/api/xml_element.h"

// The root of a tree, the factory of its nodes, and the keeper of the settings with which they are written.
class COVXmlDocument : public IOVXmlNode, private COVLockableObject {
 public:
  COVXmlDocument() = default;
  COVXmlDocument(const COVXmlDocument& source) : IOVXmlNode(), COVLockableObject() { *this = source; }

  // Deep. The line-break text, the file path and the user string are not copied.
  COVXmlDocument& operator=(const COVXmlDocument& source);

  OVXML_NODE_TYPE GetNodeType() const override { return OVXML_NODE_DOCUMENT; }
  const COVString& GetNodeName() const override;
  COVXmlNodeList* GetChildNodes() const override { return &children_; }
  bool Equals(const IOVXmlNode& other) const override;
  void Clear() override;  // The tree, the version and the encoding; the settings stay.

  // Both open a closed stream and close it again. Load() throws EOVXmlException for what it cannot read, drops CDATA
  // sections, and makes several nodes of a very long text. Save() writes UTF-8, whatever GetEncoding() says.
  void Load(IOVStream& stream);
  void Save(IOVStream& stream) const;
  void SaveNode(IOVStream& stream, std::int32_t depth, bool tagOnly, bool inText) const override;

  COVXmlElement* GetRootElement() const;
  COVXmlElement* GetFirstElementByPath(const char* path, bool create);  // The path begins with the root's name.
  void GetElementsByTagName(const char* tagName, COVXmlNodeList& result) const;
  void Marge(const COVXmlDocument& source, const char* key);  // The roots are merged, whatever their names.
  void RemoveElements(const char* attributeName, const char* value, OVXML_JUDGE judge);

  [[nodiscard]] COVXmlElement* CreateElement(const char* name);
  [[nodiscard]] COVXmlAttribute* CreateAttribute(const char* name);
  [[nodiscard]] COVXmlText* CreateText(const char* text);
  [[nodiscard]] COVXmlComment* CreateComment(const char* text);
  [[nodiscard]] IOVXmlNode* CreateCopyNode(const IOVXmlNode* node);  // Deep, of a node of any document.
  void copyNodeList(const COVXmlNodeList& source, COVXmlNodeList& target, IOVXmlNode* parent, bool clear);

  const COVString& GetVersion() const { return version_; }
  void SetVersion(const char* version) { version_ = version; }
  const COVString& GetEncoding() const { return encoding_; }  // Empty after a declaration that names none.
  void SetEncoding(const char* encoding) { encoding_ = encoding; }

  // Kept for the user.
  const COVString& GetFileName() const { return fileName_; }
  void SetFileName(const char* name) { fileName_ = name; }
  const COVString& GetFilePath() const { return filePath_; }
  void SetFilePath(const char* path) { filePath_ = path; }
  const COVString& GetFileType() const { return fileType_; }
  void SetFileType(const char* type) { fileType_ = type; }
  const COVString& GetUserString() const { return userString_; }
  void SetUserString(const char* text) { userString_ = text; }

  // Trimming, line breaks and indentation apply only under the format flag.
  bool IsFormatFlag() const { return flags_.format; }
  void SetFormatFlag(bool on) { flags_.format = on; }
  bool IsTrimingFlag() const { return flags_.trim; }
  void SetTrimingFlag(bool on) { flags_.trim = on; }
  bool IsCrLfFlag() const { return flags_.lineBreaks; }
  void SetCrLfFlag(bool on) { flags_.lineBreaks = on; }
  void SetEscapeFlag(bool on) { flags_.escape = on; }
  const COVString& GetTabString() const { return tab_; }
  COVString GetTabString(std::int32_t depth) const;
  void SetTabString(const char* text) { tab_ = text; }
  const COVString& GetCrLfString() const { return lineBreak_; }
  void SetCrLfString(const char* text) { lineBreak_ = text; }

  // For the nodes' SaveNode(). escapeString() appends, and escapes only while an escaping save runs.
  void escapeString(const COVString& source, COVString& target) const;
  void writeTab(IOVStream& stream, std::int32_t depth) const;
  void writeCrLf(IOVStream& stream) const;

 private:
  friend class COVXmlElement;

  template <class Node>
  Node* Create(const char* name, const char* value);
  void SaveTree(const IOVXmlNode& top, IOVStream& stream, bool escape) const;

  mutable COVXmlNodeList children_{true};
  COVString version_ = "1.0";
  COVString encoding_ = "utf-8";
  struct {
    bool format = false;
    bool trim = true;
    bool lineBreaks = true;
    bool escape = true;
  } flags_;
  COVString tab_ = "\t";
  COVString lineBreak_ = "\r\n";
  mutable bool escaping_ = false;
  COVString fileType_;
  COVString fileName_;
  COVString filePath_;
  COVString userString_;
};

// Lets the parser read from an open stream.
class COVXmlStream : public pxp::MarkedInput {
 public:
  explicit COVXmlStream(IOVStream& stream) : stream_(stream) {}

 private:
  std::int32_t ReadSource(void* buffer, std::int32_t size) override {
    return stream_.Read(static_cast<std::uint8_t*>(buffer), size);
  }

  IOVStream& stream_;
};

namespace net {

// `text` with the five markup characters replaced by their entities.
COVString EscapeMarkup(std::string_view text);

}  // namespace net
