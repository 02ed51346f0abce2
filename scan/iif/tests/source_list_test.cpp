// The list of data sources, in an installation of the test's own.
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "platform/core/api/files.h"
#include "scan/iif/api/sa_scanner_if.h"
#include "scan/iif/data_source_list.h"
#include "scan/iif/tests/layouts.h"
#include "scan/shared/compiler/api/compiler.h"
#include "tests/support/api/files.h"

namespace {

namespace fs = std::filesystem;

// Checks which data sources get listed, and under what names, against small installations built on
// disk. The fixture's tests lay out source bundles and ScanStation tables under a root of their
// own, run the program LIST_SOURCES as a child process with that root's copy of the core library,
// and compare the rows that it prints. Another test runs the same program on the stage folder. The
// remaining tests work in process, on the source manager, the bridge object and ScanStation's
// holder, where names are Pascal strings with their length in the first byte.
constexpr char kDataSources[] = "Library/Image Capture/TWAIN Data Sources";

// The values go into the text unescaped, so a name must not hold characters such as & or <.
std::string Plist(const std::string& name, const std::string& identifier, const std::string& creator = "oStW") {
  std::string text = "<plist version=\"1.0\"><dict>";
  // The first pair is spelled out because the element type is deduced from it; bare braces alone
  // would give the loop no type.
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"Executable", name},
                                   {"Identifier", identifier},
                                   {"PackageType", "DSrc"},
                                   {"Signature", creator}}) {
    text += "<key>CFBundle" + key + "</key><string>" + value + "</string>";
  }
  return text + "</dict></plist>";
}

class SourceList : public testing::Test {
 protected:
  // The child is later run with this folder as its LD_LIBRARY_PATH, so the loader takes this copy
  // of the library and not the stage's.
  SourceList() {
    fs::create_directories(root / "lib");
    fs::copy(test::StageFolder() / "lib/libolvex_platform_core.so", root / "lib");
  }

  // An ASSERT macro needs a function that returns void. A failed save ends this helper but not the
  // test that called it. An empty span makes an empty file.
  static void Write(const fs::path& file, platform::ByteSpan bytes) {
    fs::create_directories(file.parent_path());
    ASSERT_EQ(platform::SaveFile(file, bytes), platform::kNoErr);
  }

  // Builds a complete source and answers its Contents folder, so that a test can take away or
  // rename one part. Without `product` the two product names come from the model: AddSource("Beta
  // Desk", "B") describes "B One" and "B Two".
  fs::path AddSource(const std::string& name, const std::string& model, const std::string& creator = "oStW",
                     const std::string& product = "") {
    const std::string products = product.empty() ? model : product;
    const fs::path contents = root / kDataSources / (name + ".ds") / "Contents";
    Write(contents / "Info.plist", platform::AsBytes(Plist(name, "test." + name, creator)));
    Write(contents / "Resources" / model / "OLVEX HardWare Prefs", {});
    Write(contents / "Resources/wxsys" / ("OLVEX Scan " + model + " HRD"),
          hrd::CompileDescription("wVersion = 512  szProductName = \"" + products + " One\"  szProductName[1] = \"" +
                                  products + " Two\""));
    fs::create_directories(contents / "Linux");
    // Borrows the code of a real source, renamed to match the CFBundleExecutable that Plist wrote.
    fs::copy(test::StageFolder() / kDataSources / "Sim Office.ds/Contents/Linux/Sim Office.so",
             contents / "Linux" / (name + ".so"));
    return contents;
  }

  // Can be called repeatedly: the property list is written again with the same text, and a table
  // of the same name is replaced.
  void AddToScanStation(const std::string& file, platform::ByteSpan bytes) {
    const fs::path contents = root / "Applications/ScanStation.app/Contents";
    Write(contents / "Info.plist", platform::AsBytes(Plist("ScanStation", "com.olvex.scan.standalone")));
    Write(contents / "PlugIns" / file, bytes);
  }

