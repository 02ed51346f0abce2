#include "apps/netsetup/pages/step_bases.h"

#include <QLabel>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "netsetup/framework/api/ovefw.h"

namespace netsetup {

std::string FrameworkResource(const OVBaseViewController& page, const char* key) {
  const COVEFW* core = page.GetOVEFW();
  if (core == nullptr) return {};
  // The framework answers a key it has no file for with the key itself, which is no path of ours: only a file that
  // is there to be read counts.
  const std::filesystem::path path(Text(core->GetResourceFilePath(key)));
  std::error_code error;
  if (!path.is_absolute() || !std::filesystem::is_regular_file(path, error)) return {};
  return path.string();
}

// ---- picture

OVStepImagePage::OVStepImagePage(OVEasyNIFList* nifList, const std::string& layoutName)
    : OVImageBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  ImageView()->setAlignment(Qt::AlignCenter);
  ImageView()->hide();
  m_frame.body->addWidget(ImageView(), 1);
  m_frame.body->addStretch(0);
}

void OVStepImagePage::PrepareVisible() {
  OVImageBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(m_frame.message);
}

// ---- movie

OVStepMoviePage::OVStepMoviePage(OVEasyNIFList* nifList, const std::string& layoutName)
    : OVMovieBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  MovieView()->setMinimumSize(320, 180);
  m_frame.body->addWidget(MovieView(), 1);
}

void OVStepMoviePage::PrepareVisible() {
  OVMovieBaseViewController::PrepareVisible();
  TakeKeyboardWithMessage(m_frame.message);
}

// ---- names and values

OVStepTablePage::OVStepTablePage(OVEasyNIFList* nifList, const std::string& layoutName)
    : OVConfirmBaseViewController(nifList), m_frame(BuildPageFrame(ContentView(), layoutName)) {
  SetNIFInfoField(m_frame.nifInfo);
  SetMessageField(m_frame.message);
  TitleField()->setTextFormat(Qt::PlainText);
  m_frame.body->addWidget(TitleField());
  m_frame.body->addWidget(TableView(), 1);
}

void OVStepTablePage::AppendRow(const std::string& name, const std::string& value) {
  TableView()->AppendRow(QText(name), QText(value));
}

void OVStepTablePage::AppendTextRow(const char* nameKey, const char* valueKey) {
  AppendRow(FrameworkString(nameKey), FrameworkString(valueKey));
}

}  // namespace netsetup
