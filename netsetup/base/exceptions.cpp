#include "netsetup/base/api/exceptions.h"

namespace {

COVString Field(const char* label, const COVString& text) { return COVString(label) += text; }

COVString Field(const char* label, std::int32_t number) {
  return COVString(label) += COVString().Int32ToString(number);
}

}  // namespace

EOVCommunicationException::EOVCommunicationException(const char* logId, const char* fileName, std::int32_t line,
                                                     std::int32_t systemErrorCode, const char* address, bool)
    : EOVException(logId, fileName, line), address_(address), code_(systemErrorCode) {}

COVString EOVCommunicationException::ToTraceString() const {
  return GetClassName() += Field(": Exception Address=", address_) += Field(": System ErrorCode=", code_);
}

EOVErrorResultException::EOVErrorResultException(const char* logId, const char* fileName, std::int32_t line,
                                                 const char* protocolName, std::int32_t resultCode)
    : EOVException(logId, fileName, line), protocol_(protocolName), result_(resultCode) {}

COVString EOVErrorResultException::ToTraceString() const {
  return GetClassName() += Field(": ProtocolName=", protocol_) += Field(": Result code=", result_);
}

EOVNotExistException::EOVNotExistException(const char* logId, const char* fileName, std::int32_t line, const char* name)
    : EOVException(logId, fileName, line), name_(name) {}

COVString EOVNotExistException::ToTraceString() const { return GetClassName() += Field(": Name=", name_); }
