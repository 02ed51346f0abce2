#include "apps/updatecenter/invitation_windows.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

#include "apps/updatecenter/invitation_sheets.h"
#include "platform/http/api/http.h"
#include "platform/ui/api/page_view.h"
#include "update/engine/api/environment.h"
#include "update/engine/api/invitation.h"
#include "update/engine/api/notifications.h"
#include "update/engine/api/server_access.h"
#include "update/engine/api/settings.h"
#include "update/engine/api/values.h"

namespace updatecenter {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Localized(std::string_view key) {
  const platform::BundlePtr bundle = update::ApplicationBundle();
  return bundle ? bundle->LocalizedString(key) : std::string(key);
}

// A pop-up whose items are filled when it first opens.
class LazyPopup : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> willPop;
  void showPopup() override {
    if (willPop) willPop();
    QComboBox::showPopup();
  }
};

// The questions of each page, top to bottom: radio groups, groups of check boxes (their heading's tag) and pop-ups.
enum class Kind { kMatrix, kBoxes, kPopup };
struct Question {
  int page;
  Kind kind;
  int tag;
};
constexpr Question kQuestions[] = {
    {0, Kind::kMatrix, 101}, {0, Kind::kMatrix, 201}, {1, Kind::kBoxes, 300},
    {1, Kind::kMatrix, 401}, {1, Kind::kPopup, 501},  {2, Kind::kBoxes, 600},
    {2, Kind::kPopup, 901},  {3, Kind::kMatrix, 701}, {3, Kind::kMatrix, 801},
};

