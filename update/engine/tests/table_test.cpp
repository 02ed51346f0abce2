// The software table, its dictionary form, and the candidate checks, without a window or a server.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "update/engine/api/facts.h"
#include "update/engine/api/paths.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/software_table.h"
#include "update/engine/api/text.h"
#include "update/engine/api/values.h"

namespace update {
namespace {

// Answers the table's questions about devices from what a test puts into its members. An optional
// that is not set means that no answer could be had, which is not the same as an empty list of
// devices.
class FakeDevices : public DeviceFacts {
 public:
  std::optional<std::vector<std::string>> models;
  std::optional<std::vector<std::string>> printers;
  // Both maps are searched with exactly the name the table passes in: AreaRules keys its RID by
  // "Sample Printer", HardwareAndIgnoreSettings keys its CMD by "OLVEX Sample Printer".
  std::map<std::string, std::string> rids, cmds;
  std::optional<std::vector<std::string>> RegistrationModelList() override { return models; }
  std::optional<std::vector<std::string>> PrinterModelList() override { return printers; }
  std::optional<std::string> RidWithModelName(std::string_view model) override { return Find(rids, model); }
  std::optional<std::string> CmdWithModelName(std::string_view model) override { return Find(cmds, model); }

 private:
  // An unknown model gives no value, so to the table it is a device whose RID or CMD could not be
  // read.
  static std::optional<std::string> Find(const std::map<std::string, std::string>& map, std::string_view key) {
    // The map compares std::string keys with its default order, which cannot look up a
    // string_view, so a string is made for the search.
    const auto found = map.find(std::string(key));
    return found == map.end() ? std::nullopt : std::optional(found->second);
  }
};

// Fixed answers, so that results do not hang on the locale or time zone of the machine that runs
// the tests. The country DE is what the refused region in AreaRules meets, and american is
// switched on by the preset test.
class FakeInformation : public InformationFacts {
 public:
  std::string country = "DE";
  bool american = false;
  std::optional<std::string> CountryCode() override { return country; }
  std::optional<std::string> LanguageCode() override { return "EN"; }
  std::optional<std::string> CentralizationLanguageCode() override { return "EN"; }
  bool IsAmericanTimeZone() override { return american; }
};

// Sets the five keys of a complete entry; KeepsOnlyCompleteEntriesAndManualGroups takes one away
// to show that the table then drops it. The addresses are made from the name, so entries differ in
// them too.
PropertyList Software(std::string name, std::string version, std::string size = "1.0") {
  PropertyList entry;
  entry.Set("uniqueSoftwareName", Text(name));
  entry.Set("version", Text(version));
  entry.Set("downloadURL", Text("https://h/" + name));
  entry.Set("size", Text(size));
  entry.Set("informationURL", Text("https://h/" + name + ".plist"));
  return entry;
}

// gtest makes a new fixture for each test, but the SoftwareTable behind it is one shared object.
// SetUp therefore points the facts at this fixture's members and empties the table, or one test
// would start with the list of another.
class Table : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDeviceFacts(&devices);
    SetInformationFacts(&information);
    table.ResetForTests();
  }
  void TearDown() override {
    // The facts are members of the fixture and are destroyed with it, so the global pointers must
    // be cleared before that.
    SetDeviceFacts(nullptr);
    SetInformationFacts(nullptr);
  }
  // Brings the table to the state that follows a list reply. The information goes in before the
  // names, as a name without an entry does not get onto the list.
  void Offer(const std::vector<PropertyList>& entries, const std::string& model = "Sample Printer") {
    PropertyList map;
    std::vector<std::string> names;
    for (const PropertyList& entry : entries) {
      map.Set(*FindText(entry, "uniqueSoftwareName"), entry);
      names.push_back(*FindText(entry, "uniqueSoftwareName"));
    }
    table.SetSoftwareInfoMap(map);
    PropertyList record;
    record.Set("softwareList", TextArray(names));
    PropertyList models;
    models.Set(model, record);
    // A device list that the test has set stays. Otherwise one device is made up with the maker's
    // word before the model, so the table has to convert the name to find the model's record. The
    // list outlives ResetForTests, as it belongs to the fixture.
    if (!devices.models) devices.models = std::vector<std::string>{"OLVEX " + model};
    table.SetSoftwareNameListWithModelList(models);
  }
  FakeDevices devices;
  FakeInformation information;
  SoftwareTable& table = SoftwareTable::Shared();
};

