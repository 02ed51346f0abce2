// The front end's window offscreen, with the texts that it ships: the progress page speaks to a person, and the
// navigator's buttons stand in one row, Back, then Next or Finish, then Cancel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "companions/installer/setup/servicekit_page.h"
#include "companions/installer/setup/setup_window.h"
#include "install/servicekit/api/setup_service_kit.h"
#include "platform/core/api/files.h"
#include "platform/core/api/property_list.h"
#include "platform/events/api/notification_center.h"
#include "platform/ui/api/desktop.h"
#include "platform/ui/testing/markup_probe.h"
#include "tests/support/api/files.h"

namespace {

using platform::PropertyList;

std::string Shipped(const char* key) {
  static const PropertyList texts = [] {
    const auto bytes = platform::ReadFile(platform::FileRef(SETUP_STRINGS), ::test::kFileMostBytes);
    if (!bytes) return PropertyList();
    auto parsed = PropertyList::Parse(bytes.value);
    return parsed ? parsed.value : PropertyList();
  }();
  const std::string* text = texts.Find<std::string>(key);
  return text ? *text : std::string(key);
}

class SetupWindowTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ASSERT_TRUE(platform::StartWindowSystem());
  }

  std::vector<std::string> Labels() const {
    std::vector<std::string> texts;
    for (const QLabel* label : window.findChildren<QLabel*>())
      if (label->isVisibleTo(&window)) texts.push_back(label->text().toStdString());
    return texts;
  }

  int cancels = 0;
  setup::SetupWindow window{&Shipped, [this] { ++cancels; }};
};

// Closing the window while a run goes on is Cancel, and the window stays to show how the run ends; once the run has
// ended, a close cancels nothing.
TEST_F(SetupWindowTest, ClosingTheWindowIsCancel) {
  window.show();
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancels, 1);
  EXPECT_TRUE(window.isVisible()) << "the run would go on unseen";
  window.Finished(install::actions::kFinishCanceled);
  window.close();
  EXPECT_EQ(cancels, 1);
  // Finished asked the event loop to end; this one has not run, and the next must not see that.
  QApplication::processEvents();
}

// Escape is Cancel too, wherever the keyboard is in the window, and does nothing once the run has ended.
TEST_F(SetupWindowTest, EscapeIsCancel) {
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QWidget* focused = QApplication::focusWidget();
  QTest::keyClick(focused ? focused : &window, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  // The window says at once that the cancel is under way, and a second Escape or close asks nothing more.
  const auto labels = Labels();
  EXPECT_NE(std::find(labels.begin(), labels.end(), Shipped("Cancelling")), labels.end())
      << "nothing says that Setup is cancelling";
  const auto* cancel = window.findChild<QPushButton*>();
  for (const QPushButton* button : window.findChildren<QPushButton*>())
    if (button->text().toStdString() == Shipped("Cancel")) cancel = button;
  ASSERT_NE(cancel, nullptr);
  EXPECT_FALSE(cancel->isEnabled());
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_FALSE(window.close());
  EXPECT_EQ(cancels, 1);
  window.Finished(install::actions::kFinishCanceled);
  QTest::keyClick(&window, Qt::Key_Escape);
  EXPECT_EQ(cancels, 1);
  QApplication::processEvents();
}

TEST_F(SetupWindowTest, TheProgressPageSaysWhatIsInstalledInSentencesForAPerson) {
  window.show();
  // Before an item of the run is named, the package's software is what is installed, not a section of its file.
  EXPECT_NE(std::find(Labels().begin(), Labels().end(), Shipped("ItemPackage")), Labels().end());
  for (const std::int32_t code : {5, 6, 7}) {
    SCOPED_TRACE(code);
    window.ShowStepCode(code);
    bool shown = false;
    for (const std::string& text : Labels()) {
      if (text != Shipped(("StepCode" + std::to_string(code)).c_str())) continue;
      shown = true;
      EXPECT_EQ(text.find("Step "), std::string::npos) << text;
      EXPECT_TRUE(text.ends_with(".")) << text;
    }
    EXPECT_TRUE(shown);
  }
  window.ShowItem("Driver");
  EXPECT_NE(std::find(Labels().begin(), Labels().end(), "Driver"), Labels().end());
}

// An item's name, as the medium's files give it, shows as it stands.
TEST_F(SetupWindowTest, AnItemsNameIsShownAsItStands) {
  window.show();
  window.ShowItem(::test::kHostileName);
  const ::test::MarkupSighting sighting = ::test::WalkForMarkup();
  EXPECT_TRUE(sighting.findings.empty()) << sighting.findings.front();
  EXPECT_GE(sighting.shown, 1);
}

TEST_F(SetupWindowTest, TheNavigatorsButtonsStandInOneRowAndFinishTakesNextsPlace) {
  auto* page = new setup::ServiceKitPage({}, [] {});
  window.AddPage(page);
  window.AddButtons(page->Buttons());
  window.ShowPage(page);
  window.show();
  const auto steer = [](std::initializer_list<std::pair<const char*, bool>> buttons) {
    PropertyList::Array list;
    for (const auto& [type, shown] : buttons) {
      PropertyList entry;
      entry.Set("buttonType", PropertyList(std::string(type)));
      entry.Set("hiddenType", PropertyList(std::string(shown ? "Display" : "Hidden")));
      entry.Set("enableType", PropertyList(std::string("Enable")));
      list.push_back(std::move(entry));
    }
    PropertyList info;
    info.Set("ButtonControl", PropertyList(std::move(list)));
    platform::NotificationCenter::Default().Post(servicekit::kChangeButtonControlNotification, nullptr, info);
    QApplication::processEvents();
  };
  const auto button = [&](const char* name) {
    for (QPushButton* found : window.findChildren<QPushButton*>())
      if (found->accessibleName() == name) return found;
    return static_cast<QPushButton*>(nullptr);
  };
  // Where a button stands: its left edge, and the middle of its height, which the row lines up.
  const auto place = [&](const char* name) {
    const QPushButton* found = button(name);
    if (!found) {
      ADD_FAILURE() << "the window has no " << name << " button";
      return QPoint();
    }
    return found->mapTo(&window, QPoint(0, found->height() / 2));
  };
  ASSERT_NE(button("Back"), nullptr);
  ASSERT_NE(button("Cancel"), nullptr);

  steer({{"Next", true}, {"Back", true}});
  window.layout()->activate();
  ASSERT_NE(button("Next"), nullptr);
  EXPECT_LT(place("Back").x(), place("Next").x());
  EXPECT_LT(place("Next").x(), place("Cancel").x());
  EXPECT_EQ(place("Back").y(), place("Cancel").y());
  EXPECT_EQ(place("Next").y(), place("Cancel").y());
  EXPECT_FALSE(button("Cancel")->isDefault()) << "the row's default is not Cancel beside a Next";
  EXPECT_EQ(button("Cancel")->height(), button("Next")->height());

  // The last view: Finish, never beside a Next.
  steer({{"Finish", true}, {"Next", true}, {"Back", false}});
  window.layout()->activate();
  ASSERT_NE(button("Finish"), nullptr);
  EXPECT_TRUE(button("Finish")->isVisibleTo(&window));
  EXPECT_FALSE(button("Next")->isVisibleTo(&window));
  EXPECT_LT(place("Finish").x(), place("Cancel").x());
  EXPECT_EQ(place("Finish").y(), place("Cancel").y());
}

}  // namespace