class ResearchDialog : public QDialog, public ResearchSheetView {
 public:
  ResearchDialog(QWidget* parent, std::function<void(int)> ended)
      : QDialog(parent), logic_(*this, Localized), ended_(std::move(ended)) {
    setObjectName("researchSheet");
    setWindowTitle(Q(Localized("Invitation.Applet.Sheet.Title")));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    product_ = Label("productName");
    serial_ = Label("serialID");
    layout->addWidget(product_);
    layout->addWidget(serial_);
    pages_ = new QStackedWidget(this);
    pages_->addWidget(BuildWebPage());
    pages_->addWidget(BuildQuestionnaire());
    pages_->addWidget(BuildProgress());
    layout->addWidget(pages_, 1);
    auto* row = new QHBoxLayout();
    doNotShow_ = new QCheckBox(Q(Localized("Invitation.DoNotShowThisMessageAgain")), this);
    doNotShow_->setObjectName("doNotShowAgain");
    doNotShow_->setAccessibleName(doNotShow_->text());
    cancel_ = new QPushButton(this);
    cancel_->setObjectName("cancel");
    ok_ = new QPushButton(this);
    ok_->setObjectName("ok");
    ok_->setDefault(true);
    for (QPushButton* button : {cancel_, ok_}) button->setMinimumWidth(100);
    row->addWidget(doNotShow_);
    row->addStretch();
    row->addWidget(cancel_);
    row->addWidget(ok_);
    layout->addLayout(row);
    resize(640, 520);
    connect(ok_, &QPushButton::clicked, this, [this] { logic_.PushOK(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { logic_.PushCancel(); });
    connect(doNotShow_, &QCheckBox::clicked, this, [this] { logic_.PushDoNotShowThisMessageAgain(); });
    observers_.Add(std::string(update::note::kDownloadSoftwareDidUpdateProgress), [this](const auto& n) {
      const int percent = static_cast<int>(update::IntegerOf(n.userInfo, update::kDownloadProgressKey).value_or(0));
      const int step = percent - progressBar_->value() % 100;
      if (step > 0) progressBar_->setValue(progressBar_->value() + step);
    });
    observers_.Add(std::string(update::kInstallAppletDidStart), [this](const update::Notification&) {
      progressBar_->setRange(0, 0);
      progressText_->setText(Q(Localized("SheetDialog.Message.Installing")));
    });
    observers_.Add(std::string(update::kInstallAppletDidFinish), [this](const update::Notification&) {
      progressBar_->setRange(0, 100);
      progressBar_->setValue(100);
    });
  }

  void Show() {
    product_->setText(Q(logic_.ProductText()));
    serial_->setText(Q(logic_.SerialText()));
    product_->setVisible(!product_->text().isEmpty());
    serial_->setVisible(!serial_->text().isEmpty());
    shown_ = true;
    logic_.InitializeSetup();
    ResetQuestionnaire();
    show();
    raise();
    activateWindow();
  }

  void LoadView(int state) override {
    const ResearchSheet::Buttons buttons = logic_.ButtonsOf(state);
    if (buttons.ok) ok_->setText(Q(*buttons.ok));
    if (buttons.cancel) cancel_->setText(Q(*buttons.cancel));
    if (buttons.checkBoxHidden) doNotShow_->setHidden(*buttons.checkBoxHidden);
    for (QWidget* control :
         {static_cast<QWidget*>(ok_), static_cast<QWidget*>(cancel_), static_cast<QWidget*>(doNotShow_)}) {
      control->setEnabled(buttons.enabled);
    }
    pages_->setCurrentIndex(state);
    ok_->setFocus();
    if (state == 0) {
      web_->clear();
      // The page is fetched once the sheet is up; one that cannot be had closes the sheet.
      QTimer::singleShot(0, this, [this, url = logic_.InvitationURL()] { LoadPage(url); });
    } else if (state == 1) {
      ok_->setText(Q(logic_.QuestionnairePage().NextButtonTitle()));
      QuestionnaireDidChange();
    } else if (state == 2) {
      progressBar_->setRange(0, 100);
      progressBar_->setValue(0);
      progressText_->setText(Q(Localized("SheetDialog.Message.Downloading")));
    }
    for (QPushButton* button : {ok_, cancel_}) button->setAccessibleName(button->text());
  }

  void QuestionnaireDidChange() override {
    const Questionnaire& page = logic_.QuestionnairePage();
    if (tabs_->currentIndex() != page.CurrentTabViewItemIndex() ||
        !tabs_->currentWidget()->isAncestorOf(focusWidget())) {
      tabs_->setCurrentIndex(page.CurrentTabViewItemIndex());
      // A new page of questions starts at its first control.
      for (QWidget* child : tabs_->currentWidget()->findChildren<QWidget*>()) {
        if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()) {
          child->setFocus(Qt::TabFocusReason);
          break;
        }
      }
    }
    ok_->setEnabled(page.CanGoNextPage());
    cancel_->setText(Q(page.CancelButtonTitle()));
    cancel_->setAccessibleName(cancel_->text());
    pageIndex_->setText(Q(page.StringFromPageIndex()));
  }

  void CloseSheet(int code) override {
    if (!shown_) return;
    shown_ = false;
    hide();
    QTimer::singleShot(0, this, [this, code] { ended_(code); });
  }

 protected:
  // Closing the window declines, except while the research application is being installed.
  void reject() override {
    if (logic_.ViewState() != 2) CloseSheet(0);
  }

 private:
  QLabel* Label(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  }

  QWidget* BuildWebPage() {
    web_ = platform::NewPageView(this);
    web_->setObjectName("invitationPage");
    web_->setAccessibleName(Q(Localized("Invitation.Applet.Sheet.Title")));
    return web_;
  }

  void LoadPage(const std::string& url) {
    if (!shown_ || logic_.ViewState() != 0) return;
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    platform::http::Options options;
    options.timeout = std::chrono::seconds(30);
    const platform::http::Result reply = web ? platform::http::Get(url, options) : platform::http::Result{};
    // A reply that is no page (a transport failure or an error status) counts as a page that did not load.
    if (!web || !reply.Ok() || reply.response.status < 200 || reply.response.status >= 300) {
      update::WriteLog("Applet Invitation : the invitation page could not be loaded.");
      CloseSheet(-1);
      return;
    }
    web_->setHtml(QString::fromUtf8(reply.response.body.data(), static_cast<int>(reply.response.body.size())));
  }

  QWidget* BuildQuestionnaire() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* name = new QLabel(Q(Localized("Invitation.Applet.Questionair.Title")), page);
    name->setObjectName("questionnaireName");
    auto* title = new QLabel(Q(Localized("Invitation.Applet.Questionair.Message")), page);
    title->setObjectName("questionnaireMessage");
    title->setWordWrap(true);
    layout->addWidget(name);
    layout->addWidget(title);
    tabs_ = new QTabWidget(page);
    tabs_->setObjectName("questionnaire");
    tabs_->tabBar()->hide();
    QVBoxLayout* tabLayouts[4];
    for (int tab = 0; tab < 4; ++tab) {
      auto* holder = new QWidget(tabs_);
      tabLayouts[tab] = new QVBoxLayout(holder);
      tabs_->addTab(holder, QString::number(tab));
    }
    for (const Question& question : kQuestions) {
      QWidget* tab = tabs_->widget(question.page);
      if (question.kind == Kind::kMatrix) {
        tabLayouts[question.page]->addWidget(BuildMatrix(tab, question.tag));
      } else if (question.kind == Kind::kBoxes) {
        tabLayouts[question.page]->addWidget(BuildBoxes(tab, question.tag));
      } else {
        tabLayouts[question.page]->addLayout(BuildPopup(tab, question.tag));
      }
    }
    for (QVBoxLayout* tab : tabLayouts) tab->addStretch();
    layout->addWidget(tabs_, 1);
    pageIndex_ = new QLabel(page);
    pageIndex_->setObjectName("pageIndex");
    pageIndex_->setAlignment(Qt::AlignCenter);
    layout->addWidget(pageIndex_);
    return page;
  }

