// What the host was asked to do: the printer, and the plug-ins to run in their order (the work-mode list), from the
// start options, the launch-agent marker and the device-ID hand-off file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace carehost {

inline constexpr std::string_view kDeviceSelectionDidEndNotification = "TmoDeviceSelectionDidEndNotification";
// The device ID that the selection sheet posts, in the notice's user information.
inline constexpr std::string_view kSelectedDeviceIDKey = "DeviceID";

// A plug-in's place in the host's list.
enum class PluginState : std::int32_t { kFinished = 0, kRunning = 1, kEndedWithoutSuccess = 2, kWaiting = 3 };

struct TmoPluginInformationDataModel {
  PluginState state = PluginState::kWaiting;
  std::string title;
};

enum class WorkMode : std::int32_t { kNormal = 1, kRegistrationOnly = 2, kLaunchAgent = 3 };

// The bundle of a plug-in code in the host's PlugIns folder; empty for another code.
std::string PluginNameWithCode(int code);

// The launch-agent marker, in the user's private runtime folder: a pre-run leaves it for the start it makes.
std::string LaunchMarkerPath();
// Leaves the marker afresh, mode 0600; false when it cannot be made.
bool WriteLaunchMarker();
// True when this user's marker was there; it is gone afterwards. A link or anything but a regular file of this user
// in its place counts as none, and is removed as well.
bool TakeLaunchMarker();

// The whole of "/tmp/com.olvex.tumelo.deviceID" when it is a regular file of at most 1 KB, of root or of this user,
// that nobody else may write; the file is removed in any case.
std::optional<std::string> TakeDeviceIDHandOff();

class TmoApplicationDataModel {
 public:
  // The program's arguments, the program path first. Localized titles come through `title`.
  explicit TmoApplicationDataModel(const std::vector<std::string>& arguments, std::string (*title)(int code) = nullptr);

  const std::string& DeviceID() const { return deviceID_; }
  void SetDeviceID(const std::string& deviceID) {
    if (!deviceID.empty()) deviceID_ = deviceID;
  }
  const std::string& SerialID() const { return serialID_; }
  void SetSerialID(const std::string& serialID) {
    if (!serialID.empty()) serialID_ = serialID;
  }
  void ClearSerialID() { serialID_.clear(); }
  const std::string& UsbID() const { return usbID_; }

  const std::vector<int>& WorkModeList() const { return workModeList_; }
  // An empty list changes nothing; another one gives every plug-in a fresh, waiting entry.
  void SetWorkModeList(const std::vector<int>& codes);
  // Drops the downloader on systems older than 10.4.11, unless nothing would be left.
  void CheckWorkModeList(bool olderThan10411);

  WorkMode ApplicationWorkMode() const { return workMode_; }
  std::int32_t InternetAlertMode() const { return internetAlertMode_; }

  TmoPluginInformationDataModel* PluginInformation(int code);
  // The first waiting entry, in the list's order, starts running.
  void SetNextPluginState();

  static std::optional<std::string> TrimmingString(const std::string& text);
  // "netAlertMode" of the debug file: 1 to 3, 2 for another value, 3 without one.
  static std::int32_t ReadInternetAlertMode();

 private:
  void LoadArguments(const std::vector<std::string>& arguments);
  void GetDeviceID(const std::string& text);
  void AnalyseNavigationParam(const std::optional<std::string>& words);

  std::string deviceID_;
  std::string serialID_;
  std::string usbID_;
  std::vector<int> workModeList_;
  std::map<int, TmoPluginInformationDataModel> pluginInformation_;
  WorkMode workMode_ = WorkMode::kNormal;
  std::int32_t internetAlertMode_ = 3;
  std::string (*title_)(int code);
};

}  // namespace carehost
