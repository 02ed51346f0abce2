/*
 * Finds the product's bundles and gives them to callers as a folder (volume and folder id), as a
 * bundle reference, or as both. A search goes by identifier among the bundles the process knows,
 * by path below a standard folder or a host's plug-ins, or by the first and then the second.
 * Answer applies the output rules of a search, HandOut those of a load. Searches by path through
 * the data source depend on g_DSBundle, so SetDSBundleName has to run first, and
 * ReleaseCFBundleLoaded forgets the name again.
 */
#include "scan/shared/api/bundle_location.h"

#include <filesystem>
#include <string>

#include "platform/core/api/folders.h"

namespace {

using platform::BundleFolder;
using platform::BundlePtr;
using platform::FileRef;
using platform::Folder;
using platform::kBadParameter;
using platform::kFileNotFound;
using platform::kNoErr;

constexpr char kScanSourceIdentifier[] = "com.olvex.scan.dscl";
constexpr char kScanSourceName[] = "ScanSource.bundle";
constexpr char kScanStationIdentifier[] = "com.olvex.scan.standalone";
constexpr char kScanStationName[] = "ScanStation.app";
constexpr char kSettingUtilityIdentifier[] = "com.olvex.scan.settingutility";

// The file name of the chosen data source. A plain array, because bundles are still released while static objects
// are being destroyed.
platform::Str255 g_DSBundle{};

BundlePtr BundleIn(const FileRef& folder, std::string_view name) {
  return name.empty() ? BundlePtr() : platform::OpenBundle(folder / name);
}

BundlePtr BundleIn(Folder folder, std::string_view name) { return BundleIn(platform::FolderPath(folder), name); }

// A missing host gives a missing plug-in, so calls can be nested without checks between them.
BundlePtr PlugIn(const BundlePtr& host, std::string_view name) {
  return host ? BundleIn(host->FolderPath(BundleFolder::kPlugIns), name) : BundlePtr();
}

// Goes by the path alone: from M.ds/Contents/PlugIns/A.bundle the three steps lead to PlugIns,
// Contents and M.ds. The child must therefore lie directly in its host's plug-in folder.
BundlePtr ParentOf(const BundlePtr& child) {
  if (!child) return {};
  return platform::OpenBundle(std::filesystem::path(child->Path()).parent_path().parent_path().parent_path());
}

BundlePtr DataSource() { return BundleIn(Folder::kDataSources, g_DSBundle.View()); }

BundlePtr KnownBundle(std::string_view identifier) {
  return identifier.empty() ? BundlePtr() : platform::FindBundle(identifier);
}

// Answers a search that ended at `found` with whichever outputs the caller gave.
OSErr Answer(BundlePtr found, std::uint16_t kind, std::int16_t* volume, std::int32_t* folder, CFBundleRef* bundle) {
  // One folder pointer without the other counts as no wish for a folder; the call is then valid
  // only if it asks for the bundle.
  const bool wantsFolder = volume && folder;
  if (!wantsFolder && !bundle) return kBadParameter;
  if (bundle) *bundle = nullptr;
  if (wantsFolder) {
    *volume = 0;
    *folder = 0;
  }
  if (!found || (wantsFolder && kind > kResourcesFolder)) return kFileNotFound;
  if (wantsFolder) {
    if (const OSErr error = FindFolderInsideBundle(found.Get(), kind, volume, folder)) return error;
  }
  // Detached last, so that a failed folder search leaves the caller's reference null and `found`
  // still releases the bundle.
  if (bundle) *bundle = found.Detach();
  return kNoErr;
}

// Clears the outputs of a loader. False when one is missing.
bool ClearOutputs(bool* found, bool* created, CFBundleRef* bundle) {
  if (found) *found = false;
  if (created) *created = false;
  return found && created && bundle;
}

// `created` tells that the search went by path, so it is true even when nothing was found.
OSErr HandOut(BundlePtr made, bool* found, bool* created, CFBundleRef* bundle) {
  *created = true;
  *found = static_cast<bool>(made);
  *bundle = made.Detach();
  return *found ? kNoErr : kFileNotFound;
}

}  // namespace

OSErr CreateParentBundleFromPlugInBundle(const CFBundleRef* child, CFBundleRef* parent) {
  // Cleared before `child` is read, so passing one variable for both ends in kBadParameter.
  if (parent) *parent = nullptr;
  if (!child || !*child || !parent) return kBadParameter;
  *parent = ParentOf(BundlePtr(*child)).Detach();
  return *parent ? kNoErr : kFileNotFound;
}

OSErr LoadCFBundleRelativeToParent(std::string_view /*identifier*/, std::string_view name, CFBundleRef parent,
                                   bool* found, bool* created, CFBundleRef* bundle) {
  if (!ClearOutputs(found, created, bundle) || !parent || name.empty()) return kBadParameter;
  return HandOut(PlugIn(BundlePtr(parent), name), found, created, bundle);
}