TEST_F(Table, FreshTableHasNoListAtAll) {
  // Before a list is set it is absent and not empty; AbsentAndEmptyListsDiffer builds on that
  // difference.
  EXPECT_FALSE(table.UniqueSoftwareNameList());
  EXPECT_TRUE(table.DownloadUniqueSoftwareNameList().empty());
  EXPECT_FALSE(table.IsNeedToShowLicenseAgreement());
  EXPECT_EQ(EntryCount(table.DictionaryRepresentation()), 0u);
}

TEST_F(Table, KeepsOnlyCompleteEntriesAndManualGroups) {
  PropertyList map;
  PropertyList manual;
  // This entry has nothing but a name. It is kept under MANUAL1 and UpdateCenter2 for the sake of
  // the key, and dropped under MANUAL12, which is one character too long for a manual group.
  manual.Set("uniqueSoftwareName", Text("MANUAL1"));
  map.Set("MANUAL1", manual);
  map.Set("MANUAL12", manual);
  map.Set("UpdateCenter2", manual);
  map.Set("Full", Software("Full", "1.0"));
  PropertyList partial = Software("Part", "1.0");
  Remove(partial, "informationURL");
  map.Set("Part", partial);
  std::vector<std::string> lines;
  // The observer writes into a local vector by reference, so it must be taken off again before the
  // test returns.
  SetLogObserver([&](std::string_view line) { lines.emplace_back(line); });
  table.SetSoftwareInfoMap(map);
  SetLogObserver({});
  EXPECT_TRUE(table.Entry("MANUAL1"));
  EXPECT_TRUE(table.Entry("UpdateCenter2"));
  EXPECT_TRUE(table.Entry("Full"));
  EXPECT_FALSE(table.Entry("MANUAL12"));
  EXPECT_FALSE(table.Entry("Part"));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "!!! [Part] has not enough key."), lines.end());
}

TEST_F(Table, ModelsFindTheirSoftwareOnce) {
  devices.models = std::vector<std::string>{"OLVEX Sample Printer", "Other Scanner"};
  PropertyList map;
  map.Set("A", Software("A", "1.0"));
  table.SetSoftwareInfoMap(map);
  // One record serves both models, so each of them asks for A and for a name that has no entry.
  PropertyList record;
  record.Set("softwareList", TextArray({"A", "Missing"}));
  PropertyList models;
  models.Set("Sample Printer", record);
  models.Set("Other Scanner", record);
  table.SetSoftwareNameListWithModelList(models);
  // A appears once though two models name it, and "Missing" is left out for want of an entry.
  EXPECT_EQ(table.UniqueSoftwareNameList(), std::vector<std::string>{"A"});
  EXPECT_EQ(table.SupportModelList("A"), (std::vector<std::string>{"Sample Printer", "Other Scanner"}));
  // The models are noted for a name on the reply even when it has no entry, so a support list does
  // not prove that the software can be offered.
  EXPECT_EQ(table.SupportModelList("Missing").size(), 2u);
  EXPECT_TRUE(table.IsInstallOptionFlag("A"));
}

