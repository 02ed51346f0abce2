// The framework started from the tests' bundle on the shipped settings: the configuration gives the supported
// versions, and the string, picture and help files answer in the accepted language, falling back to English and to
// the "Default" folders.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/tests/receivers.h"
#include "tests/support/api/folders.h"

namespace {

// The shipped framework with an accepted-language list of the test's choosing, as a system locale would give it.
class Framework : public COVEFW {
 public:
  explicit Framework(const char* accepted) : accepted_(accepted) {}
  const COVString& GetAcceptLang() const override { return accepted_; }

 private:
  COVString accepted_;
};

constexpr auto kQDM = static_cast<_OVEFW_PRODUCTTYPE>(0);

std::string Text(const COVString& text) { return std::string(text.View()); }

class ShippedFramework : public testing::Test {
 protected:
  // Initialises from the bundle's own settings folder, as the program does.
  void Start(Framework& fw) {
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, "WW", kQDM, &receiver, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, 0, false),
              0);
    ASSERT_TRUE(receiver.WaitFor(1));
    ASSERT_EQ(receiver.Events().front(), "Initialize 0");
    fw.End();  // the worker reports before it ends, and the framework takes no new job while it runs
  }
  void Stop(Framework& fw) {
    ASSERT_EQ(fw.Terminate(), 0);
    ASSERT_TRUE(receiver.WaitFor(2));
  }

  framework_test::Recorder receiver;
};

TEST_F(ShippedFramework, TheConfigurationGivesTheDevicesVersions) {
  Framework fw("");
  Start(fw);
  int major = -1, minor = -1;
  fw.GetSupportAuthenticationVersion(major, minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 0);
  unsigned char ovpc = 0;
  fw.GetSupportOVPCTypeVersion(ovpc);
  EXPECT_EQ(ovpc, 0x20);
  unsigned short cableless = 0;
  fw.GetSupportCablelessTypeVersion(cableless);
  EXPECT_EQ(cableless, 1);
  Stop(fw);
}

TEST_F(ShippedFramework, TextsPicturesAndHelpComeInTheAcceptedLanguage) {
  struct Case {
    const char* accepted;
    const char* next;          // BUTTON_NEXT
    const char* untranslated;  // SAVEFILE_NAME, a file name that no translation changes
    bool rightToLeft;
    const char* background;  // folder of BACKGROUND_IMAGE
    const char* help;        // folder of HELP_INDEX
  };
  const Case cases[] = {
      {"", "Next", "Olvex Licence", false, "/UI/00/Default/", "/Help/Default/"},
      {"de-CH", "Weiter", "Olvex Licence", false, "/UI/00/Default/", "/Help/de/"},
      {"fr,ar", "التالي", "Olvex Licence", true, "/UI/00/ar/", "/Help/ar/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    framework_test::Recorder fresh;
    Framework fw(c.accepted);
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, "WW", kQDM, &fresh, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, 0, false),
              0);
    ASSERT_TRUE(fresh.WaitFor(1));
    ASSERT_EQ(fresh.Events().front(), "Initialize 0");
    fw.End();

    EXPECT_EQ(Text(fw.GetStringEx("BUTTON_NEXT")), c.next);
    EXPECT_EQ(Text(fw.GetStringEx("SAVEFILE_NAME")), c.untranslated);
    EXPECT_EQ(fw.IsRightToLeftLanguage(), c.rightToLeft);
    EXPECT_NE(Text(fw.GetStringEx("MSG_ILLEGAL_IP_LOCAL")).find("%s"), std::string::npos);
    EXPECT_NE(Text(fw.GetResourceFilePath("BACKGROUND_IMAGE")).find(std::string(c.background) + "background.svg"),
              std::string::npos);
    EXPECT_NE(Text(fw.GetResourceFilePath("FIREWALL_IMAGE")).find("/UI/00/Default/firewall.svg"), std::string::npos);
    const std::string help = Text(fw.GetHelpFilePath("HELP_INDEX"));
    EXPECT_TRUE(help.starts_with("file://")) << help;
    EXPECT_NE(help.find(std::string(c.help) + "index.html"), std::string::npos) << help;
    EXPECT_NE(Text(fw.GetHelpFilePath("HELP_TROUBLESHOOTING")).find(std::string(c.help) + "troubleshooting.html"),
              std::string::npos);

    ASSERT_EQ(fw.Terminate(), 0);
    ASSERT_TRUE(fresh.WaitFor(2));
  }
}

}  // namespace

