#include "net/base/api/dynamic_library.h"

#include <dlfcn.h>

#include <string>
#include <utility>

#include "net/base/api/exception.h"
#include "net/base/api/file_utility.h"
#include "net/base/api/profile.h"

namespace {

constexpr net::Module kModule{"OVStd", "OVDynamicLibrary"};

// Empty for a program that lies in no bundle.
std::string ProgramBundle() {
  constexpr std::string_view kExecutableFolder = "/Contents/Linux";
  const std::string folder(COVFileUtility::GetAppPath().View());
  return folder.ends_with(kExecutableFolder) ? folder.substr(0, folder.size() - kExecutableFolder.size()) : "";
}

// The loader would take any other path from the current folder, and the empty one for the program itself.
bool IsSafePath(std::string_view path) {
  return path.starts_with('/') || (!path.empty() && path.find('/') == std::string_view::npos);
}

}  // namespace

void COVDynamicLibrary::Load(const char* name) {
  Unload();
  const std::string plainName = name ? name : "";
  const std::string bundle = ProgramBundle();

  std::string path;
  for (const auto& [folder, decorated] : net::kProfile.libraryPlaces) {
    if (folder && bundle.empty()) continue;
    path = decorated ? "lib" + plainName + ".so" : plainName;
    if (folder) path = bundle + '/' + folder + '/' + path;
    if (IsSafePath(path)) image_ = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (image_) return;
  }

  if (net::kProfile.loadsBundles && plainName.starts_with('/')) bundle_ = platform::OpenBundle(plainName);
  if (!bundle_) net::Throw<EOVOpenException>(kModule, net::kProfile.failureNamesLastPath ? path.c_str() : name, 0);
}

void* COVDynamicLibrary::Find(const char* symbol) const {
  if (bundle_) return bundle_->Symbol(symbol);
  return image_ ? dlsym(image_, symbol) : nullptr;
}

void* COVDynamicLibrary::GetFunctionAddress(const char* name) const {
  void* address = Find(COVString(name));
  if (!address && net::kProfile.findsLibSymbols) address = Find(COVString("lib") += name);
  if (!address) net::Throw<EOVUnsupportedException>(kModule, name);
  return address;
}

void COVDynamicLibrary::Unload() {
  if (bundle_) std::exchange(bundle_, {})->Unload();
  if (image_) dlclose(std::exchange(image_, nullptr));
}