TEST_F(Table, EssentialOwnersLockTheirApplications) {
  PropertyList owner = Software("Owner", "1.0");
  // The owner names the application bundle, not the software: the link to Helper runs through its
  // ApplicationName.
  owner.Set("EssentialApplicationNameList", TextArray({"Helper.app"}));
  PropertyList helper = Software("Helper", "1.0");
  helper.Set("ApplicationName", Text("Helper.app"));
  Offer({owner, helper});
  // Both are switched off first, so that the flag found on Helper below can come just from
  // switching Owner on.
  table.SetInstallOptionFlag(false, "Helper");
  table.SetInstallOptionFlag(false, "Owner");
  table.SetInstallOptionFlag(true, "Owner");
  EXPECT_TRUE(table.IsInstallOptionFlag("Helper"));
  // While the owner is chosen its helper is on and cannot be changed.
  EXPECT_FALSE(table.IsEnabledInstallOptionFlag("Helper"));
  table.SetInstallOptionFlag(false, "Owner");
  // Switching the owner off gives the helper's check box back but leaves it ticked.
  EXPECT_TRUE(table.IsInstallOptionFlag("Helper"));
  EXPECT_TRUE(table.IsEnabledInstallOptionFlag("Helper"));
}

TEST_F(Table, SizesSortingAndOrder) {
  Offer({Software("B", "1.10", "10.0"), Software("A", "1.9", "1.5"), Software("PrinterDriverInfo", "-", "12.7"),
         Software("PSDriverInfo", "-", "0.9")});
  EXPECT_EQ(table.NecessaryDownloadSoftwareSize({"PrinterDriverInfo", "PSDriverInfo"}), 24);
  table.AddSoftwareInfoValue(Text("9000000000.0"), "size", "A");
  // The sum is far above what a signed 32-bit number holds, so it stops at the largest one,
  // 2147483647, instead of wrapping to a small or negative size.
  EXPECT_EQ(table.NecessaryDownloadSoftwareSize({"A", "B"}), 2147483647);
  table.SortSoftwareNameList(3, true);
  // Sort key 3 is the size, taken as a number: 0.9 comes before 10.0, 12.7 and the huge one.
  EXPECT_EQ(table.UniqueSoftwareNameList()->front(), "PSDriverInfo");
  table.SortSoftwareNameList(2, true);
  const auto byVersion = *table.UniqueSoftwareNameList();
  // Sort key 2 is the version, compared by component: 1.9 comes before 1.10, which a comparison as
  // text would turn round.
  EXPECT_LT(std::find(byVersion.begin(), byVersion.end(), "A"), std::find(byVersion.begin(), byVersion.end(), "B"));
  table.SortSoftwareNameList(1, true);
  // Moves the driver groups to the front in an order of their own and leaves the others sorted by
  // name. In plain byte order PSDriverInfo would come before PrinterDriverInfo.
  table.ChangeSoftwareListOrder();
  EXPECT_EQ(table.UniqueSoftwareNameList(), (std::vector<std::string>{"PrinterDriverInfo", "PSDriverInfo", "A", "B"}));
  // A size of "nan" beside a huge one still needs the largest room, and alone needs none.
  table.AddSoftwareInfoValue(Text("nan"), "size", "B");
  // Each ordering comparison with a NaN is false, so a total that one had entered would not be
  // caught by a test against the upper bound.
  EXPECT_EQ(table.NecessaryDownloadSoftwareSize({"A", "B"}), 2147483647);
  EXPECT_EQ(table.NecessaryDownloadSoftwareSize({"B"}), 0);
}

TEST_F(Table, AbsentAndEmptyListsDiffer) {
  Offer({Software("A", "1.0")});
  // Taking away the last name this way leaves an empty list: there was an offer and nothing of it
  // remains.
  table.RemoveSoftwareInformation("A");
  ASSERT_TRUE(table.UniqueSoftwareNameList());
  EXPECT_TRUE(table.UniqueSoftwareNameList()->empty());
  table.ResetForTests();
  Offer({Software("A", "1.0")});
  // The same single entry, but this call drops the list itself along with its last name, so the
  // table looks as if it had not been given one.
  table.RemoveInsufficientSoftwareInformation("A");
  EXPECT_FALSE(table.UniqueSoftwareNameList());
}

