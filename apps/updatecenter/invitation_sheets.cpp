#include "apps/updatecenter/invitation_sheets.h"

#include <algorithm>

#include "apps/updatecenter/preferences.h"
#include "update/devices/api/devices.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/values.h"

#ifndef OLVEX_SCHEMA_HOST
#define OLVEX_SCHEMA_HOST "schemas.olvex.example"
#endif
#ifndef OLVEX_SUPPORT_WEB_HOST
#define OLVEX_SUPPORT_WEB_HOST "support.olvex.example"
#endif

namespace updatecenter {
namespace {

using platform::PropertyList;

constexpr int kPurposeOfUse = 101, kFamily = 102, kNumberOfUser = 201, kGender = 401, kYearOfBirth = 501;
constexpr int kPurchaseRoute = 701, kNumberOfPrinter = 801, kCategoryOfIndustry = 901;
constexpr int kCancelFirstPage = 14, kNextButton = 15, kPlaceholder = 16, kCancelWithPrevious = 20;
constexpr int kPersonalBoxes[] = {301, 302, 303, 304};
constexpr int kBusinessBoxes[] = {601, 602, 603, 604, 605, 606, 607, 608};
const std::string kUnknown = "Unknown";

std::string Bit(const AppletQuestionnaireDataModel::Flag& flag) { return flag.value_or(false) ? "1" : "0"; }
std::string Yes(const AppletQuestionnaireDataModel::Flag& flag) { return flag.value_or(false) ? "YES" : "NO"; }

std::string Element(std::string_view name, const std::string& value) {
  return "<" + std::string(name) + ">" + value + "</" + std::string(name) + ">\n";
}

std::string Head() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Questionnaire xmlns=\"http://" OLVEX_SCHEMA_HOST
         "/applet/Questionnaire/v200\">\n";
}

constexpr std::string_view kTail = "</Questionnaire>\n";

}  // namespace

std::vector<std::string> ArrayOfNumbers(int first, int last, int step) {
  std::vector<std::string> numbers;
  if (step <= 0) return numbers;
  for (long value = first; value <= last; value += step) numbers.push_back(std::to_string(value));
  return numbers;
}

// Answers.

bool AppletQuestionnaireDataModel::VerifyModel() const {
  if (!questionnaireType || !purposeOfUse || !numberOfUser) return false;
  if (*questionnaireType == "Personal") {
    return personalEmail && personalPhoto && personalWeb && personalOther && gender && birth;
  }
  return businessEmail && businessQuotation && businessGraph && businessDrawing && businessEnterpriseSoftware &&
         businessLeaflet && businessPhoto && businessOther && jobCategory && numberOfPrinter && purchaseRoute;
}

std::optional<std::string> AppletQuestionnaireDataModel::AppletQuestionAnswerXML(bool restrictedArea) const {
  if (restrictedArea) return std::nullopt;
  if (!VerifyModel()) {
    update::WriteLog("failed to verify questionnaire model.");
    return CreateUnknownQuestionAnswerXML();
  }
  std::string text = Head();
  text += Element("QuestionnaireType", *questionnaireType);
  text += Element("PurposeOfUse", *purposeOfUse);
  text += Element("NumberOfUser", *numberOfUser);
  if (*questionnaireType == "Personal") {
    text += Element("PrintContentPersonal-EMail", Bit(personalEmail));
    text += Element("PrintContentPersonal-Photo", Bit(personalPhoto));
    text += Element("PrintContentPersonal-Web", Bit(personalWeb));
    text += Element("PrintContentPersonal-Other", Bit(personalOther));
    text += Element("Sex", *gender);
    text += Element("YearOfBirth", *birth);
  } else {
    text += Element("PrintContentBusiness-EMail", Bit(businessEmail));
    text += Element("PrintContentBusiness-Quotation", Bit(businessQuotation));
    text += Element("PrintContentBusiness-Graph", Bit(businessGraph));
    text += Element("PrintContentBusiness-Drawing", Bit(businessDrawing));
    text += Element("PrintContentBusiness-EnterpriseSoftware", Bit(businessEnterpriseSoftware));
    text += Element("PrintContentBusiness-Leaflet", Bit(businessLeaflet));
    text += Element("PrintContentBusiness-Photo", Bit(businessPhoto));
    text += Element("PrintContentBusiness-Other", Bit(businessOther));
    text += Element("CategoryOfIndustry", *jobCategory);
    text += Element("NumberOfPrinter", *numberOfPrinter);
    text += Element("PurchaseRouteBusiness", *purchaseRoute);
  }
  return text + std::string(kTail);
}

