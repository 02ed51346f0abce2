// The key pair that the seeds of the verifier's fuzz target are signed with. Its secret is no secret: it is made from
// a fixed seed, so that the seeds and the target agree on it without a file between them.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>

#include "platform/signature/api/signature.h"

namespace fuzz {

inline platform::signature::KeyPair FixedKeyPair() {
  constexpr std::uint8_t kSeedByte = 0x5A;
  std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
  seed.fill(kSeedByte);
  platform::signature::KeyPair pair{};
  if (sodium_init() >= 0) crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
  return pair;
}

}  // namespace fuzz
