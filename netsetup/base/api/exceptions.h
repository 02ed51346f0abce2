// The failures that only NetSetupWizard raises. They travel like every EOVException: made with new, thrown as a
// pointer, and destroyed by the handler that consumes them.
#pragma once

#include <cstdint>

#include "net/base/api/exception.h"

class EOVCommunicationException : public EOVException {
 public:
  // The flag is accepted for the callers' sake and kept nowhere.
  EOVCommunicationException(const char* logId, const char* fileName, std::int32_t line, std::int32_t systemErrorCode,
                            const char* address, bool flag = false);

  COVString GetClassName() const override { return "EOVCommunicationException"; }
  COVString ToTraceString() const override;
  std::int32_t GetSystemErrorCode() const { return code_; }
  const COVString& GetAddress() const { return address_; }

 private:
  COVString address_;
  std::int32_t code_;
};

class EOVErrorResultException : public EOVException {
 public:
  EOVErrorResultException(const char* logId, const char* fileName, std::int32_t line, const char* protocolName,
                          std::int32_t resultCode);

  COVString GetClassName() const override { return "EOVErrorResultException"; }
  COVString ToTraceString() const override;
  const COVString& GetProtocolName() const { return protocol_; }
  std::int32_t GetResultCode() const { return result_; }

 private:
  COVString protocol_;
  std::int32_t result_;
};

class EOVNotExistException : public EOVException {
 public:
  EOVNotExistException(const char* logId, const char* fileName, std::int32_t line, const char* name);

  COVString GetClassName() const override { return "EOVNotExistException"; }
  COVString ToTraceString() const override;
  const COVString& GetName() const { return name_; }

 private:
  COVString name_;
};

OV_DECLARE_EXCEPTION(EOVStopFunctionException);

class EOVTimeoutException : public EOVException {
 public:
  EOVTimeoutException(const char* logId, const char* fileName, std::int32_t line, bool /*flag*/ = false)
      : EOVException(logId, fileName, line) {}

  COVString GetClassName() const override { return "EOVTimeoutException"; }
};