std::string AppletQuestionnaireDataModel::CreateUnknownQuestionAnswerXML() {
  std::string text = Head();
  for (const char* name : {"QuestionnaireType", "PurposeOfUse", "NumberOfUser"}) text += Element(name, kUnknown);
  for (const char* name : {"PrintContentPersonal-EMail", "PrintContentPersonal-Photo", "PrintContentPersonal-Web",
                           "PrintContentPersonal-Other"}) {
    text += Element(name, "0");
  }
  text += Element("Sex", kUnknown);
  text += Element("YearOfBirth", "1925");
  for (const char* name :
       {"PrintContentBusiness-EMail", "PrintContentBusiness-Quotation", "PrintContentBusiness-Graph",
        "PrintContentBusiness-Drawing", "PrintContentBusiness-EnterpriseSoftware", "PrintContentBusiness-Leaflet",
        "PrintContentBusiness-Photo", "PrintContentBusiness-Other"}) {
    text += Element(name, "0");
  }
  for (const char* name : {"CategoryOfIndustry", "NumberOfPrinter", "PurchaseRouteBusiness"}) {
    text += Element(name, kUnknown);
  }
  return text + std::string(kTail);
}

std::string AppletQuestionnaireDataModel::Description() const {
  const auto text = [](const Text& value) { return value.value_or("(null)"); };
  return "Questionnaire Type = " + text(questionnaireType) + "\nPurpose Of Use = " + text(purposeOfUse) +
         "\nNumber Of User = " + text(numberOfUser) + "\nPersonal EMail = " + Yes(personalEmail) +
         "\nPersonal Photo = " + Yes(personalPhoto) + "\nPersonal Web = " + Yes(personalWeb) +
         "\nPersonal Other = " + Yes(personalOther) + "\nGender = " + text(gender) + "\nBirth = " + text(birth) +
         "\nBusiness EMail = " + Yes(businessEmail) + "\nBusiness Quotation = " + Yes(businessQuotation) +
         "\nBusiness Graph = " + Yes(businessGraph) + "\nBusiness Drawing = " + Yes(businessDrawing) +
         "\nBusiness Enterprise Software = " + Yes(businessEnterpriseSoftware) +
         "\nBusiness Leaflet = " + Yes(businessLeaflet) + "\nBusiness Photo = " + Yes(businessPhoto) +
         "\nBusiness Other = " + Yes(businessOther) + "\nJob Category = " + text(jobCategory) +
         "\nNumber Of Printer = " + text(numberOfPrinter) + "\nPurchase Route = " + text(purchaseRoute) + "\n";
}

// The questionnaire.

Questionnaire::Questionnaire(Localizer localized) : localized_(std::move(localized)) { InitializeControls(); }

const std::vector<int>& Questionnaire::CellsOf(int matrix) {
  static const std::map<int, std::vector<int>> cells = {
      {kPurposeOfUse, {102, 103, 104, 105}},  {kNumberOfUser, {202, 203, 204, 205, 206}}, {kGender, {402, 403}},
      {kPurchaseRoute, {702, 703, 704, 705}}, {kNumberOfPrinter, {802, 803, 804, 805}},
  };
  static const std::vector<int> none;
  const auto found = cells.find(matrix);
  return found == cells.end() ? none : found->second;
}

