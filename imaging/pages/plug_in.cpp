/*
 * Looks for a plug-in by identifier first and by path second, after letting go of any bundle held
 * before, so one object can search repeatedly.
 */
#include "imaging/pages/plug_in.h"

namespace pages {

bool PlugIn::Find(const MF_LIB_INFO* record) {
  Release();
  if (!record || !record->plugInIdentifier) return false;
  bundle_ = platform::FindBundle(record->plugInIdentifier);
  if (bundle_) {
    created_ = false;
    return true;
  }
  if (!record->hostIdentifier || !record->plugInPath) return false;
  const platform::BundlePtr host = platform::FindBundle(record->hostIdentifier);
  if (!host) return false;
  const std::string folder = host->FolderPath(platform::BundleFolder::kPlugIns);
  if (folder.empty()) return false;
  bundle_ = platform::OpenBundle(folder + "/" + record->plugInPath);
  if (!bundle_) return false;
  created_ = true;
  // Noted right after opening, before a caller can ask for a symbol, so that Release leaves code
  // loaded that was loaded already.
  wasLoaded_ = bundle_->IsLoaded();
  return true;
}

void PlugIn::Release() {
  if (bundle_ && created_ && !wasLoaded_) bundle_->Unload();
  bundle_ = {};
  created_ = false;
  wasLoaded_ = true;
}

}  // namespace pages
