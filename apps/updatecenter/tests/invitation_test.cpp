// The invitation sheets' logic without a window: the questionnaire's pages and answers, the research sheet's
// states, and the invitation page it chooses.
#include <gtest/gtest.h>

#include "apps/updatecenter/invitation_sheets.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/values.h"

namespace updatecenter {
namespace {

using platform::PropertyList;

// Translator given to the sheets in place of a language table: it returns the key in brackets, so
// an expected title such as "[APT.14]" tells which key the code asked for.
std::string Key(std::string_view key) { return "[" + std::string(key) + "]"; }

// Facts about the machine under the test's control: the country can be changed, while both
// languages stay EN and the time zone is never American.
class Country : public update::InformationFacts {
 public:
  // Read afresh at each CountryCode call, so a test may assign it halfway and the next call sees
  // the new country. The tests use DE where the questionnaire is shown and US where it is not.
  std::string country = "DE";
  std::optional<std::string> CountryCode() override { return country; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return false; }
};

// Registers a pointer to its own member, so TearDown must withdraw it before the fixture is
// destroyed. gtest builds a new fixture for each test, which therefore starts with DE again
// whatever the last one assigned.
class Sheets : public ::testing::Test {
 protected:
  void SetUp() override { update::SetInformationFacts(&information); }
  void TearDown() override { update::SetInformationFacts(nullptr); }
  Country information;
};

// The opening of the answer documents. The tests compare whole documents as text, so the line ends
// here count as much as the elements.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
    "<Questionnaire xmlns=\"http://schemas.olvex.example/applet/Questionnaire/v200\">\n";

// Walks the short route: purpose and number of users on the first page, then what is printed, sex
// and year of birth on the second.
TEST_F(Sheets, FamilyUseHasTwoPagesAndAnswersAsPersonal) {
  Questionnaire page(Key);
  // With nothing chosen there is no page counter yet. The title of the cancel button depends on
  // the page: APT.14 on the first, APT.20 on the second, where the same button means Back.
  EXPECT_FALSE(page.CanGoNextPage());
  EXPECT_EQ(page.CancelButtonTitle(), "[APT.14]");
  EXPECT_EQ(page.StringFromPageIndex(), "");
  // The first number is the tag of a group of cells, the second the cell chosen in it. Here 102 in
  // 101 becomes Family in the document below, and 203 in 201 becomes 2to5.
  page.SelectCell(101, 102);
  EXPECT_FALSE(page.CanGoNextPage()) << "the number of users is still open";
  page.SelectCell(201, 203);
  ASSERT_TRUE(page.CanGoNextPage());
  // Two different questions: CanGoNextPage asks whether this page is answered, HasNextPage whether
  // another follows. On the last page the first can be true while the second is false, which is
  // when the answers are complete.
  ASSERT_TRUE(page.HasNextPage());
  page.GotoNextPage();
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 1);
  EXPECT_EQ(page.StringFromPageIndex(), "( 2 / 2 )");
  EXPECT_FALSE(page.HasNextPage());
  EXPECT_EQ(page.CancelButtonTitle(), "[APT.20]");
  page.SetChecked(302, true);
  page.SelectCell(401, 403);
  EXPECT_FALSE(page.CanGoNextPage()) << "no year while the pop-up holds only its placeholder";
  // The list of years is filled when the pop-up is first opened, and the result tells whether it
  // was filled now. It then holds the placeholder and the 76 years from 1925 to 2000, 77 items in
  // all.
  ASSERT_TRUE(page.PopupWillPop(501));
  ASSERT_EQ(page.PopupItems(501).size(), 77u);
  EXPECT_EQ(page.PopupItems(501)[0], "[APT.16]");
  EXPECT_EQ(page.PopupItems(501)[76], "2000");
  EXPECT_FALSE(page.PopupWillPop(501)) << "a filled list is not filled again";
  // With the placeholder at index 0, item i is the year 1924 + i: index 56 gives 1980, the
  // YearOfBirth expected below.
  page.SelectPopupItem(501, 56);
  EXPECT_TRUE(page.CanGoNextPage());
  page.SelectPopupItem(501, 0);
  EXPECT_FALSE(page.CanGoNextPage()) << "the placeholder is no answer";
  page.SelectPopupItem(501, 56);
  // Boxes left alone are written as 0, not left out, and no element of the business pages appears
  // for personal use.
  EXPECT_EQ(page.QuestionnaireDataModel().AppletQuestionAnswerXML(),
            kHead +
                "<QuestionnaireType>Personal</QuestionnaireType>\n<PurposeOfUse>Family</PurposeOfUse>\n"
                "<NumberOfUser>2to5</NumberOfUser>\n<PrintContentPersonal-EMail>0</PrintContentPersonal-EMail>\n"
                "<PrintContentPersonal-Photo>1</PrintContentPersonal-Photo>\n"
                "<PrintContentPersonal-Web>0</PrintContentPersonal-Web>\n"
                "<PrintContentPersonal-Other>0</PrintContentPersonal-Other>\n<Sex>Woman</Sex>\n"
                "<YearOfBirth>1980</YearOfBirth>\n</Questionnaire>\n");
  EXPECT_EQ(page.QuestionnaireDataModel().AppletQuestionAnswerXML(true), std::nullopt)
      << "no answers leave where the questionnaire is not used";
  page.GotoPreviousPage();
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 0);
}