namespace {

// One "id" = "text"; line of a Localizable.strings file, with \" and \\ and \n read back.
bool ParseLine(const std::string& line, std::string& id, std::string& text) {
  std::size_t at = 0;
  const auto quoted = [&](std::string& out) {
    if (at >= line.size() || line[at] != '"') return false;
    out.clear();
    for (++at; at < line.size(); ++at) {
      if (line[at] == '"') return ++at, true;
      if (line[at] == '\\' && at + 1 < line.size()) {
        ++at;
        out += line[at] == 'n' ? '\n' : line[at];
      } else {
        out += line[at];
      }
    }
    return false;
  };
  if (!quoted(id) || line.compare(at, 3, " = ") != 0) return false;
  at += 3;
  return quoted(text) && line.substr(at) == ";";
}

// The program's own texts are the framework's tables, word for word, in every language.
TEST(ShippedTexts, TheProgramsStringsAreTheTablesTexts) {
  struct Case {
    const char* lproj;
    const char* accepted;
  };
  for (const Case& c : {Case{"en", ""}, Case{"de", "de"}, Case{"ar", "ar"}}) {
    SCOPED_TRACE(c.lproj);
    framework_test::Recorder receiver;
    Framework fw(c.accepted);
    ASSERT_EQ(fw.Initialize(OVEFW_APPMODE_EASY, OVEFW_CONNECTIONMODE_WIRELESS_LAN, "WW", kQDM, &receiver, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, 0, false),
              0);
    ASSERT_TRUE(receiver.WaitFor(1));
    fw.End();
    std::ifstream in(std::string(LOCALIZABLE_DIR) + "/" + c.lproj + ".lproj/Localizable.strings");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::string> texts;
    std::string line, id, text;
    while (std::getline(in, line)) {
      ASSERT_TRUE(ParseLine(line, id, text)) << line;
      EXPECT_TRUE(texts.emplace(id, text).second) << id;
    }
    // A text shows with the product put in: a printer here, as the framework is not set up for a single scanner.
    const auto shown = [&](std::string value) {
      for (const auto& [from, to] : {std::pair{"%PRODUCT%", "LBL_PRINTER"}, {"%product%", "LBL_PRINTER_S"}})
        for (std::size_t at; (at = value.find(from)) != std::string::npos;)
          value.replace(at, std::string_view(from).size(), texts[to]);
      return value;
    };
    for (const auto& [key, value] : texts) EXPECT_EQ(Text(fw.GetStringEx(key.c_str())), shown(value)) << key;
    EXPECT_GT(texts.size(), 250u);
    EXPECT_TRUE(texts.contains("ERROR_REBOOTPOLLING_NOT_BROADCAST_WIRELESS"));  // a text with quotes in it
    if (std::string_view(c.lproj) == "en") {
      EXPECT_NE(texts["ERROR_SETDETAIL"].find("%product%"), std::string::npos);  // a text with the product in it
    }
    ASSERT_EQ(fw.Terminate(), 0);
    ASSERT_TRUE(receiver.WaitFor(2));
  }
}

}  // namespace

namespace {

// The ids and texts of one source table, in its order.
std::vector<std::pair<std::string, std::string>> SourceTexts(const std::string& language) {
  std::ifstream in(test::SourceFolder() / "netsetup/framework/resources/strings" / (language + ".xml"));
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  static const std::regex entry(R"re(<s id="([^"]+)">([^<]*)</s>)re");
  std::vector<std::pair<std::string, std::string>> texts;
  for (auto it = std::sregex_iterator(all.begin(), all.end(), entry); it != std::sregex_iterator(); ++it)
    texts.emplace_back((*it)[1], (*it)[2]);
  return texts;
}

// What the program fills in, each as often as the text has it.
std::multiset<std::string> Placeholders(const std::string& text) {
  static const std::regex placeholder("%[0-9]|%s|%d|%PRODUCT%|%product%");
  std::multiset<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder); it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

// A translation says every text of the English table, in its order, with the same placeholders. Left out are only
// the ids that are names or marks, the same in every language: a file name, the name of the program's shortcut, the
// mark of an empty cell and the names of standards.
TEST(ShippedTexts, EveryTranslationSaysEveryTextWithTheSamePlaceholders) {
  const std::set<std::string> names = {"NIFLIST_ITEM_NONE", "SAVEFILE_NAME", "TEXT_SHORTCUT", "TEXT_USB",
                                       "TEXT_WEP",          "TEXT_WPA_AES",  "TEXT_WPA_TKIP"};
  const auto english = SourceTexts("Default");
  ASSERT_GT(english.size(), 250u);
  for (const char* language : {"de", "ar"}) {
    SCOPED_TRACE(language);
    std::vector<std::pair<std::string, std::string>> expected;
    for (const auto& entry : english)
      if (!names.contains(entry.first)) expected.push_back(entry);
    const auto translated = SourceTexts(language);
    ASSERT_EQ(translated.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
      const auto& [id, text] = translated[k];
      ASSERT_EQ(id, expected[k].first);
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_EQ(Placeholders(text), Placeholders(expected[k].second)) << id;
    }
  }
}

}  // namespace
