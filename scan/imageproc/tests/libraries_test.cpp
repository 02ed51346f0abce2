// The bindings: what happens when a library or an entry is missing or fails.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "scan/imageproc/api/color_sync.h"
#include "scan/imageproc/api/correction_libraries.h"
#include "scan/imageproc/api/filter_library.h"
#include "scan/imageproc/tests/support.h"
#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace {

// A holder with entries of the test's own.
template <class Holder>
struct Scripted : Holder {
  // Passes the holder off as having loaded its library, so that its calls go straight to whatever
  // entries_ the test fills in.
  Scripted() { this->bound_ = true; }
  using Holder::entries_;
};

// Global, because the lambdas used as library entries must be plain functions and so cannot
// capture.
std::string calls;

// Each case records its own calls, and leaves the libraries as it found them.
class Libraries : public testing::Test {
 protected:
  Libraries() { calls.clear(); }
  ~Libraries() override { test::replacedLibraries = found_; }

 private:
  // Copied before a test body runs and put back by the destructor, so replacements do not leak
  // into later tests.
  const std::map<std::string, std::string> found_ = test::replacedLibraries;
};

TEST_F(Libraries, MissingBundlesAreNotCalled) {
  for (const char* name : {"FilterKit", "Glimra", "Varto", "Varto2", "WxDDC", "WxDDE"}) {
    test::replacedLibraries[name + std::string(".bundle")] = "";
  }
  std::uint16_t condition = 0;
  CWxExtVarto2 detection;
  EXPECT_EQ(detection.Initialize(&condition, 1, true), 1);
  EXPECT_EQ(condition, varto2::kLibraryMissing);
  EXPECT_EQ(detection.DoAutoLocate(&condition, nullptr), 1);
  EXPECT_EQ(condition, varto2::kLowMemory);

  EXPECT_FALSE(CWxImFl().Init(platform::kNoResFile));
  EXPECT_FALSE(CWxGlimra3().LoadGlimra3());
  EXPECT_FALSE(CWxExtVarto().LoadWxVarto());
  EXPECT_FALSE(CExtDustRemove().Initialize());
  EXPECT_FALSE(CExtDustRemove::IsFileExist());
  EXPECT_FALSE(CExtKemriManager().InitializeKemri());
  EXPECT_FALSE(CExtDDEManager().IsDDEFileExist());
  EXPECT_EQ(CExtDDEManager().DDEBinarization(nullptr, nullptr, nullptr, nullptr), dde::kNotBound);
}

TEST_F(Libraries, OnlySomeNeedTheirEntries) {
  for (const char* name : {"FilterKit.bundle", "Glimra.bundle", "Varto.bundle", "WxDDE.bundle"}) {
    // The four names now lead to the dust library, which opens but lacks the entries they need.
    // The filter and Varto holders load all the same and report a gap only when an entry is
    // called; Glimra and the binarizer refuse to load.
    test::replacedLibraries[name] = "WxDDC.bundle";
  }
  CWxImFl filters;
  ASSERT_TRUE(filters.Init(platform::kNoResFile));
  EXPECT_EQ(filters.GetVersion(), 0);
  EXPECT_EQ(filters.InitResize(nullptr, 1, nullptr), CWxImFl::kEntryMissing);

  CWxExtVarto varto;
  ASSERT_TRUE(varto.LoadWxVarto());
  EXPECT_EQ(varto.IPC_CRInit(0, 0, 0, 0, 0, nullptr), kSkEntryMissing);

  CWxGlimra3 glimra;
  EXPECT_FALSE(glimra.LoadGlimra3());
  EXPECT_FALSE(glimra.MakeGlimra3LUT(nullptr, nullptr));

  CExtDDEManager binarizer;
  EXPECT_FALSE(binarizer.InitializeDDE());
  EXPECT_FALSE(binarizer.IsDDELibLoaded());
}

TEST_F(Libraries, BinarisationIsEndedOnceItHasBegun) {
  Scripted<CDDEManager> holder;
  holder.entries_ = {[](const DDEBinParm* parm, std::int32_t) { return parm ? 0 : 7; },
                     [](const std::uint8_t*, std::uint8_t*, const DDEBinInDataInfo*) { return dde::kNoMemory; },
                     [] { return calls += "delete", 0; }};
  // Begin answers 7 to a null parm. Nothing has begun, so the 7 is handed on and delete must not
  // run.
  EXPECT_EQ(holder.DDEBinarization(nullptr, nullptr, nullptr, nullptr), 7);
  EXPECT_EQ(calls, "");
  const DDEBinParm parm;
  // Now begin succeeds and binarising fails: delete must still run, once, and its 0 must not cover
  // the earlier error.
  EXPECT_EQ(holder.DDEBinarization(nullptr, nullptr, &parm, nullptr), dde::kNoMemory);
  EXPECT_EQ(calls, "delete");
}

