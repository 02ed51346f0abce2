// The wireless steps in a window offscreen, on a scripted framework whose device record is the framework's own, so
// that the values the pages write are judged by the framework's real checks. Keys are typed as a user types them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "apps/netsetup/app/nif_list.h"
#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/app/ovefw_handle.h"
#include "apps/netsetup/app/tests/scripted_core.h"
#include "apps/netsetup/pages/wireless/cableless_pages.h"
#include "apps/netsetup/pages/wireless/connection_pages.h"
#include "apps/netsetup/pages/wireless/license_page.h"
#include "apps/netsetup/pages/wireless/wireless_key_pages.h"
#include "apps/netsetup/pages/wireless/wireless_notifications.h"
#include "apps/netsetup/pages/wireless/wireless_page_table.h"
#include "apps/netsetup/pages/wireless/wireless_sheets.h"
#include "apps/netsetup/pages/wireless/wireless_ssid_page.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/sheets.h"
#include "apps/netsetup/window/tests/shipped_tables.h"
#include "platform/events/api/notification_center.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/desktop.h"
#include "tests/support/api/folders.h"

namespace {

using namespace std::chrono_literals;
using netsetup::OVWirelessSSIDViewController;
using platform::PropertyList;
using ::testing::Pointee;

// The chosen device, as wireless as the test says.
class WirelessDevice : public COVEFWNIFInfo {
 public:
  // Both answers are plain fields, so a test can change them while the device is in use. The
  // connection type test sets wired to false, shows a page, then sets it back and shows the same
  // page again.
  bool wireless = true;
  bool wired = true;
  bool IsWirelessLANSupport() const override { return wireless; }
  bool IsWiredLANSupport() const override { return wired; }
};

// The framework's judgement of the wireless values, as its documentation states it; the framework's own record
// judges only once a running framework owns it. The refusal is the message's key.
std::string Refusal(std::string_view key, std::string_view value) {
  // An empty value passes both scans, since all_of over nothing is true, so it is the length rules
  // that refuse it. A byte from 0x80 up fails here whether char is signed or not: it is either
  // negative or above 0x7E.
  const bool printable = std::all_of(value.begin(), value.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
  // The cast is needed because std::isxdigit is undefined for a negative argument other than EOF,
  // which a signed char above 0x7F would give.
  const bool hex =
      std::all_of(value.begin(), value.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  const std::size_t n = value.size();
  // The length is counted in bytes, so 32 plain letters pass and 33 do not. A name in another
  // script fails on its bytes before its length matters.
  if (key == "OVPC.00_0094.SSID") return printable && n >= 1 && n <= 32 ? "" : "MSG_ILLEGAL_SSID";
  if (key == "OVPC.00_0094.STAMode") return value == "0" || value == "1" ? "" : "MSG_ILLEGAL_VALUE";
  // The modes taken are 0 to 5 and 254; 6 and 253 are refused. 254 is what the network page stores
  // when the user types a name by hand and says only that the network has security.
  if (key == "OVPC.00_0064.SecurityMode") {
    const int mode = COVString(std::string(value).c_str()).ToInt32(-1);
    return (mode >= 0 && mode <= 5) || mode == 254 ? "" : "MSG_ILLEGAL_VALUE";
  }
  // The order decides which reason is reported: characters first, then hexadecimal digits, then
  // length. A key of 26 characters with a g in it answers MSG_ILLEGAL_WEPHEX, because its length
  // is right and its digits are not; one of 9 characters answers MSG_ILLEGAL_WEP, and so does an
  // empty one.
  if (key == "UI.OVPC.WEPKeyInfo.WEPKey.0") {
    if (!printable) return "MSG_ILLEGAL_CHAR";
    if ((n == 10 || n == 26) && !hex) return "MSG_ILLEGAL_WEPHEX";
    return n == 5 || n == 10 || n == 13 || n == 26 ? "" : "MSG_ILLEGAL_WEP";
  }
  // The two pass phrase keys share their rules and differ in two ways: the automatic one also
  // takes 5 characters, and its refusals have messages of their own. With it "abcde" passes on
  // length 5 and "abcdef" fails with MSG_ILLEGAL_AUTO, while OVPC.00_0065.Password refuses both.
  const bool automatic = key == "OVPC.00_006C.SecurityPassword";
  if (automatic || key == "OVPC.00_0065.Password") {
    if (!printable) return "MSG_ILLEGAL_CHAR";
    // At 64 characters the value must be hexadecimal, so 64 letters z are refused here although
    // the length rule below would take them. 63 of them pass.
    if (n == 64 && !hex) return automatic ? "MSG_ILLEGAL_AUTOHEX" : "MSG_ILLEGAL_WPAHEX_B";
    return (n >= 8 && n <= 64) || (automatic && n == 5) ? "" : automatic ? "MSG_ILLEGAL_AUTO" : "MSG_ILLEGAL_WPA_B";
  }
  // A key without a rule is accepted with whatever value it has. The wizard's own keys, such as
  // EFW.SEQMNG.SSIDManualMode, can be stored through SetSetupValue because of this.
  return "";
}

// The scripted framework: what the device reported, and what the user entered, judged as the framework judges it.
class WirelessCore : public netsetup_test::ScriptedCore {
 public:
  WirelessCore() : device(std::make_unique<WirelessDevice>()) {}

  // Owned here and lent out as a raw pointer by GetTargetNIFInfo, so that pointer is good for as
  // long as this core lives.
  std::unique_ptr<WirelessDevice> device;
  // Values from the device and values from the user are kept apart: GetSetupValue looks in entered
  // first and falls back to reported, and IsSetupValueModify looks in entered alone. Erasing an
  // entry therefore brings the device's value back into view.
  std::map<std::string, std::string> reported;
  std::map<std::string, std::string> entered;
  // Set to false, GetTargetNIFInfo answers null, as when no device has been chosen.
  bool hasTarget = true;

  // The framework's English texts, for pictures that read as a person sees the pages; a key without one answers
  // itself.
  std::map<std::string, std::string> strings;
  // Because an unknown key answers itself, the tests can compare what a page shows with keys such
  // as TEXT_WEP and need no English text. After LoadEnglish the same pages show real wording, so
  // those comparisons would no longer hold.
  COVString GetStringEx(const char* key) const override {
    const auto found = strings.find(key);
    return COVString(found == strings.end() ? key : found->second.c_str());
  }
  // Replaces the whole map, so a text that a test put in before is lost. Change single entries
  // after this call, as the localisation test does.
  void LoadEnglish(const std::string& path) { strings = window_test::TableEntries(path, window_test::kStringEntry); }

  // The shipped pictures by their resource ids, for pictures of the pages; none unless loaded.
  std::map<std::string, std::string> pictures;
  COVString GetResourceFilePath(const char* key) const override {
    const auto found = pictures.find(key);
    return COVString(found == pictures.end() ? "" : found->second.c_str());
  }
  // The map file is read whole before it is searched. The pattern wants id directly followed by
  // name with single spaces and a self-closing tag; an entry written otherwise is passed over. A
  // file that cannot be opened gives an empty text and adds no pictures.
  void LoadPictures(const std::string& map, const std::string& folder) {
    std::ifstream in(map);
    std::stringstream text;
    text << in.rdbuf();
    // Kept in a variable of its own because the regex iterators point into the string they search;
    // over a temporary they would be left dangling.
    const std::string all = text.str();
    const std::regex entry(R"re(<File id="([^"]+)" name="([^"]+)"/>)re");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), entry); it != std::sregex_iterator(); ++it)
      pictures[(*it)[1]] = folder + "/" + std::string((*it)[2]);
  }

  // A key that neither the user nor the device has set answers an empty text, not an error, so a
  // page cannot tell it from a value stored as empty.
  COVString GetSetupValue(const char* key) const override {
    const auto found = entered.find(key);
    if (found != entered.end()) return COVString(found->second.c_str());
    const auto sent = reported.find(key);
    return COVString(sent != reported.end() ? sent->second.c_str() : "");
  }
  // The message is written on success too, where it becomes empty, so a reason from an earlier
  // check does not linger in the caller's variable.
  _OVEFW_RESULT CheckSetupValue(const char* key, const char* value, COVString& message) const override {
    const std::string refusal = Refusal(key, value);
    message = COVString(refusal.c_str());
    return refusal.empty() ? OVEFW_RESULT_SUCCESS : OVEFW_RESULT_INVALID_FORMAT;
  }
  _OVEFW_RESULT CheckSetupValues(_OVEFW_SETUP_ITEM_GROUP, const std::map<COVString, COVString>& values, COVString& item,
                                 COVString& message) const override {
    // The three values that describe a network must be present before a single one is judged. When
    // one is missing, the answer is OVEFW_RESULT_INVALID_PARAM, and item and message stay as the
    // caller passed them. A password is not asked for, since an open network has none.
    for (const char* needed : {"OVPC.00_0094.SSID", "OVPC.00_0094.STAMode", "OVPC.00_0064.SecurityMode"}) {
      if (!values.contains(COVString(needed))) return OVEFW_RESULT_INVALID_PARAM;
    }
    // Stops at the first refused value in the map's key order. item then names that key and
    // message holds its reason; with several bad values the later ones go unreported.
    for (const auto& [key, value] : values) {
      if (CheckSetupValue(key, value, message) != OVEFW_RESULT_SUCCESS) {
        item = key;
        return OVEFW_RESULT_INVALID_FORMAT;
      }
    }
    return OVEFW_RESULT_SUCCESS;
  }
  // A refused value is not stored and leaves an earlier accepted one in place. Tests that read a
  // value back after a refusal would see the old one.
  _OVEFW_RESULT SetSetupValue(const char* key, const char* value, COVString& message) override {
    const _OVEFW_RESULT result = CheckSetupValue(key, value, message);
    if (result == OVEFW_RESULT_SUCCESS) entered[key] = value;
    return result;
  }
  void DeleteSetupValues(_OVEFW_SETUP_ITEM_GROUP group) override {
    // Other groups are ignored. For the wireless group the six network and password keys go, while
    // wizard keys such as EFW.SEQMNG.ConnectStyle stay, as does everything the device reported.
    if (group != OVEFW_SETUP_ITEM_GROUP_WIRELESS) return;
    for (const char* key : {"OVPC.00_0094.SSID", "OVPC.00_0094.STAMode", "OVPC.00_0064.SecurityMode",
                            "OVPC.00_0065.Password", "UI.OVPC.WEPKeyInfo.WEPKey.0", "OVPC.00_006C.SecurityPassword"}) {
      entered.erase(key);
    }
  }
  // True for a key that was entered, even with the very value the device reported. It is presence
  // that counts, not a difference.
  bool IsSetupValueModify(const char* key) override { return entered.contains(key); }

  // Starts at -1, which lies outside the 0 and 1 that the tests expect, so an expected 1 can come
  // only from a call of SetSSIDAutoSetupMode.
  int ssidAutoSetupMode = -1;
  // These are plain integers that the getters cast to the framework's types, which lets a test set
  // a number the wizard does not know. The set-up method test uses 7 this way to see that no cell
  // is chosen.
  int wirelessSetupMethod = 0;
  bool cablelessAvailable = true;
  int cablelessProgress = 0;
  int networkSettingMode = 0, currentConnectionMode = 0;
  void SetSSIDAutoSetupMode(_OVEFW_SSIDAUTOSETUP mode) override { ssidAutoSetupMode = mode; }
  _OVEFW_SSIDAUTOSETUP GetSSIDAutoSetupMode() const override {
    return static_cast<_OVEFW_SSIDAUTOSETUP>(ssidAutoSetupMode);
  }
  void SetWirelessSetupMethod(_OVEFW_WIRELESS_SETUP_METHOD method) override { wirelessSetupMethod = method; }
  _OVEFW_WIRELESS_SETUP_METHOD GetWirelessSetupMethod() const override {
    return static_cast<_OVEFW_WIRELESS_SETUP_METHOD>(wirelessSetupMethod);
  }
  bool IsCablelessSetupAvailable() const override { return cablelessAvailable; }
  _OVECS_RESULT GetCablelessSetupProgressResult() override { return static_cast<_OVECS_RESULT>(cablelessProgress); }
  int GetNetworkSettingMode() const override { return networkSettingMode; }
  int connection = 3;
  bool hideProgress = false;
  _OVEFW_CONNECTIONMODE GetConnectionType() const override { return static_cast<_OVEFW_CONNECTIONMODE>(connection); }
  bool IsHideWACProgress() override { return hideProgress; }
  int GetCurrentNetworkConnectionMode() const override { return currentConnectionMode; }
  COVEFWNIFInfo* GetTargetNIFInfo() const override { return hasTarget ? device.get() : nullptr; }

