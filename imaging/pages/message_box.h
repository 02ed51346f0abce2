// Alerts and questions by situation, with the texts of the bundle's string list 129.
#pragma once

#include <cstdint>
#include <string_view>

namespace pages {

enum EMessageCode : std::int16_t {
  kAskDeletePages = 0,
  kAskCancelDialog = 1,
  kRotateFailed = 2,
  kPageDataMissing = 3,
  kNoMessage4 = 4,
  kDiskFullMessage = 5,
  kMemoryMessage = 6,
  kPlugInMessage = 7,
  kSaveFailedMessage = 8,
  kDialogFailedMessage = 9,
  kNoMessage10 = 10,
  kAskUndoDuplex = 11,
  kAskStopSaving = 12,
};

enum EMsgBoxKind : std::int16_t { kAlertStop = 0, kAlertNote = 1, kQuestion = 2, kQuestionAlternative = 3 };

class CMessageBox {
 public:
  // 1 for the first button, 2 for the second, 0 when the situation has no box. Unattended, the text goes to
  // standard error and the answer is 1.
  static std::int16_t ShowMsgBoxByErrorCode(EMessageCode code);
  static std::int16_t DoMsgBox(EMsgBoxKind kind, std::string_view text);
};

}  // namespace pages
