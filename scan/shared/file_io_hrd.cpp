// CFileIoHRD: the fixed part of a hardware description.
#include "scan/shared/api/file_io_hrd.h"

#include <bit>
#include <cstdlib>
#include <new>

#include "scan/shared/hrd_layout.h"

namespace {

// Kept for a file of version 783 or lower, which has no wDescValue9 of its own.
constexpr std::uint16_t kDefaultDescValue9 = 22;
constexpr std::uint32_t kDefaultSpare15 = 0x100000;
// A model's description runs to a few kilobytes, its tables of resolutions and filter settings included.
constexpr std::uint64_t kDescriptionMostBytes = 4 << 20;

// From the first field that is not there, it leaves all the others alone.
class FieldReader final : public hrd::FieldVisitor {
 public:
  explicit FieldReader(CFileIoHRD& file) : file_(file) {}

  bool Failed() const { return failed_; }

  void Field(std::string_view /*name*/, std::uint16_t& value) override {
    if (Next(2)) value = in_.U16();
  }
  void Field(std::string_view /*name*/, std::uint32_t& value) override {
    if (Next(4)) value = in_.U32();
  }
  void Field(std::string_view /*name*/, std::span<HwName> names) override {
    for (HwName& name : names) name.Assign(NextName());
  }
  void Field(std::string_view /*name*/, HwAlternatives& names) override {
    for (auto& variant : names) {
      for (HwText& text : variant) NextName().copy(text.data(), text.size() - 1);
    }
  }
  // Two bytes are taken from the file although the flag is a bool. A stored 2 is true under
  // kNonZero but false under kOne.
  void Field(std::string_view /*name*/, bool& flag, TrueWhen rule) override {
    if (Next(2)) flag = rule == TrueWhen::kOne ? in_.U16() == 1 : in_.U16() != 0;
  }
  void Mask(std::string_view name, std::uint32_t& bits) override { Field(name, bits); }

  void Skip(std::int32_t size) { Next(size); }

 private:
  // Loads the next `size` bytes and sets in_ back to their start. The buffer holds kNameSize
  // bytes, so no larger size may be asked for. Once a read has failed, the || keeps ReadData from
  // being called again.
  bool Next(std::int32_t size) {
    failed_ = failed_ || file_.ReadData(bytes_.data(), size) != size;
    in_ = platform::ByteReader(bytes_, std::endian::little);
    return !failed_;
  }

  // All 33 bytes are consumed, so the next field starts in the right place, but the text comes
  // from the first 32 at most.
  std::string_view NextName() { return Next(hrd::kNameSize) ? in_.Text(hrd::kNameSize - 1) : ""; }

  CFileIoHRD& file_;
  std::array<std::uint8_t, hrd::kNameSize> bytes_{};
  platform::ByteReader in_{{}};
  bool failed_ = false;
};

// Fills `block` with the numbers of the set bits. False when memory is short.
bool Enumerate(std::uint32_t mask, platform::OwnedHandle& block) {
  block = {};
  if (mask == 0) return true;
  block = platform::OwnedHandle(platform::NewHandle(std::popcount(mask) * sizeof(std::uint16_t)));
  platform::ByteWriter out(block.Bytes(), std::endian::native);
  // Each round clears the lowest set bit, so the numbers come out in rising order: 0b10110 has
  // three bits, and its block of 6 bytes receives 1, 2 and 4.
  for (; mask != 0; mask &= mask - 1) out.U16(std::countr_zero(mask));
  return !out.Overran();
}

// Must run after the whole fixed part is read, since some values count only if the flag stored
// before them is set.
void Normalize(HwFileInfo& info) {
  if (std::getenv("WXEmulator")) info.wInterpreter = 0;
  if (!info.bDescValue14) info.dwDescValue15 = 0;
  if (!info.bDescValue16) info.dwDescValue17 = 0;
  if (info.wDescValue20 == 2) info.wDescValue20 = 1;
  // Covers a version without the field, where it is still zero, as well as a stored zero or a
  // value with its top bit set.
  if (static_cast<std::int32_t>(info.dwSpare15) <= 0) info.dwSpare15 = kDefaultSpare15;
}

}  // namespace

bool CFileIoHRD::ReadFile(bool withTables) {
  error_ = kNoError;
  if (!OpenFile(kReadOnly)) {
    error_ = kOpenFailed;
    return false;
  }
  // Its tables' counts come from the file, and are read for as long as the file lasts.
  if (!FitsIn(kDescriptionMostBytes)) {
    error_ = kReadFailed;
    CloseFile();
    return false;
  }
  bool done = ReadFixedPart();
  if (done && withTables) {
    try {
      done = ReadParmTable();
    } catch (const std::bad_alloc&) {
      error_ = kNoMemory;
      done = false;
    }
    // A failure part-way leaves some tables filled, so tables_ is dropped as a whole together with
    // both enumerations. What was read into info stays.
    if (!done) InitializeParm();
  }
  CloseFile();
  return done;
}

bool CFileIoHRD::ReadFixedPart() {
  info = {};
  FieldReader reader(*this);
  // Read ahead of the visit, because the version decides which fields follow.
  reader.Field("wVersion", info.wVersion);
  if (reader.Failed()) return false;
  if (info.wVersion <= hrd::kLastOldVersion) {
    error_ = kOldLayout;
    return false;
  }

  // These defaults go in before the visit, which overwrites them only where the version has the
  // fields: above 783 for wDescValue9, above 1311 for dwSpare12.
  info.wDescValue9 = kDefaultDescValue9;
  info.dwSpare12 = 1;
  hrd::Masks masks;
  hrd::VisitFixedPart(reader, info, masks);
  Normalize(info);
  return Enumerate(masks.holderTypes, holderTypes_) && Enumerate(masks.filmSizes, filmSizes_) && !reader.Failed();
}

// Takes only three fields and steps over the 4 bytes before wDescValue2 and the 4 after it. The
// version is not looked at. The file can be closed before the result is formed because the reader
// remembers a failure.
bool CFileIoHRD::ReadFileOld() {
  if (!OpenFile(kReadOnly)) return false;
  info = {};
  FieldReader reader(*this);
  reader.Skip(4);
  reader.Field("wDescValue2", info.wDescValue2);
  reader.Skip(4);
  reader.Field("szProductName", info.szProductName);
  reader.Field("szDeviceName", info.szDeviceName);
  CloseFile();
  return !reader.Failed();
}

// Gives back the full length or 0, never a partial count, and records kReadFailed for a short read
// or a negative length.
std::int32_t CFileIoHRD::ReadData(void* buffer, std::int32_t length) {
  if (length >= 0 && ReadExactly({static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(length)})) return length;
  error_ = kReadFailed;
  return 0;
}

void CFileIoHRD::InitializeParm() {
  tables_ = {};
  holderTypes_ = {};
  filmSizes_ = {};
}

// The count is in 16-bit numbers, not bytes: a block of 6 bytes counts 3. The block stays owned by
// this object.
Handle CFileIoHRD::Enumeration(const platform::OwnedHandle& block, std::uint16_t* count) {
  if (!count) return nullptr;
  *count = static_cast<std::uint16_t>(block.Bytes().size() / sizeof(std::uint16_t));
  return block.Get();
}