std::string Questionnaire::IdentifierFromTagID(int cell) {
  static const std::map<int, std::string> identifiers = {
      {102, "Family"},
      {103, "HomeBusiness"},
      {104, "FamilyHomeBusiness"},
      {105, "Enterprise"},
      {202, "1"},
      {203, "2to5"},
      {204, "6to10"},
      {205, "11to20"},
      {206, "21AndOver"},
      {402, "Man"},
      {403, "Woman"},
      {702, "InStore"},
      {703, "Online"},
      {704, "SalesAgency"},
      {705, "Other"},
      {802, "1"},
      {803, "2to5"},
      {804, "6to10"},
      {805, "11AndOver"},
  };
  const auto found = identifiers.find(cell);
  return found == identifiers.end() ? kUnknown : found->second;
}

std::string Questionnaire::ConvertJobCategoryKeyFromIndex(int index) {
  static const char* const categories[] = {"Government", "Utilities",        "Construction", "Manufacture",
                                           "Transport",  "Wholesale",        "Food",         "Finance",
                                           "Healthcare", "MarineProduction", "Other"};
  if (index < 1 || index > 11) return kUnknown;
  return categories[index - 1];
}

std::string Questionnaire::LocalizedStringForTagID(int tag) const {
  const std::string key = "APT." + std::to_string(tag);
  return localized_ ? localized_(key) : key;
}

void Questionnaire::InitializeControls() {
  cells_.clear();
  checked_.clear();
  popupIndex_.clear();
  popupItems_.clear();
  for (int popup : {kYearOfBirth, kCategoryOfIndustry}) {
    popupItems_[popup] = {LocalizedStringForTagID(kPlaceholder)};
    popupIndex_[popup] = 0;
  }
  tab_ = 0;
}

void Questionnaire::SelectCell(int matrix, int cell) {
  const std::vector<int>& cells = CellsOf(matrix);
  if (std::find(cells.begin(), cells.end(), cell) == cells.end()) return;
  cells_[matrix] = cell;
}

void Questionnaire::SetChecked(int box, bool on) {
  if (on) {
    checked_.insert(box);
  } else {
    checked_.erase(box);
  }
}

void Questionnaire::SelectPopupItem(int popup, int index) {
  const auto items = popupItems_.find(popup);
  if (items == popupItems_.end() || index < 0 || index >= static_cast<int>(items->second.size())) return;
  popupIndex_[popup] = index;
}

bool Questionnaire::PopupWillPop(int popup) {
  const auto items = popupItems_.find(popup);
  if (items == popupItems_.end() || items->second.size() > 2) return false;
  std::vector<std::string> filled = {LocalizedStringForTagID(kPlaceholder)};
  if (popup == kYearOfBirth) {
    for (std::string& year : ArrayOfNumbers(1925, 2000, 1)) filled.push_back(std::move(year));
  } else {
    for (int tag = 902; tag <= 912; ++tag) filled.push_back(LocalizedStringForTagID(tag));
  }
  items->second = std::move(filled);
  return true;
}

const std::vector<std::string>& Questionnaire::PopupItems(int popup) const {
  static const std::vector<std::string> none;
  const auto items = popupItems_.find(popup);
  return items == popupItems_.end() ? none : items->second;
}

int Questionnaire::SelectedCell(int matrix) const {
  const auto cell = cells_.find(matrix);
  return cell == cells_.end() ? 0 : cell->second;
}

bool Questionnaire::IsChecked(int box) const { return checked_.count(box) > 0; }

int Questionnaire::SelectedPopupIndex(int popup) const {
  const auto index = popupIndex_.find(popup);
  return index == popupIndex_.end() ? 0 : index->second;
}

bool Questionnaire::IsCheckedOneOrMoreFromTagIDs(std::initializer_list<int> tags) const {
  return std::any_of(tags.begin(), tags.end(), [this](int tag) { return IsChecked(tag); });
}