  // What the device reports of the networks it sees: name and security type of each, by kind.
  void Report(bool infrastructure, const std::vector<std::pair<std::string, int>>& networks,
              std::optional<int> count = std::nullopt) {
    // The count is the number of networks given unless the test states another. That lets a test
    // report a device that claims far more networks than it names.
    reported[infrastructure ? "UI.OVPC.00_0056.ESSIDCount" : "UI.OVPC.00_0058.IBSSIDCount"] =
        std::to_string(count.value_or(static_cast<int>(networks.size())));
    for (int i = 0; i < static_cast<int>(networks.size()); ++i) {
      // The prefix, not this loop, spreads the list over the device's two items: index 6 is the
      // last of the first item, and index 7 becomes index 0 of the second. Using the page's own
      // helper keeps both sides on the same keys, and the first test pins down the helper's
      // results.
      const std::string prefix = netsetup::WirelessLANPrefix(infrastructure, i);
      reported[prefix + "SecurityType"] = std::to_string(networks[static_cast<std::size_t>(i)].second);
      reported[prefix + (infrastructure ? "ESSIDName" : "IBSSIDName")] = networks[static_cast<std::size_t>(i)].first;
    }
  }
};

PropertyList Network(const std::string& name, std::int64_t mode, std::int64_t security,
                     std::optional<std::string> password = std::nullopt) {
  // Builds the description of a network in the form the pages take from this computer and from the
  // automatic settings requests. In mode, 1 is infrastructure and 0 ad hoc; security uses the
  // numbers of SecurityMode, not the security types that the device reports.
  PropertyList network;
  network.Set("SSIDName", PropertyList(name));
  network.Set("SSIDNameRaw", PropertyList(platform::Bytes(name.begin(), name.end())));
  network.Set("CommunicationMode", PropertyList(mode));
  network.Set("SecurityMode", PropertyList(security));
  // Without a password the entry is left out altogether, so a page can tell "no password known"
  // from an empty password.
  if (password) network.Set("SSIDPassword", PropertyList(*password));
  return network;
}

// The device's search has ended well: what it reported is read.
void Found() {
  PropertyList done;
  // The braces matter: the pages look for a std::int64_t. The failed search test shows that the
  // text "0" in this place is treated as a failure.
  done.Set("Result", PropertyList(std::int64_t{0}));
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification, nullptr, done);
}

// Runs Qt's events and the platform's run loop in turn, because the pages depend on both. It runs
// for the full time given and does not stop early when nothing is left to do, so a test that waits
// for a delay has to ask for longer than that delay.
void Pump(std::chrono::milliseconds duration = 20ms) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents(QEventLoop::AllEvents, 5);
    platform::RunLoop::Main()->RunOnce(1ms);
  }
}

// Each test gets a new framework, model and window. Pages are made inside the tests and put into
// the window with Show; what they write is read back through core_. The usual course is Show,
// input or a posted notification, Check or AcceptSettingValues, then TakeSheet and Hide.
class WirelessPages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Qt reads this variable when the application object is made, so it must be set before the
    // window system starts. GuidePages inherits this method and is a suite of its own, so both
    // calls happen a second time when the two suites run in one process.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(platform::StartWindowSystem());
  }

  void SetUp() override {
    // Observed before Create, so that the framework's answer cannot come before there is somebody
    // to hear it. The flag is declared ahead of the observation and thus outlives it, as the
    // observation holds a reference to it.
    std::atomic<bool> answered = false;
    const platform::Observation started(netsetup::OVInitializeFrameworkCompletedNotification, nullptr,
                                        [&](const platform::Notification&) { answered = true; });
    handle_ = netsetup::OVEFWHandle::Create(&owner_, {}, [&] {
      auto core = std::make_unique<WirelessCore>();
      // The handle takes ownership of the core; the raw pointer kept here lets the tests script
      // it. It must not be used once handle_ is reset.
      core_ = core.get();
      return core;
    });
    ASSERT_NE(handle_, nullptr);
    // The model is made only after the framework has said that it is initialised. A wait that runs
    // past 5 seconds ends SetUp with a fatal failure, and gtest then skips the test body.
    ASSERT_TRUE(platform::RunLoop::Main()->RunUntil([&] { return answered.load(); }, 5s));
    model_ = netsetup::OVEasyNIFList::Create(*handle_);
    ASSERT_NE(model_, nullptr);
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
    new QVBoxLayout(window_.get());
    window_->show();
    window_->activateWindow();
    // QApplication::focusWidget answers for the active window, so without this wait the tests of
    // the keyboard focus could run before there is any focus to ask for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }
  void TearDown() override {
    // The order is the reverse of SetUp: the window goes first, then the model, which was made
    // from the handle, then the handle, which takes the core with it.
    window_.reset();
    model_.reset();
    handle_.reset();
  }

  void Show(netsetup::OVBaseViewController& page) {
    // A sheet that ended may have left the window inactive.
    window_->activateWindow();
    // A fatal failure here leaves Show but not the calling test, which goes on with the page not
    // shown. Expect further failures after this one and read the first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    window_->layout()->addWidget(page.ContentView());
    page.ContentView()->show();
    // Enabled before PrepareVisible, because a disabled control cannot take the keyboard focus and
    // the pages give it to their first control while being shown.
    page.SetEnabled(true);
    page.PrepareVisible();
    Pump();
  }
  void Hide(netsetup::OVBaseViewController& page) {
    page.PrepareInvisible();
    window_->layout()->removeWidget(page.ContentView());
    // Takes the view out of the window's children, so the window does not delete it along with
    // them. Qt also hides a widget when its parent changes.
    page.ContentView()->setParent(nullptr);
  }

  // Runs the check of leaving by `state`; its answer.
  static std::optional<bool> Check(netsetup::OVBaseViewController& page, netsetup::ViewState state) {
    // Stays without a value when the page has not answered, which differs from an answer of false.
    // The callback writes to this local variable, so a page that answers after the 20 ms of Pump
    // must not be checked this way; the keychain test calls CheckBeforeNextChanging itself for
    // that reason.
    std::optional<bool> answer;
    auto end = [&](netsetup::OVBaseViewController&, bool result) { answer = result; };
    if (state == netsetup::ViewState::kNext) page.CheckBeforeNextChanging(end);
    if (state == netsetup::ViewState::kBack) page.CheckBeforeBackChanging(end);
    Pump();
    return answer;
  }

  // The text of the sheet over the window, which is then closed by its button of that title (by the first without
  // one); empty when there is none.
  std::string TakeSheet(const std::string& button = {}) {
    // Looks for message boxes alone and takes the first visible one. The file panel of the licence
    // page is a QFileDialog and is not found here, so the licence tests fetch it themselves.
    for (QMessageBox* sheet : window_->findChildren<QMessageBox*>()) {
      if (!sheet->isVisible()) continue;
      // Read before the click, since the sheet may be gone afterwards. The bar between the two
      // parts is there even when both are empty, so a sheet without words answers "|" and can be
      // told from no sheet, which answers an empty string.
      const std::string text = sheet->text().toStdString() + "|" + sheet->informativeText().toStdString();
      // first() must not be called on an empty list. The sheet is rejected as well as reported, so
      // that it does not stay over the window for the rest of the test.
      if (sheet->buttons().isEmpty()) {
        ADD_FAILURE() << "the sheet has no button to close it: " << text;
        sheet->reject();
        Pump();
        return text;
      }
      // The first button is also pressed when no button has the title asked for. A test that needs
      // a certain button should therefore check what the press led to, as the connected method
      // test does with its return code.
      QAbstractButton* press = sheet->buttons().first();
      for (QAbstractButton* b : sheet->buttons())
        if (b->text().toStdString() == button) press = b;
      press->click();
      // Lets the sheet finish and its consequences run before the caller looks at them.
      Pump();
      return text;
    }
    return {};
  }

  // The text is copied into a std::string within this expression, because the view points into a
  // COVString that lives no longer than it.
  std::string Setup(const char* key) const { return std::string(core_->GetSetupValue(key).View()); }

  netsetup::CurrentNetwork OnNetwork(std::optional<PropertyList> network, bool keychain = false) {
    // The network is captured by value, so the description can be asked for long after this call.
    // It gives the same answer whether or not the page allows the keychain; a test that cares
    // about that flag builds its own CurrentNetwork.
    return {.description = [network](bool) { return network; }, .needsKeychain = [keychain] { return keychain; }};
  }

  // The handle is given this object's address, so it is declared before handle_: members are
  // destroyed in reverse order, and the observer is then still there while the handle goes.
  struct Owner : IOVEFWCallbackObserver {
  } owner_;
  std::unique_ptr<netsetup::OVEFWHandle> handle_;
  std::unique_ptr<netsetup::OVEasyNIFList> model_;
  WirelessCore* core_ = nullptr;
  std::unique_ptr<QWidget> window_;
};

// Nine infrastructure networks span both items of the device's list; type 7 is left out and not counted, and the
// ad hoc ones follow in the device's order.
TEST_F(WirelessPages, ListsTheDevicesNetworksOverBothItemsAndLeavesOutUnknownSecurity) {
  EXPECT_EQ(netsetup::WirelessLANPrefix(true, 6), "UI.OVPC.00_0056.ESSID.6.");
  EXPECT_EQ(netsetup::WirelessLANPrefix(true, 7), "UI.OVPC.00_0057.ESSID.0.");
  EXPECT_EQ(netsetup::WirelessLANPrefix(false, 8), "UI.OVPC.00_0059.IBSSID.1.");
  // Index 5 has the unknown type 7, while indexes 7 and 8 lie in the device's second item. The
  // last network has a security type but an empty name and is still listed, so an empty name alone
  // does not end the list.
  core_->Report(true, {{"home", 9},
                       {"open", 1},
                       {"wep40", 2},
                       {"wep104", 4},
                       {"tkip", 5},
                       {"odd", 7},
                       {"aes", 6},
                       {"eighth", 9},
                       {"", 3}});
  core_->Report(false, {{"party", 1}, {"lan", 6}});
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  page.UpdateWirelessLANInfo();

  std::vector<std::tuple<std::string, int, int>> listed;
  for (const netsetup::WirelessLANEntry& e : page.Entries())
    listed.emplace_back(e.name, e.communicationMode, e.securityMode);
  // Communication mode is 1 for infrastructure and 0 for ad hoc. The security types turn into
  // modes like this: 1 to 0, 2 and 3 to 1, 4 to 2, 5 to 3, 6 to 4 and 9 to 5. Nine networks less
  // the one left out make eight, followed by the two ad hoc ones.
  const std::vector<std::tuple<std::string, int, int>> expected{
      {"home", 1, 5}, {"open", 1, 0},   {"wep40", 1, 1}, {"wep104", 1, 2}, {"tkip", 1, 3},
      {"aes", 1, 4},  {"eighth", 1, 5}, {"", 1, 1},      {"party", 0, 0},  {"lan", 0, 4}};
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(page.InfrastructureCount(), 8);
  EXPECT_EQ(page.AdhocCount(), 2);

  // Only ad hoc; then the popup offers all three kinds once the search ends.
  page.UpdateWirelessLANInfoWithFilter(OVWirelessSSIDViewController::kViewAdhoc);
  EXPECT_EQ(page.Entries().size(), 2u);
  EXPECT_EQ(page.InfrastructureCount(), 8) << "a kind that is not filled keeps its count";
  PropertyList done;
  done.Set("Result", PropertyList(std::int64_t{0}));
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification, nullptr, done);
  // The end of the search reads both kinds again and replaces the filtered list, so the table
  // holds 8 + 2 = 10 rows although 2 entries were listed a moment ago.
  ASSERT_EQ(page.ViewModePopup()->count(), 3);
  EXPECT_EQ(page.SSIDTable()->rowCount(), 10);
  // Row 2 is wep40, whose mode 1 is shown simply as WEP. Row 8 is the first after the eight
  // infrastructure networks and so the first ad hoc one.
  EXPECT_EQ(page.SSIDTable()->item(2, 2)->text().toStdString(), "TEXT_WEP");
  EXPECT_EQ(page.SSIDTable()->item(8, 1)->text().toStdString(), "TEXT_ADHOC");
}

