/*
 * Checks the MIME code from the bottom up: header fields and lines, Base64, the boundary search,
 * multipart bodies, and then the item container that encodes and decodes whole texts. The small
 * helpers fill streams and copy results into strings, giving each buffer back to the container
 * that made it. Decoding is tried with broken texts as well as good ones, and a table of such
 * texts is shared by the container test and the one that compares two kinds of input stream. Three
 * tests guard cost: two put a time limit on hostile-looking but regular input, one bounds the
 * nesting depth.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/base/api/base64.h"
#include "net/base/api/exception.h"
#include "net/base/api/memory_stream.h"
#include "net/streamkit/mime/mime_entity.h"
#include "net/streamkit/mime/mime_multipart.h"
#include "net/streamkit/mime/mime_utility.h"

namespace {

// Leaves the stream closed. Tests that call GetLine or boundarySerch open it for reading
// themselves, while COVMIMEPart::Decode and the Base64 functions are handed it closed.
void Fill(COVMemoryStream& stream, std::string_view text) {
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  stream.Close();
}

// Copies by length and not up to a zero, so the closing zero byte that Encode counts stays in the
// result.
std::string Encoded(COVMIMEUtil& util) {
  char* text = nullptr;
  int length = 0;
  EXPECT_EQ(util.Encode(&text, &length), 0);
  std::string result(text, static_cast<std::size_t>(length));
  util.DeleteBuffer(&text);
  return result;
}

std::string Item(COVMIMEUtil& util, const char* id) {
  char* data = nullptr;
  int length = 0;
  if (util.GetData(id, &data, &length) != 0) return "<none>";
  std::string result(data, static_cast<std::size_t>(length));
  util.DeleteBuffer(&data);
  return result;
}

// Skips the 9 characters of "boundary=" and reads to the end of that line. The text must contain
// the field, since a failed find would wrap around to offset 8.
std::string Boundary(const std::string& text) {
  const std::size_t at = text.find("boundary=") + 9;
  return text.substr(at, text.find("\r\n", at) - at);
}

TEST(MimeEntity, FieldsAndContentType) {
  COVMIMEPart part;
  part.AddField("Content-Type", "multipart/related;", false);
  // The name differs from the first only in case, so the text is appended to the same field with
  // one blank between. The field is kept under its lower case name, and GetField finds it by that
  // alone.
  part.AddField("content-type", "boundary=\"a;b\"", false);
  EXPECT_EQ(part.GetField("Content-Type"), nullptr);
  EXPECT_STREQ(part.GetField("content-type"), "multipart/related; boundary=\"a;b\"");
  // Pieces count from zero and keep their leading blank. The semicolon inside the quotes does not
  // split, and an index past the last piece gives an empty string.
  EXPECT_EQ(part.GetContentType(1), " boundary=\"a;b\"");
  EXPECT_EQ(part.GetContentType(2), "");
  EXPECT_EQ(part.GetBoundary(), "a;b");
  part.SetBoundary("xyz");
  EXPECT_EQ(part.GetBoundary(), "xyz");
  // Empty pieces are dropped and a trailing blank is cut, but a leading one stays: " b " becomes "
  // b".
  EXPECT_EQ(COVMIMEEntity::Split(";a;; b ;", ';', true), (std::vector<std::string>{"a", " b"}));
}

TEST(MimeEntity, LinesEndAtCrLfOutsideQuotes) {
  COVMemoryStream stream;
  Fill(stream, "A\rB\r\n\"x\r\ny");
  stream.Open(OPEN_MODE_READ);
  // The carriage return alone does not end the line, and the line keeps its own CR LF.
  EXPECT_EQ(COVMIMEEntity::GetLine(&stream, 0), "A\rB\r\n");
  // Had -1 gone back to the front, the first line would come again. What remains opens a quote
  // that is not closed, so its CR LF ends no line and the result is empty.
  EXPECT_EQ(COVMIMEEntity::GetLine(&stream, -1), "");
}

TEST(MimeEntity, BodyByContentLength) {
  COVMemoryStream stream;
  Fill(stream, "content-length: 3\r\n\r\nabcdef");
  COVMIMEPart part;
  // The declared length decides: three bytes are taken and "def" is left out, with no multipart
  // boundary involved.
  part.Decode(&stream, 0, false);
  ASSERT_TRUE(part.IsDecoded());
  COVByteArray content;
  part.GetContent(content);
  EXPECT_EQ(std::string(content.Data().begin(), content.Data().end()), "abc");
}

TEST(MimeEntity, ContentLengthReadsTheLeadingInteger) {
  // A point or comma may follow the digits, other characters may not: "1.5" gives 1 while "3a" and
  // "0x10" give -1. A sign alone counts as 0, and a number too large is held at INT32_MAX.
  const struct {
    const char* text;
    std::int32_t length;
  } cases[] = {{"3", 3},   {"007", 7}, {"+", 0},   {"-", 0},    {"1.5", 1},   {"2,0", 2},
               {"-1", -1}, {"-4", -4}, {"3a", -1}, {"+-3", -1}, {"0x10", -1}, {"99999999999", INT32_MAX}};
  for (const auto& c : cases) {
    COVMIMEPart part;
    part.AddField("content-length", c.text, true);
    EXPECT_EQ(part.GetContentLength(), c.length) << c.text;
  }
  // A missing field and an empty one both read as -1, the same answer as for text that is no
  // number.
  COVMIMEPart part;
  EXPECT_EQ(part.GetContentLength(), -1);
  part.AddField("content-length", "", true);
  EXPECT_EQ(part.GetContentLength(), -1);
}

TEST(MimeEntity, OnlyALineThatBeginsWithABlankContinuesAField) {
  COVMemoryStream stream;
  // The line " boundary=x" continues the field before it. The line " :y" also begins with a blank,
  // yet it is not joined to the field; decoding stops there and the state stays at the header.
  Fill(stream, "content-type: text/plain;\r\n boundary=x\r\n :y\r\nb: 1\r\n\r\n");
  COVMIMEPart part;
  part.Decode(&stream, 0, false);
  EXPECT_EQ(part.GetDecodeState(), OVMIME_DECODE_HEADER);
  EXPECT_STREQ(part.GetField("content-type"), "text/plain; boundary=x");
  EXPECT_EQ(part.GetField("b"), nullptr);  // Header decoding ended at the malformed line.
}

TEST(MimeEntity, DeclaredLengthBeyondTheDataAllocatesNothing) {
  COVMemoryStream stream;
  // Two billion bytes are declared and three follow. The part ends in the header state, not in the
  // decoded one.
  Fill(stream, "content-length: 2000000000\r\n\r\nabc");
  COVMIMEPart part;
  part.Decode(&stream, 0, false);
  EXPECT_EQ(part.GetDecodeState(), OVMIME_DECODE_HEADER);
}

// Answers for a stream without data before ReadAll is reached, which lets the refused Base64 cases
// use it too.
std::string Written(COVMemoryStream& stream) {
  if (stream.GetDataLength() == 0) return "";
  COVByteArray bytes;
  bytes.ReadAll(&stream);
  return {bytes.Data().begin(), bytes.Data().end()};
}

TEST(MimeBase64, LinesOf76AndAClosingLineEnd) {
  const std::string line(76, 'A');
  // A full line is 57 bytes, as 57 / 3 * 4 = 76. A line end closes even an empty remainder, so 57
  // bytes end in two line ends and 0 bytes give one. Zero bytes are used because they encode to
  // plain A's.
  const struct {
    std::size_t size;
    std::string text;
  } cases[] = {{0, "\r\n"},
               {1, "AA==\r\n"},
               {2, "AAA=\r\n"},
               {3, "AAAA\r\n"},
               {57, line + "\r\n\r\n"},
               {58, line + "\r\nAA==\r\n"},
               {114, line + "\r\n" + line + "\r\n\r\n"}};
  for (const auto& c : cases) {
    COVMemoryStream in, out;
    Fill(in, std::string(c.size, '\0'));
    COVBase64::Encode(&in, &out);
    EXPECT_EQ(Written(out), c.text) << c.size;
    const std::vector<std::uint8_t> direct = COVBase64::Encode(std::vector<std::uint8_t>(c.size));
    EXPECT_EQ(std::string(direct.begin(), direct.end()), c.text) << c.size;
  }
}

TEST(MimeBase64, DecodingSkipsLineEndsAndStopsAtPadding) {
  // Line ends may fall inside a group of four, but a blank, a tab or a '-' refuses the text.
  // Reading stops at padding, so what follows it is not checked. Missing characters count as zero
  // bits: "YQ" gives 24 and 16, then 0 and 0, which are the bytes 0x61, 0, 0.
  const struct {
    const char* text;
    bool valid;
    std::string bytes;
  } cases[] = {
      {"YW\r\nJj\r\n", true, "abc"},
      {"\nYWJj\r", true, "abc"},
      {"YQ==", true, "a"},
      {"YWI=", true, "ab"},
      {"YQ==garbage here", true, "a"},
      {"YQ", true, std::string("a\0\0", 3)},
      {"", true, ""},
      {"YW Jj", false, ""},
      {"YWJj\t", false, ""},
      {"YW-j", false, ""},
      {"YWJjZGVm\r\nZ2hp", true, "abcdefghi"},
      {"YWJjZGVmZ2g=YWJj", true, "abcdefgh"},
      {"=WJj", true,
       "\x01"
       "bc"},  // before the third character an '=' is a zero
      {"YWJjZGVmZ2hp!", false, ""},
  };
  for (const auto& c : cases) {
    COVMemoryStream in, out;
    Fill(in, c.text);
    // A null output asks for the verdict alone. The same input is then decoded again, so the first
    // pass must leave it readable from the start.
    EXPECT_EQ(COVBase64::Decode(&in, nullptr), c.valid) << c.text;
    EXPECT_EQ(COVBase64::Decode(&in, &out), c.valid) << c.text;
    // For refused text the expected output is empty, even where good groups come before the bad
    // character, as in the last case.
    EXPECT_EQ(Written(out), c.bytes) << c.text;
    const std::string_view text(c.text);
    const auto inMemory = COVBase64::Decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // An empty optional means refused; an empty vector inside it is the valid result of empty
    // text.
    ASSERT_EQ(inMemory.has_value(), c.valid) << c.text;
    if (inMemory) {
      EXPECT_EQ(std::string(inMemory->begin(), inMemory->end()), c.bytes) << c.text;
    }
  }
}

TEST(MimeMultipart, SearchFindsPatternAtBothEnds) {
  COVMemoryStream stream;
  Fill(stream, "--xy--x--xy");
  stream.Open(OPEN_MODE_READ);
  COVMIMEMultipart body;
  // The pattern is kept in the body and must be set before a search; later searches reuse it until
  // it is set again.
  body.initBoundarySerch("--xy");
  EXPECT_EQ(body.boundarySerch(&stream, 0), 0);
  // Offsets count from the start of the stream, not from where the search began. The near match at
  // 4, "--x-", has to be passed over to reach 7.
  EXPECT_EQ(body.boundarySerch(&stream, 1), 7);
  EXPECT_EQ(body.boundarySerch(&stream, 8), -1);
  body.initBoundarySerch("");
  // An empty pattern is found nowhere, rather than at each offset.
  EXPECT_EQ(body.boundarySerch(&stream, 0), -1);
}

// A long boundary of one repeated byte over a long run of that byte is the search's worst case.
TEST(MimeMultipart, SearchStaysLinearForARepeatedPattern) {
  const std::string boundary(20000, 'a'), run(1 << 21, 'a');
  COVMemoryStream stream;
  Fill(stream, "x-" + run + "--" + boundary + "--");
  stream.Open(OPEN_MODE_READ);
  COVMIMEMultipart body;
  body.initBoundarySerch(("--" + boundary).c_str());
  const auto started = std::chrono::steady_clock::now();
  // The match lies behind "x-" and the run, so at run size + 2; one byte further on there is no
  // second match.
  EXPECT_EQ(body.boundarySerch(&stream, 0), static_cast<std::int32_t>(run.size()) + 2);
  EXPECT_EQ(body.boundarySerch(&stream, static_cast<std::int32_t>(run.size()) + 3), -1);

  // The same shape goes through a complete decoding. The run's length is a multiple of 4, so it is
  // valid Base64 without padding and gives 2097152 / 4 * 3 = 1572864 bytes.
  COVMIMEUtil util;
  const std::string text = "content-type: multipart/related; boundary=" + boundary + "\r\n\r\n--" + boundary +
                           "\r\ncontent-id: run\r\n\r\n" + run + "\r\n--" + boundary + "--";
  ASSERT_EQ(util.Decode(text.c_str()), 0);
  EXPECT_EQ(Item(util, "run").size(), run.size() / 4 * 3);
  // Comparing the whole pattern at every byte would take minutes here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST(MimeMultipart, RefusesAStartBeforeTheData) {
  COVMemoryStream stream;
  Fill(stream, "--B\r\n\r\nYWJj\r\n--B--");
  stream.Open(OPEN_MODE_READ);
  COVMIMEMultipart body;
  body.SetBoundary("B");
  body.initBoundarySerch("--B");
  for (const std::int32_t start : {-2, -100, INT32_MIN}) {
    for (const bool search : {true, false}) {
      try {
        // The casts to void give both branches one type and drop the results, as only the
        // exception matters here.
        search ? static_cast<void>(body.boundarySerch(&stream, start)) : static_cast<void>(body.Decode(&stream, start));
        ADD_FAILURE() << "start " << start << " was taken";
      } catch (EOVException* error) {
        // Exceptions are thrown as pointers, so the catching side owns the object; the holder
        // frees it when the block ends.
        const net::ExceptionPtr owned(error);
        EXPECT_NE(dynamic_cast<EOVInvalidParamException*>(error), nullptr);
      }
    }
  }
  // The lowest start taken is -1. The body still searches and decodes after six refused calls.
  EXPECT_EQ(body.boundarySerch(&stream, -1), 0);
  EXPECT_TRUE(body.Decode(&stream, -1));
}

TEST(MimeMultipart, EncodeWithoutPartsOrBoundary) {
  COVMIMEMultipart body;
  COVMemoryStream stream;
  stream.Open(OPEN_MODE_WRITE);
  try {
    body.Encode(&stream);
    ADD_FAILURE() << "a body without a boundary was written";
  } catch (EOVException* error) {
    const net::ExceptionPtr owned(error);
    EXPECT_NE(dynamic_cast<EOVNullObjectException*>(error), nullptr);
  }
  body.SetBoundary("B");
  // The stream stayed open through the refused call. With a boundary and no parts just the closing
  // delimiter is written, and the exact comparison shows that the first call left nothing behind.
  body.Encode(&stream);
  stream.Close();
  COVByteArray written;
  written.ReadAll(&stream);
  EXPECT_EQ(std::string(written.Data().begin(), written.Data().end()), "\r\n--B--");
}

TEST(MimeUtility, EncodesTheDocumentedText) {
  COVMIMEUtil util;
  ASSERT_EQ(util.Add("one", "abc", 3), 0);
  ASSERT_EQ(util.Add("", "", 0), 0);
  const std::string text = Encoded(util);
  // The boundary is generated, so it is read back from the text and put into the expected string;
  // only its fixed beginning is compared on its own.
  const std::string b = Boundary(text);
  // The item without data still has the line end that closes its Base64, then the one that belongs
  // to the delimiter. Its empty id is written with no blank after the colon, and one zero byte
  // ends the text.
  EXPECT_EQ(text, "content-type: multipart/related; boundary=" + b + "\r\nmime-version: 1.0\r\n\r\n--" + b +
                      "\r\ncontent-id: one\r\ncontent-transfer-encoding: base64\r\n"
                      "content-type: text/plane; charset=US-ASCII\r\n\r\nYWJj\r\n\r\n--" +
                      b +
                      "\r\ncontent-id:\r\ncontent-transfer-encoding: base64\r\n"
                      "content-type: text/plane; charset=US-ASCII\r\n\r\n\r\n\r\n--" +
                      b + "--" + std::string(1, '\0'));
  EXPECT_EQ(b.rfind("_OVMIME_NEXTPART_BOUNDARY_", 0), 0u);
}

TEST(MimeUtility, RoundTripKeepsOrderDuplicatesAndBytes) {
  COVMIMEUtil util, other;
  // 172 bytes make three full Base64 lines and one byte over. The filling begins with a zero and
  // runs through 172 different byte values.
  std::string big(57 * 3 + 1, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  ASSERT_EQ(util.Add("a", big.data(), static_cast<int>(big.size())), 0);
  ASSERT_EQ(util.Add("b", "", 0), 0);
  ASSERT_EQ(util.Add("a", "second", 6), 0);
  const std::string text = Encoded(util);
  ASSERT_EQ(other.Decode(text.c_str()), 0);
  ASSERT_EQ(other.GetCount(), 3);
  // Positions count from one, as 2 names the second item and 3 the third, while 0 answers with the
  // first. Beyond the count, or below zero, the name is null.
  EXPECT_STREQ(other.GetIDName(0), "a");
  EXPECT_STREQ(other.GetIDName(2), "b");
  EXPECT_STREQ(other.GetIDName(3), "a");
  EXPECT_EQ(other.GetIDName(4), nullptr);
  EXPECT_EQ(other.GetIDName(-1), nullptr);
  EXPECT_EQ(Item(other, "a"), big);
  EXPECT_EQ(Item(other, "b"), "");
  // Items may share an id. GetData and Delete take the first of them, so the second "a" comes into
  // view once the first is gone.
  EXPECT_EQ(other.Delete("a"), 0);
  EXPECT_EQ(Item(other, "a"), "second");
  EXPECT_EQ(other.Delete("zz"), -18);
  EXPECT_EQ(other.Add("x", "y", -1), -101);
  // One of three items was deleted, and the Add with a negative length added none.
  EXPECT_EQ(other.GetCount(), 2);
}

// The result is what Decode returns and items is the count held afterwards. The stream comparison
// uses only the name and the text.
struct DecodeCase {
  const char* name;
  std::string text;
  int result;
  int items;
};

// Texts that a decoding must take apart, with what the item container makes of them.
std::vector<DecodeCase> DecodeCases() {
  // The header is left open after its first field, so a case can add a version before the blank
  // line that ends it.
  const std::string head = "Content-Type: multipart/related; boundary=\"B\"\r\n";
  const std::string part = "--B\r\ncontent-id: p\r\n\r\nYWJj\r\n";
  // A text without a multipart body is a success with no items, but one that breaks off fails and
  // keeps none, not even a part that was complete. A declared length may fall short of the
  // delimiter, where the rest is ignored, but not reach past it. In the last case the closing
  // "--C--" stands beyond the outer delimiter, so the nested body does not count as closed.
  return {
      {"no multipart", "hello", 0, 0},
      {"no delimiter", head + "\r\nnothing", 0, 0},
      {"empty multipart", head + "\r\n--B--", 0, 0},
      {"without version", head + "\r\n" + part + "--B--", 0, 1},
      {"version 1.0", head + "MIME-Version: 1.0\r\n\r\n" + part + "--B--", 0, 1},
      {"other version", head + "mime-version: 2.0\r\n\r\n" + part + "--B--", -101, 0},
      {"breaks off after a part", head + "\r\n" + part, -101, 0},
      {"breaks off in a second part", head + "\r\n" + part + "--B\r\ncontent-id: q\r\n\r\nYW", -101, 0},
      {"header runs into the delimiter", head + "\r\n--B\r\ncontent-id: p\r\n--B--", -101, 0},
      {"length past the delimiter", head + "\r\n--B\r\ncontent-length: 40\r\n\r\nYWJj\r\n--B\r\n\r\nYWJj\r\n--B--",
       -101, 0},
      {"shorter length", head + "\r\n--B\r\ncontent-length: 4\r\n\r\nYWJjZGVm\r\n--B--", 0, 1},
      {"no Base64", head + "\r\n--B\r\n\r\nYW Jj\r\n--B--", -101, 0},
      {"empty text", "", 0, 0},
      {"sign as length", head + "\r\n--B\r\ncontent-length: +\r\n\r\nYWJj\r\n--B--", 0, 1},
      {"nested body within its part",
       head + "\r\n--B\r\ncontent-type: multipart/mixed; boundary=C\r\n\r\n--C\r\n\r\nYWJj\r\n--C--\r\n" + part +
           "--B--",
       0, 2},
      {"nested body past its part",
       head + "\r\n--B\r\ncontent-type: multipart/mixed; boundary=C\r\n\r\n--C\r\n\r\nYWJj\r\n"
              "--B\r\ncontent-id: p\r\nx: --C--\r\n\r\nYWJj\r\n--B--",
       -101, 0},
  };
}

TEST(MimeUtility, DecodeResults) {
  for (const DecodeCase& c : DecodeCases()) {
    COVMIMEUtil util;
    // This item has to vanish in each case: a decoding replaces the former contents also when it
    // fails or finds nothing.
    util.Add("old", "x", 1);
    EXPECT_EQ(util.Decode(c.text.c_str()), c.result) << c.name;
    EXPECT_EQ(util.GetCount(), c.items) << c.name;
  }
}

// What a message and its parts hold after a decoding, and how the decoding ended.
std::string Decoded(IOVStream& stream) {
  COVMIMEMessage message;
  std::string outcome;
  // An exception is noted and the description goes on, so that what was decoded before the throw
  // is compared as well.
  try {
    message.Decode(&stream);
  } catch (EOVException* error) {
    outcome = "threw " + std::string(error->GetClassName().View()) + "; ";
    // The class name has been copied by now, so the object can be released.
    error->Destroy();
  }
  const auto describe = [&outcome](const COVMIMEEntity& entity) {
    outcome += "state " + std::to_string(entity.GetDecodeState()) + ":";
    for (auto field = entity.GetFieldBegin(); field != entity.GetFieldEnd(); ++field) {
      outcome += " " + field->first + "=" + field->second;
    }
    outcome += " [" + std::string(entity.Content().begin(), entity.Content().end()) + "]; ";
  };
  describe(message);
  if (message.IsMultipart()) {
    COVMIMEMultipart* body = message.GetMultipart();
    // Covers the message's direct parts; a multipart nested in one of them shows only through that
    // part's own state, fields and content.
    for (auto part = body->GetPartListBegin(); part != body->GetPartListEnd(); ++part) describe(**part);
    outcome += body->BrokeOff() ? "broke off" : "whole";
  }
  return outcome;
}

// A text handed in is read where it lies rather than through a memory stream; the parts must not tell the two apart.
TEST(MimeMessage, ATextReadInPlaceDecodesAsFromAMemoryStream) {
  std::vector<DecodeCase> cases = DecodeCases();
  cases.push_back({"content by length", "content-length: 3\r\n\r\nabcdef", 0, 0});
  cases.push_back({"length beyond the data", "content-length: 20\r\n\r\nabc", 0, 0});
  for (const DecodeCase& c : cases) {
    COVMemoryStream copied;
    Fill(copied, c.text);
    // The input refers to the bytes of c.text, which must outlive it; the loop's reference to the
    // table entry sees to that.
    net::InPlaceInput inPlace(std::span(reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()));
    EXPECT_EQ(Decoded(inPlace), Decoded(copied)) << c.name;
    // The decoding closes the stream it was given, also in the cases where it throws.
    EXPECT_FALSE(inPlace.IsOpen()) << c.name;
  }
}

// Builds the text from the inside out. Depth counts the multipart bodies: 0 is a plain part, 1
// puts it between "--b1" delimiters, 2 wraps that in "--b2". Each level has a boundary of its own,
// so an outer delimiter does not end an inner body.
std::string Nested(int depth) {
  std::string text = "content-type: multipart/mixed; boundary=b" + std::to_string(depth) + "\r\n\r\n";
  if (depth == 0) return "content-type: text/plain\r\n\r\nYWJj";
  return text + "--b" + std::to_string(depth) + "\r\n" + Nested(depth - 1) + "\r\n--b" + std::to_string(depth) + "--";
}

TEST(MimeUtility, AContentTypeOfManyPiecesIsReadOnce) {
  std::string pieces;
  // The type stands behind 10000 pieces and the boundary behind 10000 more, so neither can be
  // found early.
  for (int i = 0; i < 10000; ++i) pieces += "a;";
  const std::string text = "content-type: " + pieces + "multipart/related;" + pieces + " boundary=B\r\n\r\n" +
                           "--B\r\ncontent-id: p\r\n\r\nYWJj\r\n--B--";
  COVMIMEUtil util;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(util.Decode(text.c_str()), 0);
  EXPECT_EQ(Item(util, "p"), "abc");
  // Splitting the whole field again for every piece took the better part of a minute here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

TEST(MimeUtility, NestingIsBounded) {
  COVMIMEUtil util;
  for (const int depth : {4, net::kMaxMimeNesting}) {
    EXPECT_EQ(util.Decode(("mime-version: 1.0\r\n" + Nested(depth)).c_str()), 0) << depth;
    EXPECT_EQ(util.GetCount(), 1);
  }
  // One level above the limit already fails. The container held an item from the last good
  // decoding, so a count of 0 shows that it was emptied.
  for (const int depth : {net::kMaxMimeNesting + 1, 2000}) {
    EXPECT_EQ(util.Decode(("mime-version: 1.0\r\n" + Nested(depth)).c_str()), -101) << depth;
    EXPECT_EQ(util.GetCount(), 0);
  }
}

TEST(MimeUtility, JoinAndSplit) {
  COVMIMEUtil util;
  char* joined = nullptr;
  int length = 0;
  ASSERT_EQ(util.JoinData("<a/>", "content-type: x", &joined, &length), 0);
  // Lengths include a closing zero: 5 for the XML and 16 for the MIME text, and the joined text
  // has 5 + 16 = 21 bytes.
  EXPECT_EQ(length, 21);
  char *xml = nullptr, *mime = nullptr;
  int xmlLength = 0, mimeLength = 0;
  ASSERT_EQ(util.SplitData(joined, &xml, &xmlLength, &mime, &mimeLength), 0);
  EXPECT_STREQ(xml, "<a/>");
  EXPECT_EQ(xmlLength, 5);
  EXPECT_STREQ(mime, "content-type: x");
  EXPECT_EQ(mimeLength, 16);
  for (char** buffer : {&joined, &xml, &mime}) util.DeleteBuffer(buffer);
  // A text with no XML in front is returned whole as the first part. The second is then an empty
  // text of length 1, still a buffer to delete.
  ASSERT_EQ(util.SplitData("content-type: y", &xml, &xmlLength, &mime, &mimeLength), 0);
  EXPECT_STREQ(xml, "content-type: y");
  EXPECT_EQ(mimeLength, 1);
  for (char** buffer : {&xml, &mime}) util.DeleteBuffer(buffer);
  // DeleteBuffer also sets the caller's pointer to null.
  EXPECT_EQ(xml, nullptr);
  EXPECT_EQ(util.JoinData(nullptr, "", &joined, &length), -16);
}

}  // namespace