// Walks the long route of business use, then goes back and forth to show that answers outlive
// leaving their page.
TEST_F(Sheets, OtherUseHasThreePagesAndBackKeepsTheAnswers) {
  Questionnaire page(Key);
  page.SelectCell(101, 105);
  page.SelectCell(201, 206);
  page.GotoNextPage();
  // The tab index names a fixed page and the counter a place on the route: the business route
  // skips tab 1, so tab 2 is the second page of three.
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 2);
  EXPECT_EQ(page.StringFromPageIndex(), "( 2 / 3 )");
  // The boxes' tags follow the order of the elements in the document: 601 is the first, EMail, and
  // 605 the fifth, EnterpriseSoftware.
  page.SetChecked(601, true);
  page.SetChecked(605, true);
  ASSERT_TRUE(page.PopupWillPop(901));
  EXPECT_EQ(page.PopupItems(901).back(), "[APT.912]");
  // The visible titles go through the translator, but the document takes a fixed key chosen by
  // index: 8 is written as Finance in any language.
  page.SelectPopupItem(901, 8);
  ASSERT_TRUE(page.CanGoNextPage());
  page.GotoNextPage();
  EXPECT_EQ(page.StringFromPageIndex(), "( 3 / 3 )");
  EXPECT_FALSE(page.HasNextPage());
  // These answers are set before going back, so the check after the return to this page shows that
  // they were kept too.
  page.SelectCell(801, 803);
  page.SelectCell(701, 703);
  page.SelectCell(701, 999);  // no cell of that matrix: ignored
  page.GotoPreviousPage();
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 2);
  EXPECT_TRUE(page.CanGoNextPage()) << "Back keeps the answers of the page";
  page.GotoNextPage();
  EXPECT_TRUE(page.CanGoNextPage());
  EXPECT_EQ(page.QuestionnaireDataModel().AppletQuestionAnswerXML(),
            kHead +
                "<QuestionnaireType>Business</QuestionnaireType>\n<PurposeOfUse>Enterprise</PurposeOfUse>\n"
                "<NumberOfUser>21AndOver</NumberOfUser>\n"
                "<PrintContentBusiness-EMail>1</PrintContentBusiness-EMail>\n"
                "<PrintContentBusiness-Quotation>0</PrintContentBusiness-Quotation>\n"
                "<PrintContentBusiness-Graph>0</PrintContentBusiness-Graph>\n"
                "<PrintContentBusiness-Drawing>0</PrintContentBusiness-Drawing>\n"
                "<PrintContentBusiness-EnterpriseSoftware>1</PrintContentBusiness-EnterpriseSoftware>\n"
                "<PrintContentBusiness-Leaflet>0</PrintContentBusiness-Leaflet>\n"
                "<PrintContentBusiness-Photo>0</PrintContentBusiness-Photo>\n"
                "<PrintContentBusiness-Other>0</PrintContentBusiness-Other>\n"
                "<CategoryOfIndustry>Finance</CategoryOfIndustry>\n<NumberOfPrinter>2to5</NumberOfPrinter>\n"
                "<PurchaseRouteBusiness>Online</PurchaseRouteBusiness>\n</Questionnaire>\n");
  // Back follows the route, not the index: from tab 2 it goes straight to tab 0, since tab 1
  // belongs to personal use.
  page.GotoPreviousPage();
  page.GotoPreviousPage();
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 0);
}

