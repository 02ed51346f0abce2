// Sequential sources and sinks of bytes. They report failure by throwing.
#pragma once

#include <cstdint>
#include <string_view>

#include "net/base/api/string.h"

enum _OV_OPEN_MODES : std::int32_t {
  OPEN_MODE_READ = 0,
  OPEN_MODE_WRITE = 1,  // Discards the content.
  OPEN_MODE_APPEND = 2,
  OPEN_MODE_READ_UPDATE = 3,
  OPEN_MODE_WRITE_UPDATE = 4,  // Discards the content.
};

class IOVStream {
 public:
  virtual ~IOVStream() = default;

  virtual COVString GetClassName() const = 0;
  virtual const char* GetStreamType() const = 0;
  virtual void Open(_OV_OPEN_MODES mode) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  virtual std::int32_t Read(std::uint8_t* buffer, std::int32_t size) = 0;  // 0 at the end.
  virtual void Write(const std::uint8_t* data, std::int32_t size) = 0;
  virtual void Flush() = 0;
  virtual void Seek(std::int32_t position) = 0;
  virtual std::int32_t GetDataLength() = 0;
  virtual void Clear() = 0;
  void Destroy() { delete this; }

  // Labels for the stream's users.
  void SetStreamName(const char* name) { name_ = name; }
  const COVString& GetStreamName() const { return name_; }
  void SetDataType(const char* type) { dataType_ = type; }
  const COVString& GetDataType() const { return dataType_; }

 private:
  COVString name_;
  COVString dataType_;
};

namespace net {

// Writes nothing for an empty text.
void WriteText(IOVStream& stream, std::string_view text);

// Opens a stream that is closed, and closes it again afterwards. A stream that is open is left as it is.
class StreamUse {
 public:
  StreamUse(IOVStream& stream, _OV_OPEN_MODES mode);
  StreamUse(const StreamUse&) = delete;
  ~StreamUse();

  // Call this after writing: unlike the destructor, it lets a failure to close be known.
  void Finish();

 private:
  IOVStream* toClose_;
};

}  // namespace net
