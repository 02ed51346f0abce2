// The bases of the pages that show a picture, a looping movie, a guide page or a read-only table of names and values.
// Each makes its one control as a child of the page's root view, for the concrete page to place in its layout, and
// does its part after the common preparation of every page; a concrete page only names its picture, movie, address
// or rows.
#pragma once

#include <QLabel>
#include <memory>
#include <string>

#include "apps/netsetup/controls/background_view.h"
#include "apps/netsetup/controls/view_bases.h"
#include "apps/netsetup/window/base_view_controller.h"

namespace netsetup {

// Firewall, switch-connection and guide pages.
class OVImageBaseViewController : public OVBaseViewController {
 public:
  // `resources` is where a picture is looked up by name: the program's resources by default.
  explicit OVImageBaseViewController(OVEasyNIFList* nifList, std::string resources = {});

  // A file to show; when empty, the resource of this name ("LA.png"). Neither in the base.
  virtual std::string ImagePath() const { return {}; }
  virtual std::string ImageName() const { return {}; }

  void PrepareVisible() override;

 protected:
  ImagePicture* ImageView() const { return m_ibImageView; }

 private:
  ImagePicture* m_ibImageView;
};

// Search, sending, waiting and cable-less pages. The movie plays through the SetupMovie bundle among the program's
// plug-ins; without it the page shows none.
class OVMovieBaseViewController : public OVBaseViewController {
 public:
  // `plugIns` is the folder that holds the movie bundle: the program's plug-ins by default.
  explicit OVMovieBaseViewController(OVEasyNIFList* nifList, std::string plugIns = {});

  // The movie file: the framework's path of the page's movie. None in the base.
  virtual std::string MoviePath() const { return {}; }

  // Takes the page's movie; the window does so for the search page as soon as it is made, the others load on their
  // first showing. Only the first load counts.
  void Load();
  void PrepareVisible() override;    // then plays from the start
  void PrepareInvisible() override;  // stops and hides the movie

 protected:
  OVMovieView* MovieView() const { return m_ibCustomView; }

 private:
  OVMovieView* m_ibCustomView;
  std::unique_ptr<MoviePlayback> m_AVView;
};

// Cable-less operation, Wi-Fi set-up and manual cable-less pages: a local guide page, read again each time the page
// is shown.
class OVWebBaseViewController : public OVBaseViewController {
 public:
  // `opener` takes the links that leave the guide: the desktop's opener by default.
  explicit OVWebBaseViewController(OVEasyNIFList* nifList, GuideBrowser::Opener opener = {});

  // The page's address, a file URL or path; none in the base, which hides the guide.
  virtual std::string URL() const { return {}; }

  void PrepareVisible() override;

 protected:
  GuideBrowser* WebView() const { return m_ibWebView; }

 private:
  GuideBrowser* m_ibWebView;
};

// Confirmation, current-connection and diagnosis pages: a title line above a table of names and values, which
// the page clears, fills and reloads.
class OVConfirmBaseViewController : public OVBaseViewController {
 public:
  explicit OVConfirmBaseViewController(OVEasyNIFList* nifList);

 protected:
  QLabel* TitleField() const { return m_ibTitleTF; }
  NameValueTable* TableView() const { return m_ibTableView; }

 private:
  QLabel* m_ibTitleTF;
  NameValueTable* m_ibTableView;
};

}  // namespace netsetup
