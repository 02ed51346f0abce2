// The string, resource and help managers, over settings folders of the test's own: what they load, in which
// language, and what survives a Terminate.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/base/api/memory_stream.h"
#include "net/base/api/xml_document.h"
#include "net/base/api/xml_element.h"
#include "netsetup/framework/api/file_maps.h"
#include "netsetup/framework/api/namespaces.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_manager.h"
#include "tests/support/api/folders.h"

namespace fs = std::filesystem;

namespace {

// The framework as the managers see it: a settings root, a resource folder and an accepted-language list.
class Framework : public COVEFW {
 public:
  Framework(const fs::path& root, const fs::path& resources, const char* accepted)
      : root_(root.c_str()), resources_(resources.c_str()), accepted_(accepted) {}
  const COVString& GetRootPath() const override { return root_; }
  const COVString& GetAcceptLang() const override { return accepted_; }
  COVString GetPathString(const char* path) const override {
    std::string text(path);
    for (const auto& [macro, value] : {std::pair{"$(FWROOT_DIR)", &root_}, std::pair{"$(DEFAULT_DIR)", &resources_}}) {
      if (text.starts_with(macro)) text.replace(0, std::string_view(macro).size(), value->View());
    }
    return COVString(text);
  }

 private:
  COVString root_;
  COVString resources_;
  COVString accepted_;
};

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string Table(const std::string& attributes, const std::string& entries,
                  const char* space = ovefw::kStringTableNamespace) {
  return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><String xmlns=\"") + space + "\" " + attributes + ">" +
         entries + "</String>";
}

std::string Map(const char* root, const char* space, const std::string& files) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?><") + root + " xmlns=\"" + space + "\"><FileList>" +
         files + "</FileList></" + root + ">";
}

// A manager's configuration element, kept alive with its document.
class Element {
 public:
  explicit Element(const std::string& text) {
    COVMemoryStream stream;
    stream.Open(OPEN_MODE_WRITE);
    stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
    stream.Close();
    document_.Load(stream);
  }
  const COVXmlElement* Get() const { return document_.GetRootElement(); }

 private:
  COVXmlDocument document_;
};

class Texts : public testing::Test {
 protected:
  const fs::path home = test::Home() / testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path root = home / "Settings";
  const fs::path strings = root / "Strings" / "00";
};

TEST_F(Texts, StringTablesFollowTheListAndTheAcceptedLanguages) {
  Write(strings / "fr" / "a.xml",
        Table("xml:lang=\"fr\" dir=\"RTL\"",
              "<s id=\"HELLO\" shortcut=\"B\">Bonjour\\nà tous</s><s id=\"ONLY_FR\">seulement</s>"
              "<s>no id</s><s id=\"\">empty id</s>"
              "<x:s xmlns:x=\"http://www.olvex.example/Other\" id=\"FOREIGN\">other namespace</x:s>"));
  Write(strings / "Default" / "a.xml", Table("xml:lang=\"en\"", "<s id=\"HELLO\">Hello</s>"));
  Write(strings / "Default" / "b.xml", Table("", "<s id=\"HELLO\">Later</s><s id=\"BYE\">Goodbye</s>"));
  const Element element(
      "<StringManager><StringInfo><FileList basePath=\"$(FWROOT_DIR)/Strings/00\">"
      "<File name=\"a.xml\" format=\"XML\"/><Other name=\"b.xml\" format=\"xml\"/>"
      "<File name=\"d.xml\" format=\"ovee\"/><File name=\"missing.xml\" "
      "format=\"xml\"/>"
      "</FileList></StringInfo></StringManager>");

  Framework fw(root, home, "fr-CA,en");
  CEFWStringManager& manager = *fw.GetStringManager();
  manager.Initialize(&fw, "00", element.Get());
  ASSERT_TRUE(manager.isInitialize());
  // "fr-CA" finds the "fr" folder; "b.xml" lies only under "Default".
  EXPECT_EQ(manager.GetString("HELLO"), "Bonjour\nà tous");
  EXPECT_EQ(manager.GetString("ONLY_FR"), "seulement");
  EXPECT_EQ(manager.GetString("BYE"), "Goodbye");
  for (const char* absent : {"FOREIGN", "ENCIPHERED", "UNKNOWN"}) EXPECT_EQ(manager.GetString(absent), absent);
  // The last document decides the language and the direction.
  EXPECT_EQ(manager.GetLangCode(), "");
  EXPECT_FALSE(manager.IsRightToLeftLanguage());

  // A Terminate keeps the table; a second Initialize adds to it, the first text of an id staying.
  manager.Terminate();
  EXPECT_FALSE(manager.isInitialize());
  EXPECT_EQ(manager.GetString("BYE"), "Goodbye");
  Write(strings / "Default" / "e.xml",
        Table("xml:lang=\"ar\" dir=\"rtl\"", "<s id=\"BYE\">x</s><s id=\"NEW\">New</s>"));
  const Element more(
      "<StringManager><StringInfo><FileList basePath=\"$(FWROOT_DIR)/Strings/00\">"
      "<File name=\"e.xml\" format=\"xml\"/></FileList></StringInfo></StringManager>");
  manager.Initialize(&fw, "00", more.Get());
  EXPECT_EQ(manager.GetString("BYE"), "Goodbye");
  EXPECT_EQ(manager.GetString("NEW"), "New");
  EXPECT_EQ(manager.GetLangCode(), "ar");
  EXPECT_TRUE(manager.IsRightToLeftLanguage());
}

