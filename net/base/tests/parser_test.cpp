#include <cstring>
#include <string>
#include <vector>

#include "net/base/api/pxp_parser.h"
#include "net/base/tests/helpers.h"

namespace {

class Text : public pxp::MarkedInput {
 public:
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) {}

 private:
  std::int32_t ReadSource(void* buffer, std::int32_t size) override {
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(size), bytes_.size() - done_);
    std::memcpy(buffer, bytes_.data() + done_, count);
    done_ += count;
    return static_cast<std::int32_t>(count);
  }
  std::string bytes_;
  std::size_t done_ = 0;
};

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
    if (event == PXP_TEXT) run.texts.push_back(std::string(parser.getText()) + (parser.isTextContinue() ? "+" : ""));
  }
  run.error = parser.getError();
  EXPECT_EQ(parser.next(), run.events.back());  // final
  return run;
}

TEST(PullParserTest, EventsOfSmallDocuments) {
  using enum PXP_EventType;
  EXPECT_EQ(Parse("<a/>").events, (std::vector{PXP_START_TAG, PXP_END_TAG, PXP_END_DOCUMENT}));
  EXPECT_EQ(Parse("<?xml version=\"1.0\"?> <a> <b/> </a> ").events,
            (std::vector{PXP_START_DOCUMENT, PXP_START_TAG, PXP_TEXT, PXP_START_TAG, PXP_END_TAG, PXP_TEXT, PXP_END_TAG,
                         PXP_END_DOCUMENT}));
  EXPECT_EQ(Parse("<a>A&#65;&#x42;&lt;&undeclared;</a>").texts, std::vector<std::string>{"AAB<&undeclared;"});
  EXPECT_EQ(Parse("<a b=\"x\r\ny\"/>").error, PXP_NO_ERROR);
}

TEST(PullParserTest, LongTextComesInPiecesThatKeepCharacters) {
  std::string text;
  while (text.size() < 300) text += "\xE3\x81\x82";  // three bytes each
  const Events run = Parse("<a>" + text + "</a>", {.maxTextLength = 250});
  ASSERT_EQ(run.texts.size(), 2U);
  EXPECT_EQ(run.texts[0].back(), '+');
  EXPECT_EQ(run.texts[0].size() - 1 + run.texts[1].size(), text.size());
  EXPECT_EQ((run.texts[0].size() - 1) % 3, 0U);
}

TEST(PullParserTest, WhatIsRefused) {
  const std::string deep = [] {
    std::string nested;
    for (int i = 0; i < 101; ++i) nested += "<e>";
    return nested;
  }();
  const std::string attributes = [] {
    std::string tag = "<e";
    for (int i = 0; i < 33; ++i) tag += " a" + std::to_string(i) + "=\"v\"";
    return tag + "/>";
  }();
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
  };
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
  EXPECT_EQ(parser.getNamespaceCount(), 1);
  ASSERT_EQ(parser.getAttributeCount(), 3);
  EXPECT_STREQ(parser.getAttributeName(0), "xmlns:x");
  EXPECT_STREQ(parser.getAttributeValue(0), "u");
  EXPECT_STREQ(parser.getAttributeName(1), "xml:lang");
  EXPECT_EQ(parser.getAttributePrefix(1), nullptr);
  EXPECT_STREQ(parser.getAttributeName(2), "b");
  EXPECT_STREQ(parser.getAttributeNamespace(2), "u");
  EXPECT_EQ(parser.getAttributeName(3), nullptr);
}

}  // namespace
