// The pages that only explain: the firewall notice at the start, plugging or unplugging the cable, the opening of
// the driver set-up, and the connection guides with or without a picture.
#pragma once

#include <functional>

#include "apps/netsetup/pages/step_bases.h"

namespace netsetup {

class OVFirewallViewController final : public OVStepImagePage {
 public:
  OVFirewallViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  std::string PaneTitleID() const override { return "TITLE_FIREWALL"; }
  std::string MessageTFID() const override { return "LABEL_FIREWALL_FORMAC"; }
  bool IsUseablePrepareVisibleCall() const override { return true; }

  // Where the message's link leads; the printer diagnosis helper gives it.
  using RedirectURL = std::function<std::string()>;
  void SetRedirectURL(RedirectURL url) { m_redirectURL = std::move(url); }
  // The link text as rich text.
  QString MakeLinkURLStrings() const;

 private:
  std::string ImagePath() const override { return ResourcePath("FIREWALL_IMAGE"); }
  void CheckAdhocWithWPASettingsForTimer();
  void Check5GHzBandForTimer();

  RedirectURL m_redirectURL;
  OneShot m_checkTimer;
};

class OVSwitchConnectionViewController final : public OVStepImagePage {
 public:
  OVSwitchConnectionViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_SWITCH_CONNECTIONSTYLE"; }

 private:
  bool Unplug() const;
  std::string ImagePath() const override;
};

class OVDriverOpeningViewController final : public OVBaseViewController {
 public:
  OVDriverOpeningViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return MessageField(); }
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_DRIVER_OPENING"; }
  std::string MessageTFID() const override { return "LABEL_DRIVER_OPENING"; }
};

// The connection guides for USB, wired and cable-less set-up (pages 22, 26 and 55) and, without a picture or a
// detail, the text-only guides (pages 47 and 48). The page id chooses the texts.
class OVGuideBaseViewController : public OVStepImagePage {
 public:
  OVGuideBaseViewController(OVEasyNIFList* nifList, bool rightToLeft, const char* layout = "GuideNaviView");
  void PrepareVisible() override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override;
  std::string MessageTFID() const override;
  bool IsUseablePrepareVisibleCall() const override { return true; }
  QLabel* DetailField() const { return m_ibDetailTF; }

 protected:
  struct GuideTexts {
    const char* title = "";
    const char* message = "";
    const char* picture = nullptr;
    const char* detail = nullptr;
  };
  GuideTexts Texts() const;
  virtual void SetupDetail();
  std::string ImagePath() const override;

  QLabel* m_ibDetailTF;
};

class OVGuideTextViewController final : public OVGuideBaseViewController {
 public:
  OVGuideTextViewController(OVEasyNIFList* nifList, bool rightToLeft);

 private:
  void SetupDetail() override;
};

}  // namespace netsetup
