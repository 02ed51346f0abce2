// The requests of the firmware step: the RCX file list, the firmware updaters' information, one model's RCX file,
// and one device's firmware version.
#include <fstream>
#include <iterator>

#include "platform/http/api/http.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/facts.h"
#include "update/engine/api/firmware_info.h"
#include "update/engine/api/install_services.h"
#include "update/engine/api/list_reply.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/profile.h"
#include "update/engine/api/rcx.h"
#include "update/engine/api/requests.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

constexpr int kNoNetwork = 4;
constexpr int kNoList = 7;
constexpr int kBadRcxFile = 17;
constexpr int kNoFirmwareVersion = 18;
constexpr std::string_view kFirmwareInfoMarker = "FirmwareInfo";

// A server that answered wrongly keeps its own code, each with its own alert; anything else reads as no network.
int ServerFailureOr(int code) {
  return code >= failure::kUntrusted && code <= failure::kRedirected ? code : kNoNetwork;
}

RequestError Failure(std::string_view domainName, int code, std::string reason = {}) {
  return RequestError{std::string(domainName), code, std::move(reason)};
}

std::optional<std::string> UrlWithLanguage(const std::string& base) {
  const auto language = ListLanguageCode();
  if (!language) return std::nullopt;
  return SpaceEscapedUrl(base + *language);
}

// The list fetch that both list requests share; the reply text, or the request's error.
std::optional<std::string> FetchList(Request& request, std::string_view domainName, const std::string& base) {
  if (!IsNetworkConnecting() || !request.IsOnline()) {
    request.SetRequestError(Failure(domainName, kNoNetwork, "no network"));
    return std::nullopt;
  }
  std::optional<RequestError> error;
  const auto url = UrlWithLanguage(base);
  if (!url && Profile().silentFirmwareListWithoutAddress) return std::nullopt;
  if (url) WriteLog("--- Access:[" + *url + "]");
  const std::optional<std::string> reply = DownloadWithUrl(url, error, request.Connections(), request.CancelFlag());
  if (error || !url) {
    request.SetRequestError(
        Failure(domainName, error ? ServerFailureOr(error->code) : kNoNetwork, error ? error->reason : "no address"));
    return std::nullopt;
  }
  // A block of broken text costs that block, as in the software lists; a list with nothing readable is none.
  if (!reply || reply->empty() || !IsUsableListText(*reply)) {
    request.SetRequestError(Failure(domainName, kNoList, "the list is no UTF-8 text"));
    return std::nullopt;
  }
  return reply;
}

void LogVersion(const std::string& device, const std::string& version) {
  WriteLog("Firmware Version [" + device + "] -> [" + version + "]");
}

}  // namespace

std::string FirmwareListVersion(std::string_view version) {
  const std::size_t dot = version.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == version.size()) return std::string(version);
  const std::string_view last = version.substr(dot + 1);
  return last.size() == 4 && last.starts_with("FY") ? std::string(version.substr(0, dot)) : std::string(version);
}

std::string ParseFirmwareVersionReply(std::span<const std::uint8_t> reply) {
  if (reply.size() <= 6) return {};
  std::size_t end = 6;
  for (; end < reply.size(); ++end) {
    if (reply[end] == ';') break;
    if (reply[end] == ' ' && end + 1 < reply.size() && reply[end + 1] == ' ') break;
  }
  const std::string text(reply.begin() + 6, reply.begin() + static_cast<std::ptrdiff_t>(end));
  return IsValidUtf8(text) ? text : std::string();
}

PropertyList ParseRcxFileList(std::string_view text) {
  DictionaryBuilder models;
  for (const ListBlock& block : ParseListReply(text)) {
    const std::string model = FirmwareUpdateInfoManager::ConvertKeyModelName(block.name);
    PropertyList record{PropertyList::Dictionary{}};
    record.Set("modelName", Text(model));
    for (const auto& [key, value] : block.lines) {
      if (key == "DriverVersion") record.Set("version", Text(FirmwareListVersion(value)));
      if (key == "DriverLocation") record.Set("RCXFileURL", Text(value));
      if (key == "DriverSize") record.Set("RCXFileSize", Text(value));
      if (key == "ScannerDriver") record.Set("FirmwareUpdaterName", Text(value));
    }
    if (EntryCount(record) == 5) models.Set(model, std::move(record));
  }
  return models.Take();
}

