// Two pages of two radio buttons whose choice goes into a framework setup value when the person goes on: what to
// set up (the device's network and this computer, or the computer only), and how the device's memory card is shared
// on the network.
#pragma once

#include <array>

#include "apps/netsetup/pages/page_support.h"
#include "apps/netsetup/window/base_view_controller.h"

class QButtonGroup;
class QLabel;
class QRadioButton;

namespace netsetup {

// Two radio cells, tags 1 and 2, each with its explanation below it.
class OVChoiceViewController : public OVBaseViewController {
 public:
  struct Texts {
    const char* layout;
    const char* title;
    const char* message;  // none: an empty key
    std::array<const char*, 2> cells;
    std::array<const char*, 2> explanations;
  };

  QWidget* FirstKeyOwner() const override;
  bool LocalizeCheck() override;
  std::string PaneTitleID() const override { return m_texts.title; }
  std::string MessageTFID() const override { return m_texts.message; }
  QRadioButton* Cell(int tag) const { return m_cells.at(static_cast<std::size_t>(tag - 1)); }
  int SelectedTag() const;

 protected:
  OVChoiceViewController(OVEasyNIFList* nifList, bool rightToLeft, const Texts& texts);
  void SelectTag(int tag);
  // Sets the value, or shows the framework's reason and answers false.
  bool SetValue(const char* name, const char* value);

 private:
  Texts m_texts;
  QButtonGroup* m_group;
  std::array<QRadioButton*, 2> m_cells;
  std::array<QLabel*, 2> m_explanations;
};

inline constexpr char kSetupMenuType[] = "EFW.SEQMNG.SetupMenuType";
inline constexpr char kSetupAccessAttribute[] = "OVPC.05_0013.ShaerdStorageNum.0.AccessAttribute";
inline constexpr char kSetupEnableMSNetwork[] = "OVPC.00_0040_41.EnableMSNetwork";

class OVSettingMenuViewController final : public OVChoiceViewController {
 public:
  OVSettingMenuViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool AcceptSettingValues() override;
};

class OVStrageAttributeViewController final : public OVChoiceViewController {
 public:
  OVStrageAttributeViewController(OVEasyNIFList* nifList, bool rightToLeft);
  void PrepareVisible() override;
  bool AcceptSettingValues() override;
  void CheckBeforeChangingWithViewState(ViewState) override { PostCheckedResultForCheckableDelegate(true); }
};

}  // namespace netsetup
