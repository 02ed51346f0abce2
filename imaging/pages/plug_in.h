// A plug-in found through the caller's location record: by its identifier when it is loaded already, or else by its
// path inside the host bundle's PlugIns folder, in which case it is ours to release.
#pragma once

#include "imaging/pages/api/page_merger.h"
#include "platform/core/api/bundle.h"

namespace pages {

class PlugIn {
 public:
  // False when the record, the host, the path or the bundle is missing.
  bool Find(const MF_LIB_INFO* record);
  void* Symbol(const char* name) { return bundle_ ? bundle_->Symbol(name) : nullptr; }
  // Unloads the code only when it was this that loaded it.
  void Release();
  ~PlugIn() { Release(); }

  bool Created() const { return created_; }

 private:
  platform::BundlePtr bundle_;
  bool created_ = false;
  bool wasLoaded_ = true;
};

}  // namespace pages