// A device whose count runs far past the networks it names: the list ends at the first index it left empty.
TEST_F(WirelessPages, ACountBeyondTheNamedNetworksEndsAtTheFirstEmptyIndex) {
  // Two networks are named and two billion announced. A loop over the announced count would break
  // the limit of one second below, and a list sized by it would be huge.
  core_->Report(true, {{"one", 1}, {"two", 9}}, 2000000000);
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  const auto start = std::chrono::steady_clock::now();
  page.UpdateWirelessLANInfo();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(page.Entries().size(), 2u);
}

// The row chosen by itself: this computer's network, else the one chosen earlier, else the first; with no network
// at all, the name is typed by hand.
TEST_F(WirelessPages, SelectsThisComputersNetworkThenTheEarlierChoiceThenTheFirstRow) {
  core_->Report(true, {{"first", 1}, {"home", 3}, {"office", 9}});
  struct Case {
    std::optional<PropertyList> computer;
    int row;
  };
  // The first row is number 0. "home" is reported with type 3, which becomes mode 1, and this
  // computer says mode 2; both are WEP, so row 1 is chosen. "office" agrees in name and security
  // but not in communication mode, so the choice falls back to row 0.
  const Case cases[] = {{Network("home", 1, 2), 1},    // WEP of the other kind matches WEP
                        {Network("office", 0, 5), 0},  // ad hoc does not match an infrastructure row
                        {std::nullopt, 0}};
  for (const Case& c : cases) {
    // A new page for each case, so that a row chosen in the case before cannot decide this one.
    OVWirelessSSIDViewController page(model_.get(), OnNetwork(c.computer));
    Show(page);
    Found();
    EXPECT_EQ(page.SSIDTable()->currentRow(), c.row);
    EXPECT_FALSE(page.ManualCheckBox()->isChecked());
    EXPECT_EQ(page.FirstKeyOwner(), page.SSIDTable());
    Hide(page);
  }

  // Chosen in this run: the computer's network no longer decides.
  COVString message;
  // All three values of the third network are entered: type 9 is mode 5. This computer's network
  // alone would have led to row 1, as in the first case above, so row 2 shows that the entered
  // choice goes first.
  core_->SetSetupValue("OVPC.00_0094.SSID", "office", message);
  core_->SetSetupValue("OVPC.00_0094.STAMode", "1", message);
  core_->SetSetupValue("OVPC.00_0064.SecurityMode", "5", message);
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(Network("home", 1, 1)));
  Show(page);
  Found();
  EXPECT_EQ(page.SSIDTable()->currentRow(), 2);
}

TEST_F(WirelessPages, RowsAreChosenWithTheArrowsOnlyWhileThePageTakesInput) {
  core_->Report(true, {{"first", 1}, {"second", 3}, {"third", 9}});
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  Found();
  ASSERT_EQ(page.SSIDTable()->currentRow(), 0);
  int changes = 0;
  // Registered after the first row was chosen, so that choice is not counted and the one arrow key
  // gives exactly 1.
  const platform::Observation heard(netsetup::OVSSIDSelectionChangedNotification, &page,
                                    [&](const platform::Notification&) { ++changes; });
  QTest::keyClick(page.SSIDTable(), Qt::Key_Down);
  // The selection is read here because Qt keeps the current cell and the selected rows as separate
  // states, and the selected row is what the user sees as chosen.
  EXPECT_EQ(page.SSIDTable()->selectionModel()->selectedRows().value(0).row(), 1);
  EXPECT_EQ(changes, 1);
  page.SetEnabled(false);
  // The key is still sent to the table, but the page is disabled. Neither the row nor the count
  // may move, or a network could change while the wizard is busy.
  QTest::keyClick(page.SSIDTable(), Qt::Key_Down);
  EXPECT_EQ(page.SSIDTable()->selectionModel()->selectedRows().value(0).row(), 1);
  EXPECT_EQ(changes, 1);
}

TEST_F(WirelessPages, AnEmptyListTurnsManualEntryOnAndAcceptsATypedNameOfAtMost32Characters) {
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  Found();
  EXPECT_TRUE(page.ManualCheckBox()->isChecked());
  EXPECT_FALSE(page.ManualBox()->isHidden());
  EXPECT_FALSE(page.ManualCheckBox()->isEnabled());
  EXPECT_EQ(page.FirstKeyOwner(), page.SSIDField());

  // 33 letters are typed and 32 stay. As each is one byte, the result is exactly the longest name
  // that the framework's check accepts, so Next goes through below.
  QTest::keyClicks(page.SSIDField(), QString(33, QChar('n')));
  EXPECT_EQ(page.SSIDField()->text().size(), 32);

  // With a typed name the page knows just whether there is security, not which kind: 254 stands
  // for some security and 0 for none. Both choices run on the same page, so the second also shows
  // that the stored mode is overwritten.
  for (const auto& [tag, security] : {std::pair{OVWirelessSSIDViewController::kSecurityPresent, "254"},
                                      std::pair{OVWirelessSSIDViewController::kSecurityNone, "0"}}) {
    QAbstractButton* choice = page.SecurityRadio()->button(tag);
    ASSERT_TRUE(choice) << "the page offers no security choice " << tag;
    choice->click();
    EXPECT_EQ(Check(page, netsetup::ViewState::kNext), std::optional(true));
    ASSERT_TRUE(page.AcceptSettingValues());
    EXPECT_EQ(Setup("OVPC.00_0094.SSID"), std::string(32, 'n'));
    EXPECT_EQ(Setup("OVPC.00_0094.STAMode"), "1");
    EXPECT_EQ(Setup("OVPC.00_0064.SecurityMode"), security);
    // Read from entered directly, which shows that the page wrote it. Mind that operator[] adds an
    // empty entry for a key that is absent, and IsSetupValueModify would then answer true for it.
    EXPECT_EQ(core_->entered["EFW.SEQMNG.SSIDManualMode"], "1");
    EXPECT_EQ(page.PropertyText("SecurityMode"), security);
  }
}

// Shown again with no network listed and no search to come, the page keeps the name field open: the check box
// cannot be changed while the list is empty.
TEST_F(WirelessPages, ShownAgainWithAnEmptyListTheNameCanStillBeTyped) {
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  Found();
  Hide(page);
  // This flag keeps the page from starting a search when shown again. The stored manual mode of 0
  // speaks against manual entry at the same time, and the empty list has to win, since otherwise
  // there would be nothing to choose and nowhere to type.
  core_->reported["UI.SSIDList.RefreshFlag"] = "false";
  core_->entered["EFW.SEQMNG.SSIDManualMode"] = "0";
  Show(page);
  EXPECT_TRUE(page.ManualCheckBox()->isChecked());
  EXPECT_FALSE(page.ManualBox()->isHidden());
  EXPECT_TRUE(page.SSIDField()->isEnabled());
  EXPECT_EQ(QApplication::focusWidget(), page.SSIDField());
}

TEST_F(WirelessPages, AnEmptyTypedNameIsRefusedOnNextButNotOnBack) {
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  Found();
  // Back leaves the step without storing the name, so it passes with an empty field and brings up
  // no sheet. Next on the same field is refused and must tell the user why.
  EXPECT_EQ(Check(page, netsetup::ViewState::kBack), std::optional(true));
  EXPECT_EQ(TakeSheet(), "");
  EXPECT_EQ(Check(page, netsetup::ViewState::kNext), std::optional(false));
  EXPECT_NE(TakeSheet(), "");
}

TEST_F(WirelessPages, AFailedSearchShowsTheErrorAndLeavesManualEntryOn) {
  core_->Report(true, {{"home", 9}});
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  // Fills the list before the search, so that the empty list after the click on Refresh shows it
  // was cleared and not merely empty from the start.
  page.UpdateWirelessLANInfo();
  Show(page);
  bool requested = false;
  const platform::Observation request(netsetup::OVGetWirelessLANInfoRequestNotification, &page,
                                      [&](const platform::Notification&) { requested = true; });
  QTest::mouseClick(page.RefreshButton(), Qt::LeftButton);
  EXPECT_TRUE(requested);
  EXPECT_FALSE(page.RefreshButton()->isEnabled());
  EXPECT_TRUE(page.Entries().empty());
  // Result 1 is a search that failed and 14, further down, a list that arrived but could not be
  // read. Each has its own message, and the test makes sure that the second does not show the
  // first one's advice.
  PropertyList failed;
  failed.Set("Result", PropertyList(std::int64_t{1}));
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification, nullptr, failed);
  EXPECT_NE(TakeSheet().find("MSG_ERROR_GETDETAIL"), std::string::npos);
  EXPECT_TRUE(page.ManualCheckBox()->isChecked());
  // A list that came but could not be read whole says so, not that the device be switched on and connected.
  page.ActRefreshBtn();
  PropertyList cut;
  cut.Set("Result", PropertyList(std::int64_t{14}));
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification, nullptr, cut);
  const std::string told = TakeSheet();
  EXPECT_NE(told.find("MSG_ERROR_SSIDLIST_UNREADABLE"), std::string::npos) << told;
  EXPECT_EQ(told.find("MSG_ERROR_GETDETAIL"), std::string::npos) << told;
  EXPECT_TRUE(page.RefreshButton()->isEnabled());
  EXPECT_TRUE(page.BusyIndicator()->isHidden());

  // An end that tells nothing only closes the search; one that tells no result is a failure too.
  page.ActRefreshBtn();
  // Posted without any details: the search ends, the button works again and no sheet comes. This
  // differs from details that lack a usable result, which count as a failure.
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification);
  EXPECT_EQ(TakeSheet(), "");
  EXPECT_TRUE(page.RefreshButton()->isEnabled());
  PropertyList unclear;
  unclear.Set("Result", PropertyList(std::string("0")));
  platform::NotificationCenter::Default().Post(netsetup::OVGetWirelessLANInfoCompletedNotification, nullptr, unclear);
  EXPECT_NE(TakeSheet().find("MSG_ERROR_GETDETAIL"), std::string::npos);
}

