#include "scan/imageproc/api/bound_library.h"

OSErr MakeLibraryFileSpec(const char* name, const char* fileName, FSSpec* file) {
  if (!file) return platform::kBadParameter;
  const platform::BundlePtr bundle = OpenLibraryBundle(name);
  if (!bundle) return platform::kFileNotFound;
  // The name of the code itself has an extension on this platform.
  const std::string path = bundle->FolderPath(platform::BundleFolder::kExecutable) + '/' + fileName;
  const auto found = platform::FSSpecFromPosixPath(path + ".so" == bundle->ExecutablePath() ? path + ".so" : path);
  *file = found.value;
  return found.error;
}
