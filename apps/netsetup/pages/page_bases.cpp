/*
 * Each constructor builds a page in one order: BuildPageFrame fills the content view, the device
 * line and message are registered with the base controller, and the page's own control joins the
 * frame's column below them. On becoming visible, the picture and movie pages run the base class's
 * step, give the keyboard to the message and only then ask for their paths. The paths come from
 * virtual calls, which a constructor could not yet route to a concrete page's override.
 */
#include "apps/netsetup/pages/page_bases.h"

#include <QLabel>
#include <QVBoxLayout>

#include "apps/netsetup/controls/background_view.h"
#include "netsetup/framework/api/ovefw.h"

namespace netsetup {

// Without a framework object the result is an empty string, the same value as ImagePath and
// MoviePath give when a page does not override them.
static std::string FrameworkResource(const OVBaseViewController& page, const char* key) {
  const COVEFW* core = page.GetOVEFW();
  return core ? Text(core->GetResourceFilePath(key)) : std::string();
}

// ---- picture

OVImageBaseViewController::OVImageBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName,
                                                     bool withDeviceLine)
    : OVBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName, withDeviceLine)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  m_ibImageView = new ImagePicture(ContentView());
  m_ibImageView->setAlignment(Qt::AlignCenter);
  m_ibImageView->hide();
  m_frame.body->addWidget(m_ibImageView, 1);
  // The picture's stretch of 1 wins the free height over this spacer's 0. While the picture is
  // hidden the layout skips it, and the spacer takes the room and keeps the texts at the top.
  m_frame.body->addStretch(0);
}

void OVImageBaseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(m_frame.message);
  m_ibImageView->PrepareVisible(ImagePath(), ImageName());
}

std::string OVImageBaseViewController::ResourcePath(const char* key) const { return FrameworkResource(*this, key); }

// ---- movie

OVMovieBaseViewController::OVMovieBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName)
    : OVBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  m_ibCustomView = new OVMovieView(ContentView());
  m_ibCustomView->setMinimumSize(320, 180);
  m_frame.body->addWidget(m_ibCustomView, 1);
  m_AVView = std::make_unique<MoviePlayback>(m_ibCustomView);
}

OVMovieBaseViewController::~OVMovieBaseViewController() = default;

void OVMovieBaseViewController::Load() { m_AVView->Load(MoviePath()); }

void OVMovieBaseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(m_frame.message);
  // Covers a page that is shown without an earlier Load; after an earlier one this call changes
  // nothing.
  Load();
  m_AVView->PrepareVisible(MoviePath());
}

void OVMovieBaseViewController::PrepareInvisible() { m_AVView->PrepareInvisible(); }

std::string OVMovieBaseViewController::ResourcePath(const char* key) const { return FrameworkResource(*this, key); }

// ---- names and values

OVConfirmBaseViewController::OVConfirmBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName)
    : OVBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  m_ibTitleTF = new QLabel(ContentView());
  // By default QLabel guesses the format, so a title that looks like HTML would be drawn as
  // markup.
  m_ibTitleTF->setTextFormat(Qt::PlainText);
  m_ibTitleTF->setWordWrap(true);
  m_frame.body->addWidget(m_ibTitleTF);
  m_ibTableView = new NameValueTable(ContentView());
  m_frame.body->addWidget(m_ibTableView, 1);
}

// The keyboard goes to the table here, so this class does without TakeKeyboardWithMessage and
// needs no PrepareVisible of its own.
QWidget* OVConfirmBaseViewController::FirstKeyOwner() const { return m_ibTableView; }

void OVConfirmBaseViewController::AppendRow(const std::string& name, const std::string& value) {
  m_ibTableView->AppendRow(QText(name), QText(value));
}

void OVConfirmBaseViewController::AppendTextRow(const char* nameKey, const char* valueKey) {
  AppendRow(FrameworkString(nameKey), FrameworkString(valueKey));
}

}  // namespace netsetup