// Request and answer of the automatic SSID settings: which networks may be handed over, and what is written.
TEST_F(WirelessPages, ChecksAndWritesThisComputersNetworkForTheAutomaticSettings) {
  struct Case {
    const char* what;
    PropertyList network;
    bool target;
    std::int64_t result;
  };
  // Result 0 means that the network may be used and 1 that it may not. The access point is refused
  // for its name, since its 8 characters are a valid pass phrase. "short" has 5 characters, which
  // a WPA network with mode 5 does not take.
  const Case cases[] = {{"a WPA2 home network", Network("home", 1, 5, "correct horse"), true, 0},
                        {"an open network", Network("cafe", 1, 0), true, 0},
                        {"a device's own access point", Network("DIRECT-ab-printer", 1, 5, "12345678"), true, 1},
                        {"an ad hoc network", Network("party", 0, 0), true, 1},
                        {"a pass phrase too short", Network("home", 1, 5, "short"), true, 1},
                        {"no device chosen", Network("home", 1, 5, "correct horse"), false, 1},
                        {"a device without wireless", Network("home", 1, 5, "correct horse"), true, 1}};
  auto& center = platform::NotificationCenter::Default();
  for (const Case& c : cases) {
    core_->hasTarget = c.target;
    // The case is recognised by its text, so changing that wording turns the device's wireless on
    // and the expected result wrong.
    core_->device->wireless = std::string_view(c.what) != "a device without wireless";
    // The page is not shown, yet it answers: it listens from the time it is made. The request
    // names no sender, so there should be one such page alive at a time, which is why it lives
    // inside the loop.
    OVWirelessSSIDViewController page(model_.get(), OnNetwork(c.network));
    std::optional<PropertyList> heard;
    const platform::Observation completed(netsetup::OVCheckAutoSSIDSettingsCompletedNotification, &page,
                                          [&](const platform::Notification& n) { heard = n.userInfo; });
    center.Post(netsetup::OVCheckAutoSSIDSettingsRequestNotification);
    // There is no Pump in between, so the answer must have been posted by the time Post returns.
    ASSERT_TRUE(heard) << c.what;
    EXPECT_THAT(heard->Find<std::int64_t>("Result"), Pointee(c.result)) << c.what;
    const std::string* offered = c.network.Find<std::string>("SSIDName");
    ASSERT_TRUE(offered) << c.what;
    // The name is handed back for refused networks too, so whoever hears the answer can say which
    // network was meant.
    EXPECT_THAT(heard->Find<std::string>("SSIDName"), Pointee(*offered)) << c.what;
  }

  core_->hasTarget = true;
  core_->device->wireless = true;
  OVWirelessSSIDViewController page(model_.get(), OnNetwork(std::nullopt));
  std::optional<PropertyList> set;
  // Begins with an address that is neither the page nor null. Both comparisons below can then hold
  // only if the notification really set it.
  const void* sender = &set;
  const platform::Observation completed(netsetup::OVSetAutoSSIDSettingsCompletedNotification, nullptr,
                                        [&](const platform::Notification& n) {
                                          set = n.userInfo;
                                          sender = n.sender;
                                        });
  center.Post(netsetup::OVSetAutoSSIDSettingsRequestNotification, nullptr, Network("home", 1, 5, "correct horse"));
  ASSERT_TRUE(set);
  EXPECT_EQ(sender, &page);
  EXPECT_THAT(set->Find<std::int64_t>("Result"), Pointee(0));
  EXPECT_EQ(Setup("OVPC.00_0094.SSID"), "home");
  EXPECT_EQ(Setup("OVPC.00_0064.SecurityMode"), "5");
  EXPECT_EQ(Setup("OVPC.00_0065.Password"), "correct horse");
  // Writing the automatic settings is not an edit by the user on this page, so the page must not
  // count as modified.
  EXPECT_FALSE(page.IsModify());

  set.reset();
  center.Post(netsetup::OVSetAutoSSIDSettingsRequestNotification);
  ASSERT_TRUE(set);
  EXPECT_EQ(sender, nullptr) << "a request without a network is answered by nobody in particular";
  // Without a network nothing can be written, and the answer carries no Result at all. A listener
  // has to reckon with the missing entry and not read it as success.
  EXPECT_EQ(set->Find("Result"), nullptr);
}

// ---- the key steps

TEST_F(WirelessPages, KeyStepsRefuseWhatTheFrameworkRefusesAndStoreWhatItTakes) {
  struct Case {
    // A reference to one of the framework-wide step descriptions, which are not copied. The step
    // tells the page its setup key and whether it also stores a security mode.
    const netsetup::WirelessKeyStep& step;
    QString typed;
    bool accepted;
    const char* message;  // the framework's reason for a refusal
  };
  // The refused WEP keys fail for different reasons: 9 characters is no valid length, while 26
  // characters up to p have the right length but not the right digits. In the last two rows 5
  // characters are taken by the automatic key and 6 are not, being neither 5 nor at least 8.
  const Case cases[] = {
      {netsetup::kWEPSecurityStep, "abcdefghi", false, "MSG_ILLEGAL_WEP"},
      {netsetup::kWEPSecurityStep, "abcde", true, ""},
      {netsetup::kWEPSecurityStep, "0123456789abcdefghijklmnop", false, "MSG_ILLEGAL_WEPHEX"},
      {netsetup::kWEPSecurityStep, "0123456789abcdefABCDEF0123", true, ""},
      {netsetup::kWEPSecurityStep, "", false, "MSG_ILLEGAL_WEP"},
      {netsetup::kWPASecurityStep, "short", false, "MSG_ILLEGAL_WPA_B"},
      {netsetup::kWPASecurityStep, "correct horse", true, ""},
      {netsetup::kWirelessPasswordStep, "abcde", true, ""},
      {netsetup::kWirelessPasswordStep, "abcdef", false, "MSG_ILLEGAL_AUTO"},
  };
  for (const Case& c : cases) {
    netsetup::OVWirelessKeyViewController page(model_.get(), c.step);
    Show(page);
    EXPECT_EQ(QApplication::focusWidget(), page.KeyField()) << c.step.setupKey;
    // The field is filled from the setup value when shown, and the values stored by earlier cases
    // are still there. Without the clearing, the new text would be typed in addition to the old.
    page.KeyField()->clear();
    QTest::keyClicks(page.KeyField(), c.typed);
    // Asked before Next and on refused texts as well. A sheet raised by Back would also be caught
    // below, where an accepted text must leave none.
    EXPECT_EQ(Check(page, netsetup::ViewState::kBack), std::optional(true)) << "Back never checks";
    EXPECT_EQ(Check(page, netsetup::ViewState::kNext), std::optional(c.accepted)) << c.typed.toStdString();
    const std::string sheet = TakeSheet();
    if (c.accepted) {
      EXPECT_EQ(sheet, "");
      ASSERT_TRUE(page.AcceptSettingValues());
      EXPECT_EQ(Setup(c.step.setupKey), c.typed.toStdString());
      EXPECT_EQ(page.PropertyText("SSIDPassword"), c.typed.toStdString());
      EXPECT_EQ(page.Property().Find("SecurityMode") != nullptr, c.step.storesSecurityMode);
    } else {
      EXPECT_NE(sheet.find(c.message), std::string::npos) << c.typed.toStdString() << ": " << sheet;
      // The refused text stays in the field and is selected, so the next key typed replaces it.
      EXPECT_EQ(page.KeyField()->selectedText(), page.KeyField()->text());
    }
    Hide(page);
  }
}

// The translators' check names the key of a text that does not fit its control: with the framework's English every
// text fits, and an overlong text is named, a radio cell's and a message's included.
TEST_F(WirelessPages, TheLocalisationCheckNamesTheKeyOfEachTextThatDoesNotFit) {
  // The wizard's page area does not grow with its texts, and is about this wide: a long message wraps in it.
  window_->setFixedSize(560, 480);
  // From here on the core answers with the framework's wording instead of the keys, which is what
  // makes the widths worth measuring.
  core_->LoadEnglish(ENGLISH_STRINGS);
  using Make = std::function<std::unique_ptr<netsetup::OVBaseViewController>()>;
  const Make ssid = [&] {
    return std::make_unique<OVWirelessSSIDViewController>(model_.get(), OnNetwork(std::nullopt));
  };
  const Make wep = [&] { return std::make_unique<netsetup::OVWEPSecurityViewController>(model_.get()); };
  const Make type = [&] { return std::make_unique<netsetup::OVConnectionTypeViewController>(model_.get()); };
  const Make method = [&] {
    return std::make_unique<netsetup::OVWirelessSetupMethodViewController>(model_.get(), OnNetwork(std::nullopt));
  };
  const Make licence = [&] {
    return std::make_unique<netsetup::OVLicenseViewController>(model_.get(), WIZARD_ARTWORK);
  };
  struct Case {
    const char* page;
    const Make& make;
    const char* overlong;  // none: the English texts as they are
  };
  const Case cases[] = {{"network", ssid, nullptr},
                        {"network", ssid, "TEXT_EXIST"},
                        {"network", ssid, "CHECK_SSID_MANUAL"},
                        {"network", ssid, "LABEL_WIRELESS_SSID"},
                        {"WEP key", wep, nullptr},
                        {"WEP key", wep, "LABEL_WEP"},
                        {"WEP key", wep, "LABEL_WEP2"},
                        {"connection type", type, nullptr},
                        {"connection type", type, "RADIO_CONNECTSTYLE_WIRELESS_MANUAL"},
                        {"set-up method", method, nullptr},
                        {"set-up method", method, "RADIO_WIRELESS_SETUP_USB"},
                        {"licence", licence, nullptr},
                        {"licence", licence, "RADIO_NOTAGREE"}};
  for (const Case& c : cases) {
    // Kept so that the text can be put back at the end of the case; the core is shared by all
    // cases, and a leftover would make the next page overflow for the wrong key.
    const std::string english = c.overlong ? core_->strings[c.overlong] : "";
    // A long word does not wrap.
    // Far more than any page holds, even wrapped: a label whose word is wider than the screen breaks it.
    std::string overlong;
    // Ten characters 400 times, so 4000 in all.
    for (int word = 0; word < 400; ++word) overlong += "WWWWWWWWW ";
    if (c.overlong) core_->strings[c.overlong] = overlong;
    // Made after the text was swapped, so that the page is built with the overlong text.
    std::unique_ptr<netsetup::OVBaseViewController> page = c.make();
    window_->layout()->addWidget(page->ContentView());
    page->ContentView()->show();
    Pump();
    // The check writes the keys it finds to the standard error stream. Capturing starts once the
    // page is laid out, so that messages from building it are not mixed in; gtest allows one such
    // capture at a time.
    testing::internal::CaptureStderr();
    const bool fits = page->LocalizeCheck();
    Pump();
    // The keys are compared as whole lines: with a line break put in front, LABEL_WEP is found
    // only as a line of its own and not inside LABEL_WEP2, which is one of the cases too.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fits, c.overlong == nullptr) << c.page << " " << (c.overlong ? c.overlong : "") << ": " << said;
    // An overflowing text may squeeze a neighbour that wraps, which is then named too.
    if (c.overlong)
      EXPECT_NE(("\n" + said).find("\n" + std::string(c.overlong) + "\n"), std::string::npos) << c.page << ": " << said;
    else
      EXPECT_EQ(said, "") << c.page;
    Hide(*page);
    if (c.overlong) core_->strings[c.overlong] = english;
  }
}

