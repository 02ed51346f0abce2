// The request kinds that the agent queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "update/engine/api/facts.h"
#include "update/engine/api/server_access.h"

namespace update {

class SoftwareListRequest : public Request {
 public:
  explicit SoftwareListRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kSoftwareListWillStart; }
  std::string_view EndNotificationName() const override { return note::kSoftwareListDidFinish; }
  void SetCti(std::string cti) { cti_ = std::move(cti); }
  // The most of the reply that is kept; 0 is the bound of any reply.
  void SetMaxBytes(std::int64_t bytes) { maxBytes_ = bytes; }
  // What the last execution's reply brought.
  std::int64_t BytesRead() const { return bytesRead_; }
  void Execute() override;
  void Cancel() override;

 private:
  std::string cti_;
  std::int64_t maxBytes_ = 0;
  std::int64_t bytesRead_ = 0;
};

// The additional software lists that the model list names: how many are read at most, and what they may bring in
// all, so that a model list naming thousands of codes neither holds the check for thousands of exchanges nor has
// thousands of lists kept.
inline constexpr std::size_t kMaxAdditionalLists = 64;
inline constexpr std::int64_t kMaxAdditionalListBytes = std::int64_t{32} << 20;

// An additional software list, run inside the model list without notifications.
class SoftwareListSilentRequest : public SoftwareListRequest {
 public:
  using SoftwareListRequest::SoftwareListRequest;
  std::string_view StartNotificationName() const override { return {}; }
  std::string_view EndNotificationName() const override { return {}; }
};

class ModelListRequest : public Request {
 public:
  explicit ModelListRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kModelListWillStart; }
  std::string_view EndNotificationName() const override { return note::kModelListDidFinish; }
  void Execute() override;
  void Cancel() override;
};

// What the information files of one check may bring in all, besides each file's own bound: a list that names
// thousands of candidates cannot have the updater fetch and keep thousands of large files. The software list, read
// first in every check, starts the count anew; a candidate past it is dropped as too large.
inline constexpr std::int64_t kMaxInformationBytes = std::int64_t{32} << 20;

class SoftwareInformationRequest : public Request {
 public:
  SoftwareInformationRequest(Worker* worker, std::string name) : Request(worker, std::move(name)) {}
  std::string_view StartNotificationName() const override { return note::kSoftwareInformationWillStart; }
  std::string_view EndNotificationName() const override { return note::kSoftwareInformationDidFinish; }
  void Execute() override;
  void Cancel() override;
};

// The information property list of one software, read and narrowed to the user's language; absent when it is
// unusable.
std::optional<PropertyList> ReadSoftwareInformation(std::string_view bytes);
// A per-language dictionary's text in the first language of the list that it has.
std::optional<std::string> TextForLanguages(const PropertyList& perLanguage, const std::vector<std::string>& languages);

// The firmware step of the check: which models have a description file, the updaters' information, one model's
// description file, and one device's firmware version.
class RcxFileListRequest : public Request {
 public:
  explicit RcxFileListRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kRcxFileListWillStart; }
  std::string_view EndNotificationName() const override { return note::kRcxFileListDidEnd; }
  void Execute() override;
};

class FirmwareInformationRequest : public Request {
 public:
  explicit FirmwareInformationRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kFirmwareInformationWillStart; }
  std::string_view EndNotificationName() const override { return note::kFirmwareInformationDidEnd; }
  void Execute() override;
};

class DownloadRcxFileRequest : public Request {
 public:
  DownloadRcxFileRequest(Worker* worker, std::string model) : Request(worker), string_modelName(std::move(model)) {}
  std::string_view StartNotificationName() const override { return note::kDownloadRcxFileWillStart; }
  std::string_view EndNotificationName() const override { return note::kDownloadRcxFileDidEnd; }
  const std::string& ModelName() const { return string_modelName; }
  void Execute() override;

 private:
  std::string string_modelName;
  std::string string_tmpWorkPath;
};

class FirmwareVersionRequest : public Request {
 public:
  FirmwareVersionRequest(Worker* worker, std::string queue, std::string mdl)
      : Request(worker), string_QueueName(std::move(queue)), string_MDL(std::move(mdl)) {}
  FirmwareVersionRequest(Worker* worker, FirmwareScanner scanner) : Request(worker), _scannerInfoModel(scanner) {}
  std::string_view StartNotificationName() const override { return note::kFirmwareVersionWillStart; }
  std::string_view EndNotificationName() const override { return note::kFirmwareVersionDidEnd; }
  void Execute() override;

