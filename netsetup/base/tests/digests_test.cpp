/*
 * Checks MD5 and ARC4 against known answers, with the results compared as hex text. One COVMD5
 * object digests the texts in turn, so nothing may carry over from one call to the next. ARC4 is
 * the opposite: Initialize sets the key and each Encrypt goes on where the last one stopped, so
 * the same key has to be set again before deciphering. The last test covers calls without a key,
 * key bytes or data.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/base/api/string.h"
#include "net/base/tests/helpers.h"
#include "netsetup/base/api/digests.h"

namespace {

std::string Hex(const std::uint8_t* bytes, std::int32_t length) {
  return std::string(COVString().ByteArrayToHexString(bytes, length, false).View());
}

const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

TEST(DigestTest, Md5GivesTheTestSuiteOfItsRfc) {
  const std::pair<std::string, const char*> suite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {[] {
         std::string digits;
         for (int i = 0; i < 8; ++i) digits += "1234567890";
         return digits;
       }(),
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  COVMD5 md5;
  for (const auto& [text, digest] : suite) {
    EXPECT_TRUE(md5.MakeMessageDigest(Bytes(text), static_cast<std::int32_t>(text.size())));
    EXPECT_EQ(Hex(md5.GetMessageDigest(), md5.GetMessageDigestLength()), digest) << text;
  }
}

TEST(DigestTest, Arc4GivesThePublishedVectorsAndRunsOnAcrossCalls) {
  const struct {
    std::string key, plain;
    const char* cipher;
  } vectors[] = {
      {"Key", "Plaintext", "bbf316e8d940af0ad3"},
      {"Wiki", "pedia", "1021bf0420"},
      {"Secret", "Attack at dawn", "4543cb48deea40ac797757fb1333"},
  };
  for (const auto& v : vectors) {
    COVARC4 arc4;
    arc4.Initialize(Bytes(v.key), static_cast<std::int32_t>(v.key.size()));
    std::string out(v.plain.size(), '\0');
    auto* const target = reinterpret_cast<std::uint8_t*>(out.data());
    // The second call must take up the key stream at its fourth byte; had it begun again, the
    // output from offset 3 on would not match the vector.
    arc4.Encrypt(target, Bytes(v.plain), 3);  // in two pieces
    arc4.Encrypt(target + 3, Bytes(v.plain) + 3, static_cast<std::int32_t>(v.plain.size()) - 3);
    EXPECT_EQ(Hex(target, static_cast<std::int32_t>(out.size())), v.cipher);

    // Deciphering is the same XOR with the same key stream, so Encrypt serves for both directions.
    arc4.Initialize(Bytes(v.key), static_cast<std::int32_t>(v.key.size()));  // keyed again: deciphers in place
    arc4.Encrypt(target, target, static_cast<std::int32_t>(out.size()));
    EXPECT_EQ(out, v.plain);
  }
}

TEST(DigestTest, Arc4RefusesWhatIsMissing) {
  COVARC4 arc4;
  std::uint8_t byte = 0;
  EXPECT_TRUE(net::test::Thrown<EOVNullObjectException>([&] { arc4.Encrypt(&byte, &byte, 1); }));
  EXPECT_TRUE(net::test::Thrown<EOVNullObjectException>([&] { arc4.Initialize(nullptr, 4); }));
  arc4.Initialize(&byte, 1);
  // A length of 0 is refused even with a key set and good pointers.
  EXPECT_TRUE(net::test::Thrown<EOVNullObjectException>([&] { arc4.Encrypt(&byte, &byte, 0); }));

  // Only the first 256 bytes of a key count.
  std::string longKey(300, 'k');
  // Key setup takes 256 steps of one key byte each, so index 280 is not reached and lengths 300
  // and 256 give the same stream.
  longKey[280] = 'x';
  COVARC4 a, b;
  a.Initialize(Bytes(longKey), 300);
  b.Initialize(Bytes(longKey), 256);
  // Zero bytes in give the bare key stream out, which compares the two keys directly.
  std::uint8_t x[4] = {}, y[4] = {};
  a.Encrypt(x, x, 4);
  b.Encrypt(y, y, 4);
  EXPECT_EQ(Hex(x, 4), Hex(y, 4));
}

}  // namespace
