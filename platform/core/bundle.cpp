/*
 * Opens, finds and loads bundle folders, with one living object per real path. OpenBundle resolves
 * links and asks the registry, which counts references and deletes an object when its last one
 * goes. Folders inside a bundle follow from its layout, Contents or a framework's Versions and
 * Resources, settled once when the object is made. Load takes a reference of its own that Unload
 * gives back, so a bundle loaded through its object outlives the callers' pointers. Lookups by
 * address, or for the running program, start from a binary's folder and work back to the bundle.
 */
#include "platform/core/api/bundle.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"
#include "platform/core/api/resources.h"
#include "platform/core/api/system.h"
#include "platform/core/posix.h"
#include "platform/core/strings_table.h"

namespace platform {

// The living bundle objects. Initialisers come here while the loader holds its own lock, so nothing may call the loader
// while holding this one.
class BundleRegistry {
 public:
  // Search and insertion share one lock, so two threads that open the same path get the same
  // object. The constructor reads Info.plist under that lock and must not come back to the
  // registry, whose mutex is not recursive.
  BundlePtr Open(const std::string& realPath) {
    const std::lock_guard lock(mutex_);
    const auto known = std::ranges::find(bundles_, realPath, &Bundle::path_);
    return Refer(known != bundles_.end() ? *known : bundles_.emplace_back(new Bundle(realPath)));
  }

  BundlePtr Find(std::string_view identifier, std::string_view near) {
    const auto nearness = [&](const Bundle* bundle) {
      return std::ranges::mismatch(near, bundle->path_).in1 - near.begin();
    };
    const std::lock_guard lock(mutex_);
    Bundle* best = nullptr;
    for (Bundle* bundle : bundles_) {
      // Of several bundles with this identifier, the one whose path shares the longest start with
      // near wins: for near "/p/a/X", "/p/a/Lib" shares 5 characters and "/p/b/Lib" 3. On a tie
      // the >= takes the one opened last, as it does whenever near is empty.
      if (bundle->Identifier() == identifier && (!best || nearness(bundle) >= nearness(best))) best = bundle;
    }
    return best ? Refer(best) : BundlePtr();
  }

  void Retain(Bundle* bundle) {
    const std::lock_guard lock(mutex_);
    ++bundle->references_;
  }

  void Release(Bundle* bundle) {
    const std::lock_guard lock(mutex_);
    // The count falls and the entry goes under the lock that Open and Find take, so neither can
    // hand out a bundle that is being deleted.
    if (--bundle->references_ > 0) return;
    std::erase(bundles_, bundle);
    delete bundle;
  }

 private:
  static BundlePtr Refer(Bundle* bundle) {
    ++bundle->references_;
    return BundlePtr::Adopt(bundle);
  }