bool Questionnaire::IsPopupButtonSelectedForTagID(int tag) const {
  return PopupItems(tag).size() > 1 && SelectedPopupIndex(tag) != 0;
}

bool Questionnaire::IsMatrixSelectedForTagID(int tag) const { return SelectedCell(tag) != 0; }

bool Questionnaire::IsPersonalUse() const { return SelectedCell(kPurposeOfUse) == kFamily; }

bool Questionnaire::CanGoNextPage() const {
  switch (tab_) {
    case 0: return IsMatrixSelectedForTagID(kPurposeOfUse) && IsMatrixSelectedForTagID(kNumberOfUser);
    case 1:
      return IsCheckedOneOrMoreFromTagIDs({301, 302, 303, 304}) && IsPopupButtonSelectedForTagID(kYearOfBirth) &&
             IsMatrixSelectedForTagID(kGender);
    case 2:
      return IsCheckedOneOrMoreFromTagIDs({601, 602, 603, 604, 605, 606, 607, 608}) &&
             IsPopupButtonSelectedForTagID(kCategoryOfIndustry);
    case 3: return IsMatrixSelectedForTagID(kNumberOfPrinter) && IsMatrixSelectedForTagID(kPurchaseRoute);
    default: return true;
  }
}

bool Questionnaire::HasNextPage() const { return tab_ == 0 || tab_ == 2; }
bool Questionnaire::HasPreviousPage() const { return tab_ >= 1 && tab_ <= 3; }

void Questionnaire::GotoNextPage() {
  if (tab_ == 0) {
    tab_ = IsPersonalUse() ? 1 : 2;
  } else if (tab_ == 2) {
    tab_ = 3;
  }
}

void Questionnaire::GotoPreviousPage() {
  if (tab_ == 1 || tab_ == 2) {
    tab_ = 0;
  } else if (tab_ == 3) {
    tab_ = 2;
  }
}

std::string Questionnaire::StringFromPageIndex() const {
  const auto text = [](int page, int pages) {
    return "( " + std::to_string(page) + " / " + std::to_string(pages) + " )";
  };
  switch (tab_) {
    case 1: return text(2, 2);
    case 2: return text(2, 3);
    case 3: return text(3, 3);
    default: return "";
  }
}

std::string Questionnaire::NextButtonTitle() const { return LocalizedStringForTagID(kNextButton); }

std::string Questionnaire::CancelButtonTitle() const {
  return LocalizedStringForTagID(HasPreviousPage() ? kCancelWithPrevious : kCancelFirstPage);
}

PropertyList Questionnaire::ValueForTagID(int tag) const {
  if (!CellsOf(tag).empty()) return PropertyList{IdentifierFromTagID(SelectedCell(tag))};
  const bool personal =
      std::find(std::begin(kPersonalBoxes), std::end(kPersonalBoxes), tag) != std::end(kPersonalBoxes);
  const bool business =
      std::find(std::begin(kBusinessBoxes), std::end(kBusinessBoxes), tag) != std::end(kBusinessBoxes);
  if (personal || business) return PropertyList{IsChecked(tag)};
  if (tag == kYearOfBirth) {
    const std::vector<std::string>& items = PopupItems(tag);
    const int index = SelectedPopupIndex(tag);
    return PropertyList{index < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(index)] : kUnknown};
  }
  if (tag == kCategoryOfIndustry) return PropertyList{ConvertJobCategoryKeyFromIndex(SelectedPopupIndex(tag))};
  return PropertyList{kUnknown};
}

