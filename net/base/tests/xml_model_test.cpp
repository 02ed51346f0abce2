#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "net/base/api/xml_document.h"
#include "net/base/tests/helpers.h"

namespace {

using net::test::Contents;
using net::test::Fill;

std::string Saved(const COVXmlDocument& document) {
  COVMemoryStream out;
  document.Save(out);
  return Contents(out);
}

void Load(COVXmlDocument& document, std::string_view bytes) {
  COVMemoryStream in;
  Fill(in, bytes);
  document.Load(in);
}

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Envelope holding Body holding the text x.
void Envelope(COVXmlDocument& document) {
  COVXmlElement* const envelope = document.CreateElement("Envelope");
  document.AppendChild(envelope);
  COVXmlElement* const body = document.CreateElement("Body");
  envelope->AppendChild(body);
  body->SetText("x");
}

TEST(XmlOutputTest, FormatsOfTheSameTree) {
  const struct {
    bool format, lineBreaks;
    std::string expected;
  } cases[] = {
      {false, true, std::string(kDeclaration) + "<Envelope><Body>x</Body></Envelope>"},
      {true, true, std::string(kDeclaration) + "\r\n<Envelope>\r\n\t<Body>x</Body>\r\n</Envelope>\r\n"},
      {true, false, std::string(kDeclaration) + "<Envelope>\t<Body>x</Body></Envelope>"},
  };
  for (const auto& c : cases) {
    COVXmlDocument document;
    Envelope(document);
    document.SetFormatFlag(c.format);
    document.SetCrLfFlag(c.lineBreaks);
    EXPECT_EQ(Saved(document), c.expected) << c.format << c.lineBreaks;
  }
}

TEST(XmlOutputTest, EscapingAndItsSwitch) {
  COVXmlDocument document;
  COVXmlElement* const root = document.CreateElement("r");
  document.AppendChild(root);
  root->SetAttribute("v", "a<b&\"c\"");
  root->SetText("it's");
  EXPECT_EQ(Saved(document), std::string(kDeclaration) + "<r v=\"a&lt;b&amp;&quot;c&quot;\">it&apos;s</r>");
  EXPECT_STREQ(root->ToString(), "<r v=\"a<b&\"c\"\">it's</r>");
  EXPECT_STREQ(root->ToString(true), "<r v=\"a<b&\"c\"\"/>");
  document.SetEscapeFlag(false);
  EXPECT_EQ(Saved(document), std::string(kDeclaration) + "<r v=\"a<b&\"c\"\">it's</r>");

  COVXmlDocument empty;
  empty.SetVersion("");
  empty.SetEncoding("");
  EXPECT_EQ(Saved(empty), "<?xml?>");
}

TEST(XmlModelTest, NamesNamespacesAndLookups) {
  COVXmlDocument document;
  Load(document,
       "<s:Envelope xmlns:s=\"urn:s\" xmlns=\"urn:d\"><s:Body><item/></s:Body><a><b><c/></b><c/></a>"
       "</s:Envelope>");
  COVXmlElement* const root = document.GetRootElement();
  EXPECT_STREQ(root->GetPrefix(), "s");
  EXPECT_STREQ(root->GetLocalName(), "Envelope");
  EXPECT_STREQ(root->GetAttribute("xmlns"), "urn:d");
  COVXmlElement* const item = root->GetFirstElementByPath("s:Body/item", false);
  ASSERT_TRUE(item);
  EXPECT_STREQ(item->GetNamespaceURI(), "urn:d");
  EXPECT_STREQ(item->GetParentNode()->GetNamespaceURI(), "urn:s");
  COVXmlNodeList found(false);
  root->GetElementsByTagName("c", found);
  ASSERT_EQ(found.GetCount(), 2);
  EXPECT_EQ(found.Item(0)->GetParentNode()->GetNodeName(), COVString("b"));

  item->SetPrefix("p");
  EXPECT_STREQ(item->GetNodeName(), "p:item");
  item->SetPrefix("");
  EXPECT_STREQ(item->GetNodeName(), "item");
  EXPECT_EQ(root->GetFirstElementByPath("/a", false), nullptr);

  const auto error = net::test::Thrown<EOVXmlException>([&] { root->GetChildNodes()->Item(99); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->GetXmlErrorCode(), 2);
}

TEST(XmlModelTest, MergeByKeyAndRemoval) {
  COVXmlDocument target, source;
  Load(target, "<r><i id=\"1\" v=\"b\"/><i id=\"2\" ver=\"1\"><j ver=\"3\"><k ver=\"0\"/></j></i></r>");
  Load(source, "<r k=\"1\"><i id=\"1\" v=\"a\"/></r>");
  target.Marge(source, "id");
  EXPECT_EQ(Saved(target), std::string(kDeclaration) +
                               "<r k=\"1\"><i id=\"1\" v=\"a\"/><i id=\"2\" ver=\"1\"><j ver=\"3\"><k ver=\"0\"/></j>"
                               "</i></r>");
  target.RemoveElements("ver", "2", OVXML_JUDGE_LESS);
  EXPECT_EQ(Saved(target), std::string(kDeclaration) + "<r k=\"1\"><i id=\"1\" v=\"a\"/></r>");

  COVXmlElement* const first = target.GetRootElement()->GetFirstElementByTagName("i");
  EXPECT_EQ(first->GetAttributeLongValue("id", 7), 1);
  first->SetAttribute("x", "0x10");
  first->SetAttribute("b", "TRUE");
  EXPECT_EQ(first->GetAttributeLongValue("x", 7), 7);
  EXPECT_TRUE(first->GetAttributeBooleanValue("b", false));
  first->SetAttribute("b", "yes");
  EXPECT_FALSE(first->GetAttributeBooleanValue("b", false));
}

// An element without the key is matched by the empty value, so it is merged into its like rather than added again;
// a document merged into itself, or into a copy of its elements, gains nothing, however many children it has.
TEST(XmlModelTest, MergeMatchesEachChildOnceAndADocumentMergedIntoItselfStaysAsItIs) {
  COVXmlDocument target, source;
  Load(target, "<r><n a=\"1\"/><i id=\"1\"/><n/></r>");
  Load(source, "<r><n b=\"2\"/><i id=\"2\"/><i id=\"1\" c=\"3\"/><n id=\"\"/></r>");
  target.Marge(source, "id");
  EXPECT_EQ(Saved(target),
            std::string(kDeclaration) + "<r><n a=\"1\" b=\"2\" id=\"\"/><i id=\"1\" c=\"3\"/><n/><i id=\"2\"/></r>");
  // An element added by the merge is the match of a later one of its kind.
  Load(source, "<r><m id=\"7\"/><m id=\"7\" v=\"x\"/></r>");
  target.Marge(source, "id");
  EXPECT_EQ(Saved(target), std::string(kDeclaration) +
                               "<r><n a=\"1\" b=\"2\" id=\"\"/><i id=\"1\" c=\"3\"/><n/><i id=\"2\"/>"
                               "<m id=\"7\" v=\"x\"/></r>");

  for (const char* key : {"id", "", static_cast<const char*>(nullptr)}) {
    std::string text = "<r>\n";
    for (int i = 0; i < 40000; ++i) {
      text += "  <e id=\"" + std::to_string(i) + "\">" + std::to_string(i) + "</e>\n";
      if (i % 1000 == 0) text += "  <k>" + std::to_string(i) + "</k>\n";
    }
    text += "</r>";
    COVXmlDocument document;
    Load(document, text);
    const std::string before = Saved(document);
    document.Marge(document, key);
    EXPECT_EQ(Saved(document), before) << (key ? key : "null");
    // A copy's elements each find their own match: with a key every one, without one the first of each name.
    COVXmlDocument copy;
    Load(copy, text);
    document.Marge(copy, key);
    const std::int32_t count = document.GetRootElement()->GetChildNodes()->GetCount();
    const std::int32_t texts = 40000 + 40 + 1;  // The layout, each text once more.
    EXPECT_EQ(count, 40000 + 40 + texts * 2) << (key ? key : "null");
  }
}

// The merge as its rule reads, walking the target's children for every child of the source.
void MergedByWalking(COVXmlElement& target, const COVXmlElement& source, const char* key) {
  if (&source == &target) return;
  for (IOVXmlNode* attribute : *source.GetAttributes()) {
    target.SetAttribute(attribute->GetNodeName(), attribute->GetNodeValue());
  }
  const std::vector<IOVXmlNode*> children(source.GetChildNodes()->begin(), source.GetChildNodes()->end());
  for (IOVXmlNode* child : children) {
    if (child->GetNodeType() == OVXML_NODE_ELEMENT) {
      const auto& element = static_cast<const COVXmlElement&>(*child);
      COVXmlElement* match = nullptr;
      for (IOVXmlNode* own : *target.GetChildNodes()) {
        if (own->GetNodeType() != OVXML_NODE_ELEMENT) continue;
        auto* candidate = static_cast<COVXmlElement*>(own);
        if (candidate->GetTagName() != element.GetTagName()) continue;
        if (key && *key && candidate->GetAttribute(key) != element.GetAttribute(key)) continue;
        match = candidate;
        break;
      }
      if (match) {
        MergedByWalking(*match, element, key);
        continue;
      }
    }
    target.AppendChild(target.GetOwnerDocument()->CreateCopyNode(child));
  }
}

// Generated trees merged by the table of matches and by walking give the same tree, and many children of one name
// merged into a single element each add theirs to it.
TEST(XmlModelTest, MergeAgreesWithWalkingTheChildren) {
  std::mt19937 random(6);
  const auto tree = [&](auto&& self, int depth) -> std::string {
    std::string text;
    for (int n = static_cast<int>(random() % 5); n > 0; --n) {
      if (random() % 4 == 0) {
        text += "t" + std::to_string(random() % 3);
        continue;
      }
      const char* ids[] = {"", " id=\"\"", " id=\"1\"", " id=\"2\""};
      text += std::string("<") + "abc"[random() % 3] + ids[random() % 4] + " v" + std::to_string(random() % 3) + "=\"" +
              std::to_string(random() % 9) + "\">";
      if (depth < 3) text += self(self, depth + 1);
      text += "</x>";
    }
    return text;
  };
  // Closing tags are written once the name is known.
  const auto closed = [](std::string text) {
    std::vector<char> open;
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 4, "</x>") == 0) {
        out += std::string("</") + open.back() + ">";
        open.pop_back();
        i += 3;
      } else {
        if (text[i] == '<') open.push_back(text[i + 1]);
        out += text[i];
      }
    }
    return out;
  };
  for (int round = 0; round < 300; ++round) {
    const std::string target = closed("<r>" + tree(tree, 0) + "</x>"), source = closed("<r>" + tree(tree, 0) + "</x>");
    for (const char* key : {"id", static_cast<const char*>(nullptr)}) {
      COVXmlDocument merged, walked, from;
      Load(merged, target);
      Load(walked, target);
      Load(from, source);
      merged.Marge(from, key);
      MergedByWalking(*walked.GetRootElement(), *from.GetRootElement(), key);
      ASSERT_EQ(Saved(merged), Saved(walked)) << target << " + " << source << " by " << (key ? key : "null");
    }
  }

  std::string many = "<r>";
  for (int i = 0; i < 40000; ++i) many += "<i id=\"1\"><c" + std::to_string(i) + "/></i>";
  many += "</r>";
  for (const char* key : {"id", static_cast<const char*>(nullptr)}) {
    COVXmlDocument document, source;
    Load(document, "<r><i id=\"1\"/></r>");
    Load(source, many);
    document.Marge(source, key);
    const COVXmlElement* only = document.GetRootElement()->GetFirstElementByTagName("i");
    EXPECT_EQ(document.GetRootElement()->GetChildNodes()->GetCount(), 1);
    EXPECT_EQ(only->GetChildNodes()->GetCount(), 40000);
  }
}