std::vector<PropertyList> ParseFirmwareInformation(std::string_view text) {
  std::vector<std::string> order;
  std::map<std::string, PropertyList> records;
  for (const ListBlock& block : ParseListReply(text)) {
    const std::size_t marker = block.name.find(kFirmwareInfoMarker);
    const bool information = marker != std::string::npos;
    const std::string name = information ? block.name.substr(0, marker) : block.name;
    auto [found, added] = records.try_emplace(name, PropertyList{PropertyList::Dictionary{}});
    if (added) order.push_back(name);
    PropertyList& record = found->second;
    record.Set("modelName", Text(name));
    for (const auto& [key, value] : block.lines) {
      if (key == "DriverLocation") record.Set(information ? "informationURL" : "downloadURL", Text(value));
      if (key == "DriverSize")
        record.Set(information ? "informationSize" : "size", Text(information ? value : MegabytesText(value)));
    }
  }
  std::vector<PropertyList> list;
  for (const std::string& name : order) list.push_back(records.at(name));
  return list;
}

void RcxFileListRequest::Execute() {
  SendStart();
  const std::string_view domainName = domain::kRcxFileList;
  if (const auto reply = FetchList(*this, domainName, SettingModeManager::Shared().RcxFileListUrl())) {
    const PropertyList models = ParseRcxFileList(*reply);
    if (EntryCount(models) == 0) {
      SetRequestError(Failure(domainName, kNoList, "no usable block"));
    } else {
      FirmwareUpdateInfoManager::Shared().SetRCXFileListModel(models);
      SettingModeManager::Shared().WriteInfoToFile(models, "RCXMap.plist");
    }
  }
  if (const auto error = Error()) WriteLog("*** Request Error: RCX File List [" + std::to_string(error->code) + "]");
  SendEnd();
}

void FirmwareInformationRequest::Execute() {
  SendStart();
  const std::string_view domainName = domain::kFirmwareInformation;
  if (const auto reply = FetchList(*this, domainName, SettingModeManager::Shared().FirmwareInformationUrl())) {
    const std::vector<PropertyList> records = ParseFirmwareInformation(*reply);
    if (records.empty()) {
      SetRequestError(Failure(domainName, kNoList, "no usable block"));
    } else {
      FirmwareUpdateInfoManager::Shared().AddFirmwareUpdaterInfoList(records);
      PropertyList snapshot{PropertyList::Dictionary{}};
      for (const PropertyList& record : records) snapshot.Set(*FindText(record, "modelName"), record);
      SettingModeManager::Shared().WriteInfoToFile(snapshot, "FirmwareInfoMap.plist");
    }
  }
  if (const auto error = Error()) {
    WriteLog("*** Request Error: Firmware Information [" + std::to_string(error->code) + "]");
  }
  SendEnd();
}

void DownloadRcxFileRequest::Execute() {
  SendStart();
  const std::string_view domainName = domain::kDownloadRcxFile;
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  std::optional<RequestError> error;
  const auto url = manager.RcxFileUrl(string_modelName);
  platform::http::Result reply;
  if (!IsNetworkConnecting() || !IsOnline() || !url || url->empty()) {
    error = Failure(domainName, kNoNetwork, "no network or no address");
  } else {
    // Always fetched afresh: an RCX file decides what is offered.
    reply = platform::http::Get(*url, ExchangeOptions());
    if (!reply.Ok()) error = Failure(domainName, ServerFailureOr(ExchangeFailureCode(reply)), reply.message);
  }
  if (!error && reply.response.body.empty()) error = Failure(domainName, kBadRcxFile, "empty reply");
  bool stored = false;
  if (!error && string_tmpWorkPath.empty()) string_tmpWorkPath = MakeUniqueFolder(PrivateTemporaryFolder());
  if (!error && string_tmpWorkPath.empty()) error = Failure(domainName, kBadRcxFile, "no folder to unpack in");
  if (!error) {
    const std::string archive = JoinPath(string_tmpWorkPath, "rcxfile.zip");
    std::optional<RCXDataModel> model;
    if (SaveFileAtomically(archive, reply.response.body, 0600)) {
      if (const auto found = UnZipFileWithPath(archive, std::string("rcx")))
        model = RCXDataModel::InitWithRCXFile(*found);
    }
    if (model) {
      manager.SetRCXDataModel(*model, string_modelName);
      stored = true;
    } else {
      error = Failure(domainName, kBadRcxFile, "no RCX description in the archive");
    }
    RemoveTree(string_tmpWorkPath);
  }
  if (error && !stored) {
    WriteLog("*** Request Error: Download " + string_modelName + " RCX File [" + std::to_string(error->code) + "]");
    manager.RemoveFirmwareInfoWithDeviceID(string_modelName);
    SetRequestError(error);
  }
  SendEnd();
}

