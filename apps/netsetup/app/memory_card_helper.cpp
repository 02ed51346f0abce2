#include "apps/netsetup/app/memory_card_helper.h"

#include <algorithm>
#include <filesystem>

#include "apps/netsetup/app/helper_notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "companions/mcmount/api/mount_share.h"
#include "net/base/api/variant.h"
#include "netsetup/framework/api/ovefw.h"
#include "netsetup/framework/api/string_bridge.h"
#include "netsetup/framework/devices/api/nif_info.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/user_defaults.h"
#include "platform/events/api/programs.h"

namespace netsetup {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

constexpr char kProgramIdentifier[] = "com.olvex.olvexnet.setup";
constexpr char kDefaultGuestPassword[] = "kovra";
constexpr char kInformationFile[] = "Contents/Resources/mount_info.strings";
// What the kernel and the desktop call SMB mounts.
constexpr std::string_view kShareTypes[] = {"cifs", "smb3", "smbfs"};

constexpr char kEnableMSNetwork[] = "OVPC.00_0040_41.EnableMSNetwork";
constexpr char kWorkgroupValue[] = "OVPC.00_0040_41.DomainName";
constexpr char kHostValue[] = "OVPC.00_0040_41.NodeName";
constexpr char kShareValue[] = "OVPC.05_0013.ShaerdStorageNum.0.SharedName";

enum : int { kResultDone = 0, kResultFailed = 1 };

std::unique_ptr<OVMemoryCardHelper>& SharedSlot() {
  static std::unique_ptr<OVMemoryCardHelper> shared;
  return shared;
}

std::string GuestPassword() {
  const platform::UserDefaults settings(kProgramIdentifier);
  const std::string* password = settings.Find<std::string>(kGuestPasswordSetting);
  return password != nullptr ? *password : kDefaultGuestPassword;
}

std::string Text(const PropertyList& info, const char* key) {
  const std::string* text = info.Find<std::string>(key);
  return text != nullptr ? *text : std::string();
}

PropertyList Answer(int result) {
  return PropertyList(PropertyList::Dictionary{{"Result", PropertyList(std::int64_t{result})}});
}

}  // namespace

std::optional<std::string> OVMCMountHelper::CheckMountVolumeWithHostName(
    std::string_view host, std::string_view share, const std::vector<platform::MountedVolume>& mounts) {
  if (host.empty() || share.empty()) return std::nullopt;
  const std::string wanted = std::string(host) + "/" + std::string(share);
  for (const platform::MountedVolume& mount : mounts) {
    if (std::ranges::find(kShareTypes, mount.type) == std::end(kShareTypes)) continue;
    if (mount.source.find(wanted) != std::string::npos) return mount.mountPoint;
  }
  return std::nullopt;
}

OVMemoryCardHelper* OVMemoryCardHelper::SharedMemoryCardHelper() {
  std::unique_ptr<OVMemoryCardHelper>& shared = SharedSlot();
  if (!shared) {
    const platform::BundlePtr program = platform::MainBundle();
    shared = Create(program ? program->Path() : std::string());
    shared->m_terminating =
        platform::Observation(kApplicationWillTerminateNotification, nullptr, [](const platform::Notification&) {
          if (SharedSlot()) SharedSlot()->ApplicationWillTerminate();
        });
  }
  return shared.get();
}

std::unique_ptr<OVMemoryCardHelper> OVMemoryCardHelper::Create(std::string programBundle, MountTable mounts) {
  return std::unique_ptr<OVMemoryCardHelper>(new OVMemoryCardHelper(std::move(programBundle), std::move(mounts)));
}

OVMemoryCardHelper::OVMemoryCardHelper(std::string programBundle, MountTable mounts)
    : m_programBundle(std::move(programBundle)), m_mounts(std::move(mounts)) {}

void OVMemoryCardHelper::ApplicationWillTerminate() {
  std::unique_ptr<OVMemoryCardHelper>& shared = SharedSlot();
  if (shared.get() == this) shared.reset();
}

COVEFW* OVMemoryCardHelper::Core() const {
  return m_objOVEFWHandle != nullptr ? m_objOVEFWHandle->GetOVEFW() : nullptr;
}

bool OVMemoryCardHelper::IsEnabledMemoryCard() const {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  if (target == nullptr || !target->IsStorageSupport() || !target->IsLANConnected()) return false;
  COVVariant sharing;
  sharing.Set(core->GetSetupValue(kEnableMSNetwork));
  return sharing.ToBoolean(false);
}

