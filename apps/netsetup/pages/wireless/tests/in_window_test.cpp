// A key step in the wizard's own window, driven from the keyboard: Return is Next, a key the framework refuses keeps
// the step with the framework's reason in a sheet, and the key field has the keyboard again once the sheet is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

#include "apps/netsetup/app/notifications.h"
#include "apps/netsetup/pages/wireless/license_page.h"
#include "apps/netsetup/pages/wireless/wireless_key_pages.h"
#include "apps/netsetup/pages/wireless/wireless_page_table.h"
#include "apps/netsetup/window/main_window_controller.h"
#include "apps/netsetup/window/tests/event_wait.h"
#include "apps/netsetup/window/tests/scripted_core.h"
#include "apps/netsetup/window/tests/shipped_tables.h"
#include "platform/events/api/notification_center.h"
#include "platform/ui/api/desktop.h"

namespace {

using namespace std::chrono_literals;
using platform::PropertyList;
using window_test::RunUntil;

// The window's scripted framework with a WEP key to judge: lengths 5, 10, 13 and 26, hexadecimal at 10 and 26.
class KeyCore : public window_test::ScriptedCore {
 public:
  std::map<std::string, std::string> values;
  COVString GetSetupValue(const char* key) const override {
    const auto found = values.find(key);
    return COVString(found == values.end() ? "" : found->second.c_str());
  }
  _OVEFW_RESULT CheckSetupValue(const char*, const char* value, COVString& message) const override {
    const std::string key(value);
    const bool hex = key.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    const std::size_t n = key.size();
    const char* refusal = ((n == 10 || n == 26) && !hex)              ? "MSG_ILLEGAL_WEPHEX"
                          : (n == 5 || n == 10 || n == 13 || n == 26) ? nullptr
                                                                      : "MSG_ILLEGAL_WEP";
    message = COVString(refusal ? refusal : "");
    return refusal ? OVEFW_RESULT_INVALID_FORMAT : OVEFW_RESULT_SUCCESS;
  }
  _OVEFW_RESULT SetSetupValue(const char* key, const char* value, COVString& message) override {
    const _OVEFW_RESULT result = CheckSetupValue(key, value, message);
    if (result == OVEFW_RESULT_SUCCESS) values[key] = value;
    return result;
  }
};

struct Application : netsetup::OVApplicationLink {
  void RequestTermination() override {}
  void ReplyToApplicationShouldTerminate(bool) override {}
  void Terminate() override {}
  void ExitImmediately(int) override {}
};

// The wizard's window on a scripted framework, with the pages given, set up and shown offscreen. It goes before the
// test ends, and the events of its going are let through.
class WizardWindow {
 public:
  void Open(netsetup::PageTable pages, std::unique_ptr<COVEFW> core) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(platform::StartWindowSystem());
    std::optional<std::int64_t> setup;
    const platform::Observation done(netsetup::OVSetupMainWindowControllerCompletedNotification, nullptr,
                                     [&](const platform::Notification& n) {
                                       const std::int64_t* result = n.userInfo.Find<std::int64_t>("Result");
                                       EXPECT_TRUE(result) << "the window's setting up ended without a result";
                                       if (result) setup = *result;
                                     });
    // The framework is made when the window asks for it, which may be after this call.
    auto held = std::make_shared<std::unique_ptr<COVEFW>>(std::move(core));
    controller_ = std::make_unique<netsetup::OVMainWindowController>(
        application_, netsetup::OVMainWindowController::Parts{.pages = std::move(pages),
                                                              .makeCore = [held] { return std::move(*held); }});
    PropertyList options;
    options.Set("LoadLocalStartOption", PropertyList(false));
    ASSERT_TRUE(controller_->SetupWithOptions(options));
    ASSERT_TRUE(RunUntil([&] { return setup.has_value(); }));
    controller_->ShowWindow();
    ASSERT_TRUE(RunUntil([&] { return Window()->isVisible(); }));
  }
  QWidget* Window() const { return controller_->Window(); }
  void Close() {
    controller_.reset();
    RunUntil([] { return false; }, 20ms);
  }
  ~WizardWindow() { Close(); }

 private:
  Application application_;
  std::unique_ptr<netsetup::OVMainWindowController> controller_;
};

