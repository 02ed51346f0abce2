#include "netsetup/base/api/ee_file_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "net/base/api/exception.h"
#include "net/base/api/lock.h"
#include "net/base/api/random.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVEasyEncryptionFileStream"};
constexpr net::Module kPlainModule{"OVPFW", "OVEEFileStream"};

constexpr std::uint8_t kIdentifier[4] = {'O', 'V', 'E', 'E'};
constexpr std::uint8_t kVersion = 0x31;
constexpr std::int32_t kHeaderBytes = 10;
constexpr std::int32_t kFooterBytes = 2;
constexpr std::int32_t kPieceBytes = 1024;
constexpr std::int32_t kKeys = 8;

struct KeyTable {
  COVThreadSync sync;
  OVEEKeyMaterial material = OVEEKeyMaterial::Default();
  std::array<std::array<std::uint8_t, 6>, kKeys> keys{};
  bool built = false;
};

KeyTable& Table() {
  static KeyTable table;
  return table;
}

void BuildKeys() {
  KeyTable& table = Table();
  const net::ScopedLock lock(table.sync);
  if (table.built) return;
  const OVEEKeyMaterial& m = table.material;
  for (std::int32_t n = 0; n < kKeys; ++n) {
    std::ranges::copy(m.vendorId, table.keys[n].begin());
    for (int byte = 0; byte < 3; ++byte) {
      const std::int32_t column = m.positions[m.positionRows[byte] % 3][n] % 8;
      table.keys[n][3 + byte] = m.keyData[m.dataRows[byte] % 3][column];
    }
  }
  table.built = true;
}

[[noreturn]] void Refuse() { net::Throw<EOVIOException>(kModule, "OVEEFile", 0); }

}  // namespace

const OVEEKeyMaterial& OVEEKeyMaterial::Default() {
  static constexpr OVEEKeyMaterial kDefault{
      .vendorId = {0x4F, 0x6C, 0x76},
      .keyData = {{{0x3A, 0xC5, 0x17, 0x8E, 0x62, 0xF9, 0x0B, 0xD4},
                   {0x91, 0x2E, 0xB7, 0x48, 0xEC, 0x05, 0x7A, 0xA3},
                   {0x5D, 0xF0, 0x26, 0x9B, 0x14, 0xC8, 0x6F, 0x83}}},
      .positions = {{{3, 6, 0, 5, 1, 7, 2, 4}, {7, 2, 5, 0, 6, 3, 1, 4}, {1, 4, 7, 2, 0, 5, 6, 3}}},
      .positionRows = {2, 0, 1},
      .dataRows = {1, 2, 0},
      .rotations = {5, 11, 3, 14, 7, 1, 12, 9, 2, 13, 6, 10, 4, 15, 8, 0},
  };
  return kDefault;
}

bool COVCrypt::CryptMode0(bool encrypt, void* out, std::uint32_t* outLength, const void* in, std::uint32_t inLength,
                          const std::uint8_t* key) {
  if (!outLength || !in || !key || inLength == 0 || (!encrypt && inLength % 2 != 0)) return false;
  const std::uint32_t needed = inLength + inLength % 2;
  if (!out) {
    *outLength = needed;
    return false;
  }
  if (*outLength < needed) return false;

  const std::uint8_t k4 = key[4];
  const std::uint8_t k5 = key[5];
  const int rotation = static_cast<int>(Table().material.rotations[k5 % 16] & 0x0F);
  const auto* const source = static_cast<const std::uint8_t*>(in);
  auto* const target = static_cast<std::uint8_t*>(out);
  // Only the needed length: a longer output buffer must not make us read past the input.
  for (std::uint32_t i = 0; i < needed; i += 2) {
    std::uint16_t word = 0;
    if (encrypt) {
      const std::uint8_t high = source[i] ^ k4;
      const std::uint8_t low = i + 1 < inLength ? source[i + 1] ^ k5 : 0;
      word = std::rotl(static_cast<std::uint16_t>(high << 8 | low), rotation);
      target[i] = static_cast<std::uint8_t>(word >> 8);
      target[i + 1] = static_cast<std::uint8_t>(word);
    } else {
      word = std::rotr(static_cast<std::uint16_t>(source[i] << 8 | source[i + 1]), rotation);
      target[i] = static_cast<std::uint8_t>(word >> 8) ^ k4;
      target[i + 1] = static_cast<std::uint8_t>(word) ^ k5;
    }
  }
  return true;
}

COVEasyEncryptionFileStream::COVEasyEncryptionFileStream() { BuildKeys(); }

COVEasyEncryptionFileStream::~COVEasyEncryptionFileStream() {
  net::Succeeds([this] { Close(); });
}

