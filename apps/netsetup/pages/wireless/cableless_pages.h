// The pages that go with the cable-less set-up and with setting up the device's wireless by hand: the opening
// movie, which warns of the passwords to come and then asks the window to start the set-up; what to do on the
// device, with a progress line; the movie while the settings are sent; a guide of several local pages; and this
// computer's network name and password for the user to type on the device.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <memory>
#include <optional>
#include <string>

#include "apps/netsetup/page_bases/page_bases.h"
#include "apps/netsetup/pages/wireless/current_network.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

// Where the guide pages lie: below the program's bundle, in the user's language's folder, else the English one.
struct GuideFolders {
  std::string bundle;  // the program bundle's path
  std::string language;
  std::string english;

  static GuideFolders OfProgram();
  // bundle/Contents/Resources/Settings/guide/FOLDER/page, in the language's folder when it has the file.
  std::string PagePath(const std::string& page) const;
  // "$(BUNDLE)" and "$(LANG)" of a help path made the bundle and the language folder; the English folder when the
  // language's has no such file.
  std::string HelpPath(const std::string& help) const;
};

// The connection types for which the pages name the device's own access point.
bool IsSimpleAccessPoint(int connectionType, bool openingPage);

class OVCablelessOpeningViewController : public OVMovieBaseViewController {
 public:
  explicit OVCablelessOpeningViewController(OVEasyNIFList* nifList,
                                            CurrentNetwork network = CurrentNetwork::FromAirPortHelper(),
                                            std::string plugIns = {}, const std::string& layout = {});
  std::string MoviePath() const override;
  void PrepareVisible() override;
  void PrepareInvisible() override;
  std::string PaneTitleID() const override { return "TITLE_CABLELESS_SETTINGS"; }
  std::string MessageTFID() const override { return "LABEL_CABLELESS_OPENING"; }

  // The notice shown before the start, none when there is nothing to say.
  std::optional<std::string> PasswordNotice() const;

 private:
  void PasswordCheckForTimer();

  CurrentNetwork m_network;
  std::unique_ptr<platform::Timer> m_timer;
};

class OVCablelessOperationViewController : public OVWebBaseViewController {
 public:
  explicit OVCablelessOperationViewController(OVEasyNIFList* nifList, GuideFolders guide = GuideFolders::OfProgram(),
                                              GuideBrowser::Opener opener = {}, const std::string& layout = {});
  std::string URL() const override;
  void PrepareVisible() override;
  void PrepareInvisible() override;
  // The guide, so that the keyboard scrolls it; none while there is no page to show.
  QWidget* FirstKeyOwner() const override;
  std::string PaneTitleID() const override { return "TITLE_CABLELESS_SETTINGS"; }
  std::string MessageTFID() const override { return "LABEL_CABLELESS_PRINTER_OPERATION"; }

  QLabel* ProgressLine() const { return m_ibProgressTF; }
  void SetDetailRequestForTimer();

 private:
  GuideFolders m_guide;
  QLabel* m_ibProgressTF;
  int m_iProgressCounter = 0;
  std::unique_ptr<platform::Timer> m_objProgressTimer;
};

class OVCablelessSendingViewController : public OVMovieBaseViewController {
 public:
  explicit OVCablelessSendingViewController(OVEasyNIFList* nifList, std::string plugIns = {},
                                            const std::string& layout = {});
  std::string MoviePath() const override;
  void PrepareVisible() override;
  std::string PaneTitleID() const override { return "TITLE_CABLELESS_SETTINGS"; }
  std::string MessageTFID() const override { return "LABEL_CABLELESS_SENDING"; }
};

class OVCablelessManualSettingOperationViewController : public OVWebBaseViewController {
 public:
  explicit OVCablelessManualSettingOperationViewController(OVEasyNIFList* nifList,
                                                           GuideFolders guide = GuideFolders::OfProgram(),
                                                           GuideBrowser::Opener opener = {},
                                                           const std::string& layout = {});
  std::string URL() const override;
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  std::string PaneTitleID() const override { return "TITLE_CABLELESS_SETTINGS"; }
  std::string MessageTFID() const override { return "LABEL_CABLELESS_PRINTER_OPERATION"; }

  bool isFirstPage() const override;
  bool isLastPage() const override;
  bool isEndPage() const override;

 private:
  std::optional<std::size_t> PageNumber() const;
  std::optional<std::size_t> PathCount() const;

  GuideFolders m_guide;
};

class OVWiFiSetupViewController : public OVWebBaseViewController {
 public:
  explicit OVWiFiSetupViewController(OVEasyNIFList* nifList,
                                     CurrentNetwork network = CurrentNetwork::FromAirPortHelper(),
                                     GuideFolders guide = GuideFolders::OfProgram(), GuideBrowser::Opener opener = {},
                                     const std::string& layout = {});
  std::string URL() const override;
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  bool IsUseablePrepareVisibleCall() const override { return true; }
  std::string PaneTitleID() const override { return "TITLE_MANUAL_WIRELESS_SETUP"; }

  void ActShowPasswordBtn();
  QLabel* SSIDName() const { return m_ibSSIDNameTF; }
  QLabel* Password() const { return m_ibPasswordTF; }
  QPushButton* PasswordButton() const { return m_ibPasswordButton; }

 private:
  CurrentNetwork m_network;
  GuideFolders m_guide;
  QLabel* m_ibSSIDTitleTF;
  QLabel* m_ibSSIDNameTF;
  QLabel* m_ibPasswordTitleTF;
  QLabel* m_ibPasswordTF;
  QPushButton* m_ibPasswordButton;
  bool m_bPasswordDisplayed = false;
};

}  // namespace netsetup