TEST(KeyStepInWindow, ReturnIsNextAndARefusedKeyKeepsTheStepWithTheFrameworksReason) {
  auto made = std::make_unique<KeyCore>();
  KeyCore* core = made.get();
  core->pages[7] = {.category = 2, .buttons = {1, 1, -1, 1, -1}, .moves = {{window_test::kNext, 19}}};
  core->pages[19] = {.category = 4, .buttons = {-1, -1, -1, -1, -1}, .complete = true};
  core->current = 7;
  netsetup::OVWEPSecurityViewController* page = nullptr;
  netsetup::PageTable pages{{7, [&](netsetup::OVEasyNIFList* list) {
                               auto made = std::make_unique<netsetup::OVWEPSecurityViewController>(list);
                               page = made.get();
                               return made;
                             }}};
  WizardWindow wizard;
  ASSERT_NO_FATAL_FAILURE(wizard.Open(std::move(pages), std::move(made)));
  QWidget* window = wizard.Window();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(RunUntil([&] { return page->KeyField()->hasFocus(); }));

  const auto sheet = [&]() -> QMessageBox* {
    for (QMessageBox* box : window->findChildren<QMessageBox*>())
      if (box->isVisible()) return box;
    return nullptr;
  };
  QTest::keyClicks(page->KeyField(), "abcdefghi");
  QTest::keyClick(page->KeyField(), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return sheet() != nullptr; }));
  EXPECT_NE(sheet()->text().toStdString().find("MSG_ILLEGAL_WEP"), std::string::npos);
  EXPECT_EQ(core->current, 7);
  QTest::keyClick(sheet(), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return sheet() == nullptr && page->KeyField()->hasFocus(); }));

  // The refused key is selected, so that what is typed next replaces it.
  EXPECT_EQ(page->KeyField()->selectedText().toStdString(), "abcdefghi");
  QTest::keyClicks(page->KeyField(), "abcde");
  QTest::keyClick(page->KeyField(), Qt::Key_Return);
  ASSERT_TRUE(RunUntil([&] { return core->current == 19; }));
  EXPECT_EQ(core->values["UI.OVPC.WEPKeyInfo.WEPKey.0"], "abcde");
}

// The window's scripted framework that takes every value it is given.
class TakingCore : public window_test::ScriptedCore {
 public:
  std::map<std::string, std::string> values;
  COVString GetSetupValue(const char* key) const override {
    const auto found = values.find(key);
    return COVString(found == values.end() ? "" : found->second.c_str());
  }
  _OVEFW_RESULT CheckSetupValue(const char*, const char*, COVString&) const override { return OVEFW_RESULT_SUCCESS; }
  _OVEFW_RESULT SetSetupValue(const char* key, const char* value, COVString&) override {
    values[key] = value;
    return OVEFW_RESULT_SUCCESS;
  }
  bool IsSetupValueModify(const char* key) override { return values.contains(key); }
};

// With NETSETUP_SHOTS naming a folder, each wireless step is kept there as a picture of the whole window, as a
// person sees it: the step band, the title, the page and the buttons, in the framework's English and pictures.
TEST(WirelessStepsInWindow, KeepsAPictureOfEachStepInTheWindow) {
  const char* folder = std::getenv("NETSETUP_SHOTS");
  if (folder == nullptr) GTEST_SKIP() << "NETSETUP_SHOTS is not set";
  auto made = std::make_unique<TakingCore>();
  TakingCore* core = made.get();
  core->strings = window_test::TableEntries(ENGLISH_STRINGS, window_test::kStringEntry);
  for (const auto& [id, name] :
       window_test::TableEntries(RESOURCE_MAP, std::regex(R"re(<File id="([^"]+)" name="([^"]+)"/>)re")))
    core->resources[id] = std::string(WIZARD_PICTURES) + "/" + name;
  const std::pair<int, const char*> steps[] = {{5, "window_connection_type"},
                                               {53, "window_wireless_setup_method"},
                                               {6, "window_wireless_ssid"},
                                               {8, "window_wireless_wpa_key"},
                                               {57, "window_licence"}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    window_test::ScriptedPage page{.category = 2, .buttons = {1, 1, -1, 1, -1}};
    if (i + 1 < std::size(steps)) page.moves[window_test::kNext] = steps[i + 1].first;
    core->pages[steps[i].first] = page;
  }
  core->current = steps[0].first;
  // Chosen earlier in the run: the set-up method step lets Next go on.
  core->wirelessSetupMethod = 1;
  // The licence from the build's artwork: a test has no program bundle of its own.
  netsetup::PageTable pages = netsetup::WirelessPages(false);
  for (netsetup::PageEntry& entry : pages)
    if (entry.pageID == 57)
      entry.make = [](netsetup::OVEasyNIFList* list) {
        return std::make_unique<netsetup::OVLicenseViewController>(list, WIZARD_ARTWORK);
      };
  WizardWindow wizard;
  ASSERT_NO_FATAL_FAILURE(wizard.Open(std::move(pages), std::move(made)));
  QWidget* window = wizard.Window();
  for (const auto& [id, name] : steps) {
    ASSERT_TRUE(RunUntil([&, id = id] { return core->current == id; })) << name;
    RunUntil([] { return false; }, 300ms);
    EXPECT_TRUE(window->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png")));
    // The network step waits for a name, the connection type step for a choice.
    for (QLineEdit* field : window->findChildren<QLineEdit*>())
      if (field->isVisible() && field->isEnabled()) QTest::keyClicks(field, "Home");
    for (QRadioButton* cell : window->findChildren<QRadioButton*>())
      if (cell->isVisible() && cell->isEnabled()) {
        cell->click();
        break;
      }
    RunUntil([] { return false; }, 50ms);
    QTest::keyClick(window, Qt::Key_Return);
  }
}

}  // namespace