void COVEasyEncryptionFileStream::SetKeyMaterial(const OVEEKeyMaterial& material) {
  KeyTable& table = Table();
  const net::ScopedLock lock(table.sync);
  table.material = material;
  table.built = false;
}

std::array<std::uint8_t, 6> COVEasyEncryptionFileStream::GetKey(std::int32_t number) {
  BuildKeys();
  return Table().keys.at(static_cast<std::size_t>(number));
}

void COVEasyEncryptionFileStream::SetReserved(const std::uint8_t* bytes) {
  if (bytes) std::copy_n(bytes, reserved_.size(), reserved_.begin());
}

void COVEasyEncryptionFileStream::resetParam() {
  mode_ = Mode::kRead;
  position_ = 0;
  length_ = 0;
  pending_.reset();
}

void COVEasyEncryptionFileStream::Open(_OV_OPEN_MODES mode) {
  if (mode == OPEN_MODE_READ) return openReadMode();
  if (mode == OPEN_MODE_WRITE) return openWriteMode();
  net::Throw<EOVOpenException>(kModule, "OVEEFile", 0);
}

void COVEasyEncryptionFileStream::ReadExactly(std::uint8_t* buffer, std::int32_t size) {
  if (COVFileStream::Read(buffer, size) != size) Refuse();
}

void COVEasyEncryptionFileStream::openReadMode() {
  resetParam();
  COVFileStream::Open(OPEN_MODE_READ);
  if (COVFileStream::GetDataLength() < kHeaderBytes + kFooterBytes) Refuse();
  readHeader();
  readFooter();
  mode_ = Mode::kRead;
}

void COVEasyEncryptionFileStream::readHeader() {
  std::uint8_t header[kHeaderBytes];
  COVFileStream::Seek(0);
  ReadExactly(header, kHeaderBytes);
  if (std::memcmp(header, kIdentifier, sizeof kIdentifier) != 0 || header[4] != kVersion) Refuse();
  const std::int32_t key = static_cast<std::uint8_t>(~header[7]);
  if (key >= kKeys) Refuse();
  currentKey_ = key;
  COVFileStream::Seek(kHeaderBytes + position_);
}

void COVEasyEncryptionFileStream::readFooter() {
  const std::int32_t fileLength = COVFileStream::GetDataLength();
  std::uint8_t footer[kFooterBytes];
  COVFileStream::Seek(fileLength - kFooterBytes);
  ReadExactly(footer, kFooterBytes);
  length_ = fileLength - kHeaderBytes - kFooterBytes - (footer[0] & 1);
  if (length_ < 0) Refuse();
  COVFileStream::Seek(kHeaderBytes + position_);
}

std::int32_t COVEasyEncryptionFileStream::Read(std::uint8_t* buffer, std::int32_t size) {
  if (!buffer || size < 1) net::Throw<EOVInvalidParamException>(kModule);
  if (mode_ != Mode::kRead) Refuse();
  if (position_ >= length_) return 0;
  const std::int32_t count = std::min(size, length_ - position_);

  // Whole units hold the bytes from the position on; the first and the last may hold one byte too many.
  const std::int32_t firstUnit = position_ / 2;
  const std::int32_t endUnit = (position_ + count + 1) / 2;
  const auto key = GetKey(currentKey_);
  COVFileStream::Seek(kHeaderBytes + 2 * firstUnit);
  std::int32_t skip = position_ % 2;
  std::int32_t stored = 0;
  std::uint8_t cipher[kPieceBytes];
  std::uint8_t plain[kPieceBytes];
  for (std::int32_t unit = firstUnit; unit < endUnit;) {
    const std::int32_t units = std::min(endUnit - unit, kPieceBytes / 2);
    const std::int32_t bytes = 2 * units;
    ReadExactly(cipher, bytes);
    std::uint32_t plainLength = static_cast<std::uint32_t>(bytes);
    if (!COVCrypt::CryptMode0(false, plain, &plainLength, cipher, plainLength, key.data())) Refuse();
    const std::int32_t take = std::min(bytes - skip, count - stored);
    std::memcpy(buffer + stored, plain + skip, static_cast<std::size_t>(take));
    stored += take;
    skip = 0;
    unit += units;
  }
  position_ += stored;
  Seek(position_);
  return stored;
}

void COVEasyEncryptionFileStream::Seek(std::int32_t position) {
  if (mode_ != Mode::kRead || position < 0 || position > length_) Refuse();
  COVFileStream::Seek(kHeaderBytes + position - position % 2);
  position_ = position;
}

void COVEasyEncryptionFileStream::openWriteMode() {
  net::Succeeds([this] { COVFileStream::Clear(); });
  resetParam();
  COVFileStream::Open(OPEN_MODE_WRITE);
  currentKey_ = requestedKey_ >= 0 && requestedKey_ < kKeys ? requestedKey_
                                                            : static_cast<std::int32_t>(COVRandom::GetRandom() % 8);
  writeHeader();
  mode_ = Mode::kWrite;
}

