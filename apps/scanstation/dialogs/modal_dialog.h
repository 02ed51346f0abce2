// The program's modal dialogs: one base, and the splash window that serves as the About box.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/api/clock.h"
#include "platform/core/api/pascal_string.h"
#include "platform/ui/api/dialog.h"

using platform::DialogRef;

struct ModalDialogInfo {
  std::int16_t dialogID, fontID, fontSize;
};

struct SplashParmInfo {
  bool allowTimeOut;
  std::int16_t pictureID, logoID;
  std::uint8_t showLogo;  // 1 shows the logo.
  platform::PascalString<63> label, version;
};

class CModalDialog {
 public:
  explicit CModalDialog(const ModalDialogInfo* info);
  explicit CModalDialog(std::int16_t dialogID);
  virtual ~CModalDialog();
  CModalDialog(const CModalDialog&) = delete;
  CModalDialog& operator=(const CModalDialog&) = delete;

  // Builds the dialog centred on the main screen and shows it.
  virtual OSErr Open();
  virtual OSErr Open(SplashParmInfo*) { return platform::kNoErr; }
  virtual OSErr Close();
  // One pass of the modal loop, until it answers with an item.
  virtual OSErr Run(std::int16_t* item);
  virtual std::int16_t GetDialogID() { return dialogID_; }
  virtual std::int16_t GetFontID() { return fontID_; }
  virtual std::int16_t GetFontSize() { return fontSize_; }
  virtual OSErr InstallDialogProc() { return platform::kNoErr; }
  virtual void UninstallDialogProc() {}

  DialogRef GetDialogRef() const { return dialog_; }
  platform::WindowRef GetWindowRef() const { return dialog_ ? dialog_->Window() : platform::WindowRef::kNone; }
  bool IsValidWindowPtr() const { return dialog_ && platform::IsValidWindow(dialog_->Window()); }

  // Notes the item under a click; never takes the event.
  static bool DialogFilter(DialogRef dialog, platform::EventRecord* event, std::int16_t* item);

 protected:
  std::int16_t dialogID_, fontID_, fontSize_;
  DialogRef dialog_ = nullptr;
};

class CSplashDialog : public CModalDialog {
 public:
  static constexpr std::uint32_t kTimeOutTicks = 120;

  explicit CSplashDialog(const ModalDialogInfo* info);
  ~CSplashDialog() override;

  OSErr Open(SplashParmInfo* parameters) override;
  using CModalDialog::Open;
  OSErr Close() override;
  OSErr Run(std::int16_t* item) override;
  OSErr InstallDialogProc() override;
  void UninstallDialogProc() override;

  // Ends the splash at a click, a key (not a repeat), or once the time is up.
  static bool SplashDialogFilter(DialogRef dialog, platform::EventRecord* event, std::int16_t* item);

  void GetTitleString(unsigned char* label, unsigned char* version) const;
  std::int16_t GetPictureResID() const { return pictureID_; }
  std::int16_t GetDICELogoResID() const { return logoID_; }

  static void DrawSplashPicture(DialogRef dialog, std::int16_t item);
  static void DrawSplashDICELogo(DialogRef dialog, std::int16_t item);
  // The label and the version, ending at the item's right edge.
  static void DrawSplashVersion(DialogRef dialog, std::int16_t item);

 private:
  static void DrawPicture(DialogRef dialog, std::int16_t item, std::int16_t pictureID);

  std::int16_t pictureID_ = 0, logoID_ = 0;
  std::uint8_t showLogo_ = 0;
  platform::PascalString<63> label_{}, version_{};

  static inline bool m_bAllowTimeOut = false;
  static inline std::uint32_t m_lTicksToFinish = 0;
  static inline bool m_bProcsInstalled = false;
};

extern CSplashDialog* g_pCSplashDialog;
