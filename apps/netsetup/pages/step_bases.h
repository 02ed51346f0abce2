// The picture, movie and table pages of the steps, on the wizard's page bases: each lays its control out below the
// device line and the message, and lets the message take the keyboard where the page has no control of its own.
#pragma once

#include <string>

#include "apps/netsetup/page_bases/page_bases.h"
#include "apps/netsetup/pages/page_support.h"

class QLabel;

namespace netsetup {

// The framework's file for a resource key; empty when it has none.
std::string FrameworkResource(const OVBaseViewController& page, const char* key);

class OVStepImagePage : public OVImageBaseViewController {
 public:
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return m_frame.message; }
  using OVImageBaseViewController::ImageView;

 protected:
  OVStepImagePage(OVEasyNIFList* nifList, const std::string& layoutName);
  std::string ResourcePath(const char* key) const { return FrameworkResource(*this, key); }

  PageFrame m_frame;
};

class OVStepMoviePage : public OVMovieBaseViewController {
 public:
  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override { return m_frame.message; }
  using OVMovieBaseViewController::MovieView;

 protected:
  OVStepMoviePage(OVEasyNIFList* nifList, const std::string& layoutName);
  std::string ResourcePath(const char* key) const { return FrameworkResource(*this, key); }

  PageFrame m_frame;
};

class OVStepTablePage : public OVConfirmBaseViewController {
 public:
  QWidget* FirstKeyOwner() const override { return TableView(); }
  using OVConfirmBaseViewController::TableView;
  using OVConfirmBaseViewController::TitleField;

 protected:
  OVStepTablePage(OVEasyNIFList* nifList, const std::string& layoutName);
  void ClearRows() { TableView()->Clear(); }
  void AppendRow(const std::string& name, const std::string& value);
  // A row whose name and value are both framework texts.
  void AppendTextRow(const char* nameKey, const char* valueKey);

  PageFrame m_frame;
};

}  // namespace netsetup
