#include "netsetup/base/api/digests.h"

#include <bit>
#include <cstring>
#include <new>
#include <utility>

#include "net/base/api/exception.h"

namespace {

constexpr net::Module kArc4{"OVMDOVPCEncrypt", "OVARC4"};

// The shifts of each round, and the sines of the RFC's table.
constexpr int kShifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Writes 32-bit words as little-endian bytes.
void Encode(std::uint8_t* output, const std::uint32_t* input, std::uint32_t length) {
  for (std::uint32_t i = 0, j = 0; j < length; ++i, j += 4) {
    for (int b = 0; b < 4; ++b) output[j + b] = static_cast<std::uint8_t>(input[i] >> (8 * b));
  }
}

void MD5Transform(std::uint32_t state[4], const std::uint8_t block[64]) {
  std::uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = block[4 * i] | block[4 * i + 1] << 8 | block[4 * i + 2] << 16 | std::uint32_t{block[4 * i + 3]} << 24;
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int step = 0; step < 64; ++step) {
    const int round = step / 16;
    std::uint32_t f = 0;
    int word = 0;
    switch (round) {
      case 0: f = (b & c) | (~b & d), word = step; break;
      case 1: f = (d & b) | (~d & c), word = (5 * step + 1) % 16; break;
      case 2: f = b ^ c ^ d, word = (3 * step + 5) % 16; break;
      default: f = c ^ (b | ~d), word = (7 * step) % 16; break;
    }
    const std::uint32_t rotated = std::rotl(a + f + kSines[step] + x[word], kShifts[round][step % 4]);
    a = d, d = c, c = b, b += rotated;
  }
  state[0] += a, state[1] += b, state[2] += c, state[3] += d;
  std::memset(x, 0, sizeof x);
}

}  // namespace

void MD5Init(MD5_CTX* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5Update(MD5_CTX* context, const std::uint8_t* input, std::uint32_t length) {
  std::uint32_t index = context->count[0] >> 3 & 0x3F;
  if ((context->count[0] += length << 3) < (length << 3)) ++context->count[1];
  context->count[1] += length >> 29;
  const std::uint32_t partLength = 64 - index;
  std::uint32_t i = 0;
  if (length >= partLength) {
    std::memcpy(&context->buffer[index], input, partLength);
    MD5Transform(context->state, context->buffer);
    for (i = partLength; i + 63 < length; i += 64) MD5Transform(context->state, &input[i]);
    index = 0;
  }
  if (length > i) std::memcpy(&context->buffer[index], &input[i], length - i);
}

void MD5Final(std::uint8_t digest[16], MD5_CTX* context) {
  static constexpr std::uint8_t kPadding[64] = {0x80};
  std::uint8_t bits[8];
  Encode(bits, context->count, 8);
  const std::uint32_t index = context->count[0] >> 3 & 0x3f;
  MD5Update(context, kPadding, index < 56 ? 56 - index : 120 - index);
  MD5Update(context, bits, 8);
  Encode(digest, context->state, 16);
  std::memset(context, 0, sizeof *context);
}

bool COVMD5::MakeMessageDigest(const std::uint8_t* data, std::int32_t length) {
  MD5_CTX context;
  MD5Init(&context);
  if (data && length > 0) MD5Update(&context, data, static_cast<std::uint32_t>(length));
  MD5Final(digest_.data(), &context);
  return true;
}

void arcfour_init(ArcfourContext* context, const std::uint8_t* key, std::uint32_t length) {
  context->i = context->j = 0;
  for (int n = 0; n < 256; ++n) context->state[n] = static_cast<std::uint8_t>(n);
  std::uint32_t j = 0;
  for (std::uint32_t n = 0, k = 0; n < 256; ++n, k = k + 1 == length ? 0 : k + 1) {
    j = (j + context->state[n] + key[k]) & 0xFF;
    std::swap(context->state[n], context->state[j]);
  }
}

void arcfour_encrypt(ArcfourContext* context, std::uint8_t* out, const std::uint8_t* in, std::uint32_t length) {
  std::uint8_t* const s = context->state;
  for (std::uint32_t n = 0; n < length; ++n) {
    context->i = (context->i + 1) & 0xFF;
    context->j = (context->j + s[context->i]) & 0xFF;
    std::swap(s[context->i], s[context->j]);
    out[n] = in[n] ^ s[(s[context->i] + s[context->j]) & 0xFF];
  }
}

COVARC4::~COVARC4() {
  if (context_) std::memset(context_.get(), 0, sizeof *context_);
  initialized_ = false;
}

void COVARC4::Initialize(const std::uint8_t* key, std::int32_t length) {
  if (!key || length <= 0) net::Throw<EOVNullObjectException>(kArc4);
  if (!context_) {
    context_.reset(new (std::nothrow) ArcfourContext);
    if (!context_) net::Throw<EOVMemoryAllocException>(kArc4);
  }
  arcfour_init(context_.get(), key, static_cast<std::uint32_t>(length));
  initialized_ = true;
}

void COVARC4::Encrypt(std::uint8_t* out, const std::uint8_t* in, std::int32_t length) {
  if (!out || !in || length <= 0 || !initialized_) net::Throw<EOVNullObjectException>(kArc4);
  arcfour_encrypt(context_.get(), out, in, static_cast<std::uint32_t>(length));
}
