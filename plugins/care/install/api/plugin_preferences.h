// What the research and downloader plug-ins remember between runs, in the host's preference file
// (kHostPreferencePath) that every user's plug-ins and installer services share. An object holds the whole file, read
// when it is made; setters change only the object, and a save writes the whole file back with the other programs' keys
// as they were. An unreadable file gives an object without contents, whose setters do nothing and whose save fails, so
// it is never overwritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/api/property_list.h"

namespace care {

using platform::PropertyList;

// The launch info's keys.
inline constexpr std::string_view kLaunchInfoDeviceID = "deviceIDKey";
inline constexpr std::string_view kLaunchInfoStatusData = "StatusDataKey";

// The part that both plug-ins' records share: the file, loaded and saved whole.
class CarePreferenceFile {
 public:
  bool HasContents() const { return preferenceInformation_.has_value(); }
  const std::optional<PropertyList>& Contents() const { return preferenceInformation_; }

 protected:
  CarePreferenceFile();
  // False, and no contents, when the file has gone; no contents when it cannot be read.
  bool Load();
  bool Save();
  bool Bool(std::string_view key) const;
  std::optional<std::string> String(std::string_view key) const;
  void Set(std::string_view key, PropertyList value);
  void Remove(std::string_view key);
  // The last-access key now, and the first-access key the same moment when it has none yet.
  void StampAccess(std::string_view last, std::string_view first);

  std::optional<PropertyList> preferenceInformation_;
};

class APLIPreferenceDataModel : public CarePreferenceFile {
 public:
  // Straight to the file: the check box's value, false when the file or the key is missing.
  static bool DoNotDisplayThisMessageAgainInFile();
  // Reads the file (or starts empty), sets the key and writes it back at once.
  static bool SetDoNotDisplayThisMessageAgainInFile(bool value);

  bool SavePreferenceData() { return Save(); }

  bool DoNotDisplayThisMessageAgain() const;
  void SetDonotDisplayThisMessageAgain(bool value);
  // Set by the host when a launch-agent pre-run found the research plug-in due; cleared by the plug-in.
  bool IsLaunchedRemindMode() const;
  void SetLaunchRemindMode(bool value);
  std::optional<std::string> AppletBaseURL() const;
  void SetAppletBaseURL(const std::string& url);
  void SetServerAccessDate();
  // The device ID and the raw status reply that a launch-agent pre-run kept for the relaunch.
  void SetLaunchAgentLaunchInfo(const PropertyList& info);
  std::optional<PropertyList> LaunchAgentsLaunchInfo() const;
  void RemoveLaunchAgentsLaunchInfo();
  // Every entry of the research list with this device ID goes; the others keep their order.
  void RemoveAppletTargetDeviceID(const std::string& deviceID);
};

class RlxPreferenceDataModel : public CarePreferenceFile {
 public:
  static bool IsDoNotDisplayThisMessageInFile();
  // With no file, its folder is made and the file holds this key alone.
  static bool SetDonotDisplayThisMessageInFile(bool value);
  // The portal's install state file says it is installed, keeping its other keys.
  static bool StopOluDl();

  bool SavePreference() { return Save(); }
  // Drops unsaved changes; false, and no contents, when the file has gone.
  bool ReloadPreference() { return Load(); }

  std::optional<std::string> DeviceID() const;
  void SetDeviceID(const std::string& deviceID);
  bool IsDoNotDisplayThisMessage() const;
  void SetDonotDisplayThisMessageAgain(bool value);
  // The address answer that a launch-agent pre-run kept for the relaunch.
  std::optional<std::string> ServerURLString() const;
  void SetServerURLString(const std::string& url);
  void RemoveServerURlString();
  void SetLastWatchTime();
  // Set by the host when a launch-agent pre-run found the downloader due; cleared by the plug-in.
  bool IsWorkModeLaunchAgents() const;
  void SetWorkMode(bool value);
};

}  // namespace care
