// The trace and debug-log calls of the communication and setup code. In this system they write nothing.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "net/base/api/lock.h"
#include "netsetup/base/api/file_stream.h"

class COVTrace {
 public:
  static void OutputDebug(const char* /*module*/, const char* /*sourceUnit*/, int /*line*/,
                          unsigned char /*functionType*/, const char* /*format*/, ...) {}
  static void OutputInfo(const char* /*module*/, const char* /*sourceUnit*/, int /*line*/, const char* /*format*/,
                         ...) {}
};

class COVDebugLogger {
 public:
  virtual ~COVDebugLogger() = default;

  virtual bool OpenLog(const char* /*path*/, bool, bool, bool) { return true; }  // Opens nothing.
  virtual void CloseLog() {}
  virtual bool IsOpenLog() const { return log_.IsOpen(); }
  virtual void WriteLog(const char* /*text*/) {}
  virtual void WriteLog(const COVString& /*text*/) {}
  virtual void WriteLog(const unsigned char* /*bytes*/, int /*length*/) {}
  virtual void WriteLogEx(const char* /*unit*/, int /*line*/, const char* /*text*/) {}
  virtual void WriteLogEx(const char* /*unit*/, int /*line*/, const COVString& /*text*/) {}
  virtual void WriteLogEx(const char* /*unit*/, int /*line*/, const unsigned char* /*bytes*/, int /*length*/) {}
  virtual void WriteLogFormat(const char* /*format*/, ...) {}
  virtual void WriteLogFormatEx(const char* /*unit*/, int /*line*/, const char* /*format*/, ...) {}
  virtual void SetEnableLog(bool enable) { enabled_ = enable; }
  virtual bool IsEnableLog() const { return enabled_; }

  static COVString GetDefaultDebugLogDir(const char* /*name*/, bool) { return {}; }
  // The local time as a file-name stem: "20260302090503_".
  static COVString GetCurrentDateTimeString(bool flag);

 protected:
  virtual void writeLogFormatEx(const char* /*unit*/, int /*line*/, const char* /*format*/, va_list /*arguments*/) {}

 private:
  COVFileStream log_;
  COVThreadSync sync_;
  bool enabled_ = true;
};