std::optional<PropertyList> OVMemoryCardHelper::MakeMountInfo() const {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  if (target == nullptr) return std::nullopt;
  const std::string mac = StringFromCOVString(target->GetMACAddress());
  const std::string model = StringFromCOVString(target->GetModelname());
  const std::string workgroup = StringFromCOVString(target->GetSetupValue(kWorkgroupValue));
  const std::string host = StringFromCOVString(target->GetSetupValue(kHostValue));
  const std::string share = StringFromCOVString(target->GetSetupValue(kShareValue));
  if (mac.empty() || model.empty() || workgroup.empty() || host.empty() || share.empty()) return std::nullopt;
  PropertyList info(PropertyList::Dictionary{
      {mcmount::kMACAddressKey, PropertyList(mac)},
      {mcmount::kModelNameKey, PropertyList(model)},
      {mcmount::kWorkgroupKey, PropertyList(workgroup)},
      {mcmount::kHostKey, PropertyList(host)},
      {mcmount::kShareKey, PropertyList(share)},
  });
  if (const auto volume = OVMCMountHelper::CheckMountVolumeWithHostName(
          host, share, m_mounts ? m_mounts() : std::vector<platform::MountedVolume>{})) {
    info.Set(mcmount::kVolumeKey, PropertyList(*volume));
  }
  return info;
}

void OVMemoryCardHelper::OpenMemoryCard() {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  const auto info = MakeMountInfo();
  // Whatever the device calls its workgroup, host and share, each stays text inside one part of one address, which
  // goes to the opener as one argument.
  std::optional<OSErr> opened;
  if (target != nullptr && info && !target->IsDummyNIFInfo()) {
    const std::string volume = Text(*info, mcmount::kVolumeKey);
    const auto url = !volume.empty()
                         ? std::optional(mcmount::FileURL(volume))
                         : mcmount::ShareURL(Text(*info, mcmount::kWorkgroupKey), Text(*info, mcmount::kHostKey),
                                             Text(*info, mcmount::kShareKey), GuestPassword());
    opened = url ? platform::OpenUrl(*url) : platform::kBadParameter;
  }
  PropertyList answer = Answer(kResultDone);
  if ((!opened || *opened != platform::kNoErr) && !(target != nullptr && target->IsDummyNIFInfo())) {
    answer = Answer(kResultFailed);
    if (opened) answer.Set("ErrorNumber", PropertyList(std::int64_t{*opened}));
  }
  platform::NotificationCenter::Default().Post(kOpenMemoryCardCompletedNotification, this, answer);
}

bool OVMemoryCardHelper::SaveMCMountApp(const std::string& path, const PropertyList& info) const {
  if (m_programBundle.empty() || path.empty()) return false;
  const fs::path source = fs::path(m_programBundle) / kMCMountApplicationPath;
  std::error_code error;
  if (!fs::is_directory(source, error)) return false;
  // Whatever lay at the chosen place goes first, a link as a link, so that nothing of it is left in the copy.
  if (fs::exists(fs::symlink_status(path, error))) {
    fs::remove_all(path, error);
    if (error) return false;
  }
  fs::copy(source, path, fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
  if (error) return false;
  std::vector<std::pair<std::string, std::string>> entries;
  if (const auto* values = info.As<PropertyList::Dictionary>()) {
    for (const auto& [key, value] : *values) {
      if (const auto* text = value.As<std::string>()) entries.emplace_back(key, *text);
    }
  }
  const std::string text = mcmount::StringsFileText(entries);
  const fs::path file = fs::path(path) / kInformationFile;
  fs::create_directories(file.parent_path(), error);
  if (error) return false;
  return platform::SaveFile(platform::FileRef(file.string()),
                            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) ==
         platform::kNoErr;
}

void OVMemoryCardHelper::SaveMCMountAppWithFolderPath(const std::string& path) {
  const COVEFW* core = Core();
  const COVEFWNIFInfo* target = ChosenDevice(core);
  const auto info = MakeMountInfo();
  const bool dummy = target != nullptr && target->IsDummyNIFInfo();
  const bool saved = info && target != nullptr && !dummy && SaveMCMountApp(path, *info);
  platform::NotificationCenter::Default().Post(kSaveMCMountAppCompletedNotification, this,
                                               Answer(saved || dummy ? kResultDone : kResultFailed));
}

}  // namespace netsetup
