// What every page of the wizard shares. A page is a plain object that owns one root view; the window controller makes
// one per page id, puts the root view of the current page into its content area and calls the page in a fixed order:
// PrepareVisible once it is in the window, the check before it is left, AcceptSettingValues (Next only), and
// PrepareInvisible before it is taken out.
//
// Pages and the window exchange values through the page's property dictionary, and talk otherwise only through
// notifications on the default centre. Main thread only.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "apps/netsetup/window/sheets.h"
#include "platform/core/api/property_list.h"

class COVEFW;

namespace netsetup {

class OVEasyNIFList;

// How a page is being left, for the check that runs first.
enum class ViewState : int { kNext = 1, kBack = 2, kEdit = 3 };

class OVBaseViewController {
 public:
  // Hears the page's answer to a check: whether it may be left.
  using CheckEnd = std::function<void(OVBaseViewController& page, bool result)>;

  explicit OVBaseViewController(OVEasyNIFList* nifList);
  virtual ~OVBaseViewController();
  OVBaseViewController(const OVBaseViewController&) = delete;
  OVBaseViewController& operator=(const OVBaseViewController&) = delete;

  void SetPageID(int pageID) { m_ePageID = pageID; }
  int PageID() const { return m_ePageID; }

  const platform::PropertyList& Property() const { return m_objProperty; }
  // Replaces the entries by those given; a key that they lack is gone afterwards.
  void SetProperty(const platform::PropertyList& property);
  // One entry of the property, replaced or added.
  void SetPropertyValue(const std::string& key, platform::PropertyList value);
  // The property's text under `key`; empty when there is none.
  std::string PropertyText(const std::string& key) const;

  void SetModify(bool modified) { m_bModifyFlag = modified; }
  bool IsModify() const { return m_bModifyFlag; }
  // Pages with controls override this and call the base first.
  virtual void SetEnabled(bool enabled) { m_bEnabledFlag = enabled; }
  bool IsEnabled() const { return m_bEnabledFlag; }

  QWidget* ContentView() const { return m_ibContentView.data(); }
  // Whether the root view is in a window.
  bool IsVisible() const;

  // Right after the root view was put into the window: the device line, the message and the first responder.
  virtual void PrepareVisible();
  // The control that takes the keyboard when the page is shown or a sheet has ended; none in the base.
  virtual QWidget* FirstKeyOwner() const { return nullptr; }

  // The check before the page is left by Next, Back or Edit. `end` replaces the end of an earlier check and hears
  // the page's answer, which may come later.
  void CheckBeforeNextChanging(CheckEnd end) { StartCheck(ViewState::kNext, std::move(end)); }
  void CheckBeforeBackChanging(CheckEnd end) { StartCheck(ViewState::kBack, std::move(end)); }
  void CheckBeforeEditChanging(CheckEnd end) { StartCheck(ViewState::kEdit, std::move(end)); }

  // Next only, after the check: the page stores its values and answers false to stay.
  virtual bool AcceptSettingValues() { return true; }
  // Before the root view is taken out of the window.
  virtual void PrepareInvisible() {}

  // The framework, through the device list's handle; null without a device list.
  COVEFW* GetOVEFW() const;
  OVEasyNIFList* NIFList() const { return m_objNIFList; }
  void SetNIFList(OVEasyNIFList* nifList) { m_objNIFList = nifList; }

  // Asks the window for help; the window has none to give.
  void ShowHelpWithInfo(const platform::PropertyList& info);

  // An alert over the window with one button "BUTTON_OK"; nothing at all (not even `end`) unless the page is visible.
  void ShowErrorMessage(const std::string& message, AlertEnd end = {});
  void ShowInformationalMessage(const std::string& message, AlertEnd end = {});

  // The manual set-up page tells where it stands among its own steps; other pages are neither.
  virtual bool isFirstPage() const { return false; }
  virtual bool isLastPage() const { return false; }
  virtual bool isEndPage() const { return false; }

  // ---- checking
  // Answers through PostCheckedResultForCheckableDelegate, at once or later; the base lets every page go.
  virtual void CheckBeforeChangingWithViewState(ViewState state);
  // Hands the answer to the end of the last check; nothing when there is none. The end stays for a later answer.
  void PostCheckedResultForCheckableDelegate(bool result);
  // A critical alert with the framework's reason for a refused value.
  void ShowErrorMessageForCheckedValue(const std::string& message);
  static platform::PropertyList MakeFailedInfoWithErrorCode(int code);
  void PostSetupFailedWithUserInfo(const platform::PropertyList& userInfo);

  // ---- localisation check: whether the page's texts fit their controls; each misfit's key goes to standard error
  virtual bool LocalizeCheck();
  virtual std::string PaneTitleID() const { return {}; }
  virtual std::string MessageTFID() const { return {}; }
  virtual bool IsUseablePrepareVisibleCall() const { return false; }
  // Whether the control's text fits it as the person sees it: laid out, as the loop would do next, before it is judged.
  static bool ControlSizeCheck(QWidget* control);
  // The same for any view: whether it needs more room than it has.
  static bool BoxSizeCheck(QWidget* view);
  // Whether a text needs more than `size`, wrapped to its width when `wraps`.
  static bool CellSizeCheck(const QWidget* control, const QString& text, bool wraps, QSize size);
  // One line with the key of a text that does not fit.
  static void LogLocalizeMisfit(const std::string& key);
  // Whether the control's text fits it, by ControlSizeCheck; when it does not, its key goes to the log.
  static bool ControlFits(QWidget* control, std::string_view key);
  // The same for each control of a page: whether all fit, with the key of every one that does not logged.
  static bool ControlsFit(std::initializer_list<std::pair<QWidget*, std::string_view>> controls);

 protected:
  // The optional line that names the chosen device, and the page's message; the page makes them in its layout.
  void SetNIFInfoField(QLabel* field) { m_ibNIFInfoTF = field; }
  void SetMessageField(QLabel* field) { m_ibMessageTF = field; }
  QLabel* NIFInfoField() const { return m_ibNIFInfoTF; }
  QLabel* MessageField() const { return m_ibMessageTF; }
  // The framework's text for the key, with "%PRODUCT%" made the product; the key itself without a framework.
  std::string FrameworkString(const char* key) const;

 private:
  void StartCheck(ViewState state, CheckEnd end);
  void ShowMessage(AlertStyle style, const std::string& message, AlertEnd end);

  QPointer<QWidget> m_ibContentView;  // the page's; deleted with it unless the window took it along
  QPointer<QLabel> m_ibNIFInfoTF;
  QPointer<QLabel> m_ibMessageTF;
  int m_ePageID = -1;
  platform::PropertyList m_objProperty;
  bool m_bModifyFlag = false;
  bool m_bEnabledFlag = false;
  OVEasyNIFList* m_objNIFList;
  CheckEnd m_checkEnd;
};

// The application's own localised text for the key (its Localizable.strings); the key itself when there is none.
std::string LocalizedString(const char* key);

}  // namespace netsetup