AppletQuestionnaireDataModel Questionnaire::QuestionnaireDataModel() const {
  const auto text = [this](int tag) { return std::optional(*ValueForTagID(tag).As<std::string>()); };
  const auto flag = [this](int tag) { return std::optional(*ValueForTagID(tag).As<bool>()); };
  AppletQuestionnaireDataModel model;
  model.purposeOfUse = text(kPurposeOfUse);
  model.numberOfUser = text(kNumberOfUser);
  if (IsPersonalUse()) {
    model.questionnaireType = "Personal";
    model.personalEmail = flag(301);
    model.personalPhoto = flag(302);
    model.personalWeb = flag(303);
    model.personalOther = flag(304);
    model.gender = text(kGender);
    model.birth = text(kYearOfBirth);
  } else {
    model.questionnaireType = "Business";
    model.businessEmail = flag(601);
    model.businessQuotation = flag(602);
    model.businessGraph = flag(603);
    model.businessDrawing = flag(604);
    model.businessEnterpriseSoftware = flag(605);
    model.businessLeaflet = flag(606);
    model.businessPhoto = flag(607);
    model.businessOther = flag(608);
    model.jobCategory = text(kCategoryOfIndustry);
    model.numberOfPrinter = text(kNumberOfPrinter);
    model.purchaseRoute = text(kPurchaseRoute);
  }
  return model;
}

// The research sheet.

namespace {

bool IsRestrictedArea() {
  update::InformationFacts* information = update::Information();
  const auto country = information ? information->CountryCode() : std::nullopt;
  return country && update::IsRestrictedAreaForQuestionnaire(*country);
}

}  // namespace

ResearchSheet::ResearchSheet(ResearchSheetView& view, Localizer localized, std::function<bool()> install)
    : view_(view), localized_(std::move(localized)), install_(std::move(install)), questionnaire_(localized_) {
  if (!install_) install_ = [] { return update::InstallApplet().Execute(); };
}

void ResearchSheet::InitializeSetup() {
  state_ = 0;
  questionnaire_.InitializeControls();
  invitationUrl_ = BannerURL(localized_);
  view_.LoadView(state_);
}

ResearchSheet::Buttons ResearchSheet::ButtonsOf(int state) const {
  switch (state) {
    case 0: return {localized_("Invitation.Applet.Accept"), localized_("Invitation.Applet.Decline"), true, false};
    case 1:
      return {localized_("Alert.Button.OK.Caption"), localized_("ProgressDialog.Buttom.Title.Cancel"), true, true};
    // While the research application is fetched and installed, nothing can be pressed.
    default: return {std::nullopt, std::nullopt, false, std::nullopt};
  }
}

void ResearchSheet::PushOK() {
  if (state_ == 0) {
    if (!IsRestrictedArea()) {
      state_ = 1;
      view_.LoadView(state_);
    } else {
      state_ = 2;
      view_.LoadView(state_);
      InstallAppletOperation();
    }
  } else if (state_ == 1) {
    if (questionnaire_.HasNextPage()) {
      questionnaire_.GotoNextPage();
      view_.QuestionnaireDidChange();
    } else {
      state_ = 2;
      view_.LoadView(state_);
      InstallAppletOperation();
    }
  }
}

void ResearchSheet::PushCancel() {
  if (state_ == 1 && questionnaire_.HasPreviousPage()) {
    questionnaire_.GotoPreviousPage();
    view_.QuestionnaireDidChange();
    return;
  }
  view_.CloseSheet(0);
}

void ResearchSheet::PushDoNotShowThisMessageAgain() { Preferences::Flip("DoNotShowAppletInvitation"); }

void ResearchSheet::InstallAppletOperation() {
  const auto answer = questionnaire_.QuestionnaireDataModel().AppletQuestionAnswerXML(IsRestrictedArea());
  update::InvitationInfoManager::Shared().SetAppletQuestionnairAnswer(answer.value_or(""));
  view_.CloseSheet(install_() ? 1 : kInstallFailed);
}

std::string ResearchSheet::ProductText() const {
  const auto model = update::InvitationInfoManager::Shared().AppletTargetModelName();
  return model && !model->empty() ? localized_("Invitation.Model.Title") + *model : "";
}

