// CareHost's side of the preference file that it shares with its plug-ins and the installer services: which printers
// the services are to serve, when each last reached the internet, and what a launch-agent run found due. Every
// operation reads the whole file afresh, and every change writes the whole dictionary back, the other keys as they
// were.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/api/property_list.h"

namespace carehost {

using platform::PropertyList;

// The installed print queues that the downloader's device ID may come from, when the file names none.
class PrinterQueueSource {
 public:
  virtual ~PrinterQueueSource() = default;
  // The queues of the maker's inkjet printers that the host serves.
  virtual std::vector<std::string> InkjetQueueNames() = 0;
  virtual std::vector<std::string> DeviceIDs(const std::vector<std::string>& queues) = 0;
  // The default printer's queue when it is among `queues`; empty otherwise.
  virtual std::string DefaultQueue(const std::vector<std::string>& queues) = 0;
  virtual std::string DeviceID(const std::string& queue) = 0;
};

class TmoPreferenceDataModel {
 public:
  // Moves a file from the older place, once, at every start.
  static void CreateNewPreferenceFile();
  // Nothing for an empty dictionary or path. The mode is the new file's before it takes the path.
  static void SavePreference(const PropertyList& dictionary, const std::string& path);

  // The downloader is due; says so in the portal's install-state file too.
  static bool IsTimeToLacunch();
  // The downloader's offers have run for three calendar years.
  static bool IsMXPRemaindStop();
  static bool AppletIsTimeToLaunch();
  static bool IsAppletRecruitmentStop();

  // The downloader's device ID: the file's, else one of the installed printers (through `queues`, when given).
  static std::string DeviceID(PrinterQueueSource* queues = nullptr);

  // The research invitations, less the printers already taking part; absent when there are none.
  static std::optional<PropertyList::Array> AppletInvitationDeviceIDList();
  // The last invitation's device ID, which also becomes the common information of this run.
  static std::string AppletDeviceID();
  static void RemoveAppletInvitationDeviceIDList();
  static std::optional<PropertyList::Array> OlcurepaPrinterList();

  static void SetWorkMode(bool prepared);
  static void SetAppletWorkMode(bool prepared);

  static void AppendDeviceID(const std::string& deviceID);
  static std::optional<std::vector<std::string>> InstallerArgumentDeviceIDList();
  static void RemoveInstallerDeviceIDList();

  static void SetLaunchAgentsLaunchPluginList(const std::vector<int>& codes);
  static std::optional<std::vector<int>> LaunchPluginList();
  static void RemoveLaunchPluginList();

  static void SetAppletCommonInformation(const PropertyList& information);
  static void RemoveAppletCommonInformation();

  // Where the file lies here.
  static std::string Path();
};

}  // namespace carehost
