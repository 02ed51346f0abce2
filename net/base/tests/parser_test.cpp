/*
 * Drives the pull parser over documents held in memory and checks its events, errors, namespace
 * scopes and buffer reuse, then tries its translator and record types on their own. Text serves
 * the bytes of a string to the parser, and Parse pulls until hasNext is false, collecting what
 * came into Events. Tests that ask for names and namespaces pull by hand, because those answers
 * change with the current event. The order is initialize, setInput, then next, and the input has
 * to outlive the pulling.
 */
#include <cstring>
#include <string>
#include <vector>

#include "net/base/api/pxp_info.h"
#include "net/base/api/pxp_parser.h"
#include "net/base/tests/helpers.h"
#include "net/base/xml/translater.h"

namespace {

// Holds its own copy of the document and serves it in the portions that the reader asks for.
class Text : public pxp::MarkedInput {
 public:
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}

 private:
  std::int32_t ReadSource(void* buffer, std::int32_t size) override {
    // The smaller of the room offered and the bytes left. With 10 bytes and a size of 8, the calls
    // give 8, then 2, then 0 from there on.
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(size), bytes_.size() - done_);
    std::memcpy(buffer, bytes_.data() + done_, count);
    done_ += count;
    return static_cast<std::int32_t>(count);
  }
  std::string bytes_;
  std::size_t done_ = 0;
};

// What one run of Parse collected. If the input is refused, the lists stay empty and the error
// stays PXP_NO_ERROR.
struct Events {
  std::vector<PXP_EventType> events;
  std::vector<std::string> texts;  // of text events, "+" marking a piece that continues
  PXP_Error error = PXP_NO_ERROR;
};

Events Parse(const std::string& document, PXP_ConfigData config = {}) {
  PXP_Parser parser;
  parser.initialize(config);
  Text input(document);
  Events run;
  if (!parser.setInput(&input)) return run;
  while (parser.hasNext()) {
    const PXP_EventType event = parser.next();
    run.events.push_back(event);
    // The text is copied at once, since getText points into a buffer of the parser, which goes on
    // to other text and ends with this function.
    if (event == PXP_TEXT) run.texts.push_back(std::string(parser.getText()) + (parser.isTextContinue() ? "+" : ""));
  }
  run.error = parser.getError();
  // Once hasNext is false, next repeats the last event and does not move on. The comparison needs
  // at least one event to have been recorded.
  EXPECT_EQ(parser.next(), run.events.back());  // final
  return run;
}

TEST(PullParserTest, EventsOfSmallDocuments) {
  using enum PXP_EventType;
  // An empty element gives a start and an end, just as a pair of tags would.
  EXPECT_EQ(Parse("<a/>").events, (std::vector{PXP_START_TAG, PXP_END_TAG, PXP_END_DOCUMENT}));
  // The start of the document is an event just when an XML declaration is there. Blanks inside the
  // root are text events, while those around it give none.
  EXPECT_EQ(Parse("<?xml version=\"1.0\"?> <a> <b/> </a> ").events,
            (std::vector{PXP_START_DOCUMENT, PXP_START_TAG, PXP_TEXT, PXP_START_TAG, PXP_END_TAG, PXP_TEXT, PXP_END_TAG,
                         PXP_END_DOCUMENT}));
  // Character references and the predefined entity are resolved within one text event: 65 is A and
  // hexadecimal 42 is B. An undeclared entity stays as it was written and is no error.
  EXPECT_EQ(Parse("<a>A&#65;&#x42;&lt;&undeclared;</a>").texts, std::vector<std::string>{"AAB<&undeclared;"});
  EXPECT_EQ(Parse("<a b=\"x\r\ny\"/>").error, PXP_NO_ERROR);
}

TEST(PullParserTest, LongTextComesInPiecesThatKeepCharacters) {
  // Ends at exactly 300 bytes, which is 100 characters.
  std::string text;
  while (text.size() < 300) text += "\xE3\x81\x82";  // three bytes each
  // 250 is no multiple of three. 83 characters take 249 bytes, so a cut at 250 would split the
  // 84th.
  const Events run = Parse("<a>" + text + "</a>", {.maxTextLength = 250});
  ASSERT_EQ(run.texts.size(), 2U);
  EXPECT_EQ(run.texts[0].back(), '+');
  // One is taken off for the plus sign that Parse added; the rest must add up with nothing lost or
  // doubled.
  EXPECT_EQ(run.texts[0].size() - 1 + run.texts[1].size(), text.size());
  EXPECT_EQ((run.texts[0].size() - 1) % 3, 0U);
}

