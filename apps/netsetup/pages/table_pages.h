// The pages that show settings as rows of names and values: what is about to be sent, how the device is connected
// now, and the outcome of a printer diagnosis with advice on the chosen item.
#pragma once

#include <string>
#include <vector>

#include "apps/netsetup/pages/step_bases.h"

class QTextBrowser;

namespace netsetup {

// The settings chosen on the pages left with Next, before they are sent.
class OVConfirmViewController final : public OVStepTablePage {
 public:
  OVConfirmViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_CONFIRM"; }
  std::string MessageTFID() const override { return "LABEL_CONFIRM"; }

 private:
  void GetAcceptedViewPropertyCompleted(const platform::Notification& notification);
  void AppendAddressRows(const platform::PropertyList& accepted);
  void AppendShareRow(const platform::PropertyList& accepted);
  void AppendConnectionRows(const platform::PropertyList& accepted);
  platform::Observation m_observation;
};

// How the device is connected now, at the start of a change of connection.
class OVConnectionOpeningViewController final : public OVStepTablePage {
 public:
  OVConnectionOpeningViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_CONNECTION_OPENING"; }
  std::string MessageTFID() const override { return "LABEL_CONNECTION_OPENING"; }
};

// The printer diagnosis: one row per item with its outcome, and advice on the selected one.
class OVDiagnosisViewController final : public OVStepTablePage {
 public:
  OVDiagnosisViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return "TITLE_DIAGNOSIS"; }
  std::string MessageTFID() const override { return "LABEL_DIAGNOSIS"; }

  void UpdateTroubleNaviMessage();
  const std::vector<std::string>& RowKeys() const { return m_objDiagnosisList; }
  QTextBrowser* AssistText() const { return m_ibAssistTextView; }

  // Where the advice's link leads; the printer diagnosis helper gives it.
  using RedirectURL = std::function<std::string()>;
  void SetRedirectURL(RedirectURL url) { m_redirectURL = std::move(url); }

 private:
  QLabel* m_ibAssistTitleTF;
  QTextBrowser* m_ibAssistTextView;
  std::optional<platform::PropertyList> m_objDiagnosisInfo;
  std::vector<std::string> m_objDiagnosisList;
  RedirectURL m_redirectURL;
  platform::Observation m_observation;
};

// The characters of a secret, each shown as one bullet.
std::string MaskedText(const std::string& secret);

}  // namespace netsetup
