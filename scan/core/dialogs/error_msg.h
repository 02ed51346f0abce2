// Tells the user what went wrong. The dialogs and their texts are in resources/errors.res.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/api/resources.h"
#include "scan/core/api/errors.h"

namespace platform {
class Dialog;
}

class CErrorMsg {
 public:
  // The sign that an alert shows; the last two also ask whether to go on.
  enum class IconType : std::uint8_t { kDefault, kStop, kCaution, kNote, kAskWithStop, kAskWithCaution };
  enum class Button : std::uint8_t { kNone, kFirst, kSecond };

  CErrorMsg();
  ~CErrorMsg();

  bool Init(std::uint32_t interfaceType);

  // A modal alert. `text` fills the gap in those messages that name a computer. With `notice`, for the opening of a
  // scanner, one that cannot be reached gets the longer advice, and a host that tells its own failures to open gets
  // no alert at all. False only when the alert cannot be made; many codes have no message.
  bool Report(ScErrCode code, const char* text, bool notice);
  bool Report(ScErrCode code, bool notice) { return Report(code, nullptr, notice); }
  Button GetLastButtonType() const { return lastButtonType_; }
  void SetLastButtonType(std::int16_t item);

  // Option errors are those that the user can put right at the scanner. Their alert stays up between calls, while the
  // caller watches the scanner. True when the user has given up, or nothing can be shown.
  static bool IsOptionError(ScErrCode code);
  bool ShowOptionErrorDlg(ScErrCode code, void* window);
  void KillOptionErrDlg();
  bool GetOptionErrorCancel() const { return optionCancel_; }
  void InitOptionErrorCancel() { optionCancel_ = false; }

  // A host may take the everyday conditions of the device on itself.
  static bool IsSuppressError(ScErrCode code);
  void SetSuppressDeviceError(bool suppress) { suppressDeviceError_ = suppress; }
  bool IsSuppressDeviceError() const { return suppressDeviceError_; }
  bool Suppresses(ScErrCode code) const { return IsSuppressDeviceError() && IsSuppressError(code); }

  // The code's place in the list of messages, 0 for none.
  static int GetResourceID(ScErrCode code);
  static IconType GetIconType(ScErrCode code);

 private:
  bool CallNormalErrMsgDlg(ScErrCode code, const char* text);
  bool CallHtmlHelp(ScErrCode code);
  bool ActivateOptionErrorDlg(void* window);

  platform::ResFileRef resRefNum_;
  std::unique_ptr<platform::Dialog> optionDialog_;
  Button lastButtonType_ = Button::kNone;
  std::uint16_t displayMode_ = 4;
  bool optionCancel_ = false;
  bool suppressDeviceError_ = false;
};

// Made on first use, and destroyed with the scanner object.
extern std::unique_ptr<CErrorMsg> g_pErrMsg;

void ShowErrorMsgDlg(ScErrCode code);
