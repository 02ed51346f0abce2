// The logic of the two invitation sheets beneath their windows: the research sheet with its invitation page,
// questionnaire and progress page, the questionnaire's answers as the document handed to the research programme,
// and the registration sheet. Controls are known by their tags; the texts of a tag are "APT.TAG".
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace updatecenter {

using Localizer = std::function<std::string(std::string_view key)>;

// The decimal texts of first, first + step, ... up to and including last; nothing for a step that is not positive.
std::vector<std::string> ArrayOfNumbers(int first, int last, int step);

// The answers of the questionnaire.
class AppletQuestionnaireDataModel {
 public:
  using Text = std::optional<std::string>;
  using Flag = std::optional<bool>;
  Text questionnaireType, purposeOfUse, numberOfUser, gender, birth, jobCategory, numberOfPrinter, purchaseRoute;
  Flag personalEmail, personalPhoto, personalWeb, personalOther;
  Flag businessEmail, businessQuotation, businessGraph, businessDrawing, businessEnterpriseSoftware, businessLeaflet,
      businessPhoto, businessOther;

  // Nothing where the questionnaire is not used; the fallback document when an answer is missing.
  std::optional<std::string> AppletQuestionAnswerXML(bool restrictedArea) const;
  std::optional<std::string> AppletQuestionAnswerXML() const { return AppletQuestionAnswerXML(false); }
  static std::string CreateUnknownQuestionAnswerXML();
  bool VerifyModel() const;
  // One line per answer, for debugging; never written to a log.
  std::string Description() const;
};

// The questionnaire page: which cell of each radio group, which check boxes and which pop-up items are chosen, on
// which of its four pages the person is, and where Next and Back lead.
class Questionnaire {
 public:
  explicit Questionnaire(Localizer localized);

  // Every control off, each pop-up holding only its placeholder, the first page shown.
  void InitializeControls();
  void SelectCell(int matrix, int cell);
  void SetChecked(int box, bool on);
  void SelectPopupItem(int popup, int index);
  // A pop-up is about to open: the year and the industry lists are filled the first time. True when filled now.
  bool PopupWillPop(int popup);
  const std::vector<std::string>& PopupItems(int popup) const;
  int SelectedCell(int matrix) const;
  bool IsChecked(int box) const;
  int SelectedPopupIndex(int popup) const;

  int CurrentTabViewItemIndex() const { return tab_; }
  bool IsPersonalUse() const;
  bool CanGoNextPage() const;
  bool HasPreviousPage() const;
  bool HasNextPage() const;
  void GotoPreviousPage();
  void GotoNextPage();
  // "( 2 / 3 )" and the like; empty on the first page.
  std::string StringFromPageIndex() const;
  // The texts of the Next and Back (or Cancel) buttons as the page stands.
  std::string NextButtonTitle() const;
  std::string CancelButtonTitle() const;
  std::string LocalizedStringForTagID(int tag) const;

  // A matrix's chosen identifier, a box's state, the year's text, the industry's name; "Unknown" for other tags.
  platform::PropertyList ValueForTagID(int tag) const;
  AppletQuestionnaireDataModel QuestionnaireDataModel() const;

  static std::string IdentifierFromTagID(int cell);
  static std::string ConvertJobCategoryKeyFromIndex(int index);
  static const std::vector<int>& CellsOf(int matrix);

 private:
  bool IsCheckedOneOrMoreFromTagIDs(std::initializer_list<int> tags) const;
  bool IsPopupButtonSelectedForTagID(int tag) const;
  bool IsMatrixSelectedForTagID(int tag) const;

  Localizer localized_;
  int tab_ = 0;
  std::map<int, int> cells_;
  std::set<int> checked_;
  std::map<int, std::vector<std::string>> popupItems_;
  std::map<int, int> popupIndex_;
};

// What the research sheet asks of its window.
class ResearchSheetView {
 public:
  virtual ~ResearchSheetView() = default;
  // Shows the page of the state (0 invitation, 1 questionnaire, 2 progress) with its buttons.
  virtual void LoadView(int state) = 0;
  // The questionnaire's page or the buttons it drives have changed.
  virtual void QuestionnaireDidChange() = 0;
  virtual void CloseSheet(int code) = 0;
};

class ResearchSheet {
 public:
  // What the sheet closes with: declined 0, the research application installed 1, or this when it could not be.
  static constexpr int kInstallFailed = 2;
  // `install` downloads and installs the research application and returns when that is over; tests give their own.
  ResearchSheet(ResearchSheetView& view, Localizer localized, std::function<bool()> install = {});

  // Back to the invitation page, with the banner of this run.
  void InitializeSetup();
  int ViewState() const { return state_; }
  const std::string& InvitationURL() const { return invitationUrl_; }
  Questionnaire& QuestionnairePage() { return questionnaire_; }

  void PushOK();
  void PushCancel();
  void PushDoNotShowThisMessageAgain();

  // What a page does to the buttons below it: new titles and the check box shown or hidden, or, where absent, as
  // they were.
  struct Buttons {
    std::optional<std::string> ok, cancel;
    bool enabled = true;
    std::optional<bool> checkBoxHidden;
  };
  Buttons ButtonsOf(int state) const;
  std::string ProductText() const;
  std::string SerialText() const;

 private:
  void InstallAppletOperation();

  ResearchSheetView& view_;
  Localizer localized_;
  std::function<bool()> install_;
  Questionnaire questionnaire_;
  int state_ = 0;
  std::string invitationUrl_;
};

// The invitation page: from "InvitationInfo" of the updater's own information file, else the default page of the
// updater's language.
std::string BannerURL(const Localizer& localized);
std::string BannerURLWithInvitationInfo(const platform::PropertyList& info, const Localizer& localized);
// The default page of a language number, on the maker's support web server.
std::string DefaultBannerURL(int languageNumber);

// The registration sheet: a connected model, its serial, and the registration page in the browser.
class RegistrationSheet {
 public:
  std::vector<std::string> ModelList() const;
  // The serial text of the chosen model; empty when it has none, and the field is hidden.
  std::string SerialText(const std::string& model, const Localizer& localized) const;
  // Opens the page of the chosen model; the sheet then closes with 1.
  static void PushOK(const std::string& model);
};

// The updater's preferences that the invitation check reads and writes.
void InstallInvitationPreferences();

}  // namespace updatecenter