OSErr LoadSettingUtilCFBundle(std::string_view identifier, std::string_view name, bool* found, bool* created,
                              CFBundleRef* bundle) {
  if (!ClearOutputs(found, created, bundle)) return kBadParameter;
  const BundlePtr program = platform::MainBundle();
  if (!program) return kFileNotFound;
  // A bundle that is known but not loaded is passed over for the program's own plug-in. On this
  // path `created` stays false, which tells a borrowed reference from one that HandOut gives away.
  if (const BundlePtr known = KnownBundle(identifier); known && known->IsLoaded()) {
    known->Load();  // Keeps the object alive for as long as its code, since no reference goes with it.
    *found = true;
    *bundle = known.Get();
    return kNoErr;
  }
  return HandOut(PlugIn(program, name), found, created, bundle);
}

// Also drops the data source's name, whichever bundle is released: searches that need it find
// nothing until SetDSBundleName is called again. A null reference leaves the name alone.
void ReleaseCFBundleLoaded(CFBundleRef* bundle) {
  if (!bundle || !*bundle) return;
  std::exchange(*bundle, nullptr)->Release();
  g_DSBundle = {};
}

void ReleaseCFBundleLoadedWithUnload(CFBundleRef* bundle) {
  // Unloading has to come first, because the release clears the caller's reference.
  if (bundle && *bundle && (*bundle)->IsLoaded()) (*bundle)->Unload();
  ReleaseCFBundleLoaded(bundle);
}

OSErr FindFolderInsideBundle(CFBundleRef bundle, std::uint16_t kind, std::int16_t* volume, std::int32_t* folder) {
  if (!bundle || !volume || !folder) return kBadParameter;
  *volume = 0;
  *folder = 0;
  if (kind > kSharedSupportFolder) return kFileNotFound;
  const auto found = platform::GetFolderRef(bundle->FolderPath(BundleFolder{kind}));
  // A missing folder is reported like a missing bundle; other errors pass through unchanged.
  if (!found) return found.error == platform::kFolderNotFound ? kFileNotFound : found.error;
  *volume = found->vRefNum;
  *folder = found->dirID;
  return kNoErr;
}

OSErr FindAppBundleFolder(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder) {
  const BundlePtr installed = BundleIn(Folder::kApplications, kScanStationName);  // Makes its identifier known.
  return Answer(KnownBundle(kScanStationIdentifier), kind, volume, folder, nullptr);
}

// Opens nothing itself, so the utility is found only if its identifier is already known.
OSErr FindSettingBundleFolder(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder) {
  return Answer(KnownBundle(kSettingUtilityIdentifier), kind, volume, folder, nullptr);
}

// For the name "M" this stores "M.ds". Null, or a name that does not fit with its suffix, clears
// the stored name instead of keeping the previous one.
void SetDSBundleName(const unsigned char* name) {
  if (!name || !g_DSBundle.Assign(std::string(platform::PascalView(name)) + ".ds")) g_DSBundle = {};
}

OSErr FindFolderInsideDataSource(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder) {
  return Answer(DataSource(), kind, volume, folder, nullptr);
}

OSErr FindBundleFolder(std::string_view identifier, std::string_view name, std::uint16_t kind, std::int16_t* volume,
                       std::int32_t* folder, CFBundleRef* bundle, std::int16_t* resourceMap, bool applicationSupport) {
  if (!volume || !folder) return kBadParameter;
  BundlePtr found = KnownBundle(identifier);
  if (!found) {
    found = applicationSupport ? BundleIn(Folder::kApplicationSupport, name) : PlugIn(DataSource(), name);
    // A bundle of the right name but with another identifier counts as missing.
    if (found && found->Identifier() != identifier) found = {};
  }
  const OSErr error = Answer(found, kind, volume, folder, bundle);
  // Answer detached only its own copy, so `found` still holds the bundle here. On failure
  // `resourceMap` stays untouched.
  if (error == kNoErr && resourceMap) *resourceMap = found->OpenResourceMap();
  return error;
}

OSErr FindBundleInsideDataSource(std::string_view name, std::uint16_t kind, std::int16_t* volume, std::int32_t* folder,
                                 CFBundleRef* bundle) {
  if (name.empty()) return kBadParameter;
  return Answer(PlugIn(DataSource(), name), kind, volume, folder, bundle);
}

OSErr FindFolderInsideOLVEXScanBundle(std::uint16_t kind, std::int16_t* volume, std::int32_t* folder,
                                      CFBundleRef* bundle) {
  const BundlePtr known = KnownBundle(kScanSourceIdentifier);
  return Answer(known ? known : PlugIn(DataSource(), kScanSourceName), kind, volume, folder, bundle);
}

// Unlike FindFolderInsideOLVEXScanBundle, goes by path only, and so needs the data source's name
// in every case.
OSErr FindBundleInsideOLVEXScanBundle(std::string_view name, std::uint16_t kind, std::int16_t* volume,
                                      std::int32_t* folder, CFBundleRef* bundle) {
  if (name.empty()) return kBadParameter;
  return Answer(PlugIn(PlugIn(DataSource(), kScanSourceName), name), kind, volume, folder, bundle);
}

BundlePtr ParentBundle() { return ParentOf(platform::ThisBundle()); }

// Starts from the running code's own bundle, so it works without SetDSBundleName.
BundlePtr SiblingBundle(std::string_view name) { return PlugIn(ParentBundle(), name); }
