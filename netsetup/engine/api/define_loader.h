// The engine's definitions: named XML documents and compiled scripts, read from a package ("OVCM") or from their
// source form (an XML file list naming XML files and script sources), and written back as a package.
#pragma once

#include <cstdint>
#include <list>
#include <map>

#include "net/base/api/byte_array.h"
#include "net/base/api/exception.h"
#include "net/base/api/stream.h"
#include "net/base/api/string.h"
#include "net/base/api/xml_document.h"
#include "netsetup/base/api/localize_utility.h"
#include "netsetup/base/api/script.h"

// A definition element that lacks a required attribute, or carries an unusable value.
class EOVDefineFormatException : public EOVException {
 public:
  EOVDefineFormatException(const char* logId, const char* fileName, std::int32_t line, const char* tagName,
                           const char* attributeName);
  COVString GetClassName() const override { return "EOVDefineFormatException"; }
  COVString ToTraceString() const override;
  const COVString& GetTagName() const { return tag_; }
  const COVString& GetAttributeName() const { return attribute_; }

 private:
  COVString tag_;
  COVString attribute_;
};

class COVDefineLoader {
 public:
  static constexpr const char* kDefaultPackage = "ovres200.dat";
  static constexpr std::size_t kHeaderSize = 64;
  static constexpr std::size_t kSectionHeadSize = 16;
  static constexpr int kMaxDepth = 100;  // Elements nest no deeper, as in parsed XML.

  COVDefineLoader() = default;
  COVDefineLoader(const COVDefineLoader&) = delete;
  COVDefineLoader& operator=(const COVDefineLoader&) = delete;
  virtual ~COVDefineLoader() { Clear(); }

  // An empty path means the default package. The loader keeps the bytes.
  virtual void Load(const char* path);
  // Reads the package where it lies, without changing it; the scripts refer into it, so it must outlive them.
  virtual void Load(const std::uint8_t* data, std::int32_t size);
  // The source form: a file list whose "File" children name XML files and script sources by "name" and "type".
  virtual void LoadFiles(const COVLocalizeUtility& paths, const char* listName);
  virtual COVXmlDocument* GetDocument(const char* name, bool create);
  virtual COVScriptCollection* GetScriptCollection() { return &scripts_; }
  virtual void Clear();
  // Write, and flush; refuses names and short values over 255 bytes and texts of 65536 bytes or more.
  virtual void Save(IOVStream& out);
  virtual void GetModuleList(std::list<COVString>& modules);
  // A C++ source that holds a package as an array and registers the mapping's modules.
  virtual void OutputSourceFile(IOVStream& out, IOVStream* package);
  virtual void OutputMakeFile(IOVStream& out, IOVStream& tmpl);

  const std::map<COVString, COVXmlDocument*>& GetDocuments() const { return documents_; }
  const COVString& GetLoadedFileName() const { return fileName_; }

 private:
  class PackageReader;
  class PackageWriter;

  void loadXML(const char* path);
  void loadScript(const char* path);
  void AddDocument(const COVString& name, COVXmlDocument* document);

  COVByteArray package_;
  // Packages read before the last one, whose scripts still refer into them; they go with Clear.
  std::list<COVByteArray> earlier_;
  std::map<COVString, COVXmlDocument*> documents_;
  COVString fileName_;
  COVScriptCollection scripts_;
};
