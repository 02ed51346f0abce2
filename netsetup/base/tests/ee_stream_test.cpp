/*
 * Takes data through the enciphered file format and back, from the cipher on small buffers up to
 * XML found by language. COVEasyEncryptionFileStream accepts only enciphered files, while
 * COVEEFileStream reads both kinds and tells through GetStreamType which one it met. In the tests
 * that call Write, the writer is closed before the file is read back. The key material is shared
 * by the streams, so the test that changes it puts the default back.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/base/api/xml_document.h"
#include "net/base/tests/helpers.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/base/api/localize_utility.h"

namespace {

using net::test::ReadFile;
using net::test::Thrown;

std::string Path(const char* name) { return (::test::Home() / name).string(); }

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Reads until a count of 0 marks the end. The chunk of seven bytes is odd on purpose of coverage:
// reads start at 0, 7, 14 and so on, both at the start and in the middle of a two-byte cipher
// unit.
std::string ReadAll(IOVStream& stream) {
  std::string text;
  std::uint8_t chunk[7];
  while (const std::int32_t count = stream.Read(chunk, sizeof chunk))
    text.append(reinterpret_cast<char*>(chunk), count);
  return text;
}

TEST(CryptTest, EnciphersInUnitsAndReadsOnlyWhatIsNeeded) {
  const auto key = COVEasyEncryptionFileStream::GetKey(3);
  const std::uint8_t plain[3] = {'a', 'b', 'c'};
  std::uint32_t needed = 0;
  // With no target the call fails but still reports the size needed: 3 bytes round up to two units
  // of 2, so 4.
  EXPECT_FALSE(COVCrypt::CryptMode0(true, nullptr, &needed, plain, 3, key.data()));
  EXPECT_EQ(needed, 4U);
  std::uint8_t cipher[16] = {}, back[16] = {};
  std::uint32_t oversized = sizeof cipher;  // more than needed: only 4 bytes are made
  EXPECT_TRUE(COVCrypt::CryptMode0(true, cipher, &oversized, plain, 3, key.data()));
  // The byte just after the four made is still 0, so the larger size passed in did not lead to
  // more output.
  EXPECT_EQ(cipher[4], 0);
  std::uint32_t length = 4;
  // Cipher text comes in whole units of two bytes, so a length of 3 cannot be deciphered.
  EXPECT_FALSE(COVCrypt::CryptMode0(false, back, &length, cipher, 3, key.data()));  // odd
  EXPECT_TRUE(COVCrypt::CryptMode0(false, back, &length, cipher, 4, key.data()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 3), "abc");
}

TEST(EnciphedStreamTest, FormatAndReadingAnywhere) {
  COVEasyEncryptionFileStream out;
  out.SetFilePath(Path("five.ee").c_str());
  out.SetKeyNo(static_cast<_OVEE_KEY_NO>(3));
  out.Open(OPEN_MODE_WRITE);
  out.Write(Bytes("hello"), 5);
  out.Close();
  const std::string file = ReadFile(Path("five.ee"));
  // An empty file takes 12 bytes, as checked below, and the 5 bytes of data are padded to 6, which
  // gives 18.
  ASSERT_EQ(file.size(), 18U);
  EXPECT_EQ(file.substr(0, 5), "OVEE1");
  EXPECT_EQ(static_cast<std::uint8_t>(file[7]), 0xFC);
  EXPECT_EQ(static_cast<std::uint8_t>(file[16]), 0xDD);
  EXPECT_EQ(file.find("hello"), std::string::npos);

  COVEasyEncryptionFileStream in;
  in.SetFilePath(Path("five.ee").c_str());
  in.Open(OPEN_MODE_READ);
  EXPECT_EQ(in.GetDataLength(), 5);
  // No key number was set on this stream, yet it reports the 3 that was set on the writing one.
  EXPECT_EQ(in.GetCurrentKeyNo(), 3);
  EXPECT_EQ(ReadAll(in), "hello");
  std::uint8_t byte = 0;
  // Odd positions fall inside a unit: position 1 must give the e, the second byte of the first
  // unit, without a read of the h before it.
  for (std::int32_t position = 0; position < 5; ++position) {
    in.Seek(position);
    EXPECT_EQ(in.Read(&byte, 1), 1);
    EXPECT_EQ(byte, "hello"[position]);
  }
  // Seeking to the length itself is allowed and reads nothing; one further throws. The pad byte
  // does not count as data.
  in.Seek(5);
  EXPECT_EQ(in.Read(&byte, 1), 0);
  EXPECT_TRUE(Thrown<EOVIOException>([&] { in.Seek(6); }));
  EXPECT_TRUE(Thrown<EOVIOException>([&] { in.Write(&byte, 1); }));
  in.Close();

  COVEasyEncryptionFileStream empty;
  empty.SetFilePath(Path("empty.ee").c_str());
  empty.Open(OPEN_MODE_WRITE);
  empty.Close();
  EXPECT_EQ(ReadFile(Path("empty.ee")).size(), 12U);
  empty.Open(OPEN_MODE_READ);
  EXPECT_EQ(empty.GetDataLength(), 0);
  EXPECT_EQ(empty.Read(&byte, 1), 0);
}

// Writes of odd lengths one after another used to leave a pad byte in the middle of the data.
TEST(EnciphedStreamTest, WritesOfAnyLengthReadBack) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += static_cast<char>('A' + i % 26);
  COVEasyEncryptionFileStream out;
  out.SetFilePath(Path("odd.ee").c_str());
  out.Open(OPEN_MODE_WRITE);
  // Pieces are 1, 8, 15 bytes and so on, odd and even in turn. After 29 of them 2871 bytes are
  // done, so the thirtieth, 204 by the formula, is cut to the 129 left. The step adds the cut
  // piece to done before working out the next size.
  for (std::size_t done = 0, piece = 1; done < text.size(); done += piece, piece = piece % 1500 + 7) {
    piece = std::min(piece, text.size() - done);
    out.Write(Bytes(text) + done, static_cast<std::int32_t>(piece));
  }
  out.Close();
  // 3000 is even, so no pad is needed and the file is larger than the text by 12 bytes only.
  EXPECT_EQ(ReadFile(Path("odd.ee")).size(), text.size() + 12);

  COVEEFileStream in;
  in.SetFilePath(Path("odd.ee").c_str());
  in.Open(OPEN_MODE_READ);
  EXPECT_STREQ(in.GetStreamType(), "OVEEFile");
  EXPECT_EQ(in.GetDataLength(), static_cast<std::int32_t>(text.size()));
  EXPECT_EQ(ReadAll(in), text);
}

TEST(EnciphedStreamTest, BadFilesOpenAsPlainBytes) {
  // The first text has 11 bytes, one less than an empty enciphered file. The others hold zero
  // bytes, so their length of 14 is given; without it each string would end at the first zero.
  const std::string bad[] = {"OVEE1abcdef", std::string("OVEE2\0\0\xFC\0\0xxDD", 14),
                             std::string("OVEE1\0\0\xF0\0\0xx\xDE\0", 14)};
  for (const std::string& bytes : bad) {
    net::test::WriteFile("bad.ee", bytes);
    COVEasyEncryptionFileStream strict;
    strict.SetFilePath(Path("bad.ee").c_str());
    EXPECT_TRUE(Thrown<EOVIOException>([&] { strict.Open(OPEN_MODE_READ); }));
    COVEEFileStream either;
    either.SetFilePath(Path("bad.ee").c_str());
    either.Open(OPEN_MODE_READ);
    EXPECT_STREQ(either.GetStreamType(), "File");
    EXPECT_EQ(ReadAll(either), bytes);
  }
  // This stream is for reading only; writing takes one of the two classes that fix the format.
  COVEEFileStream either;
  EXPECT_TRUE(Thrown<EOVInvalidParamException>([&] { either.Open(OPEN_MODE_WRITE); }));
}

// A data file is looked up by language, enciphered or not, and loaded as XML.
TEST(EnciphedStreamTest, XmlSavedEncipheredIsFoundByLanguageAndLoaded) {
  const auto root = ::test::Home() / "Resources";
  for (const char* folder : {"en", "ja", "Default"}) std::filesystem::create_directories(root / folder);
  COVXmlDocument document;
  COVXmlElement* const settings = document.CreateElement("Settings");
  document.AppendChild(settings);
  // Bytes outside ASCII here and the ampersand below must come through saving, enciphering and
  // loading unchanged.
  settings->SetAttribute("lang", "\xE6\x97\xA5\xE6\x9C\xAC");
  settings->SetText("values & more");

  COVEasyEncryptionFileStream enciphered;
  enciphered.SetFilePath((root / "ja" / "settings.xml").c_str());
  // Save gets a stream with a path but not yet opened, and so does Load below; the opening is left
  // to them.
  document.Save(enciphered);
  COVFileStream plain;
  plain.SetFilePath((root / "Default" / "settings.xml").c_str());
  document.Save(plain);

  COVLocalizeUtility localize;
  localize.SetRootPath(root.c_str());
  localize.SetDefaultFolder("Default");
  const struct {
    const char* languages;
    const char* folder;
  } cases[] = {{"ja-JP,en", "ja"}, {"fr,de-AT", "Default"}, {"ja", "ja"}};
  for (const auto& c : cases) {
    // False replaces the list. If it were added to instead, the second case would still find ja
    // from the first and never reach Default. In the first case ja-JP has no folder of its own and
    // falls back to ja.
    localize.SetAcceptLang(c.languages, false);
    const COVString path = localize.GetLocalizePath("settings.xml");
    EXPECT_EQ(std::filesystem::path(path.operator const char*()), root / c.folder / "settings.xml");
    COVEEFileStream stream;
    stream.SetFilePath(path);
    COVXmlDocument loaded;
    loaded.Load(stream);
    EXPECT_TRUE(loaded.Equals(document)) << c.languages;
    EXPECT_STREQ(loaded.GetRootElement()->GetAttribute("lang"), "\xE6\x97\xA5\xE6\x9C\xAC");
  }
}

TEST(EnciphedStreamTest, KeyMaterialIsASetting) {
  const std::string path = Path("material.ee");
  COVEasyEncryptionFileStream out;
  out.SetFilePath(path.c_str());
  out.SetKeyNo(static_cast<_OVEE_KEY_NO>(1));
  out.Open(OPEN_MODE_WRITE);
  out.Write(Bytes("secret"), 6);
  out.Close();

  OVEEKeyMaterial other = OVEEKeyMaterial::Default();
  other.keyData[0].fill(0x11);
  other.keyData[1].fill(0x22);
  other.keyData[2].fill(0x33);
  // The call is static and changes the keys for the whole process, not for one stream.
  COVEasyEncryptionFileStream::SetKeyMaterial(other);
  COVEasyEncryptionFileStream in;
  in.SetFilePath(path.c_str());
  in.Open(OPEN_MODE_READ);
  // Other keys are not noticed on opening: the file opens and reads without an exception, but
  // gives different bytes.
  EXPECT_NE(ReadAll(in), "secret");
  in.Close();
  // Needed for the tests that run later in this process as well as for the read below.
  COVEasyEncryptionFileStream::SetKeyMaterial(OVEEKeyMaterial::Default());
  in.Open(OPEN_MODE_READ);
  EXPECT_EQ(ReadAll(in), "secret");
}

TEST(LocalizeTest, AcceptedLanguages) {
  COVLocalizeUtility localize;
  // Empty entries are dropped, so the double comma leaves a,b.
  localize.SetAcceptLang("a,,b", false);
  EXPECT_STREQ(localize.GetAcceptLang(), "a,b");
  // True adds to the list, and the empty entry before c leaves no second comma.
  localize.SetAcceptLang(",c", true);
  EXPECT_STREQ(localize.GetAcceptLang(), "a,b,c");
  COVLocalizeUtility copy;
  copy = localize;
  EXPECT_STREQ(copy.GetAcceptLang(), "a,b,c");
}

}  // namespace
