#include "install/servicekit/questionnaire.h"

#include <array>

#include "install/servicekit/view_support.h"

namespace servicekit {
namespace {

constexpr std::array<const char*, 2> kSexAnswers = {"Male", "Female"};
constexpr std::array<const char*, 4> kUsageAnswers = {"UsedAtHomeForPersonal", "UsedAtHomeForBusiness",
                                                      "UsedAtHomeForBoth", "UsedAtOfficeForBusiness"};
constexpr std::array<const char*, 5> kRouteAnswers = {"InStore", "MailOrder", "Online", "SalesAgency", "Other"};
constexpr int kFirstYear = 1906;
constexpr int kLastYear = 2005;
constexpr int kPreselectedYear = 1976;

std::vector<std::string> Localized(std::initializer_list<const char*> keys) {
  std::vector<std::string> items;
  for (const char* key : keys) items.push_back(LocalizedStringForKey(key));
  return items;
}

template <std::size_t N>
std::optional<std::string> Pick(const std::array<const char*, N>& answers, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= N) return std::nullopt;
  return answers[static_cast<std::size_t>(index)];
}

}  // namespace

std::optional<GdsAppletQuestionnaire::Fill> GdsAppletQuestionnaire::PopUpWillOpen(Question opened) {
  auto unfilled = [&](Question question) {
    return opened == question && (questionnaireItemInfo & static_cast<std::uint32_t>(question)) == 0;
  };
  std::optional<Fill> fill;
  if (unfilled(Question::kSex)) {
    fill = Fill{
        Question::kSex,
        Localized({"Localize_Key_Applet_Questionair_Radio_Male", "Localize_Key_Applet_Questionair_Radio_Female"}), 0};
  } else if (unfilled(Question::kYearOfBirth)) {
    years_.clear();
    for (int year = kFirstYear; year <= kLastYear; ++year) years_.push_back(std::to_string(year));
    fill = Fill{Question::kYearOfBirth, years_, kPreselectedYear - kFirstYear};
  } else if (unfilled(Question::kPrinterUsage)) {
    fill = Fill{Question::kPrinterUsage,
                Localized({"Localize_Key_Applet_Questionair_Printer_Usage_Personal",
                           "Localize_Key_Applet_Questionair_Printer_Usage_Business",
                           "Localize_Key_Applet_Questionair_Printer_Usage_Personal_And_Business",
                           "Localize_Key_Applet_Questionair_Printer_Usage_Office"}),
                0};
  } else if (unfilled(Question::kPurchaseRoute)) {
    fill = Fill{Question::kPurchaseRoute,
                Localized({"Localize_Key_Applet_Questionair_Printer_Product_Popup_Store",
                           "Localize_Key_Applet_Questionair_Printer_Product_Popup_Mail",
                           "Localize_Key_Applet_Questionair_Printer_Product_Popup_Online",
                           "Localize_Key_Applet_Questionair_Printer_Product_Popup_Business",
                           "Localize_Key_Applet_Questionair_Printer_Product_Popup_Other"}),
                0};
  }
  if (fill) {
    questionnaireItemInfo |= static_cast<std::uint32_t>(fill->question);
    SetSelection(fill->question, fill->selected);
  }
  return fill;
}

void GdsAppletQuestionnaire::SetSelection(Question question, int index) {
  switch (question) {
    case Question::kSex: sex_ = index; break;
    case Question::kYearOfBirth: year_ = index; break;
    case Question::kPrinterUsage: usage_ = index; break;
    case Question::kPurchaseRoute: route_ = index; break;
  }
}

void GdsAppletQuestionnaire::Reset() {
  questionnaireItemInfo = 0;
  sex_ = year_ = usage_ = route_ = -1;
}

std::optional<std::string> GdsAppletQuestionnaire::Answer(Question question, int index,
                                                          const std::vector<std::string>& years) {
  switch (question) {
    case Question::kSex: return Pick(kSexAnswers, index);
    case Question::kYearOfBirth:
      if (index < 0 || static_cast<std::size_t>(index) >= years.size()) return std::nullopt;
      return years[static_cast<std::size_t>(index)];
    case Question::kPrinterUsage: return Pick(kUsageAnswers, index);
    case Question::kPurchaseRoute: return Pick(kRouteAnswers, index);
  }
  return std::nullopt;
}

std::optional<std::string> GdsAppletQuestionnaire::QuestionnaireAnserXML() const {
  const auto sex = Answer(Question::kSex, sex_, years_);
  const auto year = Answer(Question::kYearOfBirth, year_, years_);
  const auto usage = Answer(Question::kPrinterUsage, usage_, years_);
  const auto route = Answer(Question::kPurchaseRoute, route_, years_);
  if (!sex || !year || !usage || !route) return std::nullopt;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  xml += "<Questionnaire xmlns=\"" + FrameworkSetting("GdsSchemaHost", kSchemaHost) + "/applet/Questionnaire/v100\">\n";
  xml += "<Sex>" + *sex + "</Sex>\n";
  xml += "<YearOfBirth>" + *year + "</YearOfBirth>\n";
  xml += "<PrinterLocation>" + *usage + "</PrinterLocation>\n";
  xml += "<PurchaseRoute>" + *route + "</PurchaseRoute>\n";
  xml += "</Questionnaire>\n";
  return xml;
}

}  // namespace servicekit
