/*
 * Shows the licence as a picture in a scroll area, announces the user's consent and saves the PDF
 * on request. The constructor builds the controls and loads the picture, but the sheet is sized
 * only in the first PrepareVisible, from the viewport's width. The choice lives in the radio
 * buttons alone, and a click on one goes out as a notification. Saving passes from the panel to
 * its end handler and then to a short timer, and a cancelled panel ends it at the handler.
 */
#include "apps/netsetup/pages/wireless/license_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <chrono>

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/cell_check.h"
#include "apps/netsetup/pages/wireless/page_direction.h"
#include "apps/netsetup/window/page_notifications.h"
#include "apps/netsetup/window/property_keys.h"
#include "apps/netsetup/window/sheets.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/files.h"
#include "platform/events/api/notification_center.h"

namespace netsetup {
namespace {

using namespace std::chrono_literals;
constexpr int kInset = 10;
// The licence as a PDF of a few pages.
constexpr std::uint64_t kLicenceMostBytes = 32 << 20;

// Empty when there is no main bundle.
std::string ProgramResources() {
  const platform::BundlePtr bundle = platform::MainBundle();
  return bundle ? bundle->FolderPath(platform::BundleFolder::kResources) : std::string();
}

}  // namespace

// ---- the licence's sheet

OVLicenseView::OVLicenseView(QWidget* parent) : QWidget(parent) {
  // Qt does not clear an opaque widget before painting, so paintEvent has to fill the whole
  // rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
}

void OVLicenseView::SetImage(const QPixmap& image) {
  m_image = image;
  update();
}

int OVLicenseView::HeightForWidth(int width) const {
  // Without a picture the height is 0, and the division below never meets a zero width.
  if (m_image.isNull() || m_image.width() == 0) return 0;
  const int inner = std::max(0, width - 2 * kInset);
  // Multiplying first keeps the integer division from losing the proportions: an 800 by 1200
  // picture at width 420 has an inner width of 400 and gives 400 * 1200 / 800 + 20 = 620.
  return inner * m_image.height() / m_image.width() + 2 * kInset;
}

void OVLicenseView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  if (m_image.isNull()) return;
  // Top-left, scaled to fit the inner area in both directions and keeping its proportions.
  const QRect inner = rect().adjusted(kInset, kInset, -kInset, -kInset);
  // At the height from HeightForWidth the picture fills the inner area; at another size the
  // tighter direction decides and the rest stays white.
  const QSize size = m_image.size().scaled(inner.size(), Qt::KeepAspectRatio);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawPixmap(QRect(inner.topLeft(), size), m_image);
}

// ---- the step

OVLicenseViewController::OVLicenseViewController(OVEasyNIFList* nifList, std::string resources,
                                                 const std::string& layout)
    : OVBaseViewController(nifList), m_resources(resources.empty() ? ProgramResources() : std::move(resources)) {
  QWidget* view = ContentView();
  LayInPageDirection(view, layout, "LicenseView");
  SetPropertyValue(PROPKEY_PaneTitle, platform::PropertyList(FrameworkString("TITLE_LISENCE")));
  SetPropertyValue(PROPKEY_DisplayMessage, platform::PropertyList(FrameworkString("TEXT_LISENCE_1")));

  auto* message = new QLabel(view);
  message->setWordWrap(true);
  SetMessageField(message);
  m_ibMessage2TF = new QLabel(QString::fromStdString(FrameworkString("TEXT_LISENCE_2")), view);
  m_ibMessage2TF->setWordWrap(true);

  m_ibScrollView = new QScrollArea(view);
  m_ibScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The bar is always there, so the viewport's width does not change once the sheet gets its
  // height, and the width measured in PrepareVisible stays right.
  m_ibScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_ibScrollView->setFocusPolicy(Qt::StrongFocus);
  m_ibScrollView->setAccessibleName(QString::fromStdString(FrameworkString("TITLE_LISENCE")));
  // Made without a parent because setWidget hands it to the scroll area, which then owns it.
  m_ibLicenseView = new OVLicenseView;
  m_ibLicenseView->SetImage(QPixmap(QString::fromStdString(m_resources + "/LA.png")));
  m_ibScrollView->setWidget(m_ibLicenseView);
  // The scroll area must leave the sheet's size alone, or it would override the one that
  // PrepareVisible gives.
  m_ibScrollView->setWidgetResizable(false);

  m_ibSaveLicenseBtn = new QPushButton(QString::fromStdString(FrameworkString("BUTTON_SAVE")), view);
  // The ampersand only marks the shortcut letter, so it is taken out of the name that a screen
  // reader speaks.
  m_ibSaveLicenseBtn->setAccessibleName(m_ibSaveLicenseBtn->text().remove('&'));
  // Having the focus must not make this button the default one that Return presses in a dialog.
  m_ibSaveLicenseBtn->setAutoDefault(false);

  auto* agree = new QRadioButton(QString::fromStdString(FrameworkString("RADIO_AGREE")), view);
  auto* disagree = new QRadioButton(QString::fromStdString(FrameworkString("RADIO_NOTAGREE")), view);
  m_ibConsentRadioMtx = new QButtonGroup(view);
  // The tags serve as button ids, which idClicked passes on to ActConsentRadioMtx.
  m_ibConsentRadioMtx->addButton(agree, kAgree);
  m_ibConsentRadioMtx->addButton(disagree, kDisagree);
  for (QRadioButton* cell : {agree, disagree}) cell->setAccessibleName(cell->text().remove('&'));

  auto* consent = new QHBoxLayout;
  consent->addWidget(agree);
  consent->addWidget(disagree);
  consent->addStretch(1);
  consent->addWidget(m_ibSaveLicenseBtn);
  auto* column = new QVBoxLayout(view);
  column->addWidget(message);
  // The stretch gives spare height to the licence, while the texts and buttons keep theirs.
  column->addWidget(m_ibScrollView, 1);
  column->addWidget(m_ibMessage2TF);
  column->addLayout(consent);
  // The save button was made before the radio buttons, so without these calls Tab would reach it
  // ahead of them.
  QWidget::setTabOrder(m_ibScrollView, agree);
  QWidget::setTabOrder(agree, disagree);
  QWidget::setTabOrder(disagree, m_ibSaveLicenseBtn);

  // idClicked answers clicks, not a state set from code. With the view as context, both
  // connections end when the view is destroyed.
  QObject::connect(m_ibConsentRadioMtx, &QButtonGroup::idClicked, view, [this](int tag) { ActConsentRadioMtx(tag); });
  QObject::connect(m_ibSaveLicenseBtn, &QPushButton::clicked, view, [this] { ActSaveLicenseBtn(); });
}

void OVLicenseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  if (!m_bFitted && !m_ibLicenseView->Image().isNull()) {
    // Once: the whole width of the area, the height the picture needs, scrolled to the top of the text.
    const int width = m_ibScrollView->viewport()->width();
    m_ibLicenseView->resize(width, m_ibLicenseView->HeightForWidth(width));
    m_ibScrollView->verticalScrollBar()->setValue(0);
  }
  // Set even without a picture. On later visits the sheet keeps its size and the reader's place in
  // the text.
  m_bFitted = true;
}

QWidget* OVLicenseViewController::FirstKeyOwner() const { return m_ibScrollView; }

void OVLicenseViewController::ActConsentRadioMtx(int tag) {
  platform::PropertyList info;
  // The value is true for kAgree and false for any other tag.
  info.Set("ChangeLisenseAgreement", platform::PropertyList(tag == kAgree));
  platform::NotificationCenter::Default().Post(OVLicenseAgreementChangeNotification, nullptr, info);
}

void OVLicenseViewController::ActSaveLicenseBtn() {
  CallerRunSavePanelSheet(
      ContentView(), "pdf",
      [this](int returnCode, const std::string& path) { LicenseSavePanelDidEnd(returnCode, path); },
      FrameworkString("SAVEFILE_NAME"));
}

void OVLicenseViewController::LicenseSavePanelDidEnd(int returnCode, const std::string& path) {
  if (returnCode != kSavePanelOK || path.empty()) return;
  // The panel has gone before the file is written.
  m_saveTimer = std::make_unique<platform::Timer>(50ms, 0ms, [this, path] { SaveLicenseFileForTimer(path); });
}

void OVLicenseViewController::SaveLicenseFileForTimer(const std::string& path) {
  m_saveTimer.reset();
  // A licence that cannot be read or written leaves no file; nothing is said of it.
  const platform::Result<platform::Bytes> licence =
      platform::ReadFile(platform::FileRef(m_resources + "/LA.pdf"), kLicenceMostBytes);
  if (!licence) return;
  (void)platform::SaveFile(platform::FileRef(path), *licence);
}

bool OVLicenseViewController::LocalizeCheck() {
  bool fits = OVBaseViewController::LocalizeCheck();
  // A misfit only clears the flag instead of returning, so the checks that follow still run and
  // each radio button that does not fit is logged.
  if (!ControlsFit({{m_ibMessage2TF, "TEXT_LISENCE_2"}, {m_ibSaveLicenseBtn, "BUTTON_SAVE"}})) fits = false;
  for (const auto& [tag, key] : {std::pair{kAgree, "RADIO_AGREE"}, std::pair{kDisagree, "RADIO_NOTAGREE"}}) {
    if (!RadioCellFits(m_ibConsentRadioMtx->button(tag))) {
      LogLocalizeMisfit(key);
      fits = false;
    }
  }
  return fits;
}

}  // namespace netsetup
