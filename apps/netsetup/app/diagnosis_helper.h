// The printer diagnosis of the device list step, and the link to the maker's wireless-setup help pages. The diagnosis
// looks, on a thread of its own, for a printer description of the target's model and asks whether the target answers
// by unicast; it reports as OVPrinterDiagnosisCompletedNotification with "Result" 0, 1 (did not start) or 18 (no
// target any more), "DiagnosisUnicast", "DiagnosisOther" and, when the search ran, "DiagnosisPrinterDriver".
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/base/api/thread.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

class COVEFW;

namespace netsetup {

class OVEFWHandle;
class OVPrinterDiagnosisHelper;

// The language and country codes that the maker's redirect service takes. The language comes from the user's
// preferred languages, the country from the current locale (LC_ALL, LC_MESSAGES, then LANG).
std::string international_GetISOCode(std::string_view text);  // "en_US" gives "EN", "zh-Hans" gives "ZH"
std::string international_GetLanguage();                      // two letters, else "EN"
// The locale's identifier without its codeset and without everything from "@", split at "_"; none for the C locale.
std::optional<std::vector<std::string>> international_GetLocaleGetIdentifier();
std::string international_GetCountry();  // "US" for a locale of one part

class COVPrinterDiagnosisTask : public COVThread {
 public:
  explicit COVPrinterDiagnosisTask(OVPrinterDiagnosisHelper* owner) : m_pOwner(owner) {}
  ~COVPrinterDiagnosisTask() override { End(); }

  // 1 while a diagnosis still runs; else the thread takes the request ("Model Name") and 0.
  virtual int DoRun(platform::PropertyList request);

 protected:
  void OnThread(void* argument) override;

 private:
  OVPrinterDiagnosisHelper* m_pOwner;
};

class OVPrinterDiagnosisHelper {
 public:
  // Where the installed printer descriptions lie.
  static std::string PrinterDescriptionFolder();

  // The program's one helper, made on first use and released when the application terminates.
  static OVPrinterDiagnosisHelper* SharedPrinterDiagnosisHelper();
  // One of its own, searching `printerDescriptions`.
  static std::unique_ptr<OVPrinterDiagnosisHelper> Create(std::string printerDescriptions);
  ~OVPrinterDiagnosisHelper();
  OVPrinterDiagnosisHelper(const OVPrinterDiagnosisHelper&) = delete;
  OVPrinterDiagnosisHelper& operator=(const OVPrinterDiagnosisHelper&) = delete;

  // The handle must outlive the helper, or be replaced by null before it goes. A run that still reads the old handle
  // is ended first.
  void SetupWithOVEFWHandle(OVEFWHandle* handle);
  void ApplicationWillTerminate();

  // The help pages' address; none when the codes do not make a valid URL.
  std::optional<std::string> MakeGoOlvexRedirectURL() const;
  // Answers only through the notification, on the main loop, or at once when it cannot start.
  void RunPrinterDiagnosis();

  // On the worker thread: the search's findings ("Result", perhaps "DiagnosisPrinterDriver").
  void OnPrinterDiagnosisTaskCompleted(const platform::PropertyList& taskResult);
  const std::string& PrinterDescriptions() const { return m_printerDescriptions; }

 private:
  explicit OVPrinterDiagnosisHelper(std::string printerDescriptions);
  COVEFW* Core() const;
  void PostPrinterDiagnosisCompletedNotification(platform::PropertyList userInfo);

  std::atomic<OVEFWHandle*> m_objOVEFWHandle = nullptr;  // read by the worker thread
  std::string m_printerDescriptions;
  platform::Observation m_terminating;
  // Last, so that its thread has ended before anything it reads goes.
  std::unique_ptr<COVPrinterDiagnosisTask> m_poPrinterDiagnosisTask;
};

}  // namespace netsetup
