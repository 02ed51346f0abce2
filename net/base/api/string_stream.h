#pragma once

#include "net/base/api/stream.h"

// A stream over one UTF-8 string. It can be read and written whether or not it is open.
class COVStringStream : public IOVStream {
 public:
  COVString GetClassName() const override { return GetStreamType(); }
  const char* GetStreamType() const override { return "COVStringStream"; }
  void Open(_OV_OPEN_MODES mode) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;  // Negative at a position beyond the end.
  void Write(const std::uint8_t* data, std::int32_t size) override;     // Up to the first zero byte.
  void Flush() override {}
  void Seek(std::int32_t position) override { position_ = position; }
  std::int32_t GetDataLength() override { return content_.GetLength(); }
  void Clear() override { content_.Clear(); }

  const COVString& GetString() const { return content_; }
  void SetString(const char* text) { content_ = text; }

 private:
  COVString content_;
  std::int32_t position_ = 0;
  bool open_ = false;
};
