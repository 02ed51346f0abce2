// What FetchKit's build of the update engine is given: the information service, the printers through the printer I/O
// plug-in, and the platform's verifier, archives and administrator helper.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/platform_install_steps.h"

namespace fetchkit {

// The folder of FetchKit.framework; the framework sets it when it loads, tests set their own.
void SetOwnBundlePath(std::string path);
std::string OwnBundlePath();

// Puts the engine under FetchKit's profile and hands it these services and the main loop. Once per process, on the
// main thread.
void StartEngine();

// The information service framework, beside FetchKit or in its own frameworks folder. Values that the host set
// replace the service's answers.
class InformationServiceManager : public update::InformationFacts {
 public:
  // Null when the framework cannot be loaded.
  static InformationServiceManager* SharedManager();

  std::optional<std::string> CountryCode() override;
  std::optional<std::string> LanguageCode() override;
  std::optional<std::string> CentralizationLanguageCode() override { return LanguageCode(); }
  bool IsAmericanTimeZone() override;
  void SetCountryCode(std::string code);
  void SetLaunguageCode(std::string code);
  void SetIsAmaricanTimeZone(bool american);

 private:
  using TextEntry = char*();
  using FlagEntry = unsigned char();
  explicit InformationServiceManager(platform::BundlePtr bundle);
  static std::optional<std::string> Take(TextEntry* entry);
  platform::BundlePtr bundle_InformationService;
  TextEntry* country_ = nullptr;
  TextEntry* language_ = nullptr;
  FlagEntry* american_ = nullptr;
  std::mutex mutex_;
  std::optional<std::string> string_CountryCode;
  std::optional<std::string> string_LaunguageCode;
  std::optional<bool> number_IsAmericanTimezone;
};

// The maker's print queues and the printers behind them, read through the printer I/O plug-in's control channel.
class PrinterInfoManager : public update::DeviceFacts {
 public:
  static PrinterInfoManager& Shared();

  std::optional<std::vector<std::string>> RegistrationModelList() override;
  std::optional<std::vector<std::string>> PrinterModelList() override;
  std::optional<std::string> RidWithModelName(std::string_view model) override;
  std::optional<std::string> CmdWithModelName(std::string_view) override { return std::nullopt; }
  std::map<std::string, std::string> RegistrationPrinterInfo() override;
  bool IsExistIo() override;
  update::PrinterFirmwareData PrinterFirmwareVersionData(std::string_view queue, std::string_view model,
                                                         const std::atomic<bool>* cancel) override;

  // Keeps only the models that the host names.
  void ManageModelList(const std::vector<std::string>& models);

 private:
  void RegistrationModelListLocked();
  std::recursive_mutex mutex_;
  bool loaded_ = false;
  std::optional<std::vector<std::string>> array_modelName;
  std::optional<std::vector<std::string>> array_PrintermodelName;
  std::map<std::string, std::string> mutableDictionary_QueueNameModelName;
  std::map<std::string, std::string> mutableDictionary_ModelNameRID;
  std::map<std::string, platform::Bytes> addresses_;
};

// The printer I/O plug-in that FetchKit reads printers through.
std::string PrinterIoPluginPath();

// The keys of a printer's data.
inline constexpr std::string_view kPrinterStatusData = "printer status data";
inline constexpr std::string_view kPrinterAppletData = "printer applet data";
inline constexpr std::string_view kPrinterCsicData = "printer csic data";
inline constexpr std::string_view kPrinterFirmwareVersionData = "printer firmware version data";
// Reads the requested items of one printer through the plug-in's control channel: a dictionary of those read, or
// 4 (no keys, or the status asked for and unreadable), 3 (no handle) or 6 (the handle does not open).
std::variant<platform::PropertyList, int> ProcessPrinterData(const platform::Bytes& address,
                                                             const std::string& attribute,
                                                             const std::vector<std::string_view>& keys,
                                                             const std::string& pluginPath = PrinterIoPluginPath());

// A firmware version reply that the printer refused: too short, of the other parameter, "NA" or "BUSY".
bool IsFirmwareParameterError(std::span<const std::uint8_t> reply, bool first);

class InstallServices : public update::PlatformInstallSteps {
 public:
  update::Verification Verify(const std::string& path) override;
  int ShowAuthenticAlert(const std::string&, const std::string&) override { return 1000; }
  bool Open(const std::string& path, bool wait) override;
  std::optional<int> OpenAndWait(const std::string& path) override;
  std::string WherePathLies(const std::string& path) override;
};

}  // namespace fetchkit
