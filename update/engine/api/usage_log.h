// How the updater is used: starts, starts by the agent, version rises, downloads per software and their total
// size, kept as base64 text of a property list, and a summary for the research programme at quit.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace update {

using platform::PropertyList;

std::size_t EncodeBase64Length(std::size_t count);
std::size_t EncodeBase64(const std::uint8_t* bytes, std::size_t count, char* buffer);
std::size_t DecodeBase64Length(std::size_t length);
std::size_t DecodeBase64(const char* text, std::size_t length, std::uint8_t* buffer);
std::string EncodeBase64Text(std::string_view bytes);
std::string DecodeBase64Text(std::string_view text);

bool EncodeDictionaryToFile(const PropertyList& dictionary, const std::string& path);
std::optional<PropertyList> DecodeDictionaryFromFile(const std::string& path);

class UsageLog {
 public:
  static UsageLog& Shared();

  void CountupLaunchCount();
  void CountupIfLaunchedByAgent(bool byAgent);
  void KeepSoftwareList();
  void CountupDownloadedApplication(std::string_view name);
  void WriteLogInformation();

  // The summary line, and the counters as they stand.
  std::string SummaryLine() const;
  PropertyList Counters() const;
  PropertyList AppletLogData() const;
  std::string OwnFilePath() const;

  // The counters are read once a process, from the file of the application that runs; a test that sets another
  // application, or writes its file, reads them again.
  void ReloadForTests();

 private:
  UsageLog();
  void Load();
  bool WriteLogData() const;
  void CountUp(std::string_view key, std::uint32_t by);
  void CountupDownloadSize(std::string_view size);

  mutable std::recursive_mutex mutex_;
  PropertyList counters_;
  std::map<std::string, std::vector<std::string>> installPaths_;
};

}  // namespace update
