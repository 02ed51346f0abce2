#include "scan/shared/api/file_io.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr std::size_t kIdentifierHeaderSize = 6;
constexpr std::size_t kIdentifierRecordSize = 232;
// A table names the models of one maker's product line, never more than the network names' table of a model may
// hold. A larger count is a damaged file, whose records are not read: a file that claimed four billion models and
// was as long as it claimed would otherwise be read whole into memory.
constexpr std::uint32_t kMostIdentifierRecords = 0xFFFF;

template <std::size_t kSize>
void ReadText(platform::ByteReader& in, std::array<char, kSize>& text) {
  in.Text(kSize).copy(text.data(), kSize - 1);
}

IdentifierRecord ParseRecord(platform::ByteSpan bytes) {
  platform::ByteReader in(bytes);
  IdentifierRecord record{};
  in.CopyTo(record.unused);
  for (auto& name : record.matchNames) ReadText(in, name);
  ReadText(in, record.modelName);
  return record;
}

}  // namespace

bool CFileIoBase::OpenFile(std::uint32_t permission) {
  if (!spec_) return false;
  using platform::OpenMode;
  file_ = *platform::File::Open(*spec_, permission == kReadOnly ? OpenMode::kRead : OpenMode::kReadWrite);
  return IsOpen();
}

bool CFileIoBase::FitsIn(std::uint64_t mostBytes) const {
  const platform::Result<std::uint64_t> size = file_.Size();
  if (size && *size <= mostBytes) return true;
  if (size) {
    std::fprintf(stderr, "olvex: %s is larger than %llu bytes and is taken as damaged\n",
                 spec_ ? platform::PosixPath(*spec_).value.c_str() : "a file",
                 static_cast<unsigned long long>(mostBytes));
  }
  return false;
}

bool CFileIoID::ReadFile() {
  if (!OpenFile(kReadOnly)) return false;
  if (ReadRecords()) return true;
  CloseFile();
  return false;
}

bool CFileIoID::ReadRecords() {
  records_.clear();
  std::array<std::uint8_t, kIdentifierHeaderSize> header;
  if (!ReadExactly(header)) return false;
  platform::ByteReader in(header, std::endian::little);
  in.Skip(2);

  const std::uint32_t count = in.U32();
  if (count > kMostIdentifierRecords) {
    std::fprintf(stderr, "olvex: an identifier table counts %u models, more than %u, and is taken as damaged\n",
                 static_cast<unsigned>(count), static_cast<unsigned>(kMostIdentifierRecords));
    return false;
  }
  // One at a time, so that a false count costs no more memory than the file is long.
  for (std::uint32_t left = count; left > 0; --left) {
    std::array<std::uint8_t, kIdentifierRecordSize> bytes;
    if (!ReadExactly(bytes)) return false;
    records_.push_back(ParseRecord(bytes));
  }
  return true;
}

void CFileIoID::CloseFile() {
  records_ = {};
  CFileIoBase::CloseFile();
}

std::optional<CFileIoID::Match> CFileIoID::Find(std::string_view deviceName, Case comparison) const {
  const auto same = [comparison](unsigned char a, unsigned char b) {
    return comparison == Case::kIgnore ? std::toupper(a) == std::toupper(b) : a == b;
  };
  for (const IdentifierRecord& record : records_) {
    for (std::size_t variant = 0; variant < record.matchNames.size(); ++variant) {
      if (!std::ranges::search(deviceName, std::string_view(record.matchNames[variant].data()), same).empty()) {
        return Match{record.modelName.data(), static_cast<std::uint16_t>(variant)};
      }
    }
  }
  return std::nullopt;
}

bool CFileIoVer::ReadVerFile(char* buffer, std::int32_t length) {
  if (!buffer || length < 0 || !OpenFile(kReadOnly)) return false;
  if (ReadExactly({reinterpret_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)})) return true;
  CloseFile();
  return false;
}