TEST_F(Texts, TheTableKeepsTheBackslashAndGivesTheShortcut) {
  CEFWStringTable table;
  COVXmlDocument document;
  COVMemoryStream stream;
  const std::string text = Table("", "<s id=\"A\" shortcut=\"K\">one\\ntwo</s>");
  stream.Open(OPEN_MODE_WRITE);
  stream.Write(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
  stream.Close();
  document.Load(stream);
  table.Analyzes(&document);
  table.Analyzes(nullptr);
  COVString shortcut("untouched");
  EXPECT_EQ(table.GetString("A", &shortcut), "one\\ntwo");
  EXPECT_EQ(shortcut, "K");
  shortcut = "untouched";
  EXPECT_EQ(table.GetString("B", &shortcut), "B");
  EXPECT_EQ(shortcut, "untouched");
}

TEST_F(Texts, AStringManagerWithoutListsOrWithABrokenFile) {
  Framework fw(root, home, "");
  CEFWStringManager& manager = *fw.GetStringManager();
  manager.Initialize(&fw, "00", nullptr);
  EXPECT_TRUE(manager.isInitialize());
  EXPECT_EQ(manager.GetString("X"), "X");

  Write(strings / "Default" / "good.xml", Table("", "<s id=\"GOOD\">kept</s>"));
  Write(strings / "Default" / "bad.xml", "<String");
  const Element element(
      "<StringManager><StringInfo><FileList basePath=\"$(FWROOT_DIR)/Strings/00\">"
      "<File name=\"good.xml\" format=\"xml\"/><File name=\"bad.xml\" format=\"xml\"/>"
      "</FileList></StringInfo></StringManager>");
  try {
    manager.Initialize(&fw, "00", element.Get());
    ADD_FAILURE() << "a broken table was taken";
  } catch (EOVException* thrown) {
    const net::ExceptionPtr error(thrown);
    EXPECT_EQ(error->GetClassName(), "EOVXmlException");
  }
  EXPECT_FALSE(manager.isInitialize());
  EXPECT_EQ(manager.GetString("GOOD"), "kept");
}

TEST_F(Texts, ResourceAndHelpMapsByLanguage) {
  const fs::path ui = root / "UI" / "07";
  Write(ui / "maps.xml",
        Map("Resource", ovefw::kResourceMapNamespace,
            "<File id=\"FIREWALL_IMAGE\" name=\"first.svg\"/><File id=\"FIREWALL_IMAGE\" name=\"firewall.svg\"/>"
            "<File id=\"PROBE_MOVIE\" name=\"probe.mp4\"/><Other id=\"SKIPPED\" name=\"x\"/>"));
  Write(ui / "upper.xml", Map("Resource", ovefw::kResourceMapNamespace, "<File id=\"UPPER\" name=\"u.svg\"/>"));
  Write(ui / "he" / "firewall.svg", "");
  Write(ui / "Default" / "firewall.svg", "");
  const Element resources(
      "<ResourceManager><ResourceInfo><FileList basePath=\"$(FWROOT_DIR)/UI/07\">"
      "<File name=\"maps.xml\" format=\"xml\"/><File name=\"upper.xml\" format=\"XML\"/>"
      "<File name=\"missing.xml\" format=\"xml\"/></FileList></ResourceInfo></ResourceManager>");
  const fs::path help = home / "Help";
  Write(home / "help.xml", Map("Help", ovefw::kHelpMapNamespace, "<File id=\"TOP\" name=\"top.html\"/>"));
  Write(help / "he-IL" / "top.html", "");
  const Element helpElement(
      "<HelpManager><HelpInfo><FileList basePath=\"$(DEFAULT_DIR)\">"
      "<File name=\"help.xml\" format=\"xml\"/></FileList></HelpInfo></HelpManager>");

  struct Case {
    const char* accepted;
    fs::path picture;
    fs::path page;
  };
  const Case cases[] = {
      {"he-IL", ui / "he" / "firewall.svg", help / "he-IL" / "top.html"},
      {"de,he", ui / "he" / "firewall.svg", help / "Default" / "top.html"},
      {"ja", ui / "Default" / "firewall.svg", help / "Default" / "top.html"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.accepted);
    Framework fw(root, home, test.accepted);
    CEFWResourceManager& resource = *fw.GetResourceManager();
    CEFWHelpManager& helpManager = *fw.GetHelpManager();
    resource.Initialize(&fw, "07", resources.Get());
    helpManager.Initialize(&fw, helpElement.Get());
    EXPECT_EQ(resource.GetResourceFilePath("FIREWALL_IMAGE"), test.picture.c_str());
    EXPECT_EQ(resource.GetResourceFileName("FIREWALL_IMAGE"), "firewall.svg");
    EXPECT_EQ(resource.GetResourceFilePath("PROBE_MOVIE"), (ui / "Default" / "probe.mp4").c_str());
    EXPECT_EQ(helpManager.GetHelpFilePath("TOP"), ("file://" + test.page.string()).c_str());
    EXPECT_EQ(helpManager.GetHelpFileName("TOP"), "top.html");
    for (const char* id : {"UNKNOWN", "SKIPPED", "UPPER"}) {
      EXPECT_EQ(resource.GetResourceFilePath(id), id);
      EXPECT_EQ(helpManager.GetHelpFilePath(id), id);
    }
    resource.Terminate();
    EXPECT_EQ(resource.GetResourceFilePath("FIREWALL_IMAGE"), "FIREWALL_IMAGE");
  }
}

TEST_F(Texts, MapsWithoutAnElementComeFromTheFrameworkFolder) {
  Framework fw(root, home, "");
  CEFWResourceManager& resource = *fw.GetResourceManager();
  resource.Initialize(&fw, "00", nullptr);  // no "ovres302.dat" yet
  EXPECT_TRUE(resource.isInitialize());
  EXPECT_EQ(resource.GetResourceFileName("GUIDE_USB_IMAGE"), "GUIDE_USB_IMAGE");
  Write(root / "Framework" / "ovres302.dat",
        Map("Resource", ovefw::kResourceMapNamespace, "<File id=\"GUIDE_USB_IMAGE\" name=\"usb.svg\"/>"));
  resource.Initialize(&fw, "00", nullptr);
  EXPECT_EQ(resource.GetResourceFileName("GUIDE_USB_IMAGE"), "usb.svg");
}

TEST_F(Texts, AMapOfTheWrongKindFailsTheManagersInitialize) {
  Write(home / "lower.xml", Map("help", ovefw::kHelpMapNamespace, ""));
  Write(home / "other.xml", Map("Help", ovefw::kResourceMapNamespace, ""));
  for (const char* file : {"lower.xml", "other.xml"}) {
    SCOPED_TRACE(file);
    Framework fw(root, home, "");
    const Element element(std::string("<HelpManager><HelpInfo><FileList basePath=\"$(DEFAULT_DIR)\"><File name=\"") +
                          file + "\" format=\"xml\"/></FileList></HelpInfo></HelpManager>");
    try {
      fw.GetHelpManager()->Initialize(&fw, element.Get());
      ADD_FAILURE() << "a map of the wrong kind was taken";
    } catch (EOVException* thrown) {
      const net::ExceptionPtr error(thrown);
      EXPECT_EQ(error->GetClassName(), "EOVUnexpectedException");
      EXPECT_EQ(error->GetFileName(), "EFWHelpManager");
      EXPECT_EQ(error->GetLine(), 108);
    }
    EXPECT_FALSE(fw.GetHelpManager()->isInitialize());
  }
}

TEST_F(Texts, FileListsAppendEveryChildElementWithItsBasePathExpanded) {
  Framework fw(root, home, "");
  CEFWStringManager& manager = *fw.GetStringManager();
  manager.setFW(&fw);
  const Element list(
      "<FileList basePath=\"$(FWROOT_DIR)/x\"><A name=\"1\" format=\"xml\"/><!-- note -->text"
      "<B/></FileList>");
  COVString base;
  OVXMLFileInfoList files;
  manager.analyzeFileList(list.Get(), base, files);
  manager.analyzeFileList(list.Get(), base, files);
  EXPECT_EQ(base, (root / "x").c_str());
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files.front().name, "1");
  EXPECT_EQ(files.front().format, "xml");
  EXPECT_EQ(files.back().name, "");
  EXPECT_EQ(files.back().format, "");
}

}  // namespace
