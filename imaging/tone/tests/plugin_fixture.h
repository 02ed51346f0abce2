// The plug-in's singletons in the test's own process, over a recording host.
#pragma once

#include <gtest/gtest.h>

#include "imaging/tone/core/controller.h"
#include "imaging/tone/core/plugin_data.h"
#include "imaging/tone/core/plugin_globals.h"
#include "imaging/tone/tests/recording_host.h"
#include "imaging/tone/widgets/subclass_manager.h"
#include "platform/core/api/resources.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace tone::test {

class PlugInTest : public ::testing::Test {
 protected:
  // The member host is built before this body runs, so its address is already good here. The
  // controller has to exist before it can take the resource handle and the host.
  PlugInTest() {
    g_lpPlugInControler = new CPlugInControler({});
    g_lpPlugInControler->SetResourceHandle(PlugInResources());
    g_lpPlugInData = new CPlugInData();
    g_lpSubclassManager = new CSubclassManager();
    g_lpPlugInControler->SetHostInterface(&host);
  }
  // The singletons go while the host member is still alive. Each global is set to null before its
  // object is deleted, so a destructor that looks at the global finds null and not a
  // half-destroyed object.
  ~PlugInTest() override {
    delete std::exchange(g_lpPlugInControler, nullptr);
    delete std::exchange(g_lpPlugInData, nullptr);
    delete std::exchange(g_lpSubclassManager, nullptr);
  }

  // The built bundle's resource file, open for the whole test program.
  static platform::ResFileRef PlugInResources() {
    // A function-local static: the first test to ask opens the file, and later fixtures share the
    // same reference.
    static const platform::ResFileRef file = [] {
      const platform::ResFileGuard keep;
      return platform::OpenResFile((::test::Component(kBundleName) / "Contents/Resources/ToneStudio.rsrc").string(),
                                   ::test::kFileMostBytes)
          .value;
    }();
    return file;
  }

  CPlugInData& Data() { return *g_lpPlugInData; }
  // This changes just the block the host will answer with; the plug-in learns of it when it next
  // asks. The explicit 32-bit type matches the four bytes BlockSize gives for this id.
  void SetGray(bool gray) { host.Answer(kParamGrayScale, std::int32_t{gray ? 1 : 0}); }
  void SetScreen(std::int32_t gamma, std::int16_t film = 2) {
    host.Answer(kParamFilm,
                UIFilmData{.nFilmType = film, .wCode = 0, .ulUnused = 0, .lScreenGamma = gamma, .spare = {}});
  }

  RecordingHost host;
};

}  // namespace tone::test
