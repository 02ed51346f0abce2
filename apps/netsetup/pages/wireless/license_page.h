// The licence step: the licence shown as its picture at the width of a scrolling area, a choice to agree or not
// (none at first), and a button that saves the licence's PDF where the user says.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <memory>
#include <string>

#include "apps/netsetup/window/base_view_controller.h"
#include "platform/events/api/run_loop.h"

namespace netsetup {

// A white sheet that holds the licence's picture 10 points in from each edge, as wide as the sheet allows.
class OVLicenseView : public QWidget {
 public:
  explicit OVLicenseView(QWidget* parent = nullptr);
  const QPixmap& Image() const { return m_image; }
  void SetImage(const QPixmap& image);
  // The height that shows the whole picture at the given width.
  int HeightForWidth(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap m_image;
};

class OVLicenseViewController : public OVBaseViewController {
 public:
  enum Tag : int { kDisagree = 0, kAgree = 1 };

  // `resources` holds "LA.png" and "LA.pdf": the program's resources by default.
  explicit OVLicenseViewController(OVEasyNIFList* nifList, std::string resources = {}, const std::string& layout = {});

  void PrepareVisible() override;
  QWidget* FirstKeyOwner() const override;
  std::string PaneTitleID() const override { return "TITLE_LISENCE"; }
  std::string MessageTFID() const override { return "TEXT_LISENCE_1"; }
  bool LocalizeCheck() override;

  void ActConsentRadioMtx(int tag);
  void ActSaveLicenseBtn();

  QButtonGroup* ConsentRadio() const { return m_ibConsentRadioMtx; }
  QPushButton* SaveButton() const { return m_ibSaveLicenseBtn; }
  QScrollArea* ScrollView() const { return m_ibScrollView; }
  OVLicenseView* LicenseView() const { return m_ibLicenseView; }

 private:
  void LicenseSavePanelDidEnd(int returnCode, const std::string& path);
  void SaveLicenseFileForTimer(const std::string& path);

  std::string m_resources;
  QLabel* m_ibMessage2TF;
  QScrollArea* m_ibScrollView;
  OVLicenseView* m_ibLicenseView;
  QButtonGroup* m_ibConsentRadioMtx;
  QPushButton* m_ibSaveLicenseBtn;
  bool m_bFitted = false;
  std::unique_ptr<platform::Timer> m_saveTimer;
};

}  // namespace netsetup
