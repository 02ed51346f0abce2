/*
 * Checks how bundles are opened, found, loaded and unloaded, and how they reach their texts and
 * resources. Open takes a test bundle where it lies and OpenCopy a copy in the test's home; Call
 * then binds an export, which loads the code when needed, and runs it. Alpha's code writes a line
 * to a journal in the home when it starts and ends, which Journal reads back. Loaded code keeps
 * its bundle alive after the last reference, so tests that load a bundle in this process also
 * unload it.
 */
#include "platform/core/api/bundle.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/api/property_list.h"
#include "platform/core/api/resources.h"
#include "platform/core/tests/helpers.h"
#include "tests/support/api/environment.h"
#include "tests/support/api/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The journal lines end with the text that Alpha's Text export returns.
const std::string kStart = "start Alpha.bundle: From the bundle\n";
const std::string kEnd = "end Alpha.bundle: From the bundle\n";

BundlePtr Open(const std::string& name) { return OpenBundle(test::TestBundle(name + ".bundle")); }

// A copy has the same identifier as its original but another path, and so is a bundle of its own.
// The folder is made first because fs::copy does not create missing parents; the contents then go
// into it.
BundlePtr OpenCopy(const std::string& name, const std::string& folder) {
  const fs::path copy = fs::path(InHome(folder)) / (name + ".bundle");
  fs::create_directories(copy);
  fs::copy(test::TestBundle(name + ".bundle"), copy, fs::copy_options::recursive);
  return OpenBundle(copy);
}

// The pointer's type comes from Answer and the deduced argument types, so these must be exactly
// the export's: a string literal arrives as const char*, a plain 0 as int. The bundle must not be
// empty. A name that cannot be bound throws, which fails the test instead of calling through null.
template <class Answer, class... Arguments>
Answer Call(const BundlePtr& bundle, const char* name, Arguments... arguments) {
  Answer (*entry)(Arguments...) = nullptr;
  if (!bundle->Bind(name, entry)) throw std::runtime_error(name);
  return entry(arguments...);
}

std::string Journal() { return TextOf(InHome("journal")); }

TEST(Bundle, ReloadsWithFreshStateAndRunsItsInitialiserAndTerminator) {
  const test::OwnHome ownHome;
  const BundlePtr bundle = Open("Alpha");
  EXPECT_FALSE(bundle->IsLoaded());
  EXPECT_EQ(Call<int>(bundle, "Count"), 1);
  EXPECT_EQ(Call<int>(bundle, "Count"), 2);
  EXPECT_EQ(Journal(), kStart);

  bundle->Unload();
  EXPECT_FALSE(bundle->IsLoaded());
  EXPECT_EQ(Journal(), kStart + kEnd);
  // Counting from 1 again shows that the code's static data did not survive the unload.
  EXPECT_EQ(Call<int>(bundle, "Count"), 1);
  bundle->Unload();
  EXPECT_EQ(Journal(), kStart + kEnd + kStart + kEnd);
}

TEST(Bundle, RunsItsTerminatorWhenTheProcessExits) {
  const test::OwnHome ownHome;
  // The bundle is opened here just for its path; its code is loaded in the peer. No one calls
  // Unload, so the end line has to come from that process's exit.
  EXPECT_EQ(AskPeer("load '" + Open("Alpha")->Path() + '\''), "");
  EXPECT_EQ(Journal(), kStart + kEnd);
}

TEST(Bundle, BundlesWithTheSameClassesKeepApart) {
  const test::OwnHome ownHome;
  const BundlePtr alpha = Open("Alpha"), beta = Open("Beta"), copy = OpenCopy("Alpha", "copy");
  EXPECT_STREQ(Call<const char*>(alpha, "Name"), "Alpha");
  EXPECT_STREQ(Call<const char*>(beta, "Name"), "Beta");
  // All three are loaded at once before any is unloaded. If they shared one counter, the second
  // and third would answer 2 and 3.
  for (const BundlePtr& bundle : {alpha, beta, copy}) EXPECT_EQ(Call<int>(bundle, "Count"), 1);
  for (const BundlePtr& bundle : {alpha, beta, copy}) bundle->Unload();
}