std::string ResearchSheet::SerialText() const {
  // A serial is shown by its last four characters only.
  const std::string& serial = update::InvitationInfoManager::Shared().AppletTargetSerial();
  return serial.empty() ? "" : localized_("Invitation.Serial.Title") + update::devices::MaskedSerial(serial);
}

// The invitation page.

std::string DefaultBannerURL(int languageNumber) {
  static const char* const codes[] = {"JP", "CN", "FR", "DE", "IT", "PO", "RU", "ES", "TH", "TR", "TW"};
  const std::string code = languageNumber >= 1 && languageNumber <= 11 ? codes[languageNumber - 1] : "EN";
  return "http://" OLVEX_SUPPORT_WEB_HOST "/Prinalyze/" + code + "_1406.html";
}

std::string BannerURLWithInvitationInfo(const PropertyList& info, const Localizer& localized) {
  update::InformationFacts* information = update::Information();
  const std::string country = information ? information->CountryCode().value_or("") : "";
  const std::vector<std::string> countries = update::TextsOf(info, "countryIDforOAI");
  const bool oai = std::find(countries.begin(), countries.end(), country) != countries.end();
  const PropertyList* pages = info.Find(oai ? "bannerURLforOAI" : "bannerURL");
  if (pages && pages->As<PropertyList::Dictionary>()) {
    if (const auto url = update::TextOf(*pages, localized("LanguageCode")); url && !url->empty()) return *url;
  }
  return DefaultBannerURL(0);
}

std::string BannerURL(const Localizer& localized) {
  const auto address = update::SoftwareTable::Shared().InformationUrl(update::SoftwareKeyToUpdateSelf());
  std::optional<update::RequestError> error;
  const auto body = address ? update::DownloadWithUrl(address, error) : std::nullopt;
  const auto information = body ? update::ParseDictionary(*body) : std::nullopt;
  const PropertyList* invitation = information ? information->Find("InvitationInfo") : nullptr;
  if (invitation && invitation->As<PropertyList::Dictionary>()) {
    return BannerURLWithInvitationInfo(*invitation, localized);
  }
  return DefaultBannerURL(update::CurrentLanguageNumber(localized("LanguageCode")));
}

// The registration sheet.

std::vector<std::string> RegistrationSheet::ModelList() const {
  return update::SoftwareTable::Shared().SupportModelList();
}

std::string RegistrationSheet::SerialText(const std::string& model, const Localizer& localized) const {
  update::devices::PrinterInfoManager* printers = update::devices::PrinterInfoManager::Shared();
  const std::string serial = printers && !model.empty() ? printers->SerialWithModName(model).value_or("") : "";
  return serial.empty() ? "" : localized("Invitation.Serial.Title") + update::devices::MaskedSerial(serial);
}

void RegistrationSheet::PushOK(const std::string& model) {
  update::devices::PrinterInfoManager* printers = update::devices::PrinterInfoManager::Shared();
  const std::string serial = printers && !model.empty() ? printers->SerialWithModName(model).value_or("") : "";
  update::InvitationInfoManager::ShowNerovaPage(model, serial);
}

// The preferences that the check keeps.

namespace {

class UpdaterInvitationPreferences : public update::InvitationPreferences {
 public:
  bool DoNotShowAppletInvitation() override { return Preferences::Bool("DoNotShowAppletInvitation"); }
  std::optional<std::vector<std::string>> InvitationSerialList() override {
    return Preferences::StringList("InvitationSerialList");
  }
  void SetInvitationSerialList(const std::optional<std::vector<std::string>>& list) override {
    Preferences::SetStringList("InvitationSerialList", list);
  }
  bool LaunchOnlineRegistration() override { return Preferences::Bool("LaunchOnlineRegistration"); }
  void SetLaunchOnlineRegistration(bool value) override { Preferences::SetBool("LaunchOnlineRegistration", value); }
};

}  // namespace

void InstallInvitationPreferences() {
  static UpdaterInvitationPreferences preferences;
  update::SetInvitationPreferences(&preferences);
}

}  // namespace updatecenter