TEST_F(WirelessPages, KeyFieldsAreLimitedFilledFromTheSetupValueAndEmptiedByANewNetwork) {
  netsetup::OVWEPSecurityViewController wep(model_.get());
  netsetup::OVWPASecurityViewController wpa(model_.get());
  netsetup::OVWirelessPasswordViewController other(model_.get());
  // The limits are the longest values that the checks accept: 26 characters for WEP and 64 for
  // WPA. One more is typed and dropped in each case.
  QTest::keyClicks(wep.KeyField(), QString(27, QChar('a')));
  EXPECT_EQ(wep.KeyField()->text().size(), 26);
  QTest::keyClicks(wpa.KeyField(), QString(65, QChar('b')));
  EXPECT_EQ(wpa.KeyField()->text().size(), 64);
  QTest::keyClicks(other.KeyField(), "typed");

  // One notification without a sender reaches all three pages. A key belongs to the network it was
  // typed for, so a newly chosen network has to empty the fields of pages that are not even shown.
  platform::NotificationCenter::Default().Post(netsetup::OVSSIDSelectionChangedNotification);
  for (auto* page : {static_cast<netsetup::OVWirelessKeyViewController*>(&wep),
                     static_cast<netsetup::OVWirelessKeyViewController*>(&wpa),
                     static_cast<netsetup::OVWirelessKeyViewController*>(&other)}) {
    EXPECT_TRUE(page->KeyField()->text().isEmpty());
  }

  COVString message;
  // Stored before the page is shown, since it is the showing that fills the field.
  ASSERT_EQ(core_->SetSetupValue("OVPC.00_0065.Password", "correct horse", message), OVEFW_RESULT_SUCCESS);
  Show(wpa);
  EXPECT_EQ(wpa.KeyField()->text().toStdString(), "correct horse");
}

// Every control that takes the keyboard is reached by Tab and has a name; the mirrored layout runs right to left.
TEST_F(WirelessPages, EveryControlIsReachedByTabAndNamedAndTheMirroredLayoutRunsRightToLeft) {
  core_->Report(true, {{"home", 9}});
  // The layout is chosen by its name: the ending _ar gives the mirrored one. The WEP page takes
  // its name in the same way.
  OVWirelessSSIDViewController ssid(model_.get(), OnNetwork(std::nullopt), "WirelessSSIDView_ar");
  netsetup::OVWEPSecurityViewController wep(model_.get(), "WEPSecurityView_ar");
  EXPECT_EQ(ssid.ContentView()->layoutDirection(), Qt::RightToLeft);
  EXPECT_EQ(wep.ContentView()->layoutDirection(), Qt::RightToLeft);
  // Needed before the click on the check box below. With an empty list the check box is disabled
  // and manual entry is forced on, so the click would do nothing.
  ssid.UpdateWirelessLANInfo();
  Show(ssid);
  // With manual entry on, every control of the page takes input.
  ssid.ManualCheckBox()->click();
  Pump();

  std::set<QWidget*> focusable;
  for (QWidget* w : ssid.ContentView()->findChildren<QWidget*>()) {
    // A widget counts as a stop of Tab if it can be seen and used, accepts the focus by Tab and
    // does not pass it on to another. Inner parts of compound controls are left out by the last
    // condition.
    if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->metaObject()->className();
    // A radio group is one stop of Tab; the arrows move within it.
    if (qobject_cast<QRadioButton*>(w) != nullptr) continue;
    focusable.insert(w);
  }
  ASSERT_FALSE(focusable.empty());
  std::set<QWidget*> reached;
  ssid.SSIDTable()->setFocus();
  // 40 presses are meant to be more than the page has stops, so the walk passes through the whole
  // chain. A page that grows beyond that needs a higher number here.
  for (int i = 0; i < 40; ++i) {
    QWidget* at = QApplication::focusWidget();
    if (at != nullptr) reached.insert(at);
    // When no widget has the focus, the key goes to the window, so that the walk can start again
    // and not end there.
    QTest::keyClick(at ? at : window_.get(), Qt::Key_Tab);
  }
  for (QWidget* w : focusable) EXPECT_TRUE(reached.contains(w)) << w->metaObject()->className();
  const QList<QAbstractButton*> cells = ssid.SecurityRadio()->buttons();
  // The radio cells were left out of the list above, so this makes sure that the group can be
  // reached at all, through whichever cell is its stop.
  EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](QAbstractButton* b) { return reached.contains(b); }));
  QAbstractButton* none = ssid.SecurityRadio()->button(OVWirelessSSIDViewController::kSecurityNone);
  const QAbstractButton* present = ssid.SecurityRadio()->button(OVWirelessSSIDViewController::kSecurityPresent);
  ASSERT_TRUE(none && present) << "the page lacks a security choice";
  // The other cell is chosen first, so that the arrow key below has something to change.
  none->click();
  none->setFocus();
  // Mirrored, the cell with security stands at the right.
  EXPECT_GT(present->x(), none->x());
  QTest::keyClick(none, Qt::Key_Right);
  EXPECT_EQ(ssid.SecurityRadio()->checkedId(), OVWirelessSSIDViewController::kSecurityPresent)
      << "an arrow chooses the other cell";
  // The mirrored layout puts the label of the view mode to the right of its popup, the refresh button at the left.
  const QLabel* modeLabel = nullptr;
  for (QLabel* label : ssid.ContentView()->findChildren<QLabel*>()) {
    // The label is recognised by its buddy, the control it belongs to, and not by its text, which
    // changes with the language.
    if (label->buddy() == ssid.ViewModePopup()) modeLabel = label;
  }
  ASSERT_NE(modeLabel, nullptr);
  EXPECT_GT(modeLabel->geometry().left(), ssid.ViewModePopup()->geometry().left());
  EXPECT_LT(ssid.RefreshButton()->geometry().left(), ssid.SSIDTable()->width() / 2);
}

// ---- connection type and set-up method

TEST_F(WirelessPages, ConnectionTypeFollowsTheStoredStyleAndHidesWiredForADeviceWithoutIt) {
  struct Case {
    const char* style;
    int tag;
  };
  // The stored style and the tag of the button do not run in parallel: style 2 belongs to tag 3
  // and style 3 to tag 2. Whoever changes one of the numberings must keep this crossing.
  for (const Case c : {Case{"1", 1}, Case{"2", 3}, Case{"3", 2}}) {
    core_->entered["EFW.SEQMNG.ConnectStyle"] = c.style;
    netsetup::OVConnectionTypeViewController page(model_.get());
    Show(page);
    EXPECT_EQ(page.ConnectionTypeRadio()->checkedId(), c.tag) << c.style;
    EXPECT_EQ(QApplication::focusWidget(), page.ConnectionTypeRadio()->checkedButton());
    // Stored again only when changed; the property names the kind either way.
    QAbstractButton* wired = page.ConnectionTypeRadio()->button(1);
    ASSERT_TRUE(wired) << "the page offers no wired connection";
    wired->click();
    ASSERT_TRUE(page.AcceptSettingValues());
    // The first case starts with the wired style already stored, and the others change to it. The
    // stored value and the property must come out the same in all three.
    EXPECT_EQ(core_->entered["EFW.SEQMNG.ConnectStyle"], "1");
    EXPECT_EQ(page.PropertyText("ConnectType"), "TEXT_WIRED");
  }

  core_->device->wired = false;
  netsetup::OVConnectionTypeViewController page(model_.get());
  Show(page);
  // The row stays in Rows() and is just hidden, so the indexes keep their meaning: 0 is the wired
  // row even when the user sees the automatic one first.
  EXPECT_TRUE(page.Rows()[0].cell->isHidden());
  EXPECT_TRUE(page.Rows()[0].explanation->isHidden());
  // The automatic choice now stands first, where the wired one was.
  EXPECT_LT(page.Rows()[1].cell->y(), page.Rows()[2].cell->y());
  EXPECT_LE(page.Rows()[1].cell->y(), page.Rows()[0].explanation->y() + 1);
  Hide(page);
  // The device can change while the page exists. The page has to look at it again each time it is
  // shown, not just when it is made.
  core_->device->wired = true;
  Show(page);
  EXPECT_FALSE(page.Rows()[0].cell->isHidden()) << "the row comes back for another device";
}