 private:
  std::optional<RequestError> ReadPrinter();
  std::optional<RequestError> ReadScanner();
  std::optional<RequestError> ReadNetworkInterface();
  std::string string_QueueName;
  std::string string_MDL;
  std::optional<FirmwareScanner> _scannerInfoModel;
};

// The version in a printer's firmware version reply: from byte 6 to the first ";", the first of two blanks, or the
// end. Empty for a reply of 6 bytes or fewer.
std::string ParseFirmwareVersionReply(std::span<const std::uint8_t> reply);
// "2.10.FY12" is "2.10": a last part of four characters that begins "FY" is the fiscal year, not the version.
std::string FirmwareListVersion(std::string_view version);
// The RCX file list and firmware information replies, as the requests read them; empty when no block is usable.
PropertyList ParseRcxFileList(std::string_view text);
std::vector<PropertyList> ParseFirmwareInformation(std::string_view text);

class DriverUpdateRequest : public Request {
 public:
  explicit DriverUpdateRequest(Worker* worker) : Request(worker) {}
  std::string_view StartNotificationName() const override { return note::kDriverUpdateWillStart; }
  std::string_view EndNotificationName() const override { return note::kDriverUpdateDidEnd; }
  void Execute() override;
  void Cancel() override;
};

// The lists of driver information, each run directly on the worker.
enum class DriverListKind {
  kPrinter,
  kScannerAio,
  kScannerSc,
  kPsDriver,
  kLpDriver,
  kPsDriverForLp,
  kScannerLa,
  kManual
};
// Through the connections of the request that runs it, when given.
void RunDriverList(DriverListKind kind, const Request* request = nullptr);
// One section of the driver information file; absent when it is unusable.
std::optional<PropertyList> ConvertDriverSection(const PropertyList* section);
// The "ScannerDriver" value of a single-function scanner list: its product id in decimal, for this country.
std::optional<std::string> ScannerProductId(const std::string& value, const std::optional<std::string>& region);
PropertyList ManualConfirmation(PropertyList record);

class DownloadSoftwareRequest : public Request {
 public:
  DownloadSoftwareRequest(Worker* worker, std::string name) : Request(worker, std::move(name)) {}
  std::string_view StartNotificationName() const override { return note::kDownloadSoftwareWillStart; }
  std::string_view EndNotificationName() const override { return note::kDownloadSoftwareDidFinish; }
  std::optional<PropertyList> RequestInfo() const override;
  void Execute() override;
  void Cancel() override;

 private:
  bool Attempt(const std::string& url);
  std::atomic<bool> cancelled_{false};
  std::string lastFailure_;
  // How the last attempt failed: the code of an exchange that failed (update::failure), else 8.
  int lastFailureCode_ = 8;
};

// The waiting time between the two attempts of a download.
inline constexpr int kDownloadRetrySeconds = 5;

class InstallSoftwareRequest : public Request {
 public:
  InstallSoftwareRequest(Worker* worker, std::string name) : Request(worker, std::move(name)) {}
  std::string_view StartNotificationName() const override { return note::kInstallSoftwareWillStart; }
  std::string_view EndNotificationName() const override { return note::kInstallSoftwareDidFinish; }
  std::string_view PauseNotificationName() const override { return note::kInstallSoftwareDidPause; }
  void Execute() override;
  void Cancel() override;

  // For the pause observer: why the check failed, and the user's answer.
  const std::string& VerificationFailure() const { return verificationFailure_; }
  const std::string& VerifiedPath() const { return verifiedPath_; }
  void SetIsAuthenticAlertFlag(int flag) { authenticAlertFlag_ = flag; }

 private:
  void InstallSoftware();
  void InstallSoftwareForFetchKit();
  void InstallFirmwareUpdater();
  std::string verificationFailure_;
  std::string verifiedPath_;
  std::atomic<int> authenticAlertFlag_{0};
};

class InstallOwnSoftwareRequest : public Request {
 public:
  InstallOwnSoftwareRequest(Worker* worker, std::string name) : Request(worker, std::move(name)) {}
  std::string_view StartNotificationName() const override { return note::kInstallSoftwareWillStart; }
  std::string_view EndNotificationName() const override { return note::kInstallSoftwareDidFinish; }
  void Execute() override;
};

class LaunchApplicationRequest : public Request {
 public:
  LaunchApplicationRequest(Worker* worker, std::string path) : Request(worker), path_(std::move(path)) {}
  std::string_view StartNotificationName() const override { return note::kLaunchApplicationWillStart; }
  std::string_view EndNotificationName() const override { return note::kLaunchApplicationDidEnd; }
  const std::string& ApplicationPath() const { return path_; }
  void Execute() override;

 private:
  std::string path_;
};

}  // namespace update
