// The address list in memory, the common list that the drivers read, and the program's text routines.
#include <gtest/gtest.h>

#include <cstring>

#include "apps/scanprefs/command_line.h"
#include "apps/scanprefs/net_settings.h"
#include "apps/scanprefs/records.h"
#include "apps/scanprefs/registration.h"

namespace {

// These cases run the address list, the common list, the text routines and the readers of
// identifiers, queries and items on values built in memory, with no settings files. Entries go by
// pointer together with their size, and the results are read back through indices, names or a
// record that the case owns. The record look-ups share global state instead: their fixture fills
// the record storage, its pointer and its count before each case and releases them after it, so
// such a case must not rely on what another left behind.
SettingUtlNetInfo Info(std::string_view name, std::string_view address, std::string_view mac = "",
                       bool automatic = false) {
  SettingUtlNetInfo entry{};
  entry.settingName.Assign(name);
  entry.ipAddress.Assign(address);
  entry.macAddress.Assign(mac);
  entry.autoIP = automatic;
  return entry;
}

// The address of an entry for the length of a call.
const SettingUtlNetInfo* P(const SettingUtlNetInfo& entry) { return &entry; }

// Loading and saving are stubbed to fail, so what a case sees comes from the list in memory alone.
// HeadSettingInfo is made public here so that a case can call it directly.
class List : public CSetUtlNetSettingBase {
 public:
  bool LoadRegSetting(SettingUtlParam*) override { return false; }
  bool SaveRegSetting(SettingUtlParam*) override { return false; }