// The automatic SSID chain, from Next on the connection type step to the next step, through the network step's
// check, the confirmation sheet and the network step's writing.
TEST_F(WirelessPages, ThisComputersNetworkIsCheckedConfirmedAndWrittenBeforeTheWizardMovesOn) {
  auto& center = platform::NotificationCenter::Default();
  // What the window does with the confirmation request.
  const platform::Observation confirm(
      netsetup::OVConfirmAutoSSIDSettingsRequestNotification, nullptr, [&](const platform::Notification& n) {
        const std::int64_t* result = n.userInfo.Find<std::int64_t>("Result");
        // Result 0 brings up the sheet, whose button then answers. Any other result, or none, goes
        // straight on as the completed confirmation with the details unchanged, and no sheet is
        // shown.
        if (result && *result == 0) {
          netsetup::OVAutoSSIDSettingsPanelController::SharedAutoSSIDSettingsPanelController().ShowPanel(
              window_.get(), *handle_, n.userInfo);
        } else {
          center.Post(netsetup::OVConfirmAutoSSIDSettingsCompletedNotification, nullptr, n.userInfo);
        }
      });
  int moves = 0;
  const platform::Observation moved(netsetup::OVNextViewAutoChangeNotification, nullptr,
                                    [&](const platform::Notification&) { ++moves; });

  struct Case {
    const char* what;
    PropertyList network;
    const char* button;  // the sheet's answer; none when no sheet should come
    int mode;
    const char* ssid;
  };
  const Case cases[] = {
      {"confirmed", Network("home", 1, 5, "correct horse"), "BUTTON_OK", 1, "home"},
      {"declined", Network("home", 1, 5, "correct horse"), "BUTTON_CANCEL", 0, ""},
      {"refused", Network("DIRECT-xy", 1, 5, "12345678"), nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    core_->entered.clear();
    core_->entered["EFW.SEQMNG.ConnectStyle"] = "2";
    moves = 0;
    // Not shown, but needed: this page answers the check and later writes the network. Without it,
    // the request from the connection type step would go unanswered and the wizard would stay
    // where it is.
    OVWirelessSSIDViewController network(model_.get(), OnNetwork(c.network));
    netsetup::OVConnectionTypeViewController page(model_.get());
    Show(page);
    ASSERT_EQ(page.ConnectionTypeRadio()->checkedId(), netsetup::OVConnectionTypeViewController::kWirelessThisComputer);
    EXPECT_EQ(Check(page, netsetup::ViewState::kBack), std::optional(true)) << "Back starts nothing";
    EXPECT_EQ(moves, 0);
    // Next is answered with false even when all goes well, because the chain is not finished yet.
    // The move itself comes afterwards through OVNextViewAutoChangeNotification, so a wizard that
    // also moved on a true answer would move twice.
    EXPECT_EQ(Check(page, netsetup::ViewState::kNext), std::optional(false)) << c.what;
    if (c.button) {
      const std::string sheet = TakeSheet(c.button);
      EXPECT_NE(sheet.find("LABEL_LOCAL_SETTINGS_SSID home"), std::string::npos) << sheet;
    } else {
      EXPECT_EQ(TakeSheet(), "") << c.what;
    }
    // The wizard moves on exactly once in all three cases. Declined or refused, the user simply
    // goes on without the network: the mode is 0 and no name has been stored.
    EXPECT_EQ(moves, 1) << c.what;
    EXPECT_EQ(core_->ssidAutoSetupMode, c.mode) << c.what;
    EXPECT_EQ(Setup("OVPC.00_0094.SSID"), c.ssid) << c.what;
    if (c.mode == 1) {
      EXPECT_EQ(Setup("OVPC.00_0065.Password"), "correct horse");
      // The property with the network's name is checked after AcceptSettingValues, and just for
      // the confirmed case.
      ASSERT_TRUE(page.AcceptSettingValues());
      EXPECT_EQ(page.PropertyText("SSIDName"), "home");
    }
    Hide(page);
  }
}

// A radio cell takes a click only on its circle and text.
const QPoint kOnIndicator(8, 10);

TEST_F(WirelessPages, SetUpMethodOffersCablelessOnlyWhenItCanRunAndStoresTheChoiceAtOnce) {
  struct Case {
    bool available;
    int progress;
    bool offered;
  };
  // The first row depends on two answers of the framework: the method must be available, and the
  // progress result must allow it. Results 0 and 8 do, 2 does not, and without availability the
  // row is hidden even with 0.
  for (const Case c : {Case{true, 0, true}, Case{true, 8, true}, Case{true, 2, false}, Case{false, 0, false}}) {
    core_->cablelessAvailable = c.available;
    core_->cablelessProgress = c.progress;
    netsetup::OVWirelessSetupMethodViewController page(model_.get(), OnNetwork(std::nullopt));
    Show(page);
    EXPECT_EQ(!page.Rows()[0].cell->isHidden(), c.offered) << c.progress;
    Hide(page);
  }
  // The method numbers and the tags are shifted: methods 1, 2 and 3 belong to tags 2, 3 and 1. The
  // unknown method 7 gives tag 0, which is no choice at all.
  for (const auto& [method, tag] : {std::pair{1, 2}, std::pair{2, 3}, std::pair{3, 1}, std::pair{7, 0}}) {
    core_->wirelessSetupMethod = method;
    netsetup::OVWirelessSetupMethodViewController page(model_.get(), OnNetwork(std::nullopt));
    Show(page);
    EXPECT_EQ(page.SelectedTag(), tag) << method;
    Hide(page);
  }

  core_->wirelessSetupMethod = 0;
  netsetup::OVWirelessSetupMethodViewController page(model_.get(), OnNetwork(std::nullopt));
  Show(page);
  int changed = 0;
  const platform::Observation heard(netsetup::OVWirelessSetupMethodChangedNotification, &page,
                                    [&](const platform::Notification&) { ++changed; });
  QTest::mouseClick(page.Rows()[2].cell, Qt::LeftButton, {}, kOnIndicator);
  // Stored by the click itself, with no AcceptSettingValues in between. Row 2 has tag 3 and stands
  // for method 2, in line with the table above.
  EXPECT_EQ(core_->wirelessSetupMethod, 2);
  EXPECT_EQ(page.SelectedTag(), 3);
  QTest::mouseClick(page.Rows()[2].cell, Qt::LeftButton, {}, kOnIndicator);
  EXPECT_EQ(page.SelectedTag(), 3) << "a click on the chosen cell keeps it";
  QTest::mouseClick(page.Rows()[1].cell, Qt::LeftButton, {}, kOnIndicator);
  EXPECT_EQ(core_->wirelessSetupMethod, 1);
  EXPECT_FALSE(page.Rows()[2].cell->isChecked());
  // Three clicks, three notifications: the second click fell on the cell that was already chosen,
  // kept it and was still announced.
  EXPECT_EQ(changed, 3);
  // From the keyboard, an arrow moves the choice, which is stored as a click's is.
  QTest::keyClick(page.Rows()[1].cell, Qt::Key_Down);
  EXPECT_EQ(page.SelectedTag(), 3);
  EXPECT_EQ(core_->wirelessSetupMethod, 2);
  EXPECT_EQ(changed, 4);
}

TEST_F(WirelessPages, ThePanelMethodWaitsForTheKeychainNoticeWhenThePasswordIsNotYetKnown) {
  bool looked = false;
  // This description gives no password and notes whether it was asked with the keychain allowed.
  // Together with needsKeychain that is the state in which the user has to be told first that the
  // system may ask.
  netsetup::CurrentNetwork network{.description =
                                       [&](bool keychain) {
                                         looked = looked || keychain;
                                         return std::optional(Network("home", 1, 5));
                                       },
                                   .needsKeychain = [] { return true; }};
  core_->wirelessSetupMethod = 2;
  netsetup::OVWirelessSetupMethodViewController page(model_.get(), network);
  Show(page);
  std::optional<bool> answer;
  // Check is not used, because the page calls back twice: with false at once, and with true after
  // the notice. The variable must live until the second call.
  page.CheckBeforeNextChanging([&](netsetup::OVBaseViewController&, bool result) { answer = result; });
  EXPECT_EQ(answer, std::optional(false));
  answer.reset();
  // With the 500 ms further down, 700 ms pass in all. The first look comes well before the half
  // second and the second well after it, so small delays of the machine do not matter.
  Pump(200ms);
  EXPECT_EQ(TakeSheet(), "") << "not before half a second";
  Pump(500ms);
  // TakeSheet also closes the notice, and that lets the page read the keychain and give its second
  // answer.
  EXPECT_NE(TakeSheet().find("LABEL_CABLELESS_OPENING_KEYCHAIN"), std::string::npos);
  EXPECT_TRUE(looked);
  EXPECT_EQ(answer, std::optional(true));
}

// ---- the sheets

TEST_F(WirelessPages, TheConnectedMethodSheetNamesBothConnectionsAndItsFirstButtonSetsUpAgain) {
  std::optional<std::int64_t> code;
  const platform::Observation heard(netsetup::OVConfirmConnectedMethodCompletedNotification, nullptr,
                                    [&](const platform::Notification& n) {
                                      const std::int64_t* answer = n.userInfo.Find<std::int64_t>("ConfirmReturnCode");
                                      EXPECT_TRUE(answer) << "the sheet's answer has no return code";
                                      if (answer) code = *answer;
                                    });
  // One controller serves the whole program, so the sheet has to take its texts from the handle at
  // each showing, as the two cases with different modes demand.
  auto& sheet = netsetup::OVConfirmConnectedMethodPanelController::SharedConfirmConnectedMethodPanelController();
  struct Case {
    int chosen, current;
    const char* button;
    std::string shown;
    std::int64_t code;
  };
  // Chosen mode 5 is named as wireless and current mode 1 as wired. Modes 3 and 0 have no name, so
  // the labels end in a blank. The first button answers 1 and the other 0; the 0 also proves that
  // the second button was found by its title.
  const Case cases[] = {
      {5, 1, "BUTTON_NO_SETUP_AGAIN", "LABEL_SETUPAGAIN TEXT_WIRELESS\nLABEL_SETUPAGAIN2 TEXT_WIRED", 1},
      {3, 0, "BUTTON_YES_CONTNUE", "LABEL_SETUPAGAIN \nLABEL_SETUPAGAIN2 ", 0},
  };
  for (const Case& c : cases) {
    core_->networkSettingMode = c.chosen;
    core_->currentConnectionMode = c.current;
    code.reset();
    sheet.ShowPanel(window_.get(), *handle_);
    EXPECT_TRUE(netsetup::HasAttachedSheet(window_.get()));
    EXPECT_EQ(TakeSheet(c.button), "MSG_QUESTION_CONTINUE_SETTING|" + c.shown);
    EXPECT_EQ(code, std::optional(c.code));
  }
}

TEST_F(WirelessPages, ThePasswordPanelTakesAtMost20CharactersAndStartsEmptyEachTime) {
  std::vector<PropertyList> answers;
  const platform::Observation heard(netsetup::OVInputPasswordCompletedNotification, nullptr,
                                    [&](const platform::Notification& n) { answers.push_back(n.userInfo); });
  // The same controller is shown twice, so what was typed the first time could come back. The
  // second showing must start with an empty field.
  auto& panel = netsetup::OVPasswordPanelController::SharedPasswordPanelController();
  panel.ShowPasswordPanel(window_.get());
  Pump();
  ASSERT_NE(panel.PasswordField(), nullptr);
  EXPECT_TRUE(netsetup::HasAttachedSheet(window_.get()));
  EXPECT_EQ(QApplication::focusWidget(), panel.PasswordField());
  // 21 characters typed, 20 kept. The answer further down must hold those 20 and not the text as
  // typed.
  QTest::keyClicks(panel.PasswordField(), QString(21, QChar('p')));
  EXPECT_EQ(panel.PasswordField()->text().size(), 20);
  QTest::keyClick(panel.PasswordField(), Qt::Key_Return);
  Pump();
  EXPECT_FALSE(netsetup::HasAttachedSheet(window_.get()));

  panel.ShowPasswordPanel(window_.get());
  Pump();
  ASSERT_NE(panel.PasswordField(), nullptr);
  EXPECT_TRUE(panel.PasswordField()->text().isEmpty());
  QTest::keyClicks(panel.PasswordField(), "secret");
  // "secret" is in the field when the panel is cancelled. The answer has Result 0 and no
  // NIFPassword entry, so a typed but cancelled password does not leave the panel.
  QTest::keyClick(panel.PasswordField(), Qt::Key_Escape);
  Pump();

  ASSERT_EQ(answers.size(), 2u);
  EXPECT_THAT(answers[0].Find<std::int64_t>("Result"), Pointee(1));
  EXPECT_THAT(answers[0].Find<std::string>("NIFPassword"), Pointee(std::string(20, 'p')));
  EXPECT_THAT(answers[1].Find<std::int64_t>("Result"), Pointee(0));
  EXPECT_EQ(answers[1].Find("NIFPassword"), nullptr);
}

// ---- the licence

std::string Contents(const std::filesystem::path& file) {
  // Binary, so the bytes come back unchanged. A file that cannot be opened gives an empty string,
  // so two missing files would compare equal; the licence test checks first that its target
  // exists.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST_F(WirelessPages, TheLicenceStartsWithNoChoiceReportsTheChoiceAndSavesItsPdf) {
  netsetup::OVLicenseViewController page(model_.get(), WIZARD_ARTWORK);
  Show(page);
  // QButtonGroup answers -1 when no button is checked. Consent has to be an act of the user, so
  // neither side may be chosen beforehand.
  EXPECT_EQ(page.ConsentRadio()->checkedId(), -1);
  ASSERT_FALSE(page.LicenseView()->Image().isNull());
  const QSize fitted = page.LicenseView()->size();
  EXPECT_EQ(fitted.width(), page.ScrollView()->viewport()->width());
  const QPixmap& image = page.LicenseView()->Image();
  // The picture keeps its proportions at the view's width less 20. A view 620 wide with a picture
  // of 1000 by 2000 gives 600 * 2000 / 1000 = 1200, so the view is 1220 high. The 1 allows for
  // rounding.
  EXPECT_NEAR(fitted.height() - 20, (fitted.width() - 20) * image.height() / image.width(), 1)
      << "the whole picture at the full width, 10 points in from each edge";

  std::vector<bool> agreed;
  const platform::Observation heard(netsetup::OVLicenseAgreementChangeNotification, nullptr,
                                    [&](const platform::Notification& n) {
                                      const bool* agreement = n.userInfo.Find<bool>("ChangeLisenseAgreement");
                                      EXPECT_TRUE(agreement) << "a change of the agreement that does not say which";
                                      if (agreement) agreed.push_back(*agreement);
                                    });
  QAbstractButton* disagree = page.ConsentRadio()->button(netsetup::OVLicenseViewController::kDisagree);
  QAbstractButton* agree = page.ConsentRadio()->button(netsetup::OVLicenseViewController::kAgree);
  ASSERT_TRUE(disagree && agree) << "the licence lacks a choice";
  // Disagree comes first because there is no choice yet: both clicks are then real changes, and
  // the list must hold false, then true.
  QTest::mouseClick(disagree, Qt::LeftButton, {}, kOnIndicator);
  QTest::mouseClick(agree, Qt::LeftButton, {}, kOnIndicator);
  EXPECT_EQ(agreed, (std::vector<bool>{false, true}));

  // Saved under the name the panel proposes, byte for byte the program's licence.
  page.SaveButton()->click();
  Pump();
  QFileDialog* panel = window_->findChild<QFileDialog*>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(std::filesystem::path(panel->selectedFiles().value(0).toStdString()).filename(), "SAVEFILE_NAME.pdf");
  // Into the test's home, not the user's, where it would replace a file of that name.
  panel->setDirectory(QString::fromStdString(test::Home().string()));
  // Asked for again because the folder was changed: the proposed name has to stay the same in the
  // new one.
  const std::filesystem::path target = panel->selectedFiles().value(0).toStdString();
  // Fatal on purpose, as the next line deletes this file. Should the panel still point elsewhere,
  // the test ends before it can remove anything there.
  ASSERT_EQ(target, test::Home() / "SAVEFILE_NAME.pdf");
  // A copy left by an earlier run would make the check for the file pass without a save.
  std::filesystem::remove(target);
  // QFileDialog makes accept protected while QDialog has it public. The call is virtual, so the
  // file panel's own version still runs.
  static_cast<QDialog*>(panel)->accept();
  // The save happens after the panel has closed, so it takes some turns of the loop.
  Pump(200ms);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(Contents(target), Contents(std::filesystem::path(WIZARD_ARTWORK) / "LA.pdf"));

  // Fitted once only.
  Hide(page);
  // An odd size that fitting would not produce. If it is still there after the second showing, the
  // page did not fit the picture again.
  page.LicenseView()->resize(100, 100);
  Show(page);
  EXPECT_EQ(page.LicenseView()->size(), QSize(100, 100));
}

// A save that cannot be made leaves what stands at the chosen name as it was, a folder that took the file's place
// after the panel closed or an older file when the disk is full, and no half-written copy; the page says nothing.
TEST_F(WirelessPages, AFailedSaveOfTheLicenceKeepsWhatStoodThere) {
  netsetup::OVLicenseViewController page(model_.get(), WIZARD_ARTWORK);
  Show(page);
  // A folder of its own, so that the listing at the end can demand exactly one name in it.
  const std::filesystem::path folder = test::Home() / "licence", target = folder / "SAVEFILE_NAME.pdf";
  std::filesystem::create_directories(folder);
  for (const bool diskFull : {false, true}) {
    SCOPED_TRACE(diskFull ? "a full disk over an older file" : "a folder in the file's place");
    page.SaveButton()->click();
    Pump();
    // Takes the first file panel under the window. On the second pass it relies on the panel of
    // the first being gone by then.
    QFileDialog* panel = window_->findChild<QFileDialog*>();
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(QString::fromStdString(folder.string()));
    ASSERT_EQ(panel->selectedFiles().value(0).toStdString(), target);
    // No Pump follows at once: the panel is accepted but the save is still to come, and what
    // stands at the target can be changed in that gap.
    static_cast<QDialog*>(panel)->accept();
    // Before the save, which waits for the panel to go.
    if (diskFull) {
      std::ofstream(target) << "older";
    } else {
      std::filesystem::create_directory(target);
    }
    rlimit usual{};
    getrlimit(RLIMIT_FSIZE, &usual);
    if (diskFull) {
      // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
      // ignored, the write fails with an error instead, much as on a full disk.
      std::signal(SIGXFSZ, SIG_IGN);
      // 100 bytes is enough for "older" and too little for the licence. Just the soft limit is
      // lowered; with the hard limit kept, the process may raise it again without special rights.
      const rlimit tight{100, usual.rlim_max};
      setrlimit(RLIMIT_FSIZE, &tight);
    }
    Pump(200ms);
    // The limit holds for every file the process writes, so it is put back before the checks and
    // not at the end, where a failed check might skip it.
    setrlimit(RLIMIT_FSIZE, &usual);

    EXPECT_EQ(TakeSheet(), "");
    if (diskFull) {
      EXPECT_EQ(Contents(target), "older");
    } else {
      EXPECT_TRUE(std::filesystem::is_directory(target));
      EXPECT_TRUE(std::filesystem::is_empty(target));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    EXPECT_THAT(names, testing::ElementsAre("SAVEFILE_NAME.pdf")) << "a half-written copy was left beside it";
    // remove_all takes the folder of the first pass as well as the file of the second, so the next
    // pass finds the name free.
    std::filesystem::remove_all(target);
  }
}

// ---- cable-less and manual pages

TEST_F(WirelessPages, TheOpeningPageWarnsOfPasswordsByConnectionTypeThenAsksForTheStart) {
  struct Case {
    int connection;
    bool keychain, admin;
    std::string notice;  // empty: the start is asked for at once
  };
  // Types 5 and 6 warn of a password though no administrator is needed, and type 8 does so here
  // with the administrator flag set. Type 5 adds the keychain line because that flag is set too.
  // Type 7 says nothing although both flags are set, and type 10 has neither flag.
  const Case cases[] = {{7, true, true, ""},
                        {5, true, false, "LABEL_CABLELESS_OPENING_PASSWORD\nLABEL_CABLELESS_OPENING_KEYCHAIN|"},
                        {8, false, true, "LABEL_CABLELESS_OPENING_PASSWORD|"},
                        {10, false, false, ""},
                        {6, false, false, "LABEL_CABLELESS_OPENING_PASSWORD|"}};
  for (const Case& c : cases) {
    core_->connection = c.connection;
    netsetup::CurrentNetwork network{.description = [](bool) { return std::optional<PropertyList>(); },
                                     .needsKeychain = [k = c.keychain] { return k; },
                                     .requiresAdmin = [a = c.admin] { return a; }};
    netsetup::OVCablelessOpeningViewController page(model_.get(), network, "/nonexistent");
    int requests = 0;
    const platform::Observation heard(netsetup::OVCablelessSetupRequestNotification, &page,
                                      [&](const platform::Notification&) { ++requests; });
    Show(page);
    // Show has pumped for 20 ms by now, far less than the delay, so a request seen here would have
    // been sent straight from the showing.
    EXPECT_EQ(requests, 0) << "not before half a second";
    Pump(700ms);
    EXPECT_EQ(TakeSheet(), c.notice) << c.connection;
    // Where a notice came, TakeSheet has just closed it. In both ways there must be exactly one
    // request, not one from the timer and another from the notice.
    EXPECT_EQ(requests, 1) << c.connection;
    EXPECT_EQ(page.PropertyText("Pane Title"), c.connection == 6 ? "TITLE_CS_SIMPLE_AP" : "TITLE_CABLELESS_SETTINGS");
    Hide(page);
  }

  // The device's own access point by type 9: named on the opening page only.
  core_->connection = 9;
  netsetup::OVCablelessOpeningViewController opening(model_.get(), OnNetwork(std::nullopt), "/nonexistent");
  netsetup::OVCablelessSendingViewController sending(model_.get(), "/nonexistent");
  // Called without putting the pages into the window: the message is set by PrepareVisible alone.
  // Type 9 changes the opening text, while the sending page keeps the usual one.
  opening.PrepareVisible();
  sending.PrepareVisible();
  EXPECT_EQ(opening.PropertyText("DisplayMessage"), "LABEL_CS_SIMPLE_AP_OPENING");
  EXPECT_EQ(sending.PropertyText("DisplayMessage"), "LABEL_CABLELESS_SENDING");
}

// A bundle of guide pages: English, and the user's language for some.
class GuidePages : public WirelessPages {
 protected:
  void SetUp() override {
    // First the base, since it makes the framework, the model and the window that the pages of
    // these tests need as well.
    WirelessPages::SetUp();
    root = std::filesystem::path(std::getenv("OLVEX_HOME")) / "Wizard.app";
    // The folder of the bundle, then the user's language, then the one to fall back on. German
    // exists for just two of the files below, so the fallback has to work file by file and not for
    // the guide as a whole.
    guide = {root.string(), "DE", "EN"};
    for (const char* file : {"EN/mwac_menu.htm", "DE/mwac_menu.htm", "EN/wizard.htm", "EN/step0.htm", "EN/step1.htm",
                             "DE/step1.htm", "EN/step2.htm"}) {
      const std::filesystem::path path = root / "Contents/Resources/Settings/guide" / file;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << "<html><body><p>" << file << "</p></body></html>";
    }
  }
  std::string Guide(const char* file) const {
    // Built through QUrl, so that a blank or another special character in the test's folder is
    // escaped here as in an ordinary file address.
    return QUrl::fromLocalFile(QString::fromStdString((root / "Contents/Resources/Settings/guide" / file).string()))
        .toString()
        .toStdString();
  }
  std::filesystem::path root;
  netsetup::GuideFolders guide;
};

TEST_F(GuidePages, TheOperationPageShowsTheGuideInTheUsersLanguageAndCyclesItsDots) {
  netsetup::OVCablelessOperationViewController page(model_.get(), guide, [](std::string_view) { return 0; });
  EXPECT_EQ(page.URL(), Guide("DE/mwac_menu.htm"));
  page.SetPropertyValue("CablelessHelpPath", PropertyList(std::string("/elsewhere/help.htm")));
  EXPECT_EQ(page.URL(), "file:///elsewhere/help.htm") << "a help path is taken as it stands";

  Show(page);
  std::vector<std::string> lines{page.ProgressLine()->text().toStdString()};
  for (int i = 0; i < 5; ++i) {
    // The timer's method is called by hand, so the test does not wait for real time to pass.
    page.SetDetailRequestForTimer();
    lines.push_back(page.ProgressLine()->text().toStdString());
  }
  const std::string p = "LABEL_CABLELESS_OPERATION_PROGRESS";
  // The first entry is the text on showing, the other five follow the calls. The first call gives
  // no dot yet, the next three add one each, and the fifth starts over, so the cycle has four
  // steps.
  EXPECT_EQ(lines, (std::vector<std::string>{p, p, p + " .", p + " . .", p + " . . .", p}));
  Hide(page);
  core_->hideProgress = true;
  Show(page);
  EXPECT_TRUE(page.ProgressLine()->text().isEmpty());
}

TEST_F(GuidePages, TheManualGuideStepsThroughItsPagesWithNextAndBack) {
  netsetup::OVCablelessManualSettingOperationViewController page(model_.get(), guide,
                                                                 [](std::string_view) { return 0; });
  EXPECT_TRUE(page.isFirstPage()) << "without pages";
  EXPECT_FALSE(page.isLastPage());
  PropertyList::Array paths;
  // $(BUNDLE) stands for the folder of the bundle and $(LANG) for the language, which is settled
  // for each path on its own. step1 exists in German and is taken from DE; step0 and step2 come
  // from EN.
  for (const char* path : {"$(BUNDLE)/Contents/Resources/Settings/guide/$(LANG)/step0.htm",
                           "$(BUNDLE)/Contents/Resources/Settings/guide/$(LANG)/step1.htm",
                           "$(BUNDLE)/Contents/Resources/Settings/guide/$(LANG)/step2.htm"}) {
    paths.emplace_back(std::string(path));
  }
  page.SetPropertyValue("CablelessManualSettingHelpPaths", PropertyList(paths));
  struct Step {
    const char* action;  // none: the first showing
    std::string url;
    bool first, last, end;
  };
  // The third Next goes one past the last page: the address is empty, isEndPage is true and
  // isLastPage stays true. Back from there leads to step2 again, so the end counts as a position
  // of its own.
  const Step steps[] = {{nullptr, Guide("EN/step0.htm"), true, false, false},
                        {"ActNextBtn", Guide("DE/step1.htm"), false, false, false},
                        {"ActNextBtn", Guide("EN/step2.htm"), false, true, false},
                        {"ActNextBtn", "", false, true, true},
                        {"ActBackBtn", Guide("EN/step2.htm"), false, true, false}};
  for (const Step& step : steps) {
    // The button is left as a property and acted on by the next PrepareVisible, so it must be set
    // before that call. The first showing has no action and stays on the first page.
    if (step.action) page.SetPropertyValue("TriggeredButtonAction", PropertyList(std::string(step.action)));
    page.PrepareVisible();
    EXPECT_EQ(page.URL(), step.url) << (step.action ? step.action : "first");
    EXPECT_EQ(page.isFirstPage(), step.first);
    EXPECT_EQ(page.isLastPage(), step.last);
    EXPECT_EQ(page.isEndPage(), step.end);
  }
}

TEST_F(GuidePages, TheWiFiPageShowsThisComputersNetworkAndItsPasswordOnlyWhenAsked) {
  {
    // In a block of its own, so that this page is gone before the second one is put into the same
    // window.
    netsetup::OVWiFiSetupViewController page(model_.get(), OnNetwork(Network("home", 1, 0)), guide,
                                             [](std::string_view) { return 0; });
    EXPECT_EQ(page.URL(), Guide("EN/wizard.htm"));
    Show(page);
    EXPECT_EQ(page.SSIDName()->text().toStdString(), "home");
    EXPECT_TRUE(page.SSIDName()->isVisible());
    EXPECT_FALSE(page.PasswordButton()->isVisible()) << "no password, no button";
    EXPECT_FALSE(page.Password()->isVisible());
  }
  netsetup::OVWiFiSetupViewController page(model_.get(), OnNetwork(Network("home", 1, 5, "correct horse")), guide,
                                           [](std::string_view) { return 0; });
  Show(page);
  EXPECT_TRUE(page.PasswordButton()->isVisible());
  // The password is not in the field at all until the button is pressed, so it cannot be read or
  // copied from there.
  EXPECT_TRUE(page.Password()->text().isEmpty());
  EXPECT_EQ(QApplication::focusWidget(), page.PasswordButton());
  QTest::keyClick(page.PasswordButton(), Qt::Key_Space);
  EXPECT_EQ(page.Password()->text().toStdString(), "correct horse");
  EXPECT_FALSE(page.PasswordButton()->isVisible());
  Hide(page);
  Show(page);
  EXPECT_FALSE(page.PasswordButton()->isVisible()) << "once shown, the password stays shown";
}

// ---- the table the window makes its pages from

TEST_F(WirelessPages, TheTableMakesEachWirelessPageUnderItsIdMirroredWhenAsked) {
  for (const bool rightToLeft : {false, true}) {
    std::vector<int> ids;
    for (const netsetup::PageEntry& entry : netsetup::WirelessPages(rightToLeft)) {
      ids.push_back(entry.pageID);
      // Made and dropped within the loop, as the table hands over ownership. This also shows that
      // a page can be destroyed without having been shown.
      const std::unique_ptr<netsetup::OVBaseViewController> page = entry.make(model_.get());
      ASSERT_NE(page, nullptr) << entry.pageID;
      EXPECT_EQ(page->ContentView()->layoutDirection(), rightToLeft ? Qt::RightToLeft : Qt::LeftToRight)
          << entry.pageID;
      EXPECT_FALSE(page->PropertyText("Pane Title").empty()) << entry.pageID;
    }
    // The order is part of the check. A page added to the table, or moved in it, has to be added
    // or moved here as well.
    EXPECT_EQ(ids, (std::vector<int>{57, 6, 7, 8, 9, 5, 49, 50, 51, 53, 54, 60}));
  }
  netsetup::OVWindowHelpers helpers;
  netsetup::AddWirelessSheets(helpers);
  // The helpers are tested for being set, not called; each must have been filled in by
  // AddWirelessSheets.
  EXPECT_TRUE(helpers.showPasswordPanel && helpers.showAutoSSIDPanel && helpers.showConfirmConnectedMethodPanel);
}

// The other wireless pages without a mouse: each control that takes the keyboard has a name and is reached by Tab
// from the control that has the keyboard when the page is shown; a radio group of one choice is one stop.
TEST_F(GuidePages, EveryOtherPageIsWalkedByTabAndNamesItsControls) {
  core_->LoadEnglish(ENGLISH_STRINGS);
  const auto opener = [](std::string_view) { return 0; };
  netsetup::OVConnectionTypeViewController type(model_.get());
  netsetup::OVWirelessSetupMethodViewController method(model_.get(), OnNetwork(std::nullopt));
  netsetup::OVWPASecurityViewController wpa(model_.get());
  netsetup::OVLicenseViewController licence(model_.get(), WIZARD_ARTWORK);
  netsetup::OVCablelessOperationViewController operation(model_.get(), guide, opener);
  netsetup::OVCablelessManualSettingOperationViewController manual(model_.get(), guide, opener);
  // Set before the page is shown, since without any path the manual guide has no page to show.
  manual.SetPropertyValue("CablelessManualSettingHelpPaths",
                          PropertyList(PropertyList::Array{
                              PropertyList(root.string() + "/Contents/Resources/Settings/guide/EN/step0.htm")}));
  // The network has a password, so that the page shows its password button, which is the control
  // to be reached.
  netsetup::OVWiFiSetupViewController wifi(model_.get(), OnNetwork(Network("Home", 1, 5, "correct horse")), guide,
                                           opener);
  const std::pair<netsetup::OVBaseViewController*, const char*> pages[] = {{&type, "connection type"},
                                                                           {&method, "set-up method"},
                                                                           {&wpa, "pass phrase"},
                                                                           {&licence, "licence"},
                                                                           {&operation, "cable-less operation"},
                                                                           {&manual, "cable-less manual guide"},
                                                                           {&wifi, "Wi-Fi"}};
  for (const auto& [page, what] : pages) {
    Show(*page);
    std::set<QWidget*> focusable;
    for (QWidget* w : page->ContentView()->findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy()) continue;
      EXPECT_FALSE(w->accessibleName().isEmpty()) << what << ": " << w->metaObject()->className();
      const auto* cell = qobject_cast<QRadioButton*>(w);
      // Only a cell of an exclusive group is left out here, since such a group is one stop of Tab.
      // A radio cell without a group, or in one that allows several choices, must be reached by
      // itself.
      if (cell != nullptr && cell->group() != nullptr && cell->group()->exclusive()) continue;
      focusable.insert(w);
    }
    ASSERT_NE(page->FirstKeyOwner(), nullptr) << what;
    // The walk starts from the control that the page itself gave the focus to, so a page that
    // focuses the wrong one fails before the first Tab.
    EXPECT_EQ(QApplication::focusWidget(), page->FirstKeyOwner()) << what;
    std::set<QWidget*> reached;
    for (int i = 0; i < 20; ++i) {
      QWidget* at = QApplication::focusWidget();
      // Without a focused control there is nothing to send the key to. The walk ends, and the
      // controls not yet reached are named below.
      if (at == nullptr) break;
      reached.insert(at);
      QTest::keyClick(at, Qt::Key_Tab);
    }
    for (QWidget* w : focusable) EXPECT_TRUE(reached.contains(w)) << what << ": " << w->metaObject()->className();
    Hide(*page);
  }
}

// ---- pictures for a person to look at

// With NETSETUP_SHOTS naming a folder, each page and sheet is kept there as a picture, in the framework's English.
TEST_F(GuidePages, KeepsAPictureOfEachPageAndSheet) {
  const char* folder = std::getenv("NETSETUP_SHOTS");
  // Ends the test as skipped, so an ordinary run neither writes pictures nor counts them as
  // checked.
  if (folder == nullptr) GTEST_SKIP() << "NETSETUP_SHOTS is not set";
  core_->LoadEnglish(ENGLISH_STRINGS);
  core_->LoadPictures(RESOURCE_MAP, WIZARD_PICTURES);
  core_->Report(true, {{"Home", 9}, {"Office-5G", 6}, {"Cafe", 1}, {"Old router", 2}});
  core_->Report(false, {{"Camera", 1}});
  const auto keep = [&](QWidget* widget, const std::string& name) {
    // Gives layout and painting some time before the picture is taken. A folder that does not
    // exist makes save fail, which is reported for each picture.
    Pump(50ms);
    EXPECT_TRUE(widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png")));
  };
  const auto page = [&](netsetup::OVBaseViewController& p, const std::string& name) {
    Show(p);
    QLabel title(QString::fromStdString(p.PropertyText("Pane Title")));
    keep(window_.get(), name);
    Hide(p);
  };
  for (const bool mirrored : {false, true}) {
    const std::string suffix = mirrored ? "_ar" : "";
    OVWirelessSSIDViewController ssid(model_.get(), OnNetwork(Network("Home", 1, 5)), "WirelessSSIDView" + suffix);
    Show(ssid);
    // Fills the table with the networks reported above; before that the page would be pictured
    // with an empty list.
    Found();
    keep(window_.get(), "wireless_ssid" + suffix);
    ssid.ManualCheckBox()->click();
    keep(window_.get(), "wireless_ssid_manual" + suffix);
    Hide(ssid);
  }
  netsetup::OVWEPSecurityViewController wep(model_.get());
  page(wep, "wireless_wep_key");
  netsetup::OVWPASecurityViewController wpa(model_.get());
  page(wpa, "wireless_wpa_key");
  netsetup::OVConnectionTypeViewController type(model_.get());
  page(type, "connection_type");
  netsetup::OVWirelessSetupMethodViewController method(model_.get(), OnNetwork(std::nullopt));
  page(method, "wireless_setup_method");
  netsetup::OVWirelessSetupMethodViewController methodMirrored(model_.get(), OnNetwork(std::nullopt),
                                                               "WirelessSetupMethodView_ar");
  page(methodMirrored, "wireless_setup_method_ar");
  netsetup::OVWiFiSetupViewController wifiMirrored(
      model_.get(), OnNetwork(Network("Home", 1, 5, "correct horse")), guide, [](std::string_view) { return 0; },
      "WiFiSetupView_ar");
  page(wifiMirrored, "wifi_setup_ar");
  netsetup::OVLicenseViewController licence(model_.get(), WIZARD_ARTWORK);
  page(licence, "licence");
  netsetup::OVCablelessOperationViewController operation(model_.get(), guide, [](std::string_view) { return 0; });
  page(operation, "cableless_operation");
  netsetup::OVWiFiSetupViewController wifi(model_.get(), OnNetwork(Network("Home", 1, 5, "correct horse")), guide,
                                           [](std::string_view) { return 0; });
  page(wifi, "wifi_setup");

  // The sheets, over the window.
  const auto sheet = [&](const std::string& name) {
    // Looks for any dialog, not just message boxes, because the password panel is pictured too.
    // The first visible one is kept and then rejected, so the next sheet finds the window free. It
    // relies on ShowPanel and its like returning while the sheet is still open.
    for (QDialog* open : window_->findChildren<QDialog*>()) {
      if (!open->isVisible()) continue;
      keep(open, name);
      open->reject();
      Pump();
      return;
    }
    ADD_FAILURE() << "no sheet for " << name;
  };
  netsetup::OVAutoSSIDSettingsPanelController::SharedAutoSSIDSettingsPanelController().ShowPanel(
      window_.get(), *handle_, Network("Home", 1, 5));
  sheet("sheet_auto_ssid");
  // The modes of the connected method test, 5 for wireless and 1 for wired, so that the picture
  // has both names in its text.
  core_->networkSettingMode = 5;
  core_->currentConnectionMode = 1;
  netsetup::OVConfirmConnectedMethodPanelController::SharedConfirmConnectedMethodPanelController().ShowPanel(
      window_.get(), *handle_);
  sheet("sheet_connected_method");
  netsetup::OVPasswordPanelController::SharedPasswordPanelController().ShowPasswordPanel(window_.get());
  sheet("sheet_password");
  netsetup::OVWirelessKeyViewController key(model_.get(), netsetup::kWEPSecurityStep);
  Show(key);
  QTest::keyClicks(key.KeyField(), "abcdefghi");
  // The answer is not needed here. The 9 characters are no valid WEP length, so the check brings
  // up the refusal that is to be pictured.
  Check(key, netsetup::ViewState::kNext);
  sheet("sheet_wep_refused");
}

}  // namespace