TEST_F(Table, DictionaryFormComesBackWhole) {
  PropertyList owner = Software("Owner", "1.0");
  owner.Set("EssentialApplicationNameList", TextArray({"X.app"}));
  Offer({owner, Software("B", "2.0")});
  // The flag is on by default, so one switched off shows that it was really stored.
  table.SetInstallOptionFlag(false, "B");
  const PropertyList form = table.DictionaryRepresentation();
  // The form goes through its XML text and back, so a value whose type the text could not carry
  // would show in the comparison.
  auto parsed = PropertyList::Parse(platform::AsBytes(form.ToXml()));
  ASSERT_TRUE(parsed);
  // The table is emptied first, or what it already held could make the comparison pass.
  table.ResetForTests();
  table.LoadFromDictionary(&parsed.value);
  EXPECT_EQ(table.DictionaryRepresentation(), form);
  EXPECT_FALSE(table.IsInstallOptionFlag("B"));
  table.ResetForTests();
  // A null dictionary is allowed and leaves a fresh table without a list.
  table.LoadFromDictionary(nullptr);
  EXPECT_FALSE(table.UniqueSoftwareNameList());
}

TEST_F(Table, SystemRangeComparesTheComponentsBothHave) {
  // A null stands for a key that is not set. A maximum of 10.9 admits 10.9.0, as just 10 and 9 are
  // compared, while a minimum of 10.9.5 fails in the third place, 0 against 5. 10.10 is above the
  // system because 10 is more than 9.
  struct Case {
    const char* minimum;
    const char* maximum;
    bool supported;
  };
  // The system here is 10.9.0.
  const Case cases[] = {{"10.9", "10.9", true},    {"10.6", nullptr, true},   {"10.9.5", nullptr, false},
                        {"10.10", nullptr, false}, {"10.5", "10.8.5", false}, {nullptr, nullptr, false},
                        {"any", nullptr, false},   {"10.6", "any", true},     {"any", "10.9", false}};
  // The two bounds treat bad values differently: a missing or unreadable minimum refuses the
  // entry, a missing or unreadable maximum sets no limit.
  for (const Case& c : cases) {
    PropertyList entry;
    if (c.minimum) entry.Set("MinimumOS", Text(c.minimum));
    if (c.maximum) entry.Set("MaximumOS", Text(c.maximum));
    EXPECT_EQ(IsInSupportedRange(entry), c.supported) << (c.minimum ? c.minimum : "-");
  }
}

TEST_F(Table, InstalledVersionDecides) {
  struct Case {
    const char* installed;
    const char* offered;
    bool newer;
  };
  // As the administrator helper judges it: a release after its pre-releases, and nothing unreadable over a version.
  const Case cases[] = {{"2.0", "2.0.0", false},  {"2.0", "2.0.1", true},    {nullptr, "1.0", true},
                        {"2.0b1", "2.0", true},   {"2.0", "2.0b1", false},   {"2.0", "2.0-rc1", false},
                        {"2.0", "2.0 ", false},   {"2.0", "garbage", false}, {"2.0", "v3", false},
                        {"garbage", "2.0", true}, {"2.0a", "2.0b1", true}};
  for (const Case& c : cases) {
    // No value means that the program is not installed, and then an offered version such as 1.0
    // counts as newer.
    std::optional<PropertyList> info;
    if (c.installed) {
      info.emplace();
      info->Set("CFBundleShortVersionString", Text(c.installed));
    }
    EXPECT_EQ(ShouldUpdateSoftware(info, std::string(c.offered)), c.newer) << c.offered;
  }
  // A program that is there but has no version entry is not updated, unlike one whose version is
  // unreadable text, as in the "garbage" row above.
  EXPECT_FALSE(ShouldUpdateSoftware(PropertyList(), std::string("1.0")));
}

