/*
 * Makes another resource file current and puts the former one back; both calls work on one shared
 * object.
 */
#include "scan/imageproc/api/resource_switch.h"

CFBundleRef g_MyBundle = nullptr;
platform::ResFileRef g_MyRefNum = platform::kNoResFile;

namespace {

class : public ResourceSwitch {
 public:
  void SwitchTo(platform::ResFileRef file) {
    ownFile_ = file;
    SaveResource();
  }
} bundleSwitch;

}  // namespace

void ResourceSwitch::SaveResource() {
  savedFile_ = platform::CurResFile();
  platform::UseResFile(ownFile_);
}

// The saved slot is emptied as it is used, and it holds one file, so each save needs its own
// restore.
void ResourceSwitch::RestoreResource() { platform::UseResFile(std::exchange(savedFile_, platform::kNoResFile)); }

void CSetResource::SaveResource(platform::ResFileRef file) {
  bundleSwitch.SwitchTo(file == platform::kNoResFile ? g_MyRefNum : file);
}

void CSetResource::RestoreResource() { bundleSwitch.RestoreResource(); }
