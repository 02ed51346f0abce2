// Readers of a model's data files, whose integers are all little-endian.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/handle.h"

class CFileIoBase {
 public:
  static constexpr std::uint32_t kReadOnly = 1;

  // The specification is not copied and must outlive the reading.
  explicit CFileIoBase(const FSSpec* file) : spec_(file) {}
  virtual ~CFileIoBase() = default;

  // Each reader overrides what it can do; the rest succeed without touching the file.
  virtual bool ReadFile() { return true; }
  virtual bool ReadFile(bool /*withTables*/) { return true; }
  virtual bool WriteFile() { return true; }
  virtual void CloseFile() { file_.Close(); }

  bool OpenFile(std::uint32_t permission);
  bool IsOpen() const { return file_.IsOpen(); }

 protected:
  // False when the file ends first.
  bool ReadExactly(std::span<std::uint8_t> out) { return static_cast<bool>(file_.Read(out)); }
  // Whether the open file is at most as long as a reader of its kind could ever want; standard error says when not.
  bool FitsIn(std::uint64_t mostBytes) const;

 private:
  platform::File file_;
  const FSSpec* spec_;
};

// Ties the names by which a device may call itself to a model. The texts are always terminated.
struct IdentifierRecord {
  std::array<std::uint8_t, 99> unused;
  std::array<std::array<char, 33>, 3> matchNames;  // One for each name variant; an empty one matches nothing.
  std::array<char, 34> modelName;
};

class CFileIoID : public CFileIoBase {
 public:
  struct Match {
    std::string_view modelName;  // Valid as long as the records are.
    std::uint16_t variant;
  };
  enum class Case { kExact, kIgnore };

  using CFileIoBase::CFileIoBase;
  using CFileIoBase::ReadFile;

  bool ReadFile() override;
  void CloseFile() override;  // Also drops the records.

  std::span<const IdentifierRecord> Records() const { return records_; }

  // The first match name, in file order, that occurs in `deviceName`.
  std::optional<Match> Find(std::string_view deviceName, Case comparison = Case::kExact) const;

 private:
  bool ReadRecords();

  std::vector<IdentifierRecord> records_;
};

class CFileIoVer : public CFileIoBase {
 public:
  using CFileIoBase::CFileIoBase;

  // Reads exactly the first `length` bytes.
  bool ReadVerFile(char* buffer, std::int32_t length);
};

// The address of a handle's block, or null when it is null or empty. It holds until the block is resized.
inline char* GlobalLock(Handle handle) { return platform::GetHandleSize(handle) > 0 ? *handle : nullptr; }
