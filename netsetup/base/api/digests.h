// The MD5 digest and the ARC4 stream cipher, for the configuration protocol.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

struct MD5_CTX {
  std::uint32_t state[4];
  std::uint32_t count[2];  // Bits, the low word first.
  std::uint8_t buffer[64];
};

void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const std::uint8_t* input, std::uint32_t length);
void MD5Final(std::uint8_t digest[16], MD5_CTX* context);  // Wipes the context.

class COVMD5 {
 public:
  COVMD5() = default;
  virtual ~COVMD5() { digest_.fill(0); }

  virtual bool MakeMessageDigest(const std::uint8_t* data, std::int32_t length);
  virtual const std::uint8_t* GetMessageDigest() const { return digest_.data(); }
  virtual std::int32_t GetMessageDigestLength() const { return static_cast<std::int32_t>(digest_.size()); }

 private:
  std::array<std::uint8_t, 16> digest_{};
};

struct ArcfourContext {
  std::uint32_t i;
  std::uint32_t j;
  std::uint8_t state[256];
};

void arcfour_init(ArcfourContext* context, const std::uint8_t* key, std::uint32_t length);
void arcfour_encrypt(ArcfourContext* context, std::uint8_t* out, const std::uint8_t* in, std::uint32_t length);

// The key stream runs on across calls; deciphering is the same operation. EOVNullObjectException for null buffers,
// empty lengths, and use before a key was set.
class COVARC4 {
 public:
  COVARC4() = default;
  COVARC4(const COVARC4&) = delete;
  COVARC4& operator=(const COVARC4&) = delete;
  virtual ~COVARC4();

  virtual void Initialize(const std::uint8_t* key, std::int32_t length);
  virtual void Encrypt(std::uint8_t* out, const std::uint8_t* in, std::int32_t length);

 private:
  std::unique_ptr<ArcfourContext> context_;
  bool initialized_ = false;
};