TEST(Bundle, LivesWhileReferredToOrLoaded) {
  const test::OwnHome ownHome;
  BundlePtr bundle = Open("Alpha");
  EXPECT_EQ(Open("Alpha"), bundle);
  EXPECT_EQ(FindBundle("com.olvex.test.Alpha"), bundle);
  // Nothing was loaded yet, so dropping the last reference ends the bundle.
  bundle = {};
  EXPECT_FALSE(FindBundle("com.olvex.test.Alpha"));

  // The reference from Open is gone at the end of this statement, yet the next call counts on to
  // 2: the loaded code kept both the bundle and its state.
  EXPECT_EQ(Call<int>(Open("Alpha"), "Count"), 1);
  EXPECT_EQ(Call<int>(FindBundle("com.olvex.test.Alpha"), "Count"), 2);
  FindBundle("com.olvex.test.Alpha")->Unload();
  EXPECT_FALSE(FindBundle("com.olvex.test.Alpha"));
}

TEST(Bundle, IsOneObjectByEverySpellingOfItsPath) {
  const test::OwnHome ownHome;
  const BundlePtr bundle = OpenCopy("Alpha", "real");
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->Path(), fs::canonical(InHome("real/Alpha.bundle")).string());
  fs::create_directory_symlink(InHome("real"), InHome("linked"));
  fs::create_directories(InHome("side"));
  // The third spelling is relative and resolves from here: ../linked/./Alpha.bundle goes up to the
  // home and through the link.
  fs::current_path(InHome("side"));
  for (const std::string& spelling : {InHome("linked/Alpha.bundle"), InHome("side/../real//Alpha.bundle/"),
                                      std::string("../linked/./Alpha.bundle")}) {
    EXPECT_EQ(OpenBundle(FileRef(spelling)), bundle) << spelling;
  }
  fs::current_path("/");
  // A missing name behind a link, a path that goes on below a regular file, and an empty path each
  // give no bundle.
  for (const std::string& missing :
       {InHome("linked/Gone.bundle"), InHome("real/Alpha.bundle/Contents/Info.plist/x"), std::string()}) {
    EXPECT_FALSE(OpenBundle(FileRef(missing))) << missing;
  }
}

TEST(Bundle, FindsItselfAfterAPlainDlopenByARelativeName) {
  const test::OwnHome ownHome;
  fs::current_path(test::TestBundle("Alpha.bundle"));
  void* code = dlopen("./Contents/Linux/Alpha.so", RTLD_NOW);
  ASSERT_NE(code, nullptr) << dlerror();
  // The relative name no longer leads to the code from here, so finding the bundle must not depend
  // on resolving it again.
  fs::current_path("/");

  const BundlePtr self = BundlePtr::Adopt(reinterpret_cast<CFBundleRef (*)()>(dlsym(code, "Self"))());
  ASSERT_EQ(self, Open("Alpha"));
  EXPECT_TRUE(self->IsLoaded());
  // The terminator runs when the last handle is closed, so the end line also shows that looking up
  // the bundle left no handle open.
  dlclose(code);
  EXPECT_EQ(Journal(), kStart + kEnd);
}

TEST(Bundle, AProgramFindsItself) {
  const test::OwnHome ownHome;
  EXPECT_EQ(AskPeer("self"), "com.olvex.CoreTestPeer 11");
  // The peer has a main bundle, but this test program has none.
  EXPECT_FALSE(MainBundle());
}

TEST(Bundle, AnIdentifierMeansTheCopyNearestToTheCaller) {
  const test::OwnHome ownHome;
  // Four bundles live at once under two identifiers, so the identifier alone cannot decide. Find
  // is called from code in alphas[i] and must answer with that copy itself, or with the Beta in
  // the same folder.
  const BundlePtr alphas[] = {OpenCopy("Alpha", "one"), OpenCopy("Alpha", "two")};
  const BundlePtr betas[] = {OpenCopy("Beta", "one"), OpenCopy("Beta", "two")};
  for (const int i : {0, 1}) {
    EXPECT_EQ(BundlePtr::Adopt(Call<CFBundleRef>(alphas[i], "Find", "com.olvex.test.Alpha")), alphas[i]);
    EXPECT_EQ(BundlePtr::Adopt(Call<CFBundleRef>(alphas[i], "Find", "com.olvex.test.Beta")), betas[i]);
    alphas[i]->Unload();
  }
}

TEST(Bundle, OffersOnlyItsExports) {
  const test::OwnHome ownHome;
  const BundlePtr bundle = Open("Alpha");
  EXPECT_EQ(bundle->Symbol("NotAmongTheExports"), nullptr);
  // A plain dlsym on the handle would also search the libraries that the code depends on and find
  // malloc there.
  EXPECT_EQ(bundle->Symbol("malloc"), nullptr);
  bundle->Unload();
}