  QGroupBox* BuildMatrix(QWidget* tab, int matrix) {
    const Questionnaire& logic = logic_.QuestionnairePage();
    auto* box = new QGroupBox(Q(logic.LocalizedStringForTagID(matrix)), tab);
    auto* cells = new QGridLayout(box);
    auto* group = new QButtonGroup(box);
    int index = 0;
    for (int cell : Questionnaire::CellsOf(matrix)) {
      auto* radio = new QRadioButton(Q(logic.LocalizedStringForTagID(cell)), box);
      radio->setObjectName(QString("apt%1").arg(cell));
      radio->setAccessibleName(radio->text());
      group->addButton(radio, cell);
      cells->addWidget(radio, index / 3, index % 3);
      ++index;
    }
    connect(group, &QButtonGroup::idClicked, this, [this, matrix](int cell) {
      logic_.QuestionnairePage().SelectCell(matrix, cell);
      QuestionnaireDidChange();
    });
    groups_.push_back(group);
    return box;
  }

  QGroupBox* BuildBoxes(QWidget* tab, int heading) {
    const Questionnaire& logic = logic_.QuestionnairePage();
    auto* box = new QGroupBox(Q(logic.LocalizedStringForTagID(heading)), tab);
    auto* grid = new QGridLayout(box);
    const int count = heading == 300 ? 4 : 8;
    for (int index = 0; index < count; ++index) {
      const int tag = heading + 1 + index;
      auto* check = new QCheckBox(Q(logic.LocalizedStringForTagID(tag)), box);
      check->setObjectName(QString("apt%1").arg(tag));
      check->setAccessibleName(check->text());
      grid->addWidget(check, index / 2, index % 2);
      connect(check, &QCheckBox::toggled, this, [this, tag](bool on) {
        logic_.QuestionnairePage().SetChecked(tag, on);
        QuestionnaireDidChange();
      });
      boxes_.push_back(check);
    }
    return box;
  }

  QHBoxLayout* BuildPopup(QWidget* tab, int tag) {
    auto* row = new QHBoxLayout();
    // The pop-up's caption has the tag before its own.
    auto* label = new QLabel(Q(logic_.QuestionnairePage().LocalizedStringForTagID(tag - 1)), tab);
    auto* popup = new LazyPopup(tab);
    popup->setObjectName(QString("apt%1").arg(tag));
    popup->setAccessibleName(label->text());
    label->setBuddy(popup);
    popup->willPop = [this, popup, tag] {
      if (logic_.QuestionnairePage().PopupWillPop(tag)) FillPopup(*popup, tag);
    };
    connect(popup, &QComboBox::currentIndexChanged, this, [this, tag](int index) {
      if (filling_) return;
      logic_.QuestionnairePage().SelectPopupItem(tag, index);
      QuestionnaireDidChange();
    });
    row->addWidget(label);
    row->addWidget(popup, 1);
    popups_.push_back({popup, tag});
    return row;
  }

  void FillPopup(QComboBox& popup, int tag) {
    filling_ = true;
    popup.clear();
    for (const std::string& item : logic_.QuestionnairePage().PopupItems(tag)) popup.addItem(Q(item));
    popup.setCurrentIndex(logic_.QuestionnairePage().SelectedPopupIndex(tag));
    filling_ = false;
  }

  // Every control off and each pop-up back to its placeholder, as the questionnaire's own state now is.
  void ResetQuestionnaire() {
    for (QButtonGroup* group : groups_) {
      group->setExclusive(false);
      for (QAbstractButton* button : group->buttons()) button->setChecked(false);
      group->setExclusive(true);
    }
    for (QCheckBox* box : boxes_) {
      const QSignalBlocker quiet(box);
      box->setChecked(false);
    }
    for (const auto& [popup, tag] : popups_) FillPopup(*popup, tag);
    tabs_->setCurrentIndex(0);
  }

