// The program's data files, kept from being read as plain text: a 10-byte header with "OVEE", a version and a key
// number, the data scrambled in 16-bit units with one of eight keys, and a 2-byte footer whose flag tells whether the
// data length is odd.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "netsetup/base/api/file_stream.h"

enum _OVEE_KEY_NO : std::int32_t { OVEE_KEY_RANDOM = -1 };

// What the eight keys are made from. It is a setting of the program, and files written with one value can only be
// read with the same.
struct OVEEKeyMaterial {
  std::array<std::uint8_t, 3> vendorId;
  std::array<std::array<std::uint8_t, 8>, 3> keyData;
  std::array<std::array<std::int32_t, 8>, 3> positions;  // Each entry 0 to 7: a column of keyData.
  std::array<std::int32_t, 3> positionRows;              // Rows of `positions`, one for each of key bytes 3 to 5.
  std::array<std::int32_t, 3> dataRows;                  // Rows of keyData, likewise.
  std::array<std::uint32_t, 16> rotations;               // Only the low 4 bits count.

  static const OVEEKeyMaterial& Default();
};

class COVCrypt {
 public:
  // Enciphers or deciphers `inLength` bytes with one 6-byte key. With a null `out`, stores the length that the output
  // needs (an odd length enciphers to one more byte) and answers false. Deciphering needs an even length.
  static bool CryptMode0(bool encrypt, void* out, std::uint32_t* outLength, const void* in, std::uint32_t inLength,
                         const std::uint8_t* key);
};

// Reads a file of that format with free positioning, and writes one from its start. Writes of any length may follow
// one another: an odd byte waits for the next Write or for Close.
class COVEasyEncryptionFileStream : public COVFileStream {
 public:
  COVEasyEncryptionFileStream();
  ~COVEasyEncryptionFileStream() override;

  COVString GetClassName() const override { return "COVEasyEncryptionFileStream"; }
  const char* GetStreamType() const override { return "OVEEFile"; }
  void Open(_OV_OPEN_MODES mode) override;  // Reading (0) or writing (1).
  void Close() override;                    // Completes a file that was being written.
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;
  void Write(const std::uint8_t* data, std::int32_t size) override;
  void Seek(std::int32_t position) override;
  std::int32_t GetDataLength() override { return length_; }
  void Clear() override;

  void SetKeyNo(_OVEE_KEY_NO key) { requestedKey_ = key; }
  _OVEE_KEY_NO GetKeyNo() const { return requestedKey_; }
  std::int32_t GetCurrentKeyNo() const { return currentKey_; }
  void SetReserved(const std::uint8_t* bytes);  // 5 bytes.

  // Takes effect for streams made afterwards; call it before the program's first stream.
  static void SetKeyMaterial(const OVEEKeyMaterial& material);
  static std::array<std::uint8_t, 6> GetKey(std::int32_t number);

 private:
  enum class Mode { kRead, kWrite };

  void openReadMode();
  void openWriteMode();
  void readHeader();
  void readFooter();
  void writeHeader();
  void writeFooter();
  void writeEncryptionData(const std::uint8_t* data, std::int32_t size);
  std::uint8_t makeOddNumberFlag() const { return static_cast<std::uint8_t>(0xDE - length_ % 2); }
  void resetParam();
  void ReadExactly(std::uint8_t* buffer, std::int32_t size);

  Mode mode_ = Mode::kRead;
  _OVEE_KEY_NO requestedKey_ = OVEE_KEY_RANDOM;
  std::int32_t currentKey_ = -1;
  std::int32_t position_ = 0;
  std::int32_t length_ = 0;
  std::array<std::uint8_t, 5> reserved_{};
  std::optional<std::uint8_t> pending_;  // The odd byte that the last Write left.
};

// Opens a data file enciphered when it is so, and as plain bytes when it is not.
class COVEEFileStream : public COVFileStream {
 public:
  COVString GetClassName() const override { return "COVEEFileStream"; }
  const char* GetStreamType() const override { return enciphered_ ? inner_.GetStreamType() : "File"; }
  void Open(_OV_OPEN_MODES mode) override;  // Reading only.
  bool IsOpen() const override { return enciphered_ ? inner_.IsOpen() : COVFileStream::IsOpen(); }
  void Close() override;
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override;
  void Write(const std::uint8_t* data, std::int32_t size) override;
  void Flush() override;
  void Seek(std::int32_t position) override;
  std::int32_t GetDataLength() override;
  void Clear() override;

 private:
  bool enciphered_ = false;
  COVEasyEncryptionFileStream inner_;
};