TEST(Bundle, IsFoundWithoutCodeAndByTypeAndCreator) {
  const test::OwnHome ownHome;
  const BundlePtr alpha = OpenCopy("Alpha", "all");
  for (const char* language : {"de", "en", "ja"}) {
    fs::create_directories(InHome("all/Help/Contents/Resources/") + language + ".lproj");
  }
  fs::create_directories(InHome("all/no bundle"));

  // The folder is named Help; the lookup finds it in spite of the different case. It holds nothing
  // but language folders, so there is neither code to load nor a resource file to open.
  const BundlePtr help = OpenBundle(FileRef(InHome("all")) / "HELP");
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->Load());
  EXPECT_EQ(help->OpenResourceMap(), kNoResFile);
  EXPECT_FALSE(OpenBundle(InHome("all/Missing.bundle")));
  // The folder "no bundle" is left out. With a type and creator given, help drops out too and
  // alpha stays.
  EXPECT_EQ(BundlesIn(InHome("all")), (std::vector{alpha, help}));
  EXPECT_EQ(BundlesIn(InHome("all"), 'DSrc', 'oStW'), std::vector{alpha});
  EXPECT_TRUE(BundlesIn(InHome("all"), 'DSrc', 'else').empty());

  const test::SavedVariables locale{"LANGUAGE", "LC_ALL"};
  // LANGUAGE goes before the locale and would hide it. LC_ALL in turn goes before LC_MESSAGES and
  // LANG, so those can stay as they are.
  unsetenv("LANGUAGE");
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  EXPECT_EQ(help->PreferredLocalization(), "ja");
  // The wishes are fi_FI, fi and en, and help has no Finnish folder, so English is taken.
  setenv("LC_ALL", "fi_FI", 1);
  EXPECT_EQ(help->PreferredLocalization(), "en");
  EXPECT_EQ(alpha->PreferredLocalization(), "");
}

// Tables come as property lists or in their text form; a changed table is read again.
TEST(Bundle, FindsItsTextsInEitherFormOfTable) {
  const test::OwnHome ownHome;
  const BundlePtr alpha = OpenCopy("Alpha", "texts");
  const std::string english = InHome("texts/Alpha.bundle/Contents/Resources/en.lproj");
  fs::create_directories(english);
  // The stream is a temporary, so the file is closed and complete at the end of the statement.
  // BUTTON_OK is there twice, and the first entry is the one expected below.
  std::ofstream(english + "/Localizable.strings")
      << "/* The program's texts */\n\"BUTTON_OK\" = \"OK\";\n// a note\n"
         "\"MSG\"=\"Say \\\"hello\\\"\\nthen go\";\n\"BUTTON_OK\" = \"second\";\n";
  PropertyList menu;
  menu.Set("File", PropertyList(std::string("Datei")));
  ASSERT_EQ(menu.Save(english + "/MainMenu.strings"), kNoErr);
  const test::SavedVariables locale{"LANGUAGE", "LC_ALL"};
  unsetenv("LANGUAGE");
  setenv("LC_ALL", "en_GB.UTF-8", 1);

  EXPECT_EQ(alpha->LocalizedString("BUTTON_OK"), "OK");
  EXPECT_EQ(alpha->LocalizedString("MSG"), "Say \"hello\"\nthen go");
  // A key without an entry comes back as its own text, as does one whose table is missing. "File"
  // stands in MainMenu alone, so without a table name it is not found either.
  EXPECT_EQ(alpha->LocalizedString("MISSING"), "MISSING");
  EXPECT_EQ(alpha->LocalizedString("File", "MainMenu"), "Datei");
  EXPECT_EQ(alpha->LocalizedString("File"), "File");
  EXPECT_EQ(alpha->LocalizedString("File", "NoSuchTable"), "File");

  std::ofstream(english + "/Localizable.strings") << "\"BUTTON_OK\" = \"Okay, then\";";
  EXPECT_EQ(alpha->LocalizedString("BUTTON_OK"), "Okay, then");
  // A table that is not of either form gives no texts.
  std::ofstream(english + "/Localizable.strings") << "\"BUTTON_OK\" = \"OK\"\n\"MSG\" = \"lost\";";
  // The first entry lacks its semicolon, which costs the whole table: the well-formed MSG after it
  // is not read either, and the key comes back instead of "lost".
  EXPECT_EQ(alpha->LocalizedString("MSG"), "MSG");
}

