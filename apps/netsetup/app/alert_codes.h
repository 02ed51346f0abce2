// The answers of the wizard's alert sheets: each button's return code, as every sheet of the program gives them.
#pragma once

namespace netsetup {

enum AlertReturnCode : int {
  kAlertFirstButton = 1000,
  kAlertSecondButton = 1001,
  kAlertThirdButton = 1002,
};

// 1 when the sheet was ended with its first button, else 0.
constexpr int ConvertReturnCodeStartAlertSheet(int code) { return code == kAlertFirstButton ? 1 : 0; }

}  // namespace netsetup
