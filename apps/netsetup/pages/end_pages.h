// The two pages on which the wizard ends: success, which tells the program which device was set up, and failure,
// which says why and, where the framework allows, goes back by reading the device again.
#pragma once

#include "apps/netsetup/pages/page_support.h"
#include "apps/netsetup/window/base_view_controller.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTextBrowser;

namespace netsetup {

// The final message is looked up through a key kept in a member, so the same page can end with
// different texts. Its two delayed steps each have a timer of their own.
class OVCompleteViewController final : public OVBaseViewController {
 public:
  OVCompleteViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return MessageField(); }
  void PrepareInvisible() override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_COMPLETE"; }
  std::string MessageTFID() const override { return m_Complete_Message; }

  void ActRunOpenFolder();
  void ActSaveMCMount();
  QGroupBox* MemoryCardBox() const { return m_ibMemoryCardBox; }

 private:
  void USBCableCheckForTimer();

  // None of these pointers has an initialiser, so the constructor must set them before a getter
  // such as MemoryCardBox is called.
  QGroupBox* m_ibMemoryCardBox;
  QLabel* m_ibMemoryCardMessageTF;
  QPushButton* m_ibOpenFolderBtn;
  QPushButton* m_ibSaveMCMountBtn;
  QLabel* m_ibSaveMCMountMessageTF;
  // A text key, not the text itself. MessageTFID returns it, so a new value must be another key
  // that the framework's texts contain.
  std::string m_Complete_Message = "LABEL_COMPLETE_AddPrinter";
  OneShot m_driverSettingTimer;
  OneShot m_usbCableTimer;
};

class OVFailedViewController final : public OVBaseViewController {
 public:
  OVFailedViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_FAILED"; }
  std::string MessageTFID() const override { return "LABEL_FAILED"; }
  QWidget* FirstKeyOwner() const override;

  void UpdateErrorMessage();
  QTextBrowser* ReasonText() const { return m_ibResultTextView; }

 private:
  void GetDetailCompleted(const platform::Notification& notification);

  // Set by the constructor, as there is no initialiser here.
  QLabel* m_ibResultTitleTF;
  QTextBrowser* m_ibResultTextView;
  // Declared last and therefore destroyed first, while the members a handler may use still exist.
  platform::Observation m_observation;
};

}  // namespace netsetup
