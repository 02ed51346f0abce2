// The page kinds beneath the concrete steps: a page with a picture, a page with a looping movie, and a page with a
// read-only table of names and values. A concrete page names its picture, movie or rows; the controls themselves
// come from the wizard's controls.
#pragma once

#include <memory>
#include <string>

#include "apps/netsetup/controls/view_bases.h"
#include "apps/netsetup/pages/page_support.h"
#include "apps/netsetup/window/base_view_controller.h"

class QLabel;

namespace netsetup {

class OVImageBaseViewController : public OVBaseViewController {
 public:
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return m_frame.message; }
  ImagePicture* ImageView() const { return m_ibImageView; }

 protected:
  // The picture goes below the message, or where the page puts it.
  OVImageBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName, bool withDeviceLine = true);
  virtual std::string ImagePath() const { return {}; }
  virtual std::string ImageName() const { return {}; }
  // The framework's file for a resource key; empty when it has none.
  std::string ResourcePath(const char* key) const;

  PageFrame m_frame;
  ImagePicture* m_ibImageView;
};

class OVMovieBaseViewController : public OVBaseViewController {
 public:
  ~OVMovieBaseViewController() override;
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return m_frame.message; }
  void PrepareInvisible() override;
  // Hands the movie to the player; only the first call counts.
  void Load();
  OVMovieView* MovieView() const { return m_ibCustomView; }

 protected:
  OVMovieBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName);
  virtual std::string MoviePath() const { return {}; }
  std::string ResourcePath(const char* key) const;

  PageFrame m_frame;
  OVMovieView* m_ibCustomView;
  std::unique_ptr<MoviePlayback> m_AVView;
};

class OVConfirmBaseViewController : public OVBaseViewController {
 public:
  QWidget* FirstKeyOwner() const override;
  NameValueTable* TableView() const { return m_ibTableView; }
  QLabel* TitleField() const { return m_ibTitleTF; }

 protected:
  OVConfirmBaseViewController(OVEasyNIFList* nifList, const std::string& layoutName);
  void ClearRows() { m_ibTableView->Clear(); }
  void AppendRow(const std::string& name, const std::string& value);
  // A row whose name and value are both framework texts.
  void AppendTextRow(const char* nameKey, const char* valueKey);

  PageFrame m_frame;
  QLabel* m_ibTitleTF;
  NameValueTable* m_ibTableView;
};

}  // namespace netsetup
