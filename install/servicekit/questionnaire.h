// The research questionnaire: four pop-up questions, each filled when it is first opened, and the answers as a small
// XML document for the research application.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace servicekit {

enum class Question { kSex = 1, kYearOfBirth = 2, kPrinterUsage = 4, kPurchaseRoute = 8 };
inline constexpr std::uint32_t kAllQuestionsFilled = 15;

// The maker's schema address, before "/applet/Questionnaire/v100".
inline constexpr std::string_view kSchemaHost = "https://schemas.olvex.example";

class GdsAppletQuestionnaire {
 public:
  struct Fill {
    Question question;
    std::vector<std::string> items;  // titles, localised
    int selected;                    // the item chosen after filling
  };
  // The pop-up of `opened` is about to open: it is filled the first time, and nothing happens after that.
  std::optional<Fill> PopUpWillOpen(Question opened);
  bool AllFilled() const { return questionnaireItemInfo == kAllQuestionsFilled; }
  void SetSelection(Question question, int index);
  // Back: every pop-up must be opened again.
  void Reset();
  // Absent while an answer is missing.
  std::optional<std::string> QuestionnaireAnserXML() const;
  static std::optional<std::string> Answer(Question question, int index, const std::vector<std::string>& years);

 private:
  std::uint32_t questionnaireItemInfo = 0;
  int sex_ = -1, year_ = -1, usage_ = -1, route_ = -1;
  std::vector<std::string> years_;
};

}  // namespace servicekit