TEST_F(Sheets, AMissingAnswerGivesTheFallbackDocument) {
  Questionnaire page(Key);
  page.SelectCell(101, 103);
  page.SelectCell(201, 202);
  // A copy of the answers, so the reset below does not touch the page. It verifies although the
  // second page was never answered: VerifyModel looks for fields without a value, not for
  // questions left open.
  AppletQuestionnaireDataModel model = page.QuestionnaireDataModel();
  EXPECT_TRUE(model.VerifyModel());
  model.businessQuotation.reset();
  EXPECT_FALSE(model.VerifyModel());
  const std::string fallback = AppletQuestionnaireDataModel::CreateUnknownQuestionAnswerXML();
  // One field without a value replaces the whole document by the fallback, not just the element
  // concerned.
  EXPECT_EQ(model.AppletQuestionAnswerXML(), fallback);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(fallback.rfind(kHead, 0), 0u);
  // Unlike a real answer, the fallback holds the personal and the business elements together, with
  // Unknown for choices, 0 for boxes and 1925 for the year. The searched texts span neighbouring
  // elements, which checks their order as well.
  EXPECT_NE(fallback.find("<NumberOfUser>Unknown</NumberOfUser>\n<PrintContentPersonal-EMail>0"), std::string::npos);
  EXPECT_NE(fallback.find("<Sex>Unknown</Sex>\n<YearOfBirth>1925</YearOfBirth>\n<PrintContentBusiness-EMail>0"),
            std::string::npos);
  EXPECT_NE(fallback.find("<PurchaseRouteBusiness>Unknown</PurchaseRouteBusiness>\n</Questionnaire>\n"),
            std::string::npos);
  // Index 0 is the placeholder and gives Unknown; so does 12, which names no category, instead of
  // failing.
  EXPECT_EQ(Questionnaire::ConvertJobCategoryKeyFromIndex(0), "Unknown");
  EXPECT_EQ(Questionnaire::ConvertJobCategoryKeyFromIndex(10), "MarineProduction");
  EXPECT_EQ(Questionnaire::ConvertJobCategoryKeyFromIndex(12), "Unknown");
  // A tag that the page does not know still yields a text, so the result can be dereferenced here.
  EXPECT_EQ(*page.ValueForTagID(42).As<std::string>(), "Unknown");
}

// Records what the sheet asks of its window in the order of the calls, so that a step too many
// shows as well as one left out.
class SheetView : public ResearchSheetView {
 public:
  // The states loaded: 0 is the invitation, 1 the questionnaire, 2 the progress page.
  std::vector<int> states;
  std::vector<int> closed;
  int changes = 0;
  void LoadView(int state) override { states.push_back(state); }
  void QuestionnaireDidChange() override { ++changes; }
  void CloseSheet(int code) override { closed.push_back(code); }
};

TEST_F(Sheets, ResearchSheetGoesFromInvitationThroughQuestionnaireToInstall) {
  SheetView view;
  int installs = 0;
  // The comma expression counts the call and then reports success; a result of false would close
  // the sheet with kInstallFailed.
  ResearchSheet sheet(view, Key, [&] { return ++installs, true; });
  sheet.InitializeSetup();
  // ButtonsOf answers for the state it is given, not the current one, so all three can be checked
  // while the invitation is shown.
  EXPECT_EQ(sheet.ButtonsOf(0).ok, "[Invitation.Applet.Accept]");
  EXPECT_EQ(sheet.ButtonsOf(1).checkBoxHidden, true);
  EXPECT_FALSE(sheet.ButtonsOf(2).enabled);
  EXPECT_FALSE(sheet.ButtonsOf(2).ok) << "the progress page keeps the titles it finds";
  sheet.PushOK();
  EXPECT_EQ(sheet.ViewState(), 1);
  // This reference is used again after the second InitializeSetup, so the sheet must go on using
  // the same questionnaire object.
  Questionnaire& page = sheet.QuestionnairePage();
  page.SelectCell(101, 102);
  page.SelectCell(201, 202);
  // In the questionnaire, OK means Next while a page follows, and Cancel means Back on a later
  // page; neither closes the sheet there.
  sheet.PushOK();
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 1);
  sheet.PushCancel();  // Back
  EXPECT_EQ(page.CurrentTabViewItemIndex(), 0);
  EXPECT_TRUE(view.closed.empty());
  sheet.PushOK();
  page.SetChecked(301, true);
  page.SelectCell(401, 402);
  page.PopupWillPop(501);
  page.SelectPopupItem(501, 1);
  // OK on the last page keeps the answers, installs once and closes with 1. Turning the
  // questionnaire's pages loads no view, so the states are just 0, 1 and 2.
  sheet.PushOK();
  EXPECT_EQ(sheet.ViewState(), 2);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(view.closed, std::vector<int>{1});
  EXPECT_EQ(view.states, (std::vector<int>{0, 1, 2}));
  const auto answer = update::InvitationInfoManager::Shared().AppletQuestionnairAnswer();
  ASSERT_TRUE(answer);
  EXPECT_NE(answer->find("<YearOfBirth>1925</YearOfBirth>"), std::string::npos);

  // The sheet is used again from its first page; Decline closes with 0, and so does Cancel on the first question.
  sheet.InitializeSetup();
  EXPECT_EQ(page.SelectedCell(101), 0) << "the answers of the last run are gone";
  sheet.PushCancel();
  sheet.InitializeSetup();
  sheet.PushOK();
  sheet.PushCancel();
  EXPECT_EQ(view.closed, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(installs, 1);
}

