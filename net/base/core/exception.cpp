#include "net/base/api/exception.h"

#include <exception>
#include <new>

EOVException::EOVException(const char* logId, const char* fileName, std::int32_t line)
    : logId_(logId), fileName_(fileName), line_(line) {}

COVString EOVException::Labelled(const char* label, const char* text) { return COVString(label) += text; }

COVString EOVException::Labelled(const char* label, std::int64_t number) {
  return Labelled(label, COVString().Int64ToString(number));
}

EOVUnexpectedException::EOVUnexpectedException(const char* logId, const char* fileName, std::int32_t line,
                                               const char* message)
    : EOVException(logId, fileName, line), message_(message) {}

COVString EOVUnexpectedException::ToTraceString() const {
  COVString trace = GetClassName();
  if (unsignedCode_ != 0) trace += Labelled(": Error code=", COVString().UInt64ToString(unsignedCode_));
  if (signedCode_ != 0) trace += Labelled(": Error code=", signedCode_);
  if (message_.GetLength() > 0) trace += Labelled(" : ", message_);
  return trace;
}

EOVUnsupportedException::EOVUnsupportedException(const char* logId, const char* fileName, std::int32_t line,
                                                 const char* methodName)
    : EOVException(logId, fileName, line), methodName_(methodName) {}

COVString EOVUnsupportedException::ToTraceString() const {
  return GetClassName() += Labelled(": Method Name=", methodName_);
}

namespace net {
namespace {

// Returns when the exception that is being handled is of none of these types.
template <class Thrown, class... Others>
void ConvertPlainValue(Site site) {
  try {
    throw;
  } catch (Thrown value) {
    if constexpr (std::same_as<Thrown, char>) {
      Throw<EOVUnexpectedException>(site, static_cast<signed char>(value));
    } else {
      Throw<EOVUnexpectedException>(site, value);
    }
  } catch (...) {
  }
  if constexpr (sizeof...(Others) > 0) ConvertPlainValue<Others...>(site);
}

}  // namespace

FileException::FileException(const char* logId, const char* fileName, std::int32_t line, const char* path,
                             std::int32_t code)
    : EOVException(logId, fileName, line), path_(path), code_(code) {}

COVString FileException::Trace(const char* pathLabel) const {
  COVString trace = GetClassName();
  trace += Labelled(pathLabel, path_);
  return trace += Labelled(": System ErrorCode=", code_);
}

void ConvertAtBorder(Site site) {
  try {
    throw;
  } catch (EOVException*) {
    throw;
  } catch (const std::bad_alloc&) {
    Throw<EOVMemoryAllocException>(site);
  } catch (const std::exception& error) {
    Throw<EOVUnexpectedException>(site, error.what());
  } catch (...) {
    ConvertPlainValue<long, unsigned long, int, unsigned, short, unsigned short, char, unsigned char, const char*>(
        site);
    Throw<EOVUnexpectedException>(site);
  }
}

}  // namespace net
