// What every manager of the setup framework shares: the framework it serves, its own recursive lock, whether it is
// initialised, and the reading of the resource file lists through which its configuration names the files it loads.
//
// Every manager follows one lifecycle. Initialize(fw, ...) first calls the manager's own Terminate, then takes the
// access lock (and returns uninitialised when it cannot), stores the framework, does its own work, and marks itself
// initialised. Terminate takes the same lock, releases the run-time state and marks itself uninitialised; the
// destructor calls Terminate.
#pragma once

#include <cstdint>
#include <list>

#include "net/base/api/exception.h"
#include "net/base/api/lock.h"
#include "net/base/api/string.h"
#include "netsetup/framework/api/types.h"

class COVEFW;
class COVXmlElement;

// One file of a resource file list.
struct _OV_XML_FILEINFO {
  COVString name;    // relative to the list's base path (string tables: to its language folders)
  COVString format;  // "xml" for plain XML, "ovee" for the program's enciphered data-file format
};
using OVXMLFileInfoList = std::list<_OV_XML_FILEINFO>;

class CEFWManagerBase {
 public:
  CEFWManagerBase() = default;
  CEFWManagerBase(const CEFWManagerBase&) = delete;
  CEFWManagerBase& operator=(const CEFWManagerBase&) = delete;
  virtual ~CEFWManagerBase() = default;

  // A null framework is refused with an EOVUnexpectedException.
  virtual void setFW(COVEFW* fw);
  // Throws the plain value OVEFW_RESULT_NOT_INITIALIZED before setFW.
  virtual COVEFW* getFW() const;
  virtual void setInitialize(bool initialized) { m_bInitialized = initialized; }
  virtual bool isInitialize() const { return m_bInitialized; }
  virtual COVThreadSync* getAccessSyncObject() { return &m_AccessSyncObject; }
  // Reads a "FileList" element: its "basePath", expanded by the framework's path macros, goes to `basePath`, and each
  // child element appends its "name" and "format" to `files`. A null element, or one of another name, changes
  // nothing.
  virtual void analyzeFileList(const COVXmlElement* fileList, COVString& basePath, OVXMLFileInfoList& files) const;

 private:
  COVEFW* m_pFW = nullptr;
  COVThreadSync m_AccessSyncObject;
  bool m_bInitialized = false;
};

namespace ovefw {

// The log id of the framework's exceptions and traces.
inline constexpr const char* kLogId = "OVEFW";

// For `catch (...)` at a manager's border: passes an EOVException on and turns anything else into one, raised from
// `sourceFile` and `line`.
[[noreturn]] inline void ConvertAtManagerBorder(const char* sourceFile, std::int32_t line) {
  net::ConvertAtBorder(net::Site(net::Module{kLogId, sourceFile}, line));
}

// What a manager answers to an operation while it is not initialised.
[[noreturn]] inline void ThrowNotInitialized() { throw OVEFW_RESULT_NOT_INITIALIZED; }

}  // namespace ovefw