TEST_F(Libraries, DustStatusesBecomeEngineCodes) {
  // Static, so that entries without captures can read what the loop sets for each case.
  static std::int16_t correction, end;
  Scripted<CDustRemove> holder;
  holder.entries_ = {[](auto...) -> std::int16_t { return 0; }, [](auto...) { return correction; }, [] { return end; }};
  const DDC_IMAGE_INFO image;
  const DDC_PARM_INFO parm;
  // A -1 from the correction means that dust removal failed, a 3 is an internal error. In the last
  // case the end's -1 outranks the correction's 3.
  for (const auto& [fromCorrection, fromEnd, expected] :
       {std::tuple(0, 0, kScOk), {-1, 0, kScDustRemovalFailed}, {3, 0, kScInternal}, {3, -1, kScDustRemovalFailed}}) {
    correction = fromCorrection;
    end = fromEnd;
    EXPECT_EQ(holder.RemoveDust(&image, &parm), expected);
  }
  EXPECT_EQ(holder.RemoveDust(), kScInternal);
}

TEST_F(Libraries, KemriSamplesThenEnhancesInPlace) {
  // The scripted enhancer runs one row late, as heldBack keeps the row just read. Row 0 produces
  // nothing, row 1 delivers 1 * 10, row 2 delivers 2 * 10, and the flash call after the last row
  // delivers 3 * 10.
  static std::uint8_t heldBack;
  Scripted<CKemriManager> holder;
  const auto succeed = [](auto...) { return 0; };
  holder.entries_ = {
      .AutoDocSampNew = [](auto, auto, auto, void** made) { return *made = &heldBack, 0; },
      .AutoDocSampSetResource = succeed,
      .AutoDocSampDo = [](void*, const std::uint8_t* line, std::int32_t) { return calls += 's', int{*line == 0}; },
      .AutoDocSampDone = succeed,
      .AutoDocSampDelete = [](void*) { return calls += 'S', 0; },
      .AutoDocEnhNew = [](auto, auto, auto, auto, void** made) { return *made = &heldBack, 0; },
      .AutoDocEnhSetResource = succeed,
      .AutoDocEnhDo =
          [](void*, const std::uint8_t* source, std::uint8_t* target, auto, auto, auto y, std::int32_t* produced) {
            const std::uint8_t late = std::exchange(heldBack, *source);
            if ((*produced = y > 0)) *target = late * 10;
            return 0;
          },
      .AutoDocEnhDelete = [](void*) { return calls += 'E', 0; },
      .AutoDocEnhFlash = [](void*, std::uint8_t* target, std::int32_t*) { return *target = heldBack * 10, 0; }};

  std::array<std::uint8_t, 3> page{1, 2, 3};
  const Kemri_Parameter parameter;
  const Kemri_ImageInfo image{page.data(), 1, 3, 1, 8};
  EXPECT_TRUE(holder.EnhanceDocument(&parameter, &image));
  EXPECT_EQ(page, (std::array<std::uint8_t, 3>{10, 20, 30}));
  page[1] = 0;
  EXPECT_FALSE(holder.EnhanceDocument(&parameter, &image));
  // The first run samples three rows, deletes the sampler and later the enhancer. The second fails
  // on its second row: the sampler is still deleted, and enhancing is not reached.
  EXPECT_EQ(calls, "sssSEssS");
}

// The user's own profiles, which this case adds, lie in a home of its own.
class ColorSync : public testing::Test {
  test::OwnHome home_;
};

TEST_F(ColorSync, FindsProfilesByNameAndPrefersTheUsers) {
  CColorSync colors;
  std::uint8_t pixel[] = {100, 100, 100};
  // Upper and lower case count in a profile's name.
  EXPECT_FALSE(colors.InitTransform("ow-rgb18", "", false));
  EXPECT_EQ(colors.GetLastError(), platform::kFileNotFound);
  ASSERT_TRUE(colors.InitTransform("OW-RGB18", "", false));
  EXPECT_TRUE(colors.IsPreparedColorSync("OW-RGB18", "", false));
  EXPECT_FALSE(colors.IsPreparedColorSync("OW-RGB18", "", true));
  EXPECT_TRUE(colors.TransformBits(pixel, 1, 1, 3, 24, 7));
  PixMap map{pixel, 0x8003, {0, 0, 1, 1}, 24}, *pointer = &map;
  EXPECT_TRUE(colors.TransformBits(&pointer));
  EXPECT_NEAR(pixel[0], 119, 1);

  const platform::FileRef own = platform::FileRef(platform::FolderPath(platform::Folder::kPreferences)) / "Profiles";
  // Neither a folder nor a file that is no profile may stop the search.
  ASSERT_TRUE(platform::EnsureFolder(own / "a folder is no profile"));
  platform::SaveFile(own / "unrelated", platform::AsBytes("damaged"));
  // The system's own profile, saved under the wanted name. The pixel must stay at 119 with it,
  // which shows that the user's file was taken and not the profile that moved 100 to 119 above.
  platform::SaveFile(own / "OW-RGB18", *platform::ReadFile(platform::SystemProfile(), ::test::kFileMostBytes));
  ASSERT_TRUE(colors.InitTransform("OW-RGB18", "", true));
  EXPECT_TRUE(colors.TransformBits(&pointer));
  EXPECT_NEAR(pixel[0], 119, 1);
}

}  // namespace