  std::mutex mutex_;
  std::vector<Bundle*> bundles_;
};

namespace {

constexpr std::string_view kCodeFolder = "/Contents/Linux";
constexpr std::string_view kVersions = "/Versions/";
constexpr std::string_view kFrameworkCode = "/Linux";

BundleRegistry& Registry() { return Immortal<BundleRegistry>(); }

OSType FourCharacters(std::string text) {
  if (text.size() != sizeof(OSType)) text.assign(sizeof(OSType), '?');
  return ByteReader(AsBytes(text)).U32();
}

// The name that the bundle's code and resource file go by. It stays when somebody renames the folder.
std::string BaseName(const Bundle& bundle) {
  if (std::string name = NameOf(bundle.ExecutableName()); !name.empty()) return name;
  const std::string folder = bundle.FileName();
  return folder.substr(0, folder.rfind('.'));
}

// A framework keeps its code in Versions/NAME/Linux, and the folder was reached through the links, if at all.
BundlePtr BundleOfCodeFolder(const std::string& folder) {
  // This ending comes first because it ends in "/Linux" too. For a framework,
  // "/F/X.framework/Versions/B/Linux" loses "/Linux", and what stands before "/Versions/" is
  // opened, "/F/X.framework"; a deeper folder below Versions gives no bundle.
  if (folder.ends_with(kCodeFolder)) return OpenBundle(folder.substr(0, folder.size() - kCodeFolder.size()));
  if (!folder.ends_with(kFrameworkCode)) return {};
  const std::string version = folder.substr(0, folder.size() - kFrameworkCode.size());
  const std::size_t versions = version.rfind(kVersions);
  if (versions == std::string::npos || version.find('/', versions + kVersions.size()) != std::string::npos) return {};
  return OpenBundle(folder.substr(0, versions));
}

// A framework has its Info.plist in Resources, which links to the current version's.
bool HasFrameworkLayout(const std::string& path) {
  return !Exists(path + "/Contents/Info.plist") && Exists(path + "/Resources/Info.plist");
}

std::string InfoPath(const std::string& path) {
  return path + (HasFrameworkLayout(path) ? "/Resources/Info.plist" : "/Contents/Info.plist");
}

}  // namespace

// A bundle's Info.plist: a few keys.
constexpr std::uint64_t kInfoMostBytes = 1 << 20;

// Members are initialised in the order of their declaration, so path_ must be declared ahead of
// the two that read it. Info.plist is read here once; a later change to it shows only in a new
// object.
Bundle::Bundle(std::string path)
    : path_(std::move(path)),
      framework_(HasFrameworkLayout(path_)),
      info_(std::make_unique<PropertyList>(*PropertyList::Read(InfoPath(path_), kInfoMostBytes))) {}

Bundle::~Bundle() = default;

std::string Bundle::FileName() const { return NameOf(path_); }

std::string Bundle::FolderPath(BundleFolder folder) const {
  constexpr std::array<std::string_view, 5> kFolders{kCodeFolder, "/Contents/PlugIns", "/Contents/Resources",
                                                     "/Contents/Frameworks", "/Contents/SharedSupport"};
  constexpr std::array<std::string_view, 5> kFrameworkFolders{"/Versions/Current/Linux", "/Versions/Current/PlugIns",
                                                              "/Resources", "/Frameworks",
                                                              "/Versions/Current/SharedSupport"};
  // The enum's value indexes both tables, so their order must follow BundleFolder; a value past
  // the end gives an empty path.
  const auto index = static_cast<std::size_t>(folder);
  if (index >= kFolders.size()) return "";
  return path_ + std::string(framework_ ? kFrameworkFolders[index] : kFolders[index]);
}

std::string Bundle::ExecutablePath() const {
  const std::string program = Join(FolderPath(BundleFolder::kExecutable), BaseName(*this));
  return Exists(program) ? program : program + ".so";
}

std::string Bundle::InfoString(std::string_view key) const {
  const std::string* text = info_->Find<std::string>(key);
  return text ? *text : "";
}

OSType Bundle::PackageType() const { return FourCharacters(InfoString("CFBundlePackageType")); }

OSType Bundle::Creator() const { return FourCharacters(InfoString("CFBundleSignature")); }

bool Bundle::Load() {
  if (code_) return true;
  const std::string path = ExecutablePath();
  if (!Exists(path)) return false;
  void* code = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!code) {
    std::fprintf(stderr, "olvex: cannot load %s: %s\n", FileName().c_str(), dlerror());
    return false;
  }

  // Another thread, or the initialiser itself, may have come first.
  if (void* none = nullptr; code_.compare_exchange_strong(none, code)) {
    Retain();
  } else {
    dlclose(code);
  }
  return true;
}

