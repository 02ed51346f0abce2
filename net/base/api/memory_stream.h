#pragma once

#include <optional>
#include <vector>

#include "net/base/api/stream.h"

// A chain of blocks, written at its end and read from a position. Growing never copies what it holds.
class COVMemoryStream : public IOVStream {
 public:
  COVString GetClassName() const override { return "COVMemoryStream"; }
  const char* GetStreamType() const override { return "Memory"; }
  void Open(_OV_OPEN_MODES mode) override;
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }

  // Throws EOVIOException when nothing was ever written. Once a read has run off the end, the stream has no position
  // until Seek() or Open() gives it one.
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;
  void Write(const std::uint8_t* data, std::int32_t size) override;
  void Flush() override {}
  void Seek(std::int32_t position) override;
  std::int32_t GetDataLength() override { return length_; }
  void Clear() override;

  void SetSize(std::int32_t size);  // Discards the content and makes one block of that size ready.
  std::int32_t GetSize() const;     // The capacity of all blocks.
  void SetMinBufferSize(std::int32_t size) { minBlockSize_ = size; }

 private:
  struct _OV_MEMORY_BLOCK {
    std::size_t capacity;
    std::vector<std::uint8_t> bytes;  // Every block but the last is full.
  };
  struct Position {
    std::size_t block = 0;
    std::size_t offset = 0;
  };

  void Require(bool allowed) const;
  bool IsReadable() const { return mode_ != OPEN_MODE_WRITE && mode_ != OPEN_MODE_APPEND; }
  void addBlock(std::int32_t size);
  void freeBlocks();

  std::vector<_OV_MEMORY_BLOCK> blocks_;
  std::optional<Position> position_;
  std::int32_t minBlockSize_ = 256;
  std::int32_t length_ = 0;
  _OV_OPEN_MODES mode_ = OPEN_MODE_APPEND;
  bool open_ = false;
};
