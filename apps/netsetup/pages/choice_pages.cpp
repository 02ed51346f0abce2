/*
 * Shows two radio buttons and turns the choice into a framework setup value, written only after a
 * click. The shared base builds the widgets from a table of text keys and numbers the cells 1 and
 * 2; each page maps these tags to its own values. Showing a page turns the stored value into a
 * selection, and accepting it writes the selection back through SetValue, whose refusal makes the
 * accepting fail.
 */
#include "apps/netsetup/pages/choice_pages.h"

#include <QButtonGroup>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

#include "apps/netsetup/controls/ol_language.h"

namespace netsetup {
namespace {

// The order gives the tags: the first cell becomes tag 1, the second tag 2. An unused message is
// an empty string and not null, since the constructor reads its first character.
const OVChoiceViewController::Texts kSettingMenuTexts{"SettingMenuView",
                                                      "TITLE_SETTING_MENU",
                                                      "",
                                                      {"RADIO_SETTING_MENU_ALL", "RADIO_SETTING_MENU_PCSETTING"},
                                                      {"LABEL_SETTING_MENU_ALL", "LABEL_SETTING_MENU_PCSETTING"}};
const OVChoiceViewController::Texts kStrageAttributeTexts{"StrageAttributeView",
                                                          "TITLE_STORAGE_ATTRIBUTE",
                                                          "LABEL_STORAGE",
                                                          {"TEXT_READWRITE", "TEXT_READONLY"},
                                                          {"LABEL_READWRITE", "LABEL_READONLY"}};

}  // namespace

OVChoiceViewController::OVChoiceViewController(OVEasyNIFList* nifList, bool rightToLeft, const Texts& texts)
    : OVBaseViewController(nifList), m_texts(texts) {
  QWidget* root = ContentView();
  const PageFrame frame = BuildPageFrame(root, LayoutName(texts.layout, rightToLeft));
  SetNIFInfoField(frame.nifInfo);
  SetMessageField(frame.message);
  m_group = new QButtonGroup(root);
  for (std::size_t i = 0; i < m_cells.size(); ++i) {
    m_cells[i] = new QRadioButton(QText(FrameworkString(texts.cells[i])), root);
    m_cells[i]->setAccessibleName(m_cells[i]->text().remove(QLatin1Char('&')));
    m_explanations[i] = new QLabel(QText(FrameworkString(texts.explanations[i])), root);
    m_explanations[i]->setWordWrap(true);
    m_explanations[i]->setTextFormat(Qt::PlainText);
    m_explanations[i]->setIndent(24);
    m_cells[i]->setAccessibleDescription(m_explanations[i]->text());
    // Ids are i + 1, so cell 0 gets tag 1 and cell 1 gets tag 2; QButtonGroup answers -1 when
    // nothing is checked.
    m_group->addButton(m_cells[i], static_cast<int>(i + 1));
    frame.body->addWidget(m_cells[i]);
    frame.body->addWidget(m_explanations[i]);
  }
  frame.body->addStretch(1);
  // idClicked comes from a click and not from setChecked(), so SelectTag() can restore a stored
  // value without marking the page as modified.
  QObject::connect(m_group, &QButtonGroup::idClicked, root, [this](int) { SetModify(true); });
  SetPropertyValue("Pane Title", platform::PropertyList(FrameworkString(texts.title)));
  SetPropertyValue("DisplayMessage",
                   platform::PropertyList(*texts.message ? FrameworkString(texts.message) : std::string()));
}

QWidget* OVChoiceViewController::FirstKeyOwner() const {
  QAbstractButton* checked = m_group->checkedButton();
  return checked ? checked : m_cells[0];
}

int OVChoiceViewController::SelectedTag() const { return m_group->checkedId(); }

void OVChoiceViewController::SelectTag(int tag) { Cell(tag)->setChecked(true); }

bool OVChoiceViewController::SetValue(const char* name, const char* value) {
  COVString message;
  if (GetOVEFW()->SetSetupValue(name, value, message) == 0) return true;
  ShowErrorMessageForCheckedValue(Text(message));
  return false;
}

// Calls the base's preparation by name, which keeps a derived page's reading of setup values and
// focus change out of the check. A text that does not fit does not end the loops.
bool OVChoiceViewController::LocalizeCheck() {
  OVBaseViewController::PrepareVisible();
  bool fits = OVBaseViewController::LocalizeCheck();
  for (std::size_t i = 0; i < m_cells.size(); ++i) {
    if (!ControlFits(m_cells[i], m_texts.cells[i])) fits = false;
  }
  for (std::size_t i = 0; i < m_explanations.size(); ++i) {
    if (!ControlFits(m_explanations[i], m_texts.explanations[i])) fits = false;
  }
  return fits;
}

// ---- what to set up

OVSettingMenuViewController::OVSettingMenuViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVChoiceViewController(nifList, rightToLeft, kSettingMenuTexts) {
  SelectTag(1);
}

void OVSettingMenuViewController::PrepareVisible() {
  OVChoiceViewController::PrepareVisible();
  // Comes before the focus is set, since FirstKeyOwner() returns the checked button. A stored 1
  // selects tag 2, and 0 selects tag 1.
  SelectTag(NumberFromText(Text(GetOVEFW()->GetSetupValue(kSetupMenuType))) != 0 ? 2 : 1);
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

bool OVSettingMenuViewController::AcceptSettingValues() {
  if (!OVChoiceViewController::AcceptSettingValues()) return false;
  // Without a click nothing is written: a stored 5, shown as tag 2, stays 5 and does not become 1.
  if (!IsModify()) return true;
  return SetValue(kSetupMenuType, SelectedTag() == 1 ? "0" : "1");
}

// ---- memory-card share

OVStrageAttributeViewController::OVStrageAttributeViewController(OVEasyNIFList* nifList, bool rightToLeft)
    : OVChoiceViewController(nifList, rightToLeft, kStrageAttributeTexts) {
  // Read/write until the device says otherwise.
  SelectTag(1);
}

void OVStrageAttributeViewController::PrepareVisible() {
  OVChoiceViewController::PrepareVisible();
  const std::int64_t value = NumberFromText(Text(GetOVEFW()->GetSetupValue(kSetupAccessAttribute)));
  // The numbers run against the tags: 0 is read-only, tag 2, and 1 is read/write, tag 1. Another
  // number keeps the present selection.
  if (value == 0) SelectTag(2);
  if (value == 1) SelectTag(1);
  if (QWidget* owner = FirstKeyOwner()) owner->setFocus(Qt::OtherFocusReason);
}

bool OVStrageAttributeViewController::AcceptSettingValues() {
  if (!OVChoiceViewController::AcceptSettingValues()) return false;
  if (IsModify()) {
    // Network sharing is set first; if that is refused, the access attribute is not written. If
    // only the second is refused, the first has already been set.
    if (!SetValue(kSetupEnableMSNetwork, "1")) return false;
    if (!SetValue(kSetupAccessAttribute, SelectedTag() == 1 ? "1" : "0")) return false;
  }
  COVEFW& core = *GetOVEFW();
  // Read back from the framework and not from the buttons, so the properties are filled even when
  // nothing was clicked.
  SetPropertyValue("IsMSNetworkEnabled", platform::PropertyList(Text(core.GetSetupValue(kSetupEnableMSNetwork))));
  SetPropertyValue("AccessAttribute", platform::PropertyList(Text(core.GetSetupValue(kSetupAccessAttribute))));
  return true;
}

}  // namespace netsetup
