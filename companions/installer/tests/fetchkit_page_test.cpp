// The navigator's FetchKit page offscreen, over the installation's FetchKit.framework in its simulation mode: the
// list comes from the names given, Install follows the download, the install and the opening to the end.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "companions/installer/setup/fetchkit_page.h"
#include "platform/core/api/clock.h"
#include "platform/events/api/run_loop.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/markup_probe.h"
#include "tests/support/api/folders.h"
#include "tests/support/api/waiting.h"

namespace setup {
namespace {

using namespace std::chrono_literals;

// Stands in for the lookup of display texts: it hands back the key itself with two open
// placeholders, so a test can tell which text was chosen and still see the arguments filled in. A
// text shown without arguments keeps its placeholders, which is why the widgets below are named
// like "FetchKitList %1 %2".
std::string Text(const char* key) { return std::string(key) + " %1 %2"; }

// Searches the page's children at every depth and returns the first of the wanted type whose
// accessible name equals the key exactly, or null. Callers must check the result before they use
// it.
template <class Widget>
Widget* Named(QWidget& page, const char* key) {
  for (Widget* widget : page.findChildren<Widget*>()) {
    if (widget->accessibleName().toStdString() == key) return widget;
  }
  return nullptr;
}

TEST(FetchKitArguments, NeedAModelAndAnApplication) {
  // The first argument is the program's own name. A repeated application flag adds to the list in
  // the order given, it does not replace the earlier one.
  const auto parsed =
      ParseFetchKitArguments({"Olvex Setup", "--fetchkit-model", "Sim Printer", "--fetchkit-application", "A.app",
                              "--fetchkit-application", "B.app", "--fetchkit-debug"});
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->model, "Sim Printer");
  EXPECT_EQ(parsed->applications, (std::vector<std::string>{"A.app", "B.app"}));
  EXPECT_TRUE(parsed->debug);
  // Half of the pair is not enough: a model without an application gives no arguments at all, and
  // neither does an application without a model.
  EXPECT_FALSE(ParseFetchKitArguments({"Olvex Setup", "--fetchkit-model", "Sim Printer"}));
  EXPECT_FALSE(ParseFetchKitArguments({"Olvex Setup", "--fetchkit-application", "A.app"}));
  EXPECT_FALSE(ParseFetchKitArguments({"Olvex Setup", "--exec", "Main"}));
}

class Page : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt can build no widget without its application object, and a fatal failure in SetUp keeps
    // the test body from running.
    ASSERT_TRUE(platform::StartWindowSystem());
    platform::SetClockSpeed(20);
  }
  bool RunUntil(const std::function<bool()>& done) { return test::RunUntil(done); }
  std::string Status(QWidget& page) {
    // The name holds the unfilled placeholders, so this works only for pages built with Text. A
    // missing label is recorded as a failure and gives an empty string, so that waiting callers do
    // not dereference null.
    const QLabel* status = Named<QLabel>(page, "FetchKitStatus %1 %2");
    if (!status) {
      ADD_FAILURE() << "the page has no status line";
      return {};
    }
    return status->text().toStdString();
  }
};

// The server's names of applications show as they stand, in the list and in the sentence that says what became of one.
TEST_F(Page, AnApplicationsNameIsShownAsItStands) {
  FetchKitPage page({.model = "Sim Printer", .applications = {::test::kHostileName}}, Text,
                    (test::StageFolder() / "Library/Frameworks/FetchKit.framework").string());
  page.show();
  // One round without an error and one with, so that both the sentence of success and that of
  // failure carry the name.
  for (const std::optional<long> error : {std::optional<long>(), std::optional<long>(-43)}) {
    page.ShowActionEnded(::test::kHostileName, error);
    // Shown first to be there at all, as a page that dropped the name would have no markup to find
    // either.
    ASSERT_NE(Status(page).find(::test::kHostileWords), std::string::npos);
    const ::test::MarkupSighting sighting = ::test::WalkForMarkup();
    // The message is evaluated only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
    EXPECT_GE(sighting.shown, 1);
  }
}