TEST(PullParserTest, WhatIsRefused) {
  // 101 elements are opened and none is closed. The expected overflow shows that the depth is
  // refused before the missing end tags count as a syntax error.
  const std::string deep = [] {
    std::string nested;
    for (int i = 0; i < 101; ++i) nested += "<e>";
    return nested;
  }();
  // The names a0 to a32 all differ, so the count of 33 is what gets refused and not a repeated
  // attribute.
  const std::string attributes = [] {
    std::string tag = "<e";
    for (int i = 0; i < 33; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    return tag + "/>";
  }();
  // Sizes beyond a fixed buffer give an overflow error, and malformed documents a syntax error.
  // The last case is the counterpart of the two before it: a prefix of 16 and a URI of 128
  // characters still fit, where 17 and 129 do not.
  const struct {
    std::string document;
    PXP_Error error;
  } cases[] = {
      {"<" + std::string(33, 'n') + "/>", PXP_BUFFER_OVERFLOW_ERROR},
      {deep, PXP_BUFFER_OVERFLOW_ERROR},
      {attributes, PXP_BUFFER_OVERFLOW_ERROR},
      {"<e a=\"1\" a=\"2\"/>", PXP_SYNTAX_ERROR},
      {"<a/><b/>", PXP_SYNTAX_ERROR},
      {"text<a/>", PXP_SYNTAX_ERROR},
      {"<a><!-- open </a>", PXP_SYNTAX_ERROR},
      {"<a>&#1x2;</a>", PXP_SYNTAX_ERROR},
      {"<a>&#xD800;</a>", PXP_SYNTAX_ERROR},
      {"<x:a xmlns:x=\"u\"></a>", PXP_SYNTAX_ERROR},
      {"<y:a/>", PXP_SYNTAX_ERROR},
      {"", PXP_SYNTAX_ERROR},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a/>", PXP_ENCODING_DISAGREEMENT_ERROR},
      {"<!DOCTYPE a [ <!ELEMENT a ANY>", PXP_SYNTAX_ERROR},
      {"<?xml version=\"1.0\" standalone=\"yes\"", PXP_SYNTAX_ERROR},
      {"<!DOCTYPE a><!DOCTYPE a><a/>", PXP_SYNTAX_ERROR},
      {"<a xmlns:" + std::string(17, 'p') + "=\"u\"/>", PXP_BUFFER_OVERFLOW_ERROR},
      {"<a xmlns=\"" + std::string(129, 'u') + "\"/>", PXP_BUFFER_OVERFLOW_ERROR},
      {"<a xmlns:" + std::string(16, 'p') + "=\"" + std::string(128, 'u') + "\"/>", PXP_NO_ERROR},
  };
  // The message shows just the first 40 bytes, as some of these documents are long.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.document).error, c.error) << c.document.substr(0, 40);
}

TEST(PullParserTest, Namespaces) {
  PXP_Parser parser;
  parser.initialize({});
  Text input("<x:a xmlns:x=\"u\" xml:lang=\"en\" x:b=\"1\"/>");
  ASSERT_TRUE(parser.setInput(&input));
  ASSERT_EQ(parser.next(), PXP_START_TAG);
  EXPECT_STREQ(parser.getPrefix(), "x");
  EXPECT_STREQ(parser.getNamespaceURI(), "u");
  // The declaration of x counts as a namespace in scope and also appears as attribute 0 below. The
  // built-in xml prefix is not counted.
  EXPECT_EQ(parser.getNamespaceCount(), 1);
  ASSERT_EQ(parser.getAttributeCount(), 3);
  EXPECT_STREQ(parser.getAttributeName(0), "xmlns:x");
  EXPECT_STREQ(parser.getAttributeValue(0), "u");
  // The name keeps its xml prefix, and no separate prefix is reported for it. The attribute x:b is
  // split instead, into the name b and the namespace u.
  EXPECT_STREQ(parser.getAttributeName(1), "xml:lang");
  EXPECT_EQ(parser.getAttributePrefix(1), nullptr);
  EXPECT_STREQ(parser.getAttributeName(2), "b");
  EXPECT_STREQ(parser.getAttributeNamespace(2), "u");
  // An index equal to the count gives null, not an error.
  EXPECT_EQ(parser.getAttributeName(3), nullptr);
}

// An element's declarations go out of scope with it, and an inner one hides an outer one of the same prefix.
TEST(PullParserTest, NamespacesLeaveScopeWithTheirElement) {
  PXP_Parser parser;
  parser.initialize({});
  // The root declares two namespaces, b adds a third that hides the outer x, and e comes after b
  // has closed, so its x means u again.
  Text input("<a xmlns=\"d\" xmlns:x=\"u\"><x:b xmlns:x=\"v\"><c/></x:b><x:e/></a>");
  ASSERT_TRUE(parser.setInput(&input));
  const struct {
    PXP_EventType event;
    const char* name;
    const char* uri;
    std::int32_t inScope;
  } kSteps[] = {{PXP_START_TAG, "a", "d", 2}, {PXP_START_TAG, "b", "v", 3}, {PXP_START_TAG, "c", "d", 3},
                {PXP_END_TAG, "c", "d", 3},   {PXP_END_TAG, "b", "v", 3},   {PXP_START_TAG, "e", "u", 2},
                {PXP_END_TAG, "e", "u", 2},   {PXP_END_TAG, "a", "d", 2}};
  for (const auto& step : kSteps) {
    ASSERT_EQ(parser.next(), step.event) << step.name;
    EXPECT_STREQ(parser.getLocalName(), step.name);
    EXPECT_STREQ(parser.getNamespaceURI(), step.uri) << step.name;
    // An end tag still sees the declarations of its element: the count is 3 at the end of b and
    // falls to 2 with the next event.
    EXPECT_EQ(parser.getNamespaceCount(), step.inScope) << step.name;
  }
  // The last event pulled was the end tag of a, so its two declarations can still be asked for, in
  // the order they were written.
  EXPECT_EQ(parser.getNamespacePrefix(0), nullptr);  // the default declaration
  EXPECT_STREQ(parser.getNamespacePrefix(1), "x");
  EXPECT_EQ(parser.next(), PXP_END_DOCUMENT);
}

// A parser set up again starts afresh, in the buffers of the last document when their sizes stay.
TEST(PullParserTest, ASecondDocumentReusesTheBuffers) {
  PXP_Parser parser;
  // Runs a document to its end and returns the address of its first text. The input is local, so
  // all pulling has to happen in here. The pointer is good for comparing addresses only, as
  // pulling on may have overwritten the text.
  const auto firstText = [&](const std::string& document, const PXP_ConfigData& limits) -> const char* {
    EXPECT_TRUE(parser.initialize(limits));
    Text input(document);
    EXPECT_TRUE(parser.setInput(&input));
    // Stops at the first text or at the final event, and the check after it tells which of the two
    // it was.
    while (parser.hasNext() && parser.next() != PXP_TEXT) {
    }
    if (parser.getEventType() != PXP_TEXT) return nullptr;
    const char* const text = parser.getText();
    while (parser.hasNext()) parser.next();
    return text;
  };
  const char* const first = firstText("<a x=\"1\"><b>one</b>", {});  // left unfinished, in an error
  EXPECT_EQ(parser.getEventType(), PXP_EVENT_ERROR);
  const char* const second = firstText("<a x=\"1\">two</a>", {});
  EXPECT_EQ(parser.getEventType(), PXP_END_DOCUMENT);
  // The limits are the same in both runs, so the text buffer must be the same one, although the
  // first run ended in an error.
  EXPECT_EQ(second, first);
  // Another text size may bring another buffer, so the address is just checked for null. The five
  // letters exceed the limit of three, and the document still has to reach its end.
  ASSERT_NE(firstText("<c>three</c>", {.maxTextLength = 3}), nullptr);
  EXPECT_EQ(parser.getEventType(), PXP_END_DOCUMENT);
}

// One piece at a time, through UTF-16 units; what the terminator cuts becomes U+FFFE.
TEST(PullParserTest, TheTranslatorDecodesAPiece) {
  using namespace std::string_literals;
  // In the first row 42 30 is U+3042, and the units D834 and DD1E join to U+1D11E, which takes
  // four bytes in UTF-8. A low surrogate without its high one and a three-byte EUC-JP character
  // also become U+FFFE, and decoding goes on after them. Some literals are split because a hex
  // escape would take a following b as another digit.
  const struct {
    PXP_Encoding encoding;
    std::string in;  // with the two zero bytes that end a piece
    std::string out;
  } kCases[] = {
      {PXP_ENCODING_UTF16LE, "a\0B\x30\x34\xD8\x1E\xDD\0\0"s, "a\xE3\x81\x82\xF0\x9D\x84\x9E"},
      {PXP_ENCODING_UTF16BE, "\0a\xD8\x34\0\0"s, "a\xEF\xBF\xBE"},
      {PXP_ENCODING_UTF16BE, "\xDC\0\0b\0\0"s,
       "\xEF\xBF\xBE"
       "b"},
      {PXP_ENCODING_SHIFT_JIS, "\x82\xA0\x5C\x81\x5F\0\0"s, "\xE3\x81\x82\\\xEF\xBC\xBC"},
      {PXP_ENCODING_SHIFT_JIS, "a\x82\0\0"s, "a\xEF\xBF\xBE"},
      {PXP_ENCODING_EUC_JP, "\xA4\xA2\x8E\xB1\x8F\xA1\xA1z\0\0"s, "\xE3\x81\x82\xEF\xBD\xB1\xEF\xBF\xBEz"},
      {PXP_ENCODING_EUC_JP, "\x8F\xA1\0\0"s, "\xEF\xBF\xBE"},
  };
  for (const auto& c : kCases) {
    PXP_EncodeTranslater translater;
    translater.setEncoding(c.encoding);
    char out[64];
    // With the buffer full of x, the comparison holds only if translate writes its own terminator.
    std::memset(out, 'x', sizeof out);
    translater.translate(c.in.data(), out);
    EXPECT_EQ(std::string(out), c.out) << c.encoding;
  }
  char untouched[4] = "xy";
  PXP_EncodeTranslater().translate("ab\0", untouched);  // no encoding that is translated
  EXPECT_STREQ(untouched, "xy");

  char16_t units[2];
  // The count of 1 leaves out the terminator, which is written all the same and takes the second
  // unit of the room.
  EXPECT_EQ(PXP_EncodeTranslater::utf16LEtoUnicode("a\0b\0\0", units, 2), 1U);
  EXPECT_EQ(units[0], u'a');
  EXPECT_EQ(units[1], 0);
}

TEST(PullParserTest, Records) {
  PXP_NamespaceInfo space;
  EXPECT_FALSE(space.setNamespace(std::string(17, 'p'), "u"));
  EXPECT_FALSE(space.setNamespace("p", std::string(129, 'u')));
  // A refused pair leaves nothing behind, not even the URI of the first call, which would have
  // fitted.
  EXPECT_EQ(space.getNamespaceURI(), nullptr);
  ASSERT_TRUE(space.setNamespace("p", "u"));
  EXPECT_STREQ(space.getPrefix(), "p");
  // Both give the address of the record's own buffer, so the pointer lasts no longer than the
  // record.
  EXPECT_EQ(space.getPrefix(), space.getPrefixBuf());
  ASSERT_TRUE(space.setNamespace("", "d"));
  // An empty prefix is accepted as the default declaration and reported as null, not as an empty
  // text.
  EXPECT_EQ(space.getPrefix(), nullptr);
  EXPECT_STREQ(space.getNamespaceURI(), "d");

  PXP_ElementInfo element;
  EXPECT_FALSE(element.setLocalName(std::string(33, 'n')));
  EXPECT_TRUE(element.setLocalName(std::string(32, 'n')));
  EXPECT_EQ(element.getPrefix(), nullptr);
  EXPECT_EQ(element.getNamespaceURI(), nullptr);
  ASSERT_TRUE(space.setNamespace("q", "w"));
  // Until this call the element has a name but no namespace. Afterwards it answers with the prefix
  // and URI of the record it was given.
  element.setInfo(&space, 1, nullptr);
  EXPECT_STREQ(element.getPrefix(), "q");
  EXPECT_STREQ(element.getNamespaceURI(), "w");
  EXPECT_EQ(element.getXMLNSNum(), 1);

  PXP_AttributeInfo attribute;
  attribute.setAttribute("b", "1", true, &space);
  const PXP_AttributeInfo copy(attribute);
  EXPECT_STREQ(copy.getAttrName(), "b");
  EXPECT_TRUE(copy.isGlobalAttr());
  // The copy refers to the same namespace record and not to a duplicate, so that record has to
  // outlive the use of both attributes.
  EXPECT_EQ(copy.getNSInfo(), &space);

  PXP_EntityInfo entity;
  entity.setReturnChar("x");
  EXPECT_STREQ(entity.getReturnChar(), "x");
  EXPECT_EQ(entity.getReturnChar(), nullptr);  // handed over once

  // What the parser's operators give comes back to the C heap; the address sanitizer tells a mismatch.
  PXP_Object* const object = new PXP_NamespaceInfo;
  PXPDELETE(object);
  // The cast selects the array form that takes a PXP_Mem pointer; a bare nullptr would also match
  // the standard placement form, which takes a void pointer.
  char* const bytes = new (static_cast<PXP_Mem*>(nullptr)) char[16];
  PXPDELETE(bytes);
  // Deleting null has to be harmless, and the cast just gives the macro a type to work with.
  PXPDELETE(static_cast<PXP_Parser*>(nullptr));
  auto* const parser = new PXP_Parser;
  EXPECT_TRUE(parser->initialize({}));
  PXPDELETE(parser);
}

}  // namespace
