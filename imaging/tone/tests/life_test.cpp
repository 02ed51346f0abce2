// ToneStudio as a host sees it: loaded, initialised, asked for dialogs, finalised and loaded again.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/tone/api/tone_studio.h"
#include "imaging/tone/tests/recording_host.h"
#include "platform/core/api/bundle.h"
#include "platform/ui/api/event_record.h"
#include "tests/support/api/folders.h"

namespace tone::test {
namespace {

namespace fs = std::filesystem;

// Each test gets the bundle from its own copy under the test home and reaches it through three
// bound entry points, so loading, finalising and unloading are under the test's control.
class Life : public ::testing::Test {
 protected:
  Life() {
    const fs::path copy = ::test::Home() / kBundleName;
    // The copy is made only when none is there: a recursive copy without an overwrite option fails
    // on files that already exist.
    if (!fs::exists(copy)) fs::copy(::test::Component(kBundleName), copy, fs::copy_options::recursive);
    bundle = platform::OpenBundle(platform::FileRef(copy.string()));
    Bind();
  }
  ~Life() override {
    // The pointer is null if binding failed. The result is ignored, since a test may have
    // finalised already and a second call just answers kFailed. This has to come before Unload,
    // because the function lives in the bundle.
    if (finalize) finalize();
    bundle->Unload();
  }

  // Kept apart from the constructor because ASSERT macros return from the function they stand in,
  // which a constructor does not allow. It also runs again after a reload, when the old addresses
  // are stale.
  void Bind() {
    ASSERT_TRUE(bundle->Bind("GetPlugInVersion", version));
    ASSERT_TRUE(bundle->Bind("InitializePlugIn", initialize));
    ASSERT_TRUE(bundle->Bind("FinalizePlugIn", finalize));
  }

  platform::BundlePtr bundle;
  GetPlugInVersionProc version = nullptr;
  InitializePlugInProc initialize = nullptr;
  FinalizePlugInProc finalize = nullptr;
  RecordingHost host;
};

TEST_F(Life, InitialisesOnceAndFinalisesOnce) {
  EXPECT_EQ(version(), 0x10000u);
  EXPECT_EQ(finalize(), kFailed) << "nothing to finalise yet";
  CPlugInInterface* first = nullptr;
  ASSERT_EQ(initialize(&host, &first, 0, 7), kOk);
  ASSERT_NE(first, nullptr);
  RecordingHost other;
  CPlugInInterface* second = nullptr;
  ASSERT_EQ(initialize(&other, &second, 0, 8), kOk);
  EXPECT_EQ(second, first) << "a second initialisation keeps the singletons";
  // Initialisations are not counted: after two of them one finalise ends everything, and the next
  // finds nothing.
  EXPECT_EQ(finalize(), kOk);
  EXPECT_EQ(finalize(), kFailed);
}

TEST_F(Life, RefusesIdsThatNameNoDialog) {
  CPlugInInterface* plugIn = nullptr;
  ASSERT_EQ(initialize(&host, &plugIn, 0, 1), kOk);
  for (const std::uint32_t id : {3u, 5u, 100u}) {
    // A marker address that is never dereferenced; finding it unchanged shows that the refusal
    // left the output alone.
    void* dialog = reinterpret_cast<void*>(0x1234);
    tagPOINT where{10, 10};
    EXPECT_EQ(plugIn->ShowDialog(id, nullptr, &dialog, &where, 0), kNoSuchDialog) << id;
    EXPECT_EQ(dialog, reinterpret_cast<void*>(0x1234)) << "nothing written";
    EXPECT_EQ(plugIn->CloseDialog(id), kNoSuchDialog) << id;
  }
  EXPECT_EQ(plugIn->UpdateData(), kOk);
  platform::EventRecord idle{};
  EXPECT_EQ(plugIn->IsPlugInMessage(&idle), 0);
  EXPECT_EQ(plugIn->IsPlugInMessage(nullptr), 0);
}

TEST_F(Life, StartsAfreshAfterAReload) {
  CPlugInInterface* plugIn = nullptr;
  ASSERT_EQ(initialize(&host, &plugIn, 0, 1), kOk);
  bundle->Unload();  // without finalising
  Bind();
  EXPECT_EQ(finalize(), kFailed) << "the reloaded bundle holds no controller";
  ASSERT_EQ(initialize(&host, &plugIn, 0, 1), kOk);
  EXPECT_EQ(finalize(), kOk);
}

}  // namespace
}  // namespace tone::test