TEST_F(Sheets, WhereTheQuestionnaireIsNotUsedAcceptInstallsAtOnceWithoutAnswers) {
  information.country = "US";
  // Puts an earlier answer into the shared manager, so that the empty text found at the end proves
  // it was overwritten.
  update::InvitationInfoManager::Shared().SetAppletQuestionnairAnswer("<old/>");
  SheetView view;
  int installs = 0;
  ResearchSheet sheet(view, Key, [&] { return ++installs, true; });
  sheet.InitializeSetup();
  sheet.PushOK();
  // State 1 is passed over: accepting leads straight from the invitation to the install.
  EXPECT_EQ(view.states, (std::vector<int>{0, 2}));
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(view.closed, std::vector<int>{1});
  // An install that fails closes the sheet as such, for the window to tell.
  SheetView failing;
  ResearchSheet refused(failing, Key, [] { return false; });
  refused.InitializeSetup();
  refused.PushOK();
  EXPECT_EQ(failing.closed, std::vector<int>{ResearchSheet::kInstallFailed});
  information.country = "DE";
  // An empty optional would not equal an empty text, so this also shows that a value is present.
  EXPECT_EQ(update::InvitationInfoManager::Shared().AppletQuestionnairAnswer(), "");
}

TEST_F(Sheets, InvitationPageByCountryAndLanguage) {
  PropertyList info{PropertyList::Dictionary{}};
  info.Set("countryIDforOAI", update::TextArray({"SG", "MY"}));
  PropertyList normal{PropertyList::Dictionary{}}, oai{PropertyList::Dictionary{}};
  normal.Set("EN", update::Text("https://pages.example/en.html"));
  normal.Set("FR", update::Text("https://pages.example/fr.html"));
  oai.Set("EN", update::Text("https://pages.example/oai-en.html"));
  info.Set("bannerURL", normal);
  info.Set("bannerURLforOAI", oai);
  // Makes a translator that knows only the language code and returns other keys unchanged. The
  // code is captured by copy, because the parameter is gone once the translator is returned.
  const auto language = [](std::string code) {
    return [code](std::string_view key) { return key == "LanguageCode" ? code : std::string(key); };
  };
  struct Case {
    std::string country, language, page;
  } cases[] = {
      {"DE", "EN", "https://pages.example/en.html"},
      {"DE", "FR", "https://pages.example/fr.html"},
      {"SG", "EN", "https://pages.example/oai-en.html"},
      {"SG", "FR", "http://support.olvex.example/Prinalyze/EN_1406.html"},
      {"DE", "JA", "http://support.olvex.example/Prinalyze/EN_1406.html"},
  };
  // Singapore is on the list, so its pages come from bannerURLforOAI alone: FR is missing there
  // and leads to the English default, not to the French page of bannerURL. JA is in neither
  // dictionary and ends there too.
  for (const Case& c : cases) {
    information.country = c.country;
    EXPECT_EQ(BannerURLWithInvitationInfo(info, language(c.language)), c.page) << c.country << " " << c.language;
  }
  EXPECT_EQ(DefaultBannerURL(1), "http://support.olvex.example/Prinalyze/JP_1406.html");
  EXPECT_EQ(DefaultBannerURL(11), "http://support.olvex.example/Prinalyze/TW_1406.html");
  EXPECT_EQ(DefaultBannerURL(12), "http://support.olvex.example/Prinalyze/EN_1406.html");
  // Without the updater's information file the default page of the updater's language is shown.
  EXPECT_EQ(BannerURL(language("FR")), "http://support.olvex.example/Prinalyze/FR_1406.html");
}

// The upper bound is included when a step meets it: 1 to 6 by 2 stops at 5, as 7 would pass it. A
// step of 0, which would never arrive, and a start above the end both give an empty list.
TEST(Numbers, ArrayOfNumbers) {
  EXPECT_EQ(ArrayOfNumbers(1925, 1928, 1), (std::vector<std::string>{"1925", "1926", "1927", "1928"}));
  EXPECT_EQ(ArrayOfNumbers(1, 6, 2), (std::vector<std::string>{"1", "3", "5"}));
  EXPECT_TRUE(ArrayOfNumbers(1, 6, 0).empty());
  EXPECT_TRUE(ArrayOfNumbers(5, 1, 1).empty());
}

}  // namespace
}  // namespace updatecenter