  std::string Names() const {
    std::string names;
    // Each name is followed by a space, the last one too, so the expected strings end in a space.
    for (std::int32_t i = 0; i < count_; ++i) names += entries_[static_cast<std::size_t>(i)].settingName.String() + " ";
    return names;
  }
  using CSetUtlNetSettingBase::HeadSettingInfo;
};

TEST(AddressList, HoldsFiftyAndKeepsItsCurrentEntryThroughInsertsAndDeletes) {
  List list;
  for (int i = 0; i < 50; ++i) ASSERT_EQ(list.AddSetting(P(Info(std::to_string(i), "a")), kNetInfoSize), i);
  // The fifty-first entry is refused with -1; adding does not push another entry out as inserting
  // does.
  EXPECT_EQ(list.AddSetting(P(Info("x", "a")), kNetInfoSize), -1);
  EXPECT_EQ(list.AddSetting(P(Info("x", "a")), kNetInfoSize - 1), -1);
  ASSERT_TRUE(list.SetCurrentSetting(49));
  // Inserting into the full list drops the last entry: "3" to "48" each move down one place, "48"
  // ends at index 49 and "49" is gone. That was the current entry, so the current index falls back
  // to 0.
  EXPECT_EQ(list.InsertSetting(3, P(Info("new", "a")), kNetInfoSize), 3);
  EXPECT_EQ(list.GetCount(), 50);
  EXPECT_EQ(list.GetCurrentSetting(), 0);
  SettingUtlNetInfo last{};
  ASSERT_TRUE(list.GetSetting(49, &last, kNetInfoSize));
  EXPECT_EQ(last.settingName, "48");

  List small;
  small.AddSetting(P(Info("a", "1")), kNetInfoSize);
  small.AddSetting(P(Info("b", "2")), kNetInfoSize);
  small.AddSetting(P(Info("c", "3")), kNetInfoSize);
  // Nothing was chosen here: an empty list that gets entries has its first one as the current
  // entry.
  EXPECT_EQ(small.GetCurrentSetting(), 0);
  EXPECT_EQ(small.InsertSetting(0, P(Info("top", "0")), kNetInfoSize), 0);
  EXPECT_EQ(small.GetCurrentSetting(), 0);  // The new entry now stands there.
  // An index equal to the count, here 4, appends.
  EXPECT_EQ(small.InsertSetting(4, P(Info("end", "9")), kNetInfoSize), 4);
  EXPECT_EQ(small.Names(), "top a b c end ");

  // The current index follows its entry: "b" stands at 2, and deleting "top" at 0 brings it to 1.
  // Deleting "b" itself sends the index to 0, which leaves "a c end", so index 3 is then out of
  // range.
  ASSERT_TRUE(small.SetCurrentSetting(2));
  ASSERT_TRUE(small.DelSetting(0));
  EXPECT_EQ(small.GetCurrentSetting(), 1);  // still "b"
  ASSERT_TRUE(small.DelSetting(1));
  EXPECT_EQ(small.GetCurrentSetting(), 0);
  EXPECT_FALSE(small.DelSetting(3));
  while (small.GetCount() > 0) small.DelSetting(0);
  EXPECT_EQ(small.GetCurrentSetting(), -1);
  EXPECT_FALSE(small.SetCurrentSetting(0));
  // -1 stands for no current entry and may be set even on an empty list; 0 needs an entry to be
  // there.
  EXPECT_TRUE(small.SetCurrentSetting(-1));
}

TEST(AddressList, FindsByEachCriterionAndMovesAnAutomaticEntryToTheTopByItsMac) {
  List list;
  list.AddSetting(P(Info("Office", "FE80::B")), kNetInfoSize);
  list.AddSetting(P(Info("office", "192.0.2.7")), kNetInfoSize);
  list.AddSetting(P(Info("Found", "192.0.2.9", "02004f4c5601", true)), kNetInfoSize);
  using B = CSetUtlNetSettingBase;
  // Names are compared with regard to case, so "office" passes over "Office" at 0 and is found at
  // 1. Addresses and MACs are compared without regard to it.
  EXPECT_EQ(list.FindSetting(B::SETTING_FLAG_NAME, P(Info("office", "")), kNetInfoSize, 0), 1);
  EXPECT_EQ(list.FindSetting(B::SETTING_FLAG_IPADDRESS, P(Info("", "fe80::b")), kNetInfoSize, 0), 0);
  // The last argument is the index at which the search starts, so the match at 0 is not seen from
  // 1.
  EXPECT_EQ(list.FindSetting(B::SETTING_FLAG_IPADDRESS, P(Info("", "fe80::b")), kNetInfoSize, 1), -1);
  // Flags add up: an entry must meet every criterion that is set.
  EXPECT_EQ(list.FindSetting(B::SETTING_FLAG_MACADDRESS | B::SETTING_FLAG_AUTOIP, P(Info("", "", "02004F4C5601", true)),
                             kNetInfoSize, 0),
            2);
  // Name, address and MAC fit entry 2, but the automatic mark differs, and that alone is enough to
  // refuse it.
  EXPECT_EQ(
      list.FindSetting(B::SETTING_FLAG_ALL, P(Info("Found", "192.0.2.9", "02004F4C5601", false)), kNetInfoSize, 0), -1);
  // A start at the count, 3 here, is no error; it finds nothing.
  EXPECT_EQ(list.FindSetting(B::SETTING_FLAG_NAME, P(Info("office", "")), kNetInfoSize, 3), -1);

  // The chosen entry of an earlier run, whose address a search has changed since.
  EXPECT_TRUE(list.HeadSettingInfo(Info("Found", "198.51.100.1", "02004F4C5601", true)));
  EXPECT_EQ(list.Names(), "Found Office office ");
  // Without a MAC and the automatic mark, the changed address matches no entry, so nothing can be
  // brought to the top.
  EXPECT_FALSE(list.HeadSettingInfo(Info("Found", "198.51.100.1")));
}

// The parameter object writes into the record held here, so a case can read the common list
// straight after each call. The pointer leads into the object itself, which must therefore stay
// where it was made.
class Store : public CUtlParam {
 public:
  Store() { record_ = &record; }
  CSetUtlNetSetting& Entries() { return *list_; }
  SettingUtlParam record{};
};

TEST(CommonList, HoldsEachAddressOnceWithTheCurrentEntrysFirst) {
  Store store;
  store.AddNetSetting(P(Info("a", "192.0.2.1")), kNetInfoSize);
  store.AddNetSetting(P(Info("b", "192.0.2.2", "02004F4C5601", true)), kNetInfoSize);
  store.AddNetSetting(P(Info("c", "192.0.2.1")), kNetInfoSize);
  store.AddNetSetting(P(Info("d", "")), kNetInfoSize);
  store.AddNetSetting(P(Info("e", "FE80::B")), kNetInfoSize);
  store.AddNetSetting(P(Info("f", "fe80::b")), kNetInfoSize);
  ASSERT_TRUE(store.SetCurrentNetSetting(1));
  // A reference, so the checks after each deletion see the rewritten list.
  const auto& common = store.record.cuAddress;
  EXPECT_EQ(common[0], "192.0.2.2");
  EXPECT_EQ(common[1], "192.0.2.1");
  EXPECT_EQ(common[2], "FE80::B");
  EXPECT_TRUE(common[3].empty());
  EXPECT_EQ(store.record.lmAddress, common);
  EXPECT_EQ(store.record.cuMacAddress, "02004F4C5601");
  // The kind follows the current entry: 1 for the automatic "b", and 0 once its deletion makes the
  // typed "a" current.
  EXPECT_EQ(store.record.cuAddressKind, 1u);

  ASSERT_TRUE(store.DelNetSetting(1));
  EXPECT_EQ(common[0], "192.0.2.1");
  EXPECT_EQ(store.record.cuAddressKind, 0u);
  while (store.GetNetSettingCount() > 0) store.DelNetSetting(0);
  EXPECT_TRUE(common[0].empty());
}

TEST(Texts, CaseInsensitiveOrderPutsHighCharactersFirst) {
  using std::string_view;
  EXPECT_EQ(strcasecmp(string_view("Scanner"), string_view("sCANNER")), 0);
  EXPECT_EQ(strcasecmp(string_view("a"), string_view("B")), -1);
  EXPECT_EQ(strcasecmp(string_view("b"), string_view("A")), 1);
  EXPECT_EQ(strcasecmp(string_view("ab"), string_view("a")), 1);
  // As unsigned bytes 0xC3 (195) would come after "z" (122). The order expected here is that of
  // signed bytes, where 0xC3 is -61. A list sorted one way and searched the other would miss
  // entries.
  EXPECT_EQ(strcasecmp(string_view("\xC3\xA9"), string_view("z")), -1);
}

TEST(Texts, ANumberedNameKeepsItsSuffixWithinThirtyTwoCharacters) {
  // 31 characters and a suffix of 4 make 35, so the name is cut to 28 to end at 32.
  std::string name(31, 'n');
  TrimScannerName(name, "(12)");
  EXPECT_EQ(name, std::string(28, 'n') + "(12)");
  std::string shortName = "Scanner";
  TrimScannerName(shortName, "(2)");
  EXPECT_EQ(shortName, "Scanner(2)");
  // 27 letters and two accented ones are 29 characters in 31 bytes. With the suffix they make
  // exactly 32 characters, so nothing is cut; counting bytes would cut here.
  std::string accented = std::string(27, 'n') + "\xC3\xA9\xC3\xA9";
  TrimScannerName(accented, "(3)");
  EXPECT_EQ(accented, std::string(27, 'n') + "\xC3\xA9\xC3\xA9(3)");
  // A letter after an accented one costs one character, not two.
  std::string mixed = std::string(28, 'n') + "\xC3\xA9" + "ab";
  TrimScannerName(mixed, "(2)");
  EXPECT_EQ(mixed, std::string(28, 'n') + "\xC3\xA9(2)");
  // Twenty-one characters of three bytes fill a stored name: the suffix still fits, in place of whole characters.
  std::string euros;
  for (int i = 0; i < 21; ++i) euros += "\xE2\x82\xAC";
  // 24 characters would pass the limit of 32, but 63 bytes and 3 more do not fit the 63 that a
  // stored name holds. One whole character of three bytes goes, which gives 60 + 3.
  std::string numbered = euros;
  TrimScannerName(numbered, "(2)");
  Str63 stored;
  EXPECT_TRUE(stored.Assign(numbered)) << numbered.size() << " bytes";
  EXPECT_EQ(stored.String(), euros.substr(0, 60) + "(2)");
}

TEST(Texts, CountersAreGroupedByThousands) {
  EXPECT_EQ(NumberToString(1234567), "1,234,567");
  EXPECT_EQ(NumberToString(999), "999");
  EXPECT_EQ(NumberToString(1000), "1,000");
  EXPECT_EQ(NumberToString(0), "0");
  // The value is read as a signed 32-bit number, so the upper half of the range comes out
  // negative; the sign does not count towards a group of three.
  EXPECT_EQ(NumberToString(0xFFFFFFFF), "-1");
  EXPECT_EQ(NumberToString(0x80000000), "-2,147,483,648");
}

TEST(Texts, HexadecimalDigitsAndScopes) {
  EXPECT_EQ(ASCIIToHex("0101", 4), 0x0101u);
  EXPECT_EQ(ASCIIToHex("c0a8", 4), 0xC0A8u);
  EXPECT_EQ(ASCIIToHex("zz12", 4), 0x12u);  // A character that is no digit counts as 0.
  // The second argument limits how many characters are read: "12" here, the rest is ignored.
  EXPECT_EQ(ASCIIToHex("12345", 2), 0x12u);

  platform::PascalString<64> address("fe80::b%va");
  // The text is cut at the percent sign in place; one without a scope stays as it was.
  DeleteScopeID(address.data(), sizeof address.bytes);
  EXPECT_EQ(address, "fe80::b");
  platform::PascalString<64> plain("192.0.2.7");
  DeleteScopeID(plain.data(), sizeof plain.bytes);
  EXPECT_EQ(plain, "192.0.2.7");
}

TEST(NetworkIdentifiers, AreReadAsStoredAndRefusedWhenCut) {
  // The layout is two bytes, a 16-bit count in the machine's byte order, then two fields of 33
  // bytes for each record: 4 + 2 * 66 = 136 bytes. One byte less and the whole input is refused.
  std::vector<std::uint8_t> bytes{0, 0};
  const std::uint16_t count = 2;
  bytes.push_back(reinterpret_cast<const std::uint8_t*>(&count)[0]);
  bytes.push_back(reinterpret_cast<const std::uint8_t*>(&count)[1]);
  for (const char* name : {"NET-A", "Model A", "NET-B", "Model B"}) {
    std::string field(name);
    field.resize(33, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
  }
  std::vector<CFileIoIDNetwork::Record> records;
  ASSERT_TRUE(CFileIoIDNetwork::Parse(bytes, &records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_STREQ(records[1].networkName.data(), "NET-B");
  EXPECT_STREQ(records[1].displayName.data(), "Model B");
  bytes.pop_back();
  EXPECT_FALSE(CFileIoIDNetwork::Parse(bytes, &records));

  EXPECT_EQ(IdentifierOfIdnFile("OLVEX Scan Sim Nexthop IS IDN"), "Sim Nexthop IS");
  EXPECT_EQ(IdentifierOfIdnFile("OLVEX Scan  IDN"), "");
  EXPECT_EQ(IdentifierOfIdnFile("OLVEX Scan Sim Network IDX"), "");
}

// The records of a test, in place of those that start-up finds.
class Records : public testing::Test {
 protected:
  Records() {
    SettingUtlParam office{};
    office.dsId.Assign("Sim Office");
    office.modelName[0].Assign("Sim Office");
    office.productId = 0x0101;
    SettingUtlParam network{};
    network.dsId.Assign("Sim Nexthop IS");
    network.nameIndex = 1;
    network.modelName[0].Assign("Sim Nexthop IS");
    network.modelName[1].Assign("Network Scanner IS");
    network.productName[0].Assign("NETSCAN-IS");
    // The pointer is taken after the assignment, which may move the storage, and the count must
    // match the two records.
    g_utlParamStorage = {office, network};
    g_pUtlParam = g_utlParamStorage.data();
    g_nParamCount = 2;
  }
  ~Records() override { ReleaseSettingUtility(); }
};

TEST_F(Records, QuotedNamesBecomeIdentifiers) {
  std::string value;
  // Set to a failure before a call, so that an unchanged value shows that no look-up took place.
  eCmdlineResult result = kCmdFailed;
  ASSERT_TRUE(GetOptionData("-T:\"Network Scanner IS\",L", "-T:", 256, &value, &result));
  EXPECT_EQ(result, kCmdDone);
  EXPECT_EQ(value, "Sim Nexthop IS");
  // The shown name is variant 1 for this source; its other names are not.
  result = kCmdFailed;
  GetOptionData("-T:\"Sim Nexthop IS\"", "-T:", 256, &value, &result);
  EXPECT_EQ(result, kCmdNoScanner);
  // The settings utility's own look-up also takes product and model names.
  result = kCmdFailed;
  const auto behind = GetOptionData("-OVPC:\"NETSCAN-IS\",MAC:1", "-OVPC:", 256, &value, &result);
  EXPECT_EQ(result, kCmdDone);
  EXPECT_EQ(value, "Sim Nexthop IS");
  // The position just behind the closing quote: 6 characters of option and 12 of quoted name.
  EXPECT_EQ(behind, std::optional<std::size_t>(18));
  // Unquoted, or cut short by the buffer: no look-up.
  result = kCmdFailed;
  GetOptionData("-OVPC:Sim Office,MAC:1", "-OVPC:", 256, &value, &result);
  EXPECT_EQ(result, kCmdFailed);
  EXPECT_EQ(value, "Sim Office");
  // A size of 5 leaves 4 characters, so the closing quote is lost.
  GetOptionData("-OVPC:\"Sim Office\"", "-OVPC:", 5, &value, &result);
  EXPECT_EQ(value, "\"Sim");
  EXPECT_FALSE(GetOptionData("-S", "-T:", 256, &value, &result));
}

TEST_F(Records, ProductIdQueriesAreAnsweredFromTheRecords) {
  struct Case {
    std::string request;
    // 0 is a match, 2 a well-formed identifier that no record has, and 1 a request that cannot be
    // read, zero included.
    std::uint16_t status;
    std::string name;
  };
  const Case cases[] = {{"PID 0101", 0, "Sim Office"},
                        {"0101", 0, "Sim Office"},
                        {std::string("0101\0zz", 7), 0, "Sim Office"},
                        {"PID 0102", 2, ""},
                        {"PID 0000", 1, ""},
                        {"PID 01", 1, ""},
                        {"PID 01G1", 1, ""},  // no character is read as a 0
                        {"G101", 1, ""},
                        {"PID  101", 1, ""},
                        {"01", 1, ""},
                        {"0101 and more", 0, "Sim Office"},
                        {"", 1, ""},
                        {std::string(17, '1'), 1, ""}};
  for (const Case& c : cases) {
    const QueryAnswer answer = AnswerQuery(c.request);
    EXPECT_EQ(answer.status, c.status) << c.request;
    EXPECT_EQ(answer.modelName, c.name) << c.request;
  }
}

}  // namespace

namespace {

// Slots without a text stay empty. Pass at most five texts, as the index is not checked.
std::array<Str63, 5> Slots(std::initializer_list<const char*> texts) {
  std::array<Str63, 5> slots{};
  std::size_t i = 0;
  for (const char* text : texts) slots[i++].Assign(text);
  return slots;
}

TEST(Registration, TheTestedAddressComesFirstAndTheOthersMoveDown) {
  // "d" matches "D" without regard to case and goes first in its new spelling; "a" to "c" fill the
  // gap, and "e" below it stays.
  EXPECT_EQ(SlotsWithFirst(Slots({"a", "b", "c", "D", "e"}), "d"), Slots({"d", "a", "b", "c", "e"}));
  // An address that is in no slot replaces the first one, and the others do not move.
  EXPECT_EQ(SlotsWithFirst(Slots({"a", "b", "c", "d", "e"}), "x"), Slots({"x", "b", "c", "d", "e"}));
  // An empty slot on the way keeps its emptiness, and the slot below it takes that emptiness: the registration lasts
  // for one test only, and its undo puts every slot back.
  EXPECT_EQ(SlotsWithFirst(Slots({"a", "", "c"}), "c"), Slots({"c", "", ""}));
  EXPECT_EQ(SlotsWithFirst(Slots({}), std::string(70, 'h'))[0].size(), 63u);
}

TEST(Registration, AnUndoWithoutARegistrationWritesNothing) {
  CTestRegistration registration;
  SettingUtlParam record{};
  record.dsId.Assign("No Such Source");
  EXPECT_FALSE(registration.InForce());
  registration.Undo(record);  // It would need files, which are not there: it must not look for them.
  EXPECT_FALSE(registration.InForce());
}

}  // namespace

namespace {

TEST(OpenApplication, AnItemNamesADataSourceAndAView) {
  // Two slots of 8 bytes, each a length byte and up to 7 characters.
  std::vector<std::uint8_t> bytes(16, 0);
  bytes[0] = 6;
  std::memcpy(&bytes[1], "Sim Of", 6);
  bytes[8] = 2;
  std::memcpy(&bytes[9], "CN", 2);
  const auto item = ParseAppaItem(bytes);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->dsId, "Sim Of");
  EXPECT_EQ(item->view, "CN");
  bytes[0] = 8;  // more than its slot holds
  EXPECT_FALSE(ParseAppaItem(bytes));
  // 7 fills the slot to its end and is still accepted, so the refusal after the next step comes
  // from the missing byte alone.
  bytes[0] = 7;
  EXPECT_TRUE(ParseAppaItem(bytes));
  bytes.pop_back();
  EXPECT_FALSE(ParseAppaItem(bytes));
}

}  // namespace