std::optional<RequestError> FirmwareVersionRequest::ReadPrinter() {
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  const RequestError missing = Failure(domain::kFirmwareVersion, kNoFirmwareVersion, "no firmware version");
  const PrinterFirmwareData data =
      Devices() ? Devices()->PrinterFirmwareVersionData(string_QueueName, string_MDL, CancelFlag())
                : PrinterFirmwareData{};
  using Result = PrinterFirmwareData::Result;
  const auto storeRegistered = [&](const std::optional<std::string>& version) {
    if (!version || version->empty()) return;
    manager.SetFirmwareVersion(*version, string_QueueName);
    LogVersion(string_QueueName, *version);
  };
  switch (data.result) {
    case Result::kValue: {
      const std::string version = ParseFirmwareVersionReply(data.reply);
      if (version.empty()) return missing;
      manager.SetFirmwareVersion(version, string_QueueName);
      LogVersion(string_QueueName, version);
      return std::nullopt;
    }
    case Result::kNoValue:
      storeRegistered(SettingModeManager::Shared().FirmwareVersionForDebugPrinterQueue(string_QueueName));
      return std::nullopt;
    case Result::kNotDictionary: return missing;
    case Result::kNoAddress: {
      const DebugPlistManager* debug = DebugPlistManager::Shared();
      if (!debug || !debug->IsDummyPrinterExist()) return missing;
      storeRegistered(debug->CorrespondingPrinterObject(string_QueueName, "QueueName", "FirmwareVersion"));
      return std::nullopt;
    }
  }
  return missing;
}

std::optional<RequestError> FirmwareVersionRequest::ReadScanner() {
  const FirmwareScanner& scanner = *_scannerInfoModel;
  const auto version = Devices() ? Devices()->ScannerDirectFirmwareVersion(scanner, CancelFlag()) : std::nullopt;
  if (!version || version->empty()) {
    return Failure(domain::kFirmwareVersion, kNoFirmwareVersion, "the scanner gave no version");
  }
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  const std::string converted = FirmwareUpdateInfoManager::ConvertKeyModelName(scanner.name);
  manager.SetScannerFirmwareVersion(*version, scanner.name);
  manager.AddValue(Text(converted), "mdlModelName", converted);
  LogVersion(scanner.name, *version);
  return std::nullopt;
}

std::optional<RequestError> FirmwareVersionRequest::ReadNetworkInterface() {
  const FirmwareScanner& scanner = *_scannerInfoModel;
  if (scanner.name.empty() || !scanner.ipAddress || scanner.ipAddress->empty()) return std::nullopt;
  const auto version =
      Devices() ? Devices()->NetworkInterfaceFirmwareVersion(*scanner.ipAddress, CancelFlag()) : std::nullopt;
  if (!version || version->empty()) {
    return Failure(domain::kFirmwareVersion, kNoFirmwareVersion, "the network interface gave no version");
  }
  const std::string key = scanner.name + std::string(kNetworkFirmwareSuffix);
  FirmwareUpdateInfoManager& manager = FirmwareUpdateInfoManager::Shared();
  manager.SetScannerFirmwareVersion(*version, key);
  manager.AddValue(Text(FirmwareUpdateInfoManager::ConvertKeyModelName(scanner.name)), "mdlModelName", key);
  LogVersion(scanner.name, *version);
  return std::nullopt;
}

void FirmwareVersionRequest::Execute() {
  SendStart();
  std::optional<RequestError> error;
  if (_scannerInfoModel) {
    error = ReadScanner();
    if (!error && !CancelRequested()) error = ReadNetworkInterface();
  } else {
    error = ReadPrinter();
  }
  if (error) {
    WriteLog("*** Error:Request Firmware Version [" + string_QueueName + "][" + std::to_string(error->code) + "]");
    FirmwareUpdateInfoManager::Shared().SetFirmwareVersion("", string_QueueName);
    SetRequestError(error);
  }
  SendEnd();
}

}  // namespace update
