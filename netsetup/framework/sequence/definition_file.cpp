// The sequence definition that the start options choose, served to the engine as a stream.
#include <new>

#include "net/base/api/file_utility.h"
#include "netsetup/base/api/ee_file_stream.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"
#include "netsetup/framework/sequence/es_log.h"

namespace {

constexpr const char* kUnit = "EFWAppSequenceManager";
constexpr std::int32_t kNotSupported = 3;  // start options without a sequence

}  // namespace

CEFWAppSequenceManager::DefinitionChoice CEFWAppSequenceManager::ChooseDefinitionFile(int appMode, int productType,
                                                                                      int connectionType,
                                                                                      int destination,
                                                                                      bool singleScanModel) {
  const auto file = [](const char* name) { return DefinitionChoice{name, nullptr, false}; };
  const DefinitionChoice unsupported{nullptr, "eConnectionType", true};
  if (appMode == 1) return file("ovres305.dat");
  if (appMode != 0) return {nullptr, "eAppMode", false};
  const int c = connectionType;
  switch (productType) {
    case 0:
      if (c == 5 || c == 8) return file("ovres309.dat");
      if (c == 6 || c == 9) return file("ovres312.dat");
      if (c == 7) return unsupported;
      if (c == 10) return file(singleScanModel ? "ovres316.dat" : "ovres315.dat");
      return file(destination == 1 ? "ovres307.dat" : "ovres306.dat");
    case 1:
      if (c == 5 || c == 8) return file("ovres311.dat");
      if (c == 6 || c == 9) return file("ovres313.dat");
      if (c == 7) return file("ovres314.dat");
      if (c == 10) return file("ovres315.dat");
      return file("ovres308.dat");
    case 2:
      if (c == 5 || c == 6 || c == 8 || c == 9 || c == 10) return unsupported;
      if (c == 7) return file("ovres314.dat");
      return file("ovres308.dat");
    default: return {nullptr, "eProductType", false};
  }
}

IOVStream* CEFWAppSequenceManager::CreateSequenceInfoStream(const ESSequenceInfoMap* sequenceInfo) {
  if (!sequenceInfo) {
    m_Logger.WriteLogFormatEx(kUnit, __LINE__,
                              "[Runtime Error] CEFWAppSequenceManager::CreateSequenceInfoStream() parameter error. "
                              "pSequenceInfoMap:\"NULL\".");
    throw ES_RESULT_INVALID_PARAM;
  }
  int values[4];
  static constexpr const char* kKeys[] = {"AppMode", "ProductType", "DestinationCode", "ConnectionType"};
  for (int i = 0; i < 4; ++i) {
    const auto found = sequenceInfo->find(kKeys[i]);
    if (found == sequenceInfo->end()) {
      m_Logger.WriteLogFormatEx(kUnit, __LINE__,
                                "[Runtime Error] CEFWAppSequenceManager::CreateSequenceInfoStream() parameter error. "
                                "%s not found.",
                                kKeys[i]);
      throw ES_RESULT_INVALID_PARAM;
    }
    values[i] = found->second.ToInt32(-1);
  }
  const auto [appMode, productType, destination, connectionType] = values;
  const DefinitionChoice choice =
      ChooseDefinitionFile(appMode, productType, connectionType, destination, m_bSingleScannerModel);
  if (!choice.file) {
    const std::string text = es::Format(
        "[Runtime Error] ESSV101:[Error] Sequence creation information is invalid. \"%s\" is %s. Creation "
        "Information [eAppMode=\"%d\"(0:Easy, 1:Advanced), eProductType=\"%d\"(0:QDM, 1:QRT/ZW, 2:JZ), "
        "eDestinationCode=\"%d\"(0:WW, 1:JP), eConnectionType=\"%d\"].",
        choice.refusedItem,
        choice.unsupported
            ? (productType == 2 ? "not supported if eProductType=JZ" : "not supported if eProductType=QDM")
            : "invalid",
        appMode, productType, destination, connectionType);
    m_Logger.WriteLogEx(kUnit, __LINE__, text.c_str());
    throw kNotSupported;
  }
  const COVString path =
      COVFileUtility::MakeFilePath(COVFileUtility::MakeFilePath(GetRootPath(), "Framework"), choice.file);
  if (!COVFileUtility::IsExist(path, OVFU_EXIST_FILE)) {
    m_Logger.WriteLogFormatEx(kUnit, __LINE__,
                              "[Runtime Error] CEFWAppSequenceManager::CreateSequenceInfoStream() runtime error. "
                              "Sequence definition file is not found. FilePath:\"%s\".",
                              static_cast<const char*>(path));
    throw ES_RESULT_NO_DEFINITION_FILE;
  }
  auto* stream = new (std::nothrow) COVEEFileStream;
  if (!stream) {
    m_Logger.WriteLogFormatEx(kUnit, __LINE__,
                              "[Runtime Error] CEFWAppSequenceManager::CreateSequenceInfoStream() allocate error. new "
                              "COVPFWOVEEFileStream failed.");
    throw ES_RESULT_NO_STREAM;
  }
  stream->SetFilePath(path);
  return stream;
}