TEST(XmlModelTest, LoadingKeepsWhiteSpaceAndDropsCdata) {
  COVXmlDocument document;
  Load(document, "<!-- before --><a> <b/> <![CDATA[gone]]></a>");
  EXPECT_STREQ(document.GetVersion(), "1.0");
  EXPECT_STREQ(document.GetEncoding(), "utf-8");
  ASSERT_EQ(document.GetChildNodes()->GetCount(), 2);
  EXPECT_EQ(document.GetRootElement()->GetChildNodes()->GetCount(), 3);

  const auto version = net::test::Thrown<EOVXmlException>([&] { Load(document, "<?xml version=\"1.1\"?><a/>"); });
  ASSERT_TRUE(version);
  EXPECT_EQ(version->GetXmlErrorCode(), 1);
  const auto empty = net::test::Thrown<EOVXmlException>([&] { Load(document, ""); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetXmlErrorCode(), 5);
}

// A value is read whole or refused: the model drops CDATA sections and instructions and keeps a comment as a node,
// so GetText() alone would hand out a piece of what the writer meant. The copy keeps what the load noted.
TEST(XmlModelTest, AValueIsOneWholeTextOrNone) {
  const struct {
    const char* xml;
    const char* whole;  // Null: refused.
  } cases[] = {
      {"<v>AAAAAZZZZZ</v>", "AAAAAZZZZZ"},
      {"<v>A&amp;Z&#x42;</v>", "A&ZB"},
      {"<v/>", ""},
      {"<v>  </v>", "  "},
      {"<v><![CDATA[secret]]></v>", nullptr},
      {"<v>AAAAA<![CDATA[ZZZZZ]]></v>", nullptr},
      {"<v> <![CDATA[]]> </v>", nullptr},
      {"<v>AAAAA<!-- c -->ZZZZZ</v>", nullptr},
      {"<v>AAAAA<?pi x?>ZZZZZ</v>", nullptr},
      {"<v><!-- c -->AAAAA</v>", nullptr},
      {"<v>AAAAA<?pi?></v>", nullptr},
      {"<v>AAAAA<w/>ZZZZZ</v>", nullptr},
      {"<v>\n <w/>ZZZZZ</v>", nullptr},
      // Without child elements, blank text is the value too: a comment or an instruction may not cut it.
      {"<v>  <!-- c -->  </v>", nullptr},
      {"<v> <?pi?>\t</v>", nullptr},
      {"<v>\n<!-- c --></v>", "\n"},
      // Blank text around child elements is layout, no value; comments and instructions among it cut nothing.
      {"<v>AAAAA<w>x</w>\n</v>", "AAAAA"},
      {"<v>\n\t<!-- c --><?pi?><w><![CDATA[x]]></w>\r\n</v>", ""},
      {"<v>\n  <w/>\n</v>", ""},
      {"<v>\n  <w/></v>", ""},
  };
  for (const auto& c : cases) {
    COVXmlDocument document;
    Load(document, c.xml);
    const net::Owner<IOVXmlNode> copy(document.CreateCopyNode(document.GetRootElement()));
    for (const COVXmlElement* element : {document.GetRootElement(), static_cast<COVXmlElement*>(copy.get())}) {
      const COVString* text = net::WholeText(*element);
      if (c.whole) {
        ASSERT_NE(text, nullptr) << c.xml;
        EXPECT_EQ(std::string(text->View()), c.whole) << c.xml;
        EXPECT_EQ(&net::ValueText(*element), text) << c.xml;
      } else {
        EXPECT_EQ(text, nullptr) << c.xml;
        const auto refused = net::test::Thrown<EOVXmlException>([&] { net::ValueText(*element); });
        ASSERT_TRUE(refused) << c.xml;
        EXPECT_EQ(refused->GetXmlErrorCode(), 5);
      }
    }
  }
  // A whole tree is whole when every element's text is, at any depth.
  for (const auto& [xml, whole] :
       {std::pair{"<v>\n <w>A</w><!-- c -->\n<w/><?pi?></v>", true},
        std::pair{"<v>\n <w><![CDATA[A]]></w>\n</v>", false}, std::pair{"<v><w><u>A<!-- c -->Z</u></w></v>", false}}) {
    COVXmlDocument document;
    Load(document, xml);
    EXPECT_EQ(net::TextsWhole(*document.GetRootElement()), whole) << xml;
  }
}

// A list's links lie in blocks of its own; nodes that leave and join it by any path, across several blocks and after
// it has been emptied, keep their order, and an iterator keeps its place while the entries around it change.
TEST(XmlModelTest, ListsKeepOrderAndIteratorsThroughRemovalAndInsertion) {
  COVXmlDocument document;
  COVXmlElement* const root = document.CreateElement("r");
  document.AppendChild(root);
  COVXmlNodeList& children = *root->GetChildNodes();
  for (int round = 0; round < 2; ++round) {
    std::vector<IOVXmlNode*> expected;
    for (int i = 0; i < 1000; ++i) expected.push_back(root->AppendChild(document.CreateElement("c")));
    COVXmlNodeIterator held = children.Iterator();
    for (int i = 0; i < 500; ++i) held.Next();
    IOVXmlNode* const standing = held.Current();
    ASSERT_EQ(standing, expected[500]);

    // Every odd node goes, by pointer; then a new node goes before every third that is left, through an iterator.
    for (std::size_t i = 1; i < expected.size(); i += 2) ASSERT_TRUE(children.RemoveChild(expected[i]));
    std::vector<IOVXmlNode*> kept;
    for (std::size_t i = 0; i < expected.size(); i += 2) kept.push_back(expected[i]);
    expected.clear();
    COVXmlNodeIterator walker = children.Iterator();
    for (std::size_t i = 0; i < kept.size(); ++i, walker.Next()) {
      if (i % 3 == 0) {
        IOVXmlNode* const fresh = document.CreateElement("n");
        walker.Insert(fresh);
        expected.push_back(fresh);
        walker.Next();
      }
      ASSERT_EQ(walker.Current(), kept[i]);
      expected.push_back(kept[i]);
    }
    for (int i = 0; i < 300; ++i) expected.push_back(root->AppendChild(document.CreateElement("e")));

    ASSERT_EQ(children.GetCount(), static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(std::vector<IOVXmlNode*>(children.begin(), children.end()), expected);
    for (std::size_t i = 0; i < expected.size(); i += 7) {
      EXPECT_EQ(children.Item(static_cast<std::int32_t>(i)), expected[i]);
    }
    EXPECT_EQ(held.Current(), standing);
    held.Next();
    EXPECT_EQ(held.Current(), *std::next(std::ranges::find(expected, standing)));
    children.RemoveAll();
    EXPECT_EQ(children.GetCount(), 0);
    EXPECT_TRUE(children.Iterator().IsDone());
  }
}

}  // namespace