  // Either two filters for the list, or "finder".
  std::string List(const std::string& filters) {
    // Each call overwrites the same output file. It lies in the root, away from the folders that
    // are searched for sources and tables.
    const fs::path output = root / "list";
    const std::string command = "LD_LIBRARY_PATH='" + (root / "lib").string() + "' '" LIST_SOURCES "' " + filters +
                                " >'" + output.string() + "'";
    // Not an ASSERT, because this method returns a value. The shell creates the output file before
    // it starts the program, so there is something to read even when the program fails.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return std::string(platform::AsText(*platform::ReadFile(output, ::test::kFileMostBytes)));
  }

  // Initialised before the constructor's body uses it, although it is declared last. Taking the
  // running test's name keeps the tests of this fixture out of each other's folders.
  fs::path root = test::Home() / testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(SourceList, HoldsWhatScanStationCanDrive) {
  AddSource("Alpha 10", "A");
  AddSource("Beta Desk", "B");
  AddSource("Gamma", "C");
  AddSource("Stranger", "A");
  AddSource("Alpha of another maker", "A", "else");
  // A name of 206 characters. It contains "Alpha" and its bundle is complete, yet the filtered
  // list below must leave it out.
  AddSource("Alpha " + std::string(200, 'x'), "A");
  // This source and the next two each lack one part: the description, the preferences, the code.
  // None may appear in the fully filtered list.
  fs::remove(AddSource("Alpha undescribed", "A") / "Resources/wxsys/OLVEX Scan A HRD");
  fs::remove(AddSource("Alpha without prefs", "A") / "Resources/A/OLVEX HardWare Prefs");
  fs::remove(AddSource("Alpha without code", "A") / "Linux/Alpha without code.so");
  EXPECT_EQ(List("1 1"), "") << "there is no ScanStation";

  // One byte is no table. It must not keep the tables beside it from being read.
  AddToScanStation("0 damaged IDX", platform::AsBytes(std::string_view("x")));
  AddToScanStation("1 IDX",
                   hrd::CompileIdentifiers(R"(model = "A" "Alpha"  model = "B" "Bench" "Desk"  model = "C" "Beta")"));
  // Model C is also given "Alpha" here and "Beta" above, yet Alpha 10 and Beta Desk must keep A
  // and B, the models in their own Resources folders. "Gamma" stands in this table alone, so
  // finding that source proves that the second table is read.
  AddToScanStation("Olvex Scan wximidx TBL", hrd::CompileIdentifiers(R"(model = "C" "Gamma" "Alpha")"));
  // The place of the matching name picks the product name: "Desk" is the second name of B, which
  // gives "B Two". "Gamma" is the first name of C in its own table, which gives "C One". The last
  // field is the row that the product name finds.
  EXPECT_EQ(List("1 1"), "Alpha 10|A One|A|0\nBeta Desk|B Two|B|1\nGamma|C One|C|2\n");
  EXPECT_THAT(List("1 0"), testing::HasSubstr("Alpha undescribed||"));
  // With both filters off, a source that no table knows is listed with empty fields. The one with
  // the signature "else" stays out even so.
  EXPECT_THAT(List("0 0"), testing::AllOf(testing::HasSubstr("Stranger||"), testing::Not(testing::HasSubstr("maker"))));

  // Empties this one table. "1 IDX" still names all three models, but it does not stand in for the
  // empty one, and nothing is listed.
  AddToScanStation("Olvex Scan wximidx TBL", {});
  EXPECT_EQ(List("1 1"), "");
}

// Every name of a table fills its field to the end, with no zero after it: none may run into the next.
TEST_F(SourceList, ReadsNoNameOfATableBeyondItsField) {
  const std::string pattern(33, 'P'), model(33, 'M');
  std::vector<std::uint8_t> table{0, 0, 1, 0, 0, 0};
  // The row's named fields start at 99, 132, 165 and 198. The first three have 33 bytes and the
  // last has 34, which ends the row at 232. Different letters show at once if a name runs into its
  // neighbour.
  std::vector<std::uint8_t> row(232, 'x');
  std::fill_n(row.begin() + 99, 33, 'P');
  std::fill_n(row.begin() + 132, 33, 'Q');
  std::fill_n(row.begin() + 165, 33, 'R');
  // Fills 34 bytes, while the model expected in the list has 33: the field's last byte is not part
  // of the name.
  std::fill_n(row.begin() + 198, 34, 'M');
  table.insert(table.end(), row.begin(), row.end());
  AddToScanStation("Olvex Scan wximidx TBL", table);

  // The name is found by its first 32 characters, and the description by the first 32 of the model's.
  const fs::path contents = AddSource(pattern.substr(0, 32), model, "oStW", "Long");
  fs::rename(contents / "Resources/wxsys" / ("OLVEX Scan " + model + " HRD"),
             contents / "Resources/wxsys" / ("OLVEX Scan " + model.substr(0, 32) + " HRD"));
  // Has only 31 of the letters P, one fewer than the 32 that are compared, so it must be missing
  // from the list.
  AddSource("S" + pattern.substr(0, 31), model, "oStW", "Short");
  EXPECT_EQ(List("1 1"), pattern.substr(0, 32) + "|Long One|" + model + "|0\n");
}

// Each simulated model of the installation is listed for ScanStation under a name of its own, with its own
// description: a source is known by a model's name lying anywhere in its own, so no model's name may lie inside
// another's, and no two may show the same product name.
TEST(SimulatedModels, EachIsListedByANameOfItsOwn) {
  const fs::path stage = test::StageFolder(), output = test::Home() / "simulated-list";
  const std::string command =
      "LD_LIBRARY_PATH='" + (stage / "lib").string() + "' '" LIST_SOURCES "' 1 1 >'" + output.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream lines{std::string(platform::AsText(*platform::ReadFile(output, ::test::kFileMostBytes)))};
  // Each row: the source, its product name, its model, and the row that its product name finds.
  std::map<std::string, std::string> listed;
  std::set<std::string> products;
  int row = 0;
  for (std::string line; std::getline(lines, line); ++row) {
    // A row such as "Sim Office|Sim Office|Sim Office|0" is cut at its first two bars. What
    // follows the first bar goes into the map whole.
    const std::string source = line.substr(0, line.find('|'));
    const std::string product = line.substr(source.size() + 1, line.find('|', source.size() + 1) - source.size() - 1);
    EXPECT_TRUE(products.insert(product).second) << "two sources show the product name " << product;
    EXPECT_TRUE(listed.emplace(source, line.substr(source.size() + 1)).second) << source << " is listed twice";
    EXPECT_EQ(line.substr(line.rfind('|') + 1), std::to_string(row)) << product << " finds another row";
  }
  std::size_t installed = 0;
  for (const auto& bundle : fs::directory_iterator(stage / kDataSources)) {
    if (bundle.path().extension() != ".ds") continue;
    ++installed;
    const std::string name = bundle.path().stem().string();
    // Must stop the test here, because operator[] on the next line would insert a missing name and
    // so falsify the size compared at the end.
    ASSERT_TRUE(listed.contains(name)) << name << " is not listed";
    const std::string& entry = listed[name];
    EXPECT_EQ(entry.substr(0, entry.rfind('|')), name + "|" + name) << "not its own product name and model";
  }
  // Without a lower bound, an empty stage folder would pass: the loop would check nothing and both
  // counts would be 0.
  EXPECT_GE(installed, 5u);
  EXPECT_EQ(listed.size(), installed);
}

// A finder that was not told to start begins with the second data source.
TEST_F(SourceList, FinderStartsAtTheSecondSourceUnlessRestarted) {
  AddSource("One", "A");
  AddSource("Three", "A");
  AddSource("Two", "A");
  // No ScanStation is added, so the finder lists sources without any table. The first line comes
  // from a finder told to start, the second from one that was not.
  EXPECT_EQ(List("finder"), "One|Three|Two|\nThree|Two|\n");
}

TEST(SourceListManager, AnswersOnlyWhileItIsOpen) {
  CDataSource list;
  TW_IDENTITY source{};
  const auto first = [&] { return list.CallDSMEntry(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &source); };
  ASSERT_TRUE(list.LoadDSM() && list.OpenDSM());
  EXPECT_EQ(first(), TWRC_SUCCESS);
  EXPECT_TRUE(list.CloseDSM());
  EXPECT_EQ(first(), TWRC_FAILURE);
}

TEST(BridgeSourceList, NamesTheInstalledSourcesAndNothingBeyond) {
  const auto object = Connect<bridge::IIF>(true);
  ASSERT_TRUE(object->CreateDataSourceList(false, false));
  std::vector<std::string> names;
  // Runs one step past either end, so N sources give N + 2 names.
  for (std::int32_t index = -1; index <= object->GetDataSourceNum(); ++index) {
    // A Pascal string of length 1 holding "-". An index outside the list must leave it as it is,
    // which the sum "--" of the first and last names checks.
    char name[kSourceNameSize] = "\1-";
    object->GetDSFileName(index, name);
    names.emplace_back(name + 1, name[0]);
  }
  EXPECT_THAT(names, testing::Contains("Sim Office"));
  EXPECT_EQ(names.front() + names.back(), "--");

  char model[kSourceNameSize] = "kept";
  object->GetModelName("\4None", model);
  EXPECT_STREQ(model, "kept");
  EXPECT_EQ(object->GetDataSourceIndex("\4None"), -1);
}

// ScanStation's hold on the object: it answers nothing before Open and after Close, and the object goes once.
TEST(ScanStationHold, ForwardsOnlyWhileItHoldsAnObject) {
  char name[kSourceNameSize] = "\4kept";
  // Calls the holder's methods while it has no object: numbers come back as 0 or -1, flags as
  // false, and the name buffer keeps its text. In the literals, \12 is octal for 10, the length of
  // "Sim Office".
  const auto untouched = [&](CSAScannerIF& hold) {
    hold.GetProductName(0, name);
    hold.GetDSFileName(0, name);
    hold.GetModelName("\12Sim Office", name);
    return hold.GetDataSourceNum() == 0 && hold.GetDataSourceIndex("\12Sim Office") == -1 &&
           !hold.CreateDataSourceList(false, false) && hold.GetLastError() == kIFNoError &&
           name == std::string("\4kept");
  };
  {
    CSAScannerIF hold(true);
    EXPECT_TRUE(untouched(hold));
    ASSERT_TRUE(hold.Open());
    EXPECT_NE(g_CIF, nullptr);
    ASSERT_TRUE(hold.CreateDataSourceList(false, false));
    EXPECT_GT(hold.GetDataSourceNum(), 0);
    EXPECT_TRUE(hold.Close());
    EXPECT_EQ(g_CIF, nullptr);
    EXPECT_TRUE(untouched(hold));
    // Closing again with nothing held still succeeds.
    EXPECT_TRUE(hold.Close());
  }
  {
    // Noted before Open, so the comparison after RestoreResource also shows that Open left the
    // current resource file alone. This block never calls Close, which leaves the object to the
    // destructor.
    const platform::ResFileRef before = platform::CurResFile();
    CSAScannerIF hold;
    ASSERT_TRUE(hold.Open());
    hold.SaveResource();
    platform::UseResFile(platform::kNoResFile);
    hold.RestoreResource();
    EXPECT_EQ(platform::CurResFile(), before);
  }
  EXPECT_EQ(g_CIF, nullptr) << "the destructor deletes what Open made";
}

}  // namespace
