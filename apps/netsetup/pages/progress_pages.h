// The pages that play a looping movie while the framework does one long job: the search, the sending of the
// settings, the wait for the device's restart, and the driver setting. Each asks for its job just after it appears,
// refuses to be left while the job runs, and moves the wizard on when the job answers.
#pragma once

#include <vector>

#include "apps/netsetup/pages/step_bases.h"

class QLabel;

namespace netsetup {

// What a progress page is made of.
struct ProgressPageTexts {
  const char* layout;
  const char* title;
  const char* message;
  const char* movie;
  const char* request;  // the job's request, posted a moment after the page appears
};

class OVProgressViewController : public OVStepMoviePage {
 public:
  void PrepareVisible() override;
  void PrepareInvisible() override;
  void CheckBeforeChangingWithViewState(ViewState state) override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return m_texts.title; }
  std::string MessageTFID() const override { return m_texts.message; }
  bool IsBusy() const { return m_bIsBusy; }

 protected:
  OVProgressViewController(OVEasyNIFList* nifList, bool rightToLeft, const ProgressPageTexts& texts,
                           bool refusesWhileBusy = true);
  std::string MoviePath() const override { return ResourcePath(m_texts.movie); }
  virtual const char* RequestName() const { return m_texts.request; }
  // Observes `name` from `sender`; the handler runs only while the page is visible.
  template <class Page>
  void Observe(const char* name, void (Page::*handler)(const platform::Notification&), const void* sender = nullptr) {
    m_observations.emplace_back(name, sender, [this, handler](const platform::Notification& n) {
      if (IsVisible()) (static_cast<Page*>(this)->*handler)(n);
    });
  }
  void SetBusy(bool busy) { m_bIsBusy = busy; }
  bool IsEasyMode() const;
  // Takes the device's details that a probe or a restart brought: the TCP/IP settings start again from them, or, when
  // they did not come, the page says so and moves on. Whether they came.
  bool TakeDetail(const platform::Notification& notification);

  std::vector<platform::Observation> m_observations;

 private:
  ProgressPageTexts m_texts;
  bool m_bRefusesWhileBusy;
  bool m_bIsBusy = false;
  OneShot m_requestTimer;
};

class OVProbeViewController final : public OVProgressViewController {
 public:
  OVProbeViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool LocalizeCheck() override;
  QLabel* SubMessage() const { return m_ibSubMessageTF; }

 private:
  const char* RequestName() const override;
  void NIFListUpdated(const platform::Notification& notification);
  void GetDetailCompleted(const platform::Notification& notification);
  QLabel* m_ibSubMessageTF;
};

class OVSendingViewController final : public OVProgressViewController {
 public:
  OVSendingViewController(OVEasyNIFList* nifList, bool rightToLeft);

 private:
  void SetDetailCompleted(const platform::Notification& notification);
  void GetNetworkDiagnosisCompleted(const platform::Notification& notification);
};

class OVPollingViewController final : public OVProgressViewController {
 public:
  OVPollingViewController(OVEasyNIFList* nifList, bool rightToLeft);

 private:
  void RebootPollingCompleted(const platform::Notification& notification);
  void GetDetailCompleted(const platform::Notification& notification);
  void ConfirmConnectedMethodCompleted(const platform::Notification& notification);
  void GetNetworkDiagnosisCompleted(const platform::Notification& notification);
  void ConfirmConnection();
};

class OVPrintScanViewController final : public OVProgressViewController {
 public:
  OVPrintScanViewController(OVEasyNIFList* nifList, bool rightToLeft);

 private:
  void DriverSettingCompleted(const platform::Notification& notification);
};

}  // namespace netsetup
