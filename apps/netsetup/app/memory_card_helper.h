// The memory card of the device just set up, which the device shares as an SMB share: opened now through the
// desktop's opener, or a small mount application saved for later. Each operation answers once, before it returns:
// OVOpenMemoryCardCompletedNotification or OVSaveMCMountAppCompletedNotification, "Result" 0 or 1.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"

class COVEFW;

namespace netsetup {

class OVEFWHandle;

// The mount application inside the program's bundle, and the guest password setting of the program.
inline constexpr char kMCMountApplicationPath[] = "Contents/Resources/OlvexNet MCMount.app";
inline constexpr char kGuestPasswordSetting[] = "MemoryCardGuestPassword";

class OVMCMountHelper {
 public:
  // Where an SMB mount whose source holds HOST/SHARE, letter case counting, is mounted; the first in the table.
  static std::optional<std::string> CheckMountVolumeWithHostName(std::string_view host, std::string_view share,
                                                                 const std::vector<platform::MountedVolume>& mounts);
  static std::optional<std::string> CheckMountVolumeWithHostName(std::string_view host, std::string_view share) {
    return CheckMountVolumeWithHostName(host, share, platform::MountedVolumes());
  }
};

class OVMemoryCardHelper {
 public:
  using MountTable = std::function<std::vector<platform::MountedVolume>()>;

  // The program's one helper, made on first use and released when the application terminates.
  static OVMemoryCardHelper* SharedMemoryCardHelper();
  // One of its own, for the program bundle at `programBundle` and that mount table.
  static std::unique_ptr<OVMemoryCardHelper> Create(std::string programBundle,
                                                    MountTable mounts = platform::MountedVolumes);
  OVMemoryCardHelper(const OVMemoryCardHelper&) = delete;
  OVMemoryCardHelper& operator=(const OVMemoryCardHelper&) = delete;
  ~OVMemoryCardHelper() = default;

  // The handle must outlive the helper, or be replaced by null before it goes.
  void SetupWithOVEFWHandle(OVEFWHandle* handle) { m_objOVEFWHandle = handle; }
  void ApplicationWillTerminate();

  // The target has storage, is on the network, and its Microsoft network sharing is on.
  bool IsEnabledMemoryCard() const;
  void OpenMemoryCard();
  // `path` is the application to make, replacing whatever lies there.
  void SaveMCMountAppWithFolderPath(const std::string& path);

  // The target's share: "MAC Address", "Model Name", "Workgroup Name", "Host Name", "Shared Name", and "Volume Name"
  // when it is mounted; none without a target or when one of the names is empty.
  std::optional<platform::PropertyList> MakeMountInfo() const;

 private:
  OVMemoryCardHelper(std::string programBundle, MountTable mounts);
  COVEFW* Core() const;
  bool SaveMCMountApp(const std::string& path, const platform::PropertyList& info) const;

  OVEFWHandle* m_objOVEFWHandle = nullptr;
  std::string m_programBundle;
  MountTable m_mounts;
  platform::Observation m_terminating;
};

}  // namespace netsetup