  QWidget* BuildProgress() {
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    progressText_ = new QLabel(page);
    progressText_->setObjectName("progressMessage");
    progressBar_ = new QProgressBar(page);
    progressBar_->setObjectName("progressBar");
    progressBar_->setAccessibleName("Progress");
    layout->addWidget(progressText_);
    layout->addWidget(progressBar_);
    layout->addStretch();
    return page;
  }

  ResearchSheet logic_;
  std::function<void(int)> ended_;
  update::ObserverSet observers_;
  bool shown_ = false;
  bool filling_ = false;
  QLabel* product_ = nullptr;
  QLabel* serial_ = nullptr;
  QStackedWidget* pages_ = nullptr;
  QTextBrowser* web_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  QLabel* pageIndex_ = nullptr;
  std::vector<QButtonGroup*> groups_;
  std::vector<QCheckBox*> boxes_;
  std::vector<std::pair<QComboBox*, int>> popups_;
  QLabel* progressText_ = nullptr;
  QProgressBar* progressBar_ = nullptr;
  QCheckBox* doNotShow_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

class RegistrationDialog : public QDialog {
 public:
  RegistrationDialog(QWidget* parent, std::function<void(int)> ended) : QDialog(parent), ended_(std::move(ended)) {
    setObjectName("registrationSheet");
    setWindowTitle(Q(Localized("Invitation.Nerova.Regist.Title")));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(Q(Localized("Invitation.Nerova.Regist.Title")), this);
    title->setObjectName("title");
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* message = new QLabel(Q(Localized("Invitation.Nerova.Message")), this);
    message->setObjectName("message");
    message->setWordWrap(true);
    models_ = new QComboBox(this);
    models_->setObjectName("models");
    models_->setAccessibleName("Model");
    serial_ = new QLabel(this);
    serial_->setObjectName("serialID");
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(models_);
    layout->addWidget(serial_);
    auto* row = new QHBoxLayout();
    auto* cancel = new QPushButton(Q(Localized("ProgressDialog.Buttom.Title.Cancel")), this);
    cancel->setObjectName("cancel");
    cancel->setAccessibleName(cancel->text());
    auto* ok = new QPushButton(Q(Localized("Invitation.Nerova.Regist.Button")), this);
    ok->setObjectName("ok");
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    row->addStretch();
    row->addWidget(cancel);
    row->addWidget(ok);
    layout->addLayout(row);
    resize(460, 220);
    connect(models_, &QComboBox::activated, this, [this] { ShowSerial(); });
    connect(ok, &QPushButton::clicked, this, [this] {
      RegistrationSheet::PushOK(models_->currentText().toStdString());
      Close(1);
    });
    connect(cancel, &QPushButton::clicked, this, [this] { Close(1); });
  }

  void Show() {
    models_->clear();
    for (const std::string& model : logic_.ModelList()) models_->addItem(Q(model));
    ShowSerial();
    shown_ = true;
    show();
    raise();
    activateWindow();
  }

 protected:
  void reject() override { Close(1); }

 private:
  void ShowSerial() {
    const std::string text = logic_.SerialText(models_->currentText().toStdString(), Localized);
    serial_->setText(Q(text));
    serial_->setVisible(!text.empty());
  }
  void Close(int code) {
    if (!shown_) return;
    shown_ = false;
    hide();
    QTimer::singleShot(0, this, [this, code] { ended_(code); });
  }

  RegistrationSheet logic_;
  std::function<void(int)> ended_;
  bool shown_ = false;
  QComboBox* models_ = nullptr;
  QLabel* serial_ = nullptr;
};

}  // namespace

struct InvitationWindows::Windows {
  QWidget* parent;
  std::function<void(int)> researchEnded, registrationEnded;
  // Made on first use and kept for the run.
  ResearchDialog* research = nullptr;
  RegistrationDialog* registration = nullptr;
};

InvitationWindows::InvitationWindows(QWidget* parent, std::function<void(int)> researchEnded,
                                     std::function<void(int)> registrationEnded)
    : windows_(new Windows{parent, std::move(researchEnded), std::move(registrationEnded)}) {}

InvitationWindows::~InvitationWindows() = default;

void InvitationWindows::ShowResearchSheet() {
  if (!windows_->research) windows_->research = new ResearchDialog(windows_->parent, windows_->researchEnded);
  windows_->research->Show();
}

void InvitationWindows::ShowRegistrationSheet() {
  if (!windows_->registration) {
    windows_->registration = new RegistrationDialog(windows_->parent, windows_->registrationEnded);
  }
  windows_->registration->Show();
}

}  // namespace updatecenter
