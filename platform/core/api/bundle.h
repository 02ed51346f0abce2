// Bundles: folders with an Info.plist, resources, plug-ins and perhaps code. There is one object for each folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/api/export.h"
#include "platform/core/api/fsspec.h"

namespace platform {

class PropertyList;

enum class BundleFolder : std::uint16_t { kExecutable, kPlugIns, kResources, kFrameworks, kSharedSupport };

// Lives while it is referred to or while code that was loaded through it is loaded. A bundle is a folder with
// Contents/Info.plist and its code in Contents/Linux; a framework (Name.framework) keeps its versions in
// Versions/A/{Linux, Resources, Frameworks}, with the links Versions/Current, Resources and Frameworks beside them.
class Bundle {
 public:
  const std::string& Path() const { return path_; }
  std::string FileName() const;  // "ScanCore.bundle"
  bool IsFramework() const { return framework_; }

  // Empty for a value that is not a BundleFolder. The folder need not exist.
  std::string FolderPath(BundleFolder folder) const;
  std::string ExecutablePath() const;

  const PropertyList& Info() const { return *info_; }
  std::string InfoString(std::string_view key) const;  // Empty when there is no such string.
  std::string Identifier() const { return InfoString("CFBundleIdentifier"); }
  std::string ExecutableName() const { return InfoString("CFBundleExecutable"); }
  OSType PackageType() const;
  OSType Creator() const;

  // Loads the code and runs its initialiser, unless that has been done. When a bundle has code that cannot be loaded,
  // standard error is told why.
  bool Load();
  bool IsLoaded() const;  // Also by other means than Load().

  // Runs the terminator and unloads the code, so that the next Load() starts with fresh globals. Loads are not counted.
  void Unload();

  // One of the bundle's exports, or null. Loads the code first.
  void* Symbol(const char* name);

  template <class Function>
  bool Bind(const char* name, Function*& entry) {
    entry = reinterpret_cast<Function*>(Symbol(name));
    return entry != nullptr;
  }

  // Opens Contents/Resources/NAME.rsrc, to be closed with CloseResFile(); kNoResFile when that fails. The current
  // resource file stays what it was.
  std::int16_t OpenResourceMap() const;

  // Which of the Resources/LANGUAGE.lproj folders suits the user best, such as "en". Empty when there are none.
  std::string PreferredLocalization() const;

  // An entry of that folder's TABLE.strings, Localizable.strings without a table: a property list, or the text form
  // of lines such as "key" = "value"; with /* comments */. The key itself when there is none. Tables are read once
  // and read again only when they change.
  std::string LocalizedString(std::string_view key, std::string_view table = {}) const;

  void Retain();
  void Release();  // Never unloads code.

 private:
  friend class BundleRegistry;
  explicit Bundle(std::string path);
  ~Bundle();

  std::string path_;
  bool framework_ = false;
  std::unique_ptr<const PropertyList> info_;
  std::atomic<void*> code_ = nullptr;
  int references_ = 0;  // Guarded by the registry.
};

// One counted reference.
class BundlePtr {
 public:
  BundlePtr() = default;
  explicit BundlePtr(Bundle* bundle) : bundle_(bundle) {
    if (bundle_) bundle_->Retain();
  }
  BundlePtr(const BundlePtr& other) : BundlePtr(other.bundle_) {}
  BundlePtr(BundlePtr&& other) noexcept : bundle_(other.Detach()) {}
  BundlePtr& operator=(BundlePtr other) noexcept {
    std::swap(bundle_, other.bundle_);
    return *this;
  }
  ~BundlePtr() {
    if (bundle_) bundle_->Release();
  }

  // Take over, and give up, a reference that is held through a plain CFBundleRef.
  static BundlePtr Adopt(Bundle* bundle) {
    BundlePtr owner;
    owner.bundle_ = bundle;
    return owner;
  }
  [[nodiscard]] Bundle* Detach() { return std::exchange(bundle_, nullptr); }

  Bundle* Get() const { return bundle_; }
  Bundle* operator->() const { return bundle_; }
  Bundle& operator*() const { return *bundle_; }
  explicit operator bool() const { return bundle_ != nullptr; }
  bool operator==(const BundlePtr&) const = default;

 private:
  Bundle* bundle_ = nullptr;
};

// Null when there is no such folder. Loads nothing.
BundlePtr OpenBundle(const FileRef& folder);

// The bundles in a folder, by name; those of one package type and creator where these are not 0.
std::vector<BundlePtr> BundlesIn(const FileRef& folder, OSType packageType = 0, OSType creator = 0);

// The running program's bundle; null for a program that is none.
BundlePtr MainBundle();

// The bundle whose code or static data lies at `address`, however it was loaded.
BundlePtr BundleAt(const void* address);

// Every binary that includes this header has a byte of its own here.
[[gnu::visibility("hidden")]] inline char thisBinary;

// The bundle into which the caller was linked.
[[gnu::visibility("hidden")]] inline BundlePtr ThisBundle() { return BundleAt(&thisBinary); }

// A living or loaded bundle with that identifier. Data sources hold copies of the same plug-ins, so there can be
// several: then it is the one that lies nearest to the caller's own.
BundlePtr FindBundle(std::string_view identifier, const void* caller = &thisBinary);

using CFBundleRef = Bundle*;

}  // namespace platform

using platform::CFBundleRef;
