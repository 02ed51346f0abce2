// Built twice, under two names.
#include <algorithm>
#include <fstream>
#include <string>

#include "platform/core/api/bundle.h"
#include "platform/core/api/resources.h"

extern std::string journalPath;

// Outside any unnamed namespace, so that both builds have these very symbols.
class Sample {
 public:
  static Sample& Instance() {
    static Sample instance;
    return instance;
  }
  [[gnu::noinline]] const char* Name() const { return SAMPLE_NAME; }

  int count = 0;
};

namespace {

platform::ResFileRef resourceMap = platform::kNoResFile;

void Note(const char* event) {
  std::ofstream(journalPath, std::ios::app) << event << ' ' << platform::ThisBundle()->FileName() << ": "
                                            << *platform::ReadIndString(resourceMap, 128, 1) << '\n';
}

void Start() {
  resourceMap = platform::FindBundle("com.olvex.test." SAMPLE_NAME)->OpenResourceMap();
  Note("start");
}

void End() {
  Note("end");
  platform::CloseResFile(resourceMap);
}

OSStatus Reverse(OSType, OSType, std::int16_t, void* data, std::size_t length, bool, void*) {
  std::ranges::reverse(std::span(static_cast<char*>(data), length));
  return platform::kNoErr;
}

}  // namespace

OLVEX_BUNDLE_LIFETIME(Start, End);

OLVEX_EXPORT int Count() { return ++Sample::Instance().count; }
OLVEX_EXPORT const char* Name() { return Sample::Instance().Name(); }
OLVEX_EXPORT CFBundleRef Self() { return platform::ThisBundle().Detach(); }
OLVEX_EXPORT CFBundleRef Find(const char* identifier) { return platform::FindBundle(identifier).Detach(); }
OLVEX_EXPORT void InstallOwnFlipper() { platform::InstallFlipper('TEST', Reverse); }
OLVEX_EXPORT void NotAmongTheExports() {}
