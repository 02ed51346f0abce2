// Pages for the window's tests: a title, a message, a line naming the device and one text field that takes the
// keyboard. Each counts what the window asked of it, and answers checks and value requests as the test says.
#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

#include "apps/netsetup/window/base_view_controller.h"

namespace window_test {

class TestPage : public netsetup::OVBaseViewController {
 public:
  explicit TestPage(netsetup::OVEasyNIFList* list, std::string title = "A test page") : OVBaseViewController(list) {
    auto* layout = new QVBoxLayout(ContentView());
    nifInfo = new QLabel(ContentView());
    message = new QLabel(ContentView());
    message->setWordWrap(true);
    field = new QLineEdit(ContentView());
    field->setAccessibleName(QStringLiteral("Test value"));
    layout->addWidget(nifInfo);
    layout->addWidget(message);
    layout->addWidget(field);
    layout->addStretch(1);
    SetNIFInfoField(nifInfo);
    SetMessageField(message);
    SetPropertyValue("Pane Title", platform::PropertyList(std::move(title)));
    SetPropertyValue("DisplayMessage", platform::PropertyList(std::string("Press Next to go on.")));
  }

  void PrepareVisible() override {
    ++shown;
    OVBaseViewController::PrepareVisible();
  }
  void PrepareInvisible() override { ++hidden; }
  QWidget* FirstKeyOwner() const override { return field; }
  bool AcceptSettingValues() override {
    ++accepts;
    return accept;
  }
  void CheckBeforeChangingWithViewState(netsetup::ViewState state) override {
    lastCheck = state;
    if (answer) PostCheckedResultForCheckableDelegate(*answer);
  }
  bool isFirstPage() const override { return first; }
  bool isLastPage() const override { return last; }
  bool isEndPage() const override { return end; }
  std::string MessageTFID() const override { return "TEST_MESSAGE"; }
  std::string PaneTitleID() const override { return "TEST_TITLE"; }

  QLabel* nifInfo;
  QLabel* message;
  QLineEdit* field;
  int shown = 0;
  int hidden = 0;
  int accepts = 0;
  bool accept = true;
  std::optional<bool> answer = true;  // none: the page answers later
  std::optional<netsetup::ViewState> lastCheck;
  bool first = false, last = false, end = false;  // where a page of several steps stands
};

}  // namespace window_test