TEST_F(Table, AreaRules) {
  devices.rids = {{"Sample Printer", "AB10"}};
  // All four lists are set in each rule, empty where a case does not use them, so the cases differ
  // in contents and not in which keys exist.
  const auto rule = [](std::vector<std::string> approveRegions, std::vector<std::string> approveRids,
                       std::vector<std::string> ignoreRegions, std::vector<std::string> ignoreRids) {
    PropertyList r;
    r.Set("ApproveRegionCodeList", TextArray(approveRegions));
    r.Set("ApproveRIDList", TextArray(approveRids));
    r.Set("IgnoreRegionCodeList", TextArray(ignoreRegions));
    r.Set("IgnoreRIDList", TextArray(ignoreRids));
    return r;
  };
  struct Case {
    const char* what;
    PropertyList control;
    std::vector<std::string> models;
    bool allowed;
  };
  // A control that names just another model does not apply, and the software is allowed. Once a
  // "common" rule exists it applies to a model without a key of its own, and as it approves
  // nothing the software is refused.
  PropertyList unrelated;
  unrelated.Set("Other Model", rule({}, {}, {}, {}));
  PropertyList withCommon = unrelated;
  withCommon.Set("common", rule({}, {}, {}, {}));
  PropertyList byRid;
  // One key may name several models, parted by commas. "AB?0*" takes the RID AB10, with 1 for the
  // "?" and nothing for the "*".
  byRid.Set("X,Sample Printer", rule({}, {"AB?0*"}, {}, {}));
  PropertyList refusedCountry;
  // The approval covers all regions, yet the country DE is on the ignore list, and the refusal
  // wins.
  refusedCountry.Set("Sample Printer", rule({"ApproveAll"}, {}, {"DE"}, {}));
  PropertyList ignoredRid;
  // Scanner has no RID in the fake devices, so it cannot be shown to lie outside the ignored
  // pattern and is refused in spite of ApproveAll.
  ignoredRid.Set("Scanner", rule({"ApproveAll"}, {}, {}, {"ZZ*"}));
  const Case cases[] = {
      {"no key names the model, no common", unrelated, {"Sample Printer"}, true},
      {"common approves nothing", withCommon, {"Sample Printer"}, false},
      {"RID pattern approves", byRid, {"Sample Printer"}, true},
      {"country refused", refusedCountry, {"Sample Printer"}, false},
      {"ignore list and no RID", ignoredRid, {"Scanner"}, false},
      {"no models", byRid, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(table.AreaRuleAllows(c.control, c.models), c.allowed) << c.what;
}

TEST_F(Table, PresetApplicationsOutsideTheAmericas) {
  PropertyList preset = Software("Reader", "1.0");
  preset.Set("PresetSetting", Number(1));
  devices.models = std::vector<std::string>{PresetListQ().front()};
  Offer({preset}, PresetListQ().front());
  table.CheckPresetSoftwareSetting("Reader");
  EXPECT_FALSE(table.Entry("Reader"));
  // The first check removed the entry, so the table is emptied and the offer made again before the
  // time zone alone is changed.
  table.ResetForTests();
  information.american = true;
  Offer({preset}, PresetListQ().front());
  table.CheckPresetSoftwareSetting("Reader");
  EXPECT_TRUE(table.Entry("Reader"));
}

TEST_F(Table, HardwareAndIgnoreSettings) {
  PropertyList postscript = Software("PS", "1.0");
  postscript.Set("CompatibleHardwareOption", Text("POSTSCRIPT"));
  PropertyList odd = Software("Odd", "1.0");
  // FAX is not among the commands of the device, "ESC,POSTSCRIPT", while POSTSCRIPT is.
  odd.Set("CompatibleHardwareOption", Text("FAX"));
  PropertyList ignored = Software("Ignored", "1.0");
  ignored.Set("IgnoreFetchwiseApp", Flag(true));
  devices.cmds = {{"OLVEX Sample Printer", "ESC,POSTSCRIPT"}};
  Offer({postscript, odd, ignored});
  for (const char* name : {"PS", "Odd"}) table.CheckHardwareCompatibility(name);
  // This flag removes the entry whatever the hardware can do; Ignored asks for no hardware option.
  table.CheckFetchwiseIgnoreSetting("Ignored");
  EXPECT_TRUE(table.Entry("PS"));
  EXPECT_FALSE(table.Entry("Odd"));
  EXPECT_FALSE(table.Entry("Ignored"));
}

TEST_F(Table, DefaultCheckBoxAndUpdateOnly) {
  PropertyList off = Software("Off", "1.0");
  off.Set("DoNotInstallCheckBoxDefaultON", Flag(true));
  PropertyList updateOnly = Software("Only", "1.0");
  updateOnly.Set("InstallUpdateOnly", Flag(true));
  // No program lies in this folder, so an entry that may just update finds nothing to update and
  // the check below says no.
  updateOnly.Set("InstallFolderPath", Text("/nowhere"));
  updateOnly.Set("ApplicationName", Text("Only.app"));
  Offer({off, updateOnly});
  table.SetupDefaultCheckBoxState("Off");
  EXPECT_FALSE(table.IsInstallOptionFlag("Off"));
  EXPECT_FALSE(table.CheckSoftwareIsOnlyUpdateOrInstallNew("Only"));
}

TEST_F(Table, DuplicatesKeepTheNewestAndFirmwareStays) {
  // The same folder and application name make entries duplicates, however their software names
  // differ.
  const auto at = [](std::string name, std::string version) {
    PropertyList entry = Software(name, version);
    entry.Set("InstallFolderPath", Text("/Applications"));
    entry.Set("ApplicationName", Text("Same.app"));
    return entry;
  };
  PropertyList firmware = at("FW", "9.0");
  // The key rcxDataModel marks firmware, even with an empty value. Its 9.0 would beat 1.10 if it
  // took part, so the entry named New stays just because firmware is left out of the comparison.
  firmware.Set("rcxDataModel", PropertyList());
  Offer({at("Old", "1.2"), at("New", "1.10"), firmware, Software("LPDriverInfo", "-")});
  table.CheckSoftwareInformation();
  EXPECT_FALSE(table.Entry("Old"));
  EXPECT_TRUE(table.Entry("New"));
  EXPECT_TRUE(table.Entry("FW"));
  EXPECT_FALSE(table.Entry("LPDriverInfo"));
  table.ResetForTests();
  // With equal versions the one offered later stays, so here the order of the offer decides.
  Offer({at("First", "1.0"), at("Second", "1.0")});
  table.CheckSoftwareInformation();
  EXPECT_FALSE(table.Entry("First"));
  EXPECT_TRUE(table.Entry("Second"));
}

TEST_F(Table, DuplicatesOfAThousandsLongListAreFound) {
  // 3,000 candidates, two of each program. How long the check takes, which the window's main thread waits for, is
  // measured in bench/.
  std::vector<PropertyList> entries;
  for (int i = 0; i < 3000; ++i) {
    // Numbers 0 and 1 share Program0.app, 2 and 3 share Program1.app, and so on; the odd one of
    // each pair has 2.0 and wins.
    PropertyList entry = Software("Soft" + std::to_string(i), i % 2 ? "2.0" : "1.0");
    entry.Set("InstallFolderPath", Text("/Applications"));
    entry.Set("ApplicationName", Text("Program" + std::to_string(i / 2) + ".app"));
    entries.push_back(entry);
  }
  Offer(entries);
  table.CheckSoftwareInformation();
  const auto names = table.UniqueSoftwareNameList();
  ASSERT_TRUE(names);
  // 3000 candidates in pairs leave 1500, one for each program.
  EXPECT_EQ(names->size(), 1500u);
  EXPECT_TRUE(table.Entry("Soft1"));
  EXPECT_FALSE(table.Entry("Soft0"));
}

}  // namespace
}  // namespace update
