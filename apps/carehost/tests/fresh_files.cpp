// Each case starts without the files that the host and its plug-ins share, as it does when it runs alone, so that the
// whole program passes in one process, in any order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/carehost/data_model.h"
#include "plugins/care/shared/api/debug_file.h"
#include "plugins/care/shared/api/preference_keys.h"

namespace {

class FreshSharedFiles : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    std::error_code ignored;
    for (const std::string& path :
         {care::MachinePath(care::kHostPreferencePath), care::MachinePath(care::kPortalStatePath),
          care::MachinePath(care::kResearchPreferencePath), care::MachinePath(care::kDebugFilePath),
          care::MachinePath("/tmp/com.olvex.tumelo.deviceID"), carehost::LaunchMarkerPath()}) {
      if (!path.empty()) std::filesystem::remove(path, ignored);
    }
    std::filesystem::remove_all(care::MachinePath(care::kOlderHostPreferenceFolder), ignored);
  }
};

const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSharedFiles);
  return true;
}();

}  // namespace