TEST_F(Page, ListsInstallsAndOpensThroughFetchKit) {
  FetchKitPage page({.model = "Sim Printer", .applications = {"One.app", "Two.app"}, .debug = true}, Text,
                    (test::StageFolder() / "Library/Frameworks/FetchKit.framework").string());
  auto* list = Named<QListWidget>(page, "FetchKitList %1 %2");
  auto* install = Named<QPushButton>(page, "FetchKitInstall %1 %2");
  auto* progress = Named<QProgressBar>(page, "FetchKitProgress %1 %2");
  ASSERT_TRUE(list && install && progress && Named<QLabel>(page, "FetchKitStatus %1 %2"));
  EXPECT_FALSE(install->isEnabled());
  page.Start();
  ASSERT_TRUE(RunUntil([&] { return list->count() == 2; }));
  EXPECT_EQ(list->item(1)->text().toStdString(), "Two.app");
  // The second row, so that an install that took the first one regardless would show in the status
  // below.
  list->setCurrentRow(1);
  ASSERT_TRUE(install->isEnabled());
  // The bar follows the download percent by percent.
  int changes = 0;
  // Connected before the click, so that no change is missed.
  QObject::connect(progress, &QProgressBar::valueChanged, [&](int) { ++changes; });
  install->click();
  // While the action runs, no second one can start.
  EXPECT_FALSE(install->isEnabled());
  ASSERT_TRUE(RunUntil([&] { return Status(page).starts_with("FetchKitDone"); }));
  EXPECT_NE(Status(page).find("Two.app"), std::string::npos);
  EXPECT_EQ(progress->value(), 100);
  // Single steps from 0 to 100 give 100 signals, while steps of ten would give only 10.
  EXPECT_GE(changes, 100);
  EXPECT_TRUE(install->isEnabled());
}

TEST_F(Page, AFrameworkThatCannotBeLoadedIsSaid) {
  FetchKitPage page({.model = "Sim Printer", .applications = {"One.app"}}, Text,
                    (test::Home() / "nothing/FetchKit.framework").string());
  page.Start();
  // No loop runs between Start and this check, so the failure must be on the page when Start
  // returns.
  EXPECT_TRUE(Status(page).starts_with("FetchKitCheckFailed"));
  const auto* install = Named<QPushButton>(page, "FetchKitInstall %1 %2");
  ASSERT_TRUE(install) << "the page has no Install button";
  EXPECT_FALSE(install->isEnabled());
}

// An error's number comes with the words that say what it stands for, also for a number that has none of its own.
TEST_F(Page, AnErrorsNumberSaysWhatItStandsFor) {
  // The error number and its meaning stand at different places in the two sentences, so arguments
  // passed in the wrong order would show.
  const auto texts = [](const char* key) -> std::string {
    const std::string name = key;
    if (name == "FetchKitCheckFailed") return "asked: %2 (error %1)";
    if (name == "FetchKitFailed") return "%1 failed: %3 (error %2)";
    // "FetchKitError." has 14 characters, so "FetchKitError.NoSpace" becomes "meaning NoSpace".
    if (name.starts_with("FetchKitError.")) return "meaning " + name.substr(14);
    return name;
  };
  FetchKitPage page({.model = "Sim Printer", .applications = {"One.app"}}, texts,
                    (test::Home() / "nothing/FetchKit.framework").string());
  const auto status = [&] {
    const QLabel* label = Named<QLabel>(page, "FetchKitStatus");
    return label ? label->text().toStdString() : std::string();
  };
  page.ShowCheckFailed(4);
  EXPECT_EQ(status(), "asked: meaning Unreachable (error 4)");
  page.ShowCheckFailed(77);
  EXPECT_EQ(status(), "asked: meaning Other (error 77)");
  // The name itself holds a placeholder. Filled in one after the other, the number would also land
  // in the name and give "Two 1001.app", so the arguments must go in together.
  page.ShowActionEnded("Two %2.app", 1001);
  EXPECT_EQ(status(), "Two %2.app failed: meaning NoSpace (error 1001)");
}

}  // namespace
}  // namespace setup