bool Bundle::IsLoaded() const {
  if (code_ || MainBundle().Get() == this) return true;
  // RTLD_NOLOAD loads nothing and gives a handle only for code already in the process, however it
  // came there. That handle counts as a reference too, hence the dlclose.
  void* code = dlopen(ExecutablePath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (code) dlclose(code);
  return code != nullptr;
}

void Bundle::Unload() {
  // The exchange gives the handle to one caller alone, so it is closed once. Release may delete
  // this object, so nothing may touch it afterwards.
  if (void* code = code_.exchange(nullptr)) {
    dlclose(code);
    Release();
  }
}

void* Bundle::Symbol(const char* name) {
  void* symbol = Load() ? dlsym(code_, name) : nullptr;

  // dlsym() also searches the libraries that the bundle uses.
  Dl_info info;
  void* definer = nullptr;
  void* own = nullptr;
  if (!symbol || !dladdr1(symbol, &info, &definer, RTLD_DL_LINKMAP)) return nullptr;
  // Equal link maps mean that the bundle's own binary defines the symbol; one found in a
  // dependency gives null.
  return dlinfo(code_, RTLD_DI_LINKMAP, &own) == 0 && definer == own ? symbol : nullptr;
}

// A bundle's compiled resources; the largest of the suite are tens of kilobytes.
constexpr std::uint64_t kResourcesMostBytes = 16 << 20;

std::int16_t Bundle::OpenResourceMap() const {
  const ResFileGuard guard;
  return *OpenResFile(Join(FolderPath(BundleFolder::kResources), BaseName(*this) + ".rsrc"), kResourcesMostBytes);
}

std::string Bundle::PreferredLocalization() const {
  constexpr std::string_view kSuffix = ".lproj";
  std::vector<std::string> offered;
  for (const std::string& name : *ListFolder(FolderPath(BundleFolder::kResources))) {
    if (name.ends_with(kSuffix)) offered.push_back(name.substr(0, name.size() - kSuffix.size()));
  }
  // The user's order decides, and names must match exactly: "fr", "de" over de.lproj and en.lproj
  // gives "de". With no match, the first folder listed is taken.
  for (const std::string& language : PreferredLanguages()) {
    if (std::ranges::count(offered, language)) return language;
  }
  return offered.empty() ? "" : offered.front();
}

std::string Bundle::LocalizedString(std::string_view key, std::string_view table) const {
  const std::string folder = Join(FolderPath(BundleFolder::kResources), PreferredLocalization() + ".lproj");
  const std::string file = Join(folder, std::string(table.empty() ? "Localizable" : table) + ".strings");
  return LookUpString(file, key).value_or(std::string(key));
}

void Bundle::Retain() { Registry().Retain(this); }

void Bundle::Release() { Registry().Release(this); }

BundlePtr OpenBundle(const FileRef& folder) {
  // The registry compares paths as text, so links are resolved first; otherwise two ways to one
  // folder would make two objects.
  const std::string path = RealPath(folder.Path());
  return IsFolder(path) ? Registry().Open(path) : BundlePtr();
}

std::vector<BundlePtr> BundlesIn(const FileRef& folder, OSType packageType, OSType creator) {
  std::vector<BundlePtr> bundles;
  for (const std::string& name : *ListFolder(folder)) {
    const std::string path = Join(folder.Path(), name);
    // A folder without Contents, as a plain framework is, is passed over. A type or creator of 0
    // lets every bundle through.
    BundlePtr bundle = IsFolder(path + "/Contents") ? OpenBundle(path) : BundlePtr();
    if (bundle && (!packageType || bundle->PackageType() == packageType) &&
        (!creator || bundle->Creator() == creator)) {
      bundles.push_back(std::move(bundle));
    }
  }
  return bundles;
}

BundlePtr MainBundle() { return BundleOfCodeFolder(ProgramFolder()); }

BundlePtr BundleAt(const void* address) { return BundleOfCodeFolder(BinaryFolder(address)); }

ResFileRef OpenResourceMapAt(const void* address) {
  const BundlePtr bundle = BundleAt(address);
  return bundle ? bundle->OpenResourceMap() : kNoResFile;
}

BundlePtr FindBundle(std::string_view identifier, const void* caller) {
  // Whatever is loaded has an object for the time of the search, also when it came by a plain dlopen().
  std::vector<BundlePtr> loaded;
  for (const std::string& folder : LoadedBinaryFolders()) loaded.push_back(BundleOfCodeFolder(folder));
  const BundlePtr own = BundleAt(caller);
  // Find takes the result's reference before those in loaded go, so a bundle that only they kept
  // alive survives the return.
  return identifier.empty() ? BundlePtr() : Registry().Find(identifier, own ? own->Path() : "");
}

}  // namespace platform
