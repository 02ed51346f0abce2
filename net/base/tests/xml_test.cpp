/*
 * Drives the XML parser and writer through whole documents: text is encoded, fed in through a
 * stream that can limit each read, loaded into a tree, saved and compared with the bytes expected.
 * Small reads shift where the parser's input is cut, so characters and constructs get split in
 * many places. Broken input must end in an EOVXmlException, whose parser code some tests check
 * too. Two results are also handed to the external xmllint program, which has to be installed for
 * that test to pass.
 */
#include <algorithm>
#include <string>

#include "net/base/api/pxp_parser.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_text.h"
#include "net/base/tests/helpers.h"

namespace {

using net::test::Contents;
using net::test::Fill;
using net::test::Iconv;

// Gives at most `cap` bytes a read, so that every chunk boundary of the parser's input falls somewhere new.
class Trickle : public COVMemoryStream {
 public:
  explicit Trickle(std::int32_t cap) : cap_(cap) {}
  // A short read here does not mean the end of the stream: the rest comes with the following
  // calls, so the parser must go on reading.
  std::int32_t Read(std::uint8_t* buffer, std::int32_t size) override {
    return COVMemoryStream::Read(buffer, std::min(size, cap_));
  }

 private:
  std::int32_t cap_;
};

std::string Saved(const COVXmlDocument& document) {
  COVMemoryStream out;
  document.Save(out);
  return Contents(out);
}

// The default cap leaves reads as large as the parser asks for. Exceptions pass through to the
// caller, which catches them with Thrown().
void Load(COVXmlDocument& document, std::string_view bytes, std::int32_t cap = INT32_MAX) {
  Trickle in(cap);
  Fill(in, bytes);
  in.SetStreamName("test");
  document.Load(in);
}

// Spelled exactly as Save() writes it, since results are compared byte for byte.
std::string Declaration(const char* encoding) {
  return std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>";
}

// A body of about 40 KB in the form that Save() writes, so that what is loaded must come back byte for byte.
// `pad` moves every character against the parser's chunks; `wide` adds characters beyond the 16-bit plane.
std::string Body(int pad, bool wide) {
  // The last character is a half-width katakana, which takes one byte in Shift_JIS, two in EUC-JP
  // and three in UTF-8. Mixed with the full-width ones, it keeps characters from falling on a
  // regular grid.
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xEF\xBD\xB1";
  std::string body = "<root pad=\"" + std::string(static_cast<std::size_t>(pad), 'p') + "\">";
  for (int i = 0; i < 600; ++i) {
    body += "<item id=\"" + std::to_string(i) + "\" name=\"" + japanese + "&amp;" + "\">";
    // The growing number varies the length of the items, so their characters meet the chunk edges
    // at different offsets.
    body += japanese + (wide ? "\xF0\x9D\x84\x9E" : "") + " &lt;" + std::to_string(i * 7) + "&gt; " + japanese;
    body += "</item>";
  }
  return body + "<empty/></root>";
}

struct Encoding {
  const char* declared;
  const char* iconvName;
  const char* mark;
  // Whether the body may hold U+1D11E. Shift_JIS and EUC-JP have no code for it, so the conversion
  // could not carry it.
  bool wide;
};

// Other tests pick rows by index (2, 3, 5 and 6), so a new row belongs at the end. The two rows
// declared as plain UTF-16 differ just in their mark, which is what tells the byte order.
constexpr Encoding kEncodings[] = {
    {"UTF-8", "UTF-8", "", true},
    {"UTF-8", "UTF-8", "\xEF\xBB\xBF", true},
    {"UTF-16", "UTF-16LE", "\xFF\xFE", true},
    {"UTF-16", "UTF-16BE", "\xFE\xFF", true},
    {"UTF-16LE", "UTF-16LE", "\xFF\xFE", false},
    {"Shift_JIS", "SHIFT_JIS", "", false},
    {"EUC-JP", "EUC-JP", "", false},
};

std::string Encode(const Encoding& encoding, const std::string& utf8Body) {
  const std::string text = Declaration(encoding.declared) + utf8Body;
  // The mark is put in front after the conversion, because it is already in the target encoding.
  // It holds no zero byte, so it can be a plain C string.
  return encoding.mark + Iconv("UTF-8", encoding.iconvName, text);
}

TEST(XmlDocumentTest, EveryEncodingLoadsAndSavesByteForByte) {
  for (const Encoding& encoding : kEncodings) {
    for (int pad = 0; pad < 4; ++pad) {
      const std::string body = Body(pad, encoding.wide);
      const std::string bytes = Encode(encoding, body);
      // The odd caps make reads end in the middle of two-byte units, and 7 does so all through the
      // document.
      for (const std::int32_t cap : {INT32_MAX, 4093, 7}) {
        COVXmlDocument document;
        ASSERT_EQ(net::test::Thrown([&] { Load(document, bytes, cap); }), nullptr) << encoding.iconvName << pad;
        EXPECT_STREQ(document.GetEncoding(), encoding.declared);
        // Saving as UTF-8 whatever was loaded lets one expected text serve every row.
        document.SetEncoding("UTF-8");
        // Compared inside EXPECT_TRUE so that a failure prints the label below and not two texts
        // of some 40 KB.
        EXPECT_TRUE(Saved(document) == Declaration("UTF-8") + body)
            << encoding.iconvName << " pad " << pad << " cap " << cap;
      }
    }
  }
}

TEST(XmlDocumentTest, MergedDocumentsOfTwoEncodingsSaveAsXmllintAccepts) {
  COVXmlDocument base, overlay;
  // The item with id 2 stands in both documents and gains the attribute and child of the overlay,
  // while id 3 has no match and is appended.
  Load(base, Encode(kEncodings[5], "<root><item id=\"1\">\xE3\x81\x82</item><item id=\"2\"/></root>"));
  Load(overlay, Encode(kEncodings[2],
                       "<root v=\"\xF0\x9D\x84\x9E\"><item id=\"2\" x=\"y\"><sub/></item>"
                       "<item id=\"3\">&lt;new&gt;</item></root>"));
  base.Marge(overlay, "id");
  // The base was loaded as Shift_JIS, which cannot express the U+1D11E that the overlay brings in,
  // so the encoding has to change before saving.
  base.SetEncoding("UTF-8");
  const std::string saved = Saved(base);
  EXPECT_EQ(saved, Declaration("UTF-8") +
                       "<root v=\"\xF0\x9D\x84\x9E\"><item id=\"1\">\xE3\x81\x82</item><item id=\"2\" x=\"y\"><sub/>"
                       "</item><item id=\"3\">&lt;new&gt;</item></root>");

  const auto path = net::test::WriteFile("merged.xml", saved);
  // Starts at a failing value, so a status that was never set cannot pass for success.
  int status = -1;
  net::test::Run("xmllint --noout " + path.string() + " 2>&1", &status);
  EXPECT_EQ(status, 0);

  const auto big = net::test::WriteFile("big.xml", Declaration("UTF-8") + Body(1, true));
  COVXmlDocument reloaded;
  Load(reloaded, net::test::ReadFile(big));
  net::test::WriteFile("resaved.xml", Saved(reloaded));
  net::test::Run("xmllint --noout " + (::test::Home() / "resaved.xml").string() + " 2>&1", &status);
  EXPECT_EQ(status, 0);
}

// The end of the input may cut any construct: each cut must fail, and at once.
TEST(XmlDocumentTest, EveryTruncationFailsWithoutHanging) {
  const std::string documents[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><!DOCTYPE a [<!ENTITY e \"x\">]>"
      "<!-- c --><a b=\"&#x41;&lt;\"><![CDATA[d]]><?pi x?>t&amp;<e/></a>",
      Encode(kEncodings[6], "<a>\xE3\x81\x82\xEF\xBD\xB1</a>"),
      Encode(kEncodings[3], "<a>\xF0\x9D\x84\x9E</a>"),
  };
  for (const std::string& whole : documents) {
    // Length 0 is the empty input, and the whole document is left out because it would load.
    // Nothing follows the root's closing tag, so even a cut one byte short leaves that tag
    // unfinished. In the EUC-JP and UTF-16 documents some cuts also fall inside a character.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      COVXmlDocument document;
      const auto error = net::test::Thrown<EOVXmlException>([&] { Load(document, whole.substr(0, length)); });
      EXPECT_TRUE(error) << length;
    }
  }
}

TEST(XmlTextTest, ADocumentGoesToTextAndBack) {
  COVXmlDocument document;
  net::ParseXml("<?xml version=\"1.0\" encoding=\"utf-8\"?><a b=\"1\"><c>t&amp;</c></a>", document);
  ASSERT_NE(document.GetRootElement(), nullptr);
  EXPECT_EQ(document.GetRootElement()->GetFirstElementByTagName("c")->GetText(), "t&");
  const std::string text = net::XmlText(document);
  EXPECT_EQ(text, Saved(document));
  COVXmlDocument again;
  net::ParseXml(text, again);
  // Compares the trees, where the check above compared the written text.
  EXPECT_TRUE(again.Equals(document));
  EXPECT_TRUE(net::test::Thrown<EOVXmlException>([] {
    COVXmlDocument broken;
    net::ParseXml("<a><b></a>", broken);
  }));
}

TEST(XmlTextTest, TextsOfAnyBytesComeOutAsTheCharactersXmlAllows) {
  // Each rejected byte becomes a U+FFFD of its own, so a surrogate's three bytes give three and a
  // cut two-byte remainder gives two. Some literals are split after an escape because a following
  // letter such as A or b would be read as another hex digit.
  const std::pair<std::string, std::string> kCases[] = {
      {"plain \t\r\n", "plain \t\r\n"},
      {"Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8", "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x96\xA8"},
      {"\xFF\xFE"
       "A",
       "\uFFFD\uFFFDA"},
      {"a\x01"
       "b\x1F",
       "a\uFFFDb\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},                                                      // an overlong "/"
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},                                            // a surrogate
      {"\xEF\xBF\xBE|\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD\uFFFD"},  // U+FFFE, and past U+10FFFF
      {"cut \xE2\x82", "cut \uFFFD\uFFFD"},
  };
  for (const auto& [raw, clean] : kCases) EXPECT_EQ(net::XmlCharacters(raw), clean) << raw;

  // A tree holding such bytes, in a text and in an attribute, is written as a document that reads back.
  COVXmlDocument document;
  net::ParseXml("<?xml version=\"1.0\" encoding=\"utf-8\"?><a b=\"\"><c/></a>", document);
  document.GetRootElement()->SetAttribute("b", "\x02\xFF");
  document.GetRootElement()->GetFirstElementByTagName("c")->SetText("x\xFE\x01y");
  const std::string text = net::XmlText(document);
  // Cleaning the written text again changes nothing, which shows that it holds just characters XML
  // allows.
  EXPECT_EQ(net::XmlCharacters(text), text);
  COVXmlDocument again;
  net::ParseXml(text, again);
  EXPECT_EQ(again.GetRootElement()->GetFirstElementByTagName("c")->GetText(), "x\uFFFD\uFFFDy");
}

// Cut characters at the very end: a lone EUC-JP three-byte lead and a lone high surrogate.
TEST(XmlParserTest, CharactersCutAtTheEndStopThere) {
  // The UTF-16 strings contain zero bytes, so their length of 10 is given explicitly; without it
  // they would end at the first zero. Their last two bytes are the high surrogate D834 in either
  // byte order.
  const std::string cuts[] = {
      Declaration("EUC-JP") + "<a>\x8F",
      Declaration("EUC-JP") + "<a>\x8F\xB0",
      std::string("\xFF\xFE<\0a\0>\0\x34\xD8", 10),
      std::string("\xFE\xFF\0<\0a\0>\xD8\x34", 10),
  };
  for (const std::string& cut : cuts) {
    COVXmlDocument document;
    const auto error = net::test::Thrown<EOVXmlException>([&] { Load(document, cut, 3); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->GetParserErrorCode(), PXP_SYNTAX_ERROR);
  }
}

// JIS X 0212 codes have three bytes, which must not be split wherever a chunk ends.
TEST(XmlParserTest, ThreeByteCodesBecomeOneUnmappedCharacterAtAnyChunkEdge) {
  // In each round A4 A2 is a mapped character and 8F B0 A1 the three-byte code, expected as
  // U+FFFE, which is EF BF BE in UTF-8. The zero to two letters after it move the next round's
  // codes against the chunks.
  std::string euc = Declaration("EUC-JP") + "<a>", expected = Declaration("UTF-8") + "<a>";
  for (int i = 0; i < 50; ++i) {
    euc += "\xA4\xA2\x8F\xB0\xA1" + std::string(static_cast<std::size_t>(i % 3), 'x');
    expected += "\xE3\x81\x82\xEF\xBF\xBE" + std::string(static_cast<std::size_t>(i % 3), 'x');
  }
  euc += "</a>";
  expected += "</a>";
  // With caps of 1 and 2 no single read can hold a whole three-byte code, so its bytes must be
  // kept from one read to the next.
  for (const std::int32_t cap : {1, 2, 5, 11, 13}) {
    COVXmlDocument document;
    Load(document, euc, cap);
    document.SetEncoding("UTF-8");
    EXPECT_EQ(Saved(document), expected) << cap;
  }
}

TEST(XmlParserTest, InvalidUtf8EndsTheInput) {
  COVXmlDocument document;
  // 0x80 is a continuation byte with no lead byte before it, so it cannot start a character.
  const auto error = net::test::Thrown<EOVXmlException>([&] { Load(document, "<a>b\x80</a>"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetParserErrorCode(), PXP_SYNTAX_ERROR);
}

}  // namespace

namespace {

TEST(XmlDocumentTest, AssigningItselfKeepsTheTree) {
  COVXmlDocument document;
  Load(document, "<a x=\"1\"><b>t</b></a>");
  const std::string before = Saved(document);
  COVXmlDocument& same = document;
  document = same;
  EXPECT_EQ(Saved(document), before);
  // Fetched after the document was assigned, so the pointer belongs to the tree as it now stands.
  // The element is then assigned to itself, which must keep its attribute and child.
  COVXmlElement* const root = document.GetRootElement();
  *root = *root;
  EXPECT_EQ(Saved(document), before);
}

}  // namespace

namespace {

// A text longer than one of the parser's pieces is one text node; past the document's bound the load fails.
TEST(XmlDocumentTest, ALongTextIsWholeOrTheLoadFails) {
  const std::size_t piece = static_cast<std::size_t>(pxp::kDocumentLimits.maxTextLength);
  // Lengths on both sides of one piece, then up to the bound itself, which is still accepted.
  for (const std::size_t length : {piece - 1, piece, piece + 1, pxp::kMaxWholeText - 1, pxp::kMaxWholeText}) {
    // A reference inside the text and small reads move the cuts of the parser's pieces about.
    const std::string text = std::string(length - 1, 'v') + "&";
    COVXmlDocument document;
    ASSERT_EQ(net::test::Thrown([&] { Load(document, "<a>" + std::string(length - 1, 'v') + "&amp;</a>", 1000); }),
              nullptr)
        << length;
    // One child shows that the pieces were joined into a single node.
    EXPECT_EQ(document.GetRootElement()->GetChildNodes()->GetCount(), 1) << length;
    EXPECT_EQ(std::string(document.GetRootElement()->GetText().View()), text) << length;
  }
  COVXmlDocument document;
  const auto error = net::test::Thrown<EOVXmlException>(
      [&] { Load(document, "<a>" + std::string(pxp::kMaxWholeText + 1, 'v') + "</a>"); });
  ASSERT_TRUE(error);
  // One character past the bound is reported as an overflow, not as a syntax error.
  EXPECT_EQ(error->GetParserErrorCode(), PXP_BUFFER_OVERFLOW_ERROR);
}

}  // namespace