TEST(Bundle, ItsFlipperGoesWithItsCode) {
  const test::OwnHome ownHome;
  ASSERT_EQ(CreateResFile(InHome("prefs"), 'oStW', 'Pref'), kNoErr);
  const ResFileRef file = *OpenResFile(InHome("prefs"), ::test::kFileMostBytes);
  // Written before the flipper is installed, so the file holds 1, 2. Reading turns that into 2, 1
  // while Alpha's flipper is in place.
  ASSERT_EQ(WriteResource(file, {'TEST', 1, "", {1, 2}}), kNoErr);

  const BundlePtr bundle = Open("Alpha");
  Call<void>(bundle, "InstallOwnFlipper");
  EXPECT_EQ(CurResFile(), file);
  EXPECT_EQ(*ReadResource(file, 'TEST', 1), (Bytes{2, 1}));
  bundle->Unload();
  ASSERT_TRUE(Open("Beta")->Load());  // Likely to take the same addresses.
  // A flipper still registered after the unload would point into code that is gone, or into Beta's
  // at the same address.
  EXPECT_EQ(GetFlipper('TEST'), nullptr);
  EXPECT_EQ(*ReadResource(file, 'TEST', 1), (Bytes{1, 2}));
  Open("Beta")->Unload();
}

TEST(Bundle, AnExportRunsWithItsOwnResourcesAndPutsBackTheCallers) {
  const test::OwnHome ownHome;
  ASSERT_EQ(CreateResFile(InHome("prefs"), 'oStW', 'Pref'), kNoErr);
  const ResFileRef file = *OpenResFile(InHome("prefs"), ::test::kFileMostBytes);
  // The list's bytes are a count of two bytes, 0 and 1 for one string, then the length 15 and the
  // 15 characters of "From the caller".
  ASSERT_EQ(
      WriteResource(
          file,
          {'STR#', 128, "", {0, 1, 15, 'F', 'r', 'o', 'm', ' ', 't', 'h', 'e', ' ', 'c', 'a', 'l', 'l', 'e', 'r'}}),
      kNoErr);
  ASSERT_EQ(*GetIndString(128, 1), "From the caller");

  const BundlePtr bundle = Open("Alpha");
  // The caller's file is current at this moment, yet the export must find its own text, and
  // afterwards the caller's file must be current again.
  EXPECT_STREQ(Call<const char*>(bundle, "Text"), "From the bundle");
  EXPECT_EQ(CurResFile(), file);
  bundle->Unload();
  EXPECT_EQ(CurResFile(), file);
}

TEST(Bundle, AnExceptionBecomesTheExportsFailureValue) {
  const test::OwnHome ownHome;
  const BundlePtr bundle = Open("Alpha");
  // Each pair is the kind of failure asked for and the value expected: 0 fails nothing and gives
  // 0, while kinds 2 and 3 share -2.
  for (const auto& [kind, result] : {std::pair{0, 0}, {1, -1}, {2, -2}, {3, -2}}) {
    EXPECT_EQ(Call<int>(bundle, "Fail", kind), result) << kind;
  }
  EXPECT_FALSE(Call<bool>(bundle, "FailPlainly"));
  bundle->Unload();
}

TEST(Bundle, AFrameworkKeepsItsVersionBehindLinksAndIsFoundFromItsCode) {
  const test::OwnHome ownHome;
  const fs::path root = test::TestBundle("Frame.framework");
  // Checks the test bundle's own layout first, since the rest means little if the links were
  // turned into copies on the way.
  EXPECT_TRUE(fs::is_symlink(root / "Versions/Current"));
  EXPECT_TRUE(fs::is_symlink(root / "Resources"));
  EXPECT_TRUE(fs::is_symlink(root / "Frameworks"));
  EXPECT_TRUE(fs::is_regular_file(root / "Versions/A/Linux/Frame.so"));

  const BundlePtr bundle = OpenBundle(root.string());
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(bundle->IsFramework());
  EXPECT_EQ(bundle->Identifier(), "com.olvex.test.Frame");
  // The folders are given by the links at the top, not by the Versions/A that they lead to.
  EXPECT_EQ(bundle->FolderPath(BundleFolder::kResources), bundle->Path() + "/Resources");
  EXPECT_EQ(bundle->FolderPath(BundleFolder::kFrameworks), bundle->Path() + "/Frameworks");
  EXPECT_STREQ(Call<const char*>(bundle, "Sample_Create"), "sample");

  // The code was loaded through Versions/Current, and lies in Versions/A.
  void* entry = bundle->Symbol("Sample_Create");
  // The address leads to the file's real place, which must still give the same object as the one
  // opened by the framework's root.
  EXPECT_EQ(BundleAt(entry), bundle);
  EXPECT_FALSE(Open("Alpha")->IsFramework());
  bundle->Unload();
}

}  // namespace
}  // namespace platform
