// How the network programs fail: an EOVException is made with new and thrown as a pointer, and the handler that
// consumes it destroys it.
//
//   constexpr net::Module kModule{"OVStd", "OVExample"};
//
//   void Example() try {
//     if (wrong) net::Throw<EOVOpenException>(kModule, path, errno);
//   } catch (...) {
//     net::ConvertAtBorder(kModule);
//   }
//
//   try { Example(); } catch (EOVException* thrown) { const net::ExceptionPtr error(thrown); ... }
#pragma once

#include <concepts>
#include <cstdint>
#include <memory>

#include "net/base/api/string.h"

class EOVException {
 public:
  EOVException(const char* logId, const char* fileName, std::int32_t line);
  EOVException(const EOVException&) = delete;
  virtual ~EOVException() = default;

  virtual COVString GetClassName() const { return "EOVException"; }
  void Destroy() { delete this; }
  const COVString& GetLogId() const { return logId_; }
  const COVString& GetFileName() const { return fileName_; }
  std::int32_t GetLine() const { return line_; }
  virtual COVString ToTraceString() const { return GetClassName(); }

 protected:
  // Pieces of a trace text: a label with its value.
  static COVString Labelled(const char* label, const char* text);
  static COVString Labelled(const char* label, std::int64_t number);

 private:
  COVString logId_;
  COVString fileName_;
  std::int32_t line_;
};

// Declares a member of the family that adds no fields.
#define OV_DECLARE_EXCEPTION(Name)                            \
  class Name : public EOVException {                          \
   public:                                                    \
    using EOVException::EOVException;                         \
    COVString GetClassName() const override { return #Name; } \
  }

OV_DECLARE_EXCEPTION(EOVInvalidCallException);
OV_DECLARE_EXCEPTION(EOVInvalidParamException);
OV_DECLARE_EXCEPTION(EOVLockException);
OV_DECLARE_EXCEPTION(EOVUnlockException);
OV_DECLARE_EXCEPTION(EOVMemoryAllocException);
OV_DECLARE_EXCEPTION(EOVNullObjectException);
OV_DECLARE_EXCEPTION(EOVStartThreadException);

namespace net {

class FileException : public EOVException {
 public:
  FileException(const char* logId, const char* fileName, std::int32_t line, const char* path, std::int32_t code);

  const COVString& GetFilePath() const { return path_; }
  std::int32_t GetSystemErrorCode() const { return code_; }

 protected:
  COVString Trace(const char* pathLabel) const;

 private:
  COVString path_;
  std::int32_t code_;
};

}  // namespace net

class EOVIOException : public net::FileException {
 public:
  using FileException::FileException;
  COVString GetClassName() const override { return "EOVIOException"; }
  COVString ToTraceString() const override { return Trace(": File Path="); }
};

class EOVOpenException : public net::FileException {
 public:
  using FileException::FileException;
  COVString GetClassName() const override { return "EOVOpenException"; }
  COVString ToTraceString() const override { return Trace(": File path="); }
};

class EOVUnexpectedException : public EOVException {
 public:
  EOVUnexpectedException(const char* logId, const char* fileName, std::int32_t line, const char* message = nullptr);
  EOVUnexpectedException(const char* logId, const char* fileName, std::int32_t line, std::signed_integral auto code)
      : EOVException(logId, fileName, line), signedCode_(code) {}
  EOVUnexpectedException(const char* logId, const char* fileName, std::int32_t line, std::unsigned_integral auto code)
      : EOVException(logId, fileName, line), unsignedCode_(code) {}

  COVString GetClassName() const override { return "EOVUnexpectedException"; }
  COVString ToTraceString() const override;

 private:
  std::uint64_t unsignedCode_ = 0;
  std::int64_t signedCode_ = 0;
  COVString message_;
};

class EOVUnsupportedException : public EOVException {
 public:
  EOVUnsupportedException(const char* logId, const char* fileName, std::int32_t line, const char* methodName);

  COVString GetClassName() const override { return "EOVUnsupportedException"; }
  COVString ToTraceString() const override;
  const COVString& GetMethodName() const { return methodName_; }

 private:
  COVString methodName_;
};

namespace net {

// Who raises an exception.
struct Module {
  const char* logId;
  const char* name;
};

// A Module, and the line on which it was passed.
struct Site : Module {
  constexpr Site(const Module& module, std::int32_t line = __builtin_LINE()) : Module(module), line(line) {}
  std::int32_t line;
};

template <std::derived_from<EOVException> Exception, class... Arguments>
[[noreturn]] void Throw(Site site, const Arguments&... arguments) {
  throw new Exception(site.logId, site.name, site.line, arguments...);
}

// For `catch (...)`: passes a member of the family on, and throws one in place of anything else.
[[noreturn]] void ConvertAtBorder(Site site);

// Owns what ends with Destroy(): exceptions, streams and XML nodes.
struct Destroyer {
  void operator()(auto* object) const { object->Destroy(); }
};
template <class T>
using Owner = std::unique_ptr<T, Destroyer>;
using ExceptionPtr = Owner<EOVException>;

// Runs `work` and drops whatever it throws. True when it threw nothing.
bool Succeeds(auto&& work) {
  try {
    work();
    return true;
  } catch (EOVException* error) {
    error->Destroy();
  } catch (...) {
  }
  return false;
}

}  // namespace net