void COVEasyEncryptionFileStream::writeHeader() {
  const std::uint8_t header[kHeaderBytes] = {
      kIdentifier[0], kIdentifier[1], kIdentifier[2], kIdentifier[3],
      kVersion,       reserved_[0],   reserved_[1],   static_cast<std::uint8_t>(~currentKey_),
      reserved_[2],   reserved_[3],
  };
  COVFileStream::Write(header, kHeaderBytes);
}

void COVEasyEncryptionFileStream::Write(const std::uint8_t* data, std::int32_t size) {
  if (!data || size < 1) net::Throw<EOVInvalidParamException>(kModule);
  if (mode_ != Mode::kWrite) Refuse();
  // Units never straddle two writes: an odd byte waits for its partner.
  std::vector<std::uint8_t> joined;
  if (pending_) {
    joined.reserve(static_cast<std::size_t>(size) + 1);
    joined.push_back(*pending_);
    joined.insert(joined.end(), data, data + size);
    data = joined.data();
    pending_.reset();
  }
  std::int32_t whole = static_cast<std::int32_t>(joined.empty() ? size : joined.size());
  if (whole % 2 != 0) pending_ = data[--whole];
  if (whole > 0) writeEncryptionData(data, whole);
  position_ += size;
  length_ = std::max(length_, position_);
}

void COVEasyEncryptionFileStream::writeEncryptionData(const std::uint8_t* data, std::int32_t size) {
  const auto key = GetKey(currentKey_);
  std::uint8_t cipher[kPieceBytes];
  for (std::int32_t done = 0; done < size;) {
    const std::int32_t piece = std::min(size - done, kPieceBytes);
    std::uint32_t cipherLength = static_cast<std::uint32_t>(piece + piece % 2);
    if (!COVCrypt::CryptMode0(true, cipher, &cipherLength, data + done, static_cast<std::uint32_t>(piece),
                              key.data())) {
      Refuse();
    }
    COVFileStream::Write(cipher, static_cast<std::int32_t>(cipherLength));
    done += piece;
  }
}

void COVEasyEncryptionFileStream::writeFooter() {
  if (pending_) {
    const std::uint8_t last = *std::exchange(pending_, std::nullopt);
    writeEncryptionData(&last, 1);
  }
  const std::uint8_t footer[kFooterBytes] = {makeOddNumberFlag(), reserved_[4]};
  COVFileStream::Write(footer, kFooterBytes);
}

void COVEasyEncryptionFileStream::Close() {
  const bool writing = IsOpen() && mode_ == Mode::kWrite;
  try {
    if (writing) writeFooter();
  } catch (EOVException*) {
    resetParam();
    CloseQuietly();
    throw;
  }
  resetParam();
  COVFileStream::Close();
}

void COVEasyEncryptionFileStream::Clear() {
  net::Succeeds([this] { COVFileStream::Clear(); });
  resetParam();
}

void COVEEFileStream::Open(_OV_OPEN_MODES mode) {
  Close();
  if (mode != OPEN_MODE_READ) net::Throw<EOVInvalidParamException>(kPlainModule);
  enciphered_ = net::Succeeds([this] {
    inner_.SetFilePath(GetFilePath());
    inner_.Open(OPEN_MODE_READ);
  });
  if (!enciphered_) {
    net::Succeeds([this] { inner_.Close(); });
    COVFileStream::Open(OPEN_MODE_READ);
  }
}

void COVEEFileStream::Close() {
  if (std::exchange(enciphered_, false)) return inner_.Close();
  COVFileStream::Close();
}

std::int32_t COVEEFileStream::Read(std::uint8_t* buffer, std::int32_t size) {
  return enciphered_ ? inner_.Read(buffer, size) : COVFileStream::Read(buffer, size);
}

void COVEEFileStream::Write(const std::uint8_t* data, std::int32_t size) {
  enciphered_ ? inner_.Write(data, size) : COVFileStream::Write(data, size);
}

void COVEEFileStream::Flush() { enciphered_ ? inner_.Flush() : COVFileStream::Flush(); }

void COVEEFileStream::Seek(std::int32_t position) {
  enciphered_ ? inner_.Seek(position) : COVFileStream::Seek(position);
}

std::int32_t COVEEFileStream::GetDataLength() {
  return enciphered_ ? inner_.GetDataLength() : COVFileStream::GetDataLength();
}

void COVEEFileStream::Clear() {
  if (std::exchange(enciphered_, false)) return inner_.Clear();
  COVFileStream::Clear();
}
