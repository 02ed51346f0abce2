/*
 * Each constructor makes the page's control under the root view. Each showing runs the common
 * preparation and then asks the concrete page, through a virtual function, what to hand to that
 * control. On leaving, too, the common part runs first, before the movie stops. The confirmation
 * base makes only its title and table and leaves filling them to the page.
 */
#include "apps/netsetup/page_bases/page_bases.h"

#include <utility>

namespace netsetup {

OVImageBaseViewController::OVImageBaseViewController(OVEasyNIFList* nifList, std::string resources)
    : OVBaseViewController(nifList), m_ibImageView(new ImagePicture(ContentView(), std::move(resources))) {}

void OVImageBaseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  m_ibImageView->PrepareVisible(ImagePath(), ImageName());
}

// The movie area is declared before the playback in the class, so it exists by the time the
// playback takes its pointer.
OVMovieBaseViewController::OVMovieBaseViewController(OVEasyNIFList* nifList, std::string plugIns)
    : OVBaseViewController(nifList),
      m_ibCustomView(new OVMovieView(ContentView())),
      m_AVView(std::make_unique<MoviePlayback>(m_ibCustomView, std::move(plugIns))) {}

void OVMovieBaseViewController::Load() { m_AVView->Load(MoviePath()); }

void OVMovieBaseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  m_AVView->PrepareVisible(MoviePath());
}

void OVMovieBaseViewController::PrepareInvisible() {
  OVBaseViewController::PrepareInvisible();
  m_AVView->PrepareInvisible();
}

OVWebBaseViewController::OVWebBaseViewController(OVEasyNIFList* nifList, GuideBrowser::Opener opener)
    : OVBaseViewController(nifList), m_ibWebView(new GuideBrowser(ContentView(), std::move(opener))) {}

void OVWebBaseViewController::PrepareVisible() {
  OVBaseViewController::PrepareVisible();
  m_ibWebView->PrepareVisible(URL());
}

OVConfirmBaseViewController::OVConfirmBaseViewController(OVEasyNIFList* nifList)
    : OVBaseViewController(nifList),
      m_ibTitleTF(new QLabel(ContentView())),
      m_ibTableView(new NameValueTable(ContentView())) {
  m_ibTitleTF->setWordWrap(true);
  m_ibTitleTF->setBuddy(m_ibTableView);
}

}  // namespace netsetup
