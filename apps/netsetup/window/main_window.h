// The wizard's window: the step band down its leading side (five step titles in white on the drawn background, each
// with its state picture), the page's title line, the page itself, and the button row, ordered by role as the desktop
// orders a dialog's buttons. Its File menu has Close and Quit. The window holds no logic: what its buttons, keys and
// menu items mean is its delegate's.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <string>
#include <string_view>

#include "apps/netsetup/controls/background_view.h"
#include "platform/core/api/bundle.h"

namespace netsetup {

class OVMainWindowDelegate {
 public:
  // Whether closing or quitting is allowed now (the menu items follow it).
  virtual bool ShouldClose() = 0;
  // The close button or Close was used; the window closes only when CloseForGood is called.
  virtual void WindowShouldClose() = 0;
  virtual void QuitRequested() = 0;
  virtual void WindowWillClose() = 0;
  virtual void WindowDidEndSheet() = 0;
  virtual void ActNextBtn() = 0;
  virtual void ActBackBtn() = 0;
  virtual void ActEditBtn() = 0;
  virtual void ActSkipBtn() = 0;
  virtual void ActCancelBtn() = 0;
  virtual void ActHelpBtn() = 0;

 protected:
  ~OVMainWindowDelegate() = default;
};

class OVMainWindow : public QMainWindow {
 public:
  static constexpr int kSteps = 5;

  OVMainWindow(OVMainWindowDelegate& delegate, bool rightToLeft);

  OVBackgroundView* StepPane() const { return m_ibStepPaneView; }
  // Draws the picture over the band's dark fill; the band stays as it was when the file cannot be read.
  void SetStepPaneImage(const QString& path);
  // Dark enough that the white step titles stand out on it whatever the picture leaves of it.
  static QColor StepPaneFill() { return QColor(0x1d, 0x3a, 0x5c); }
  QLabel* StepTitle(int category) const { return m_ibStepPaneTF.at(category); }
  QLabel* StepImage(int category) const { return m_ibStepImageView.at(category); }
  QLabel* TitlePane() const { return m_ibTitlePaneTF; }
  QWidget* ContentView() const { return m_ibContentView; }
  QPushButton* NextButton() const { return m_ibNextBtn; }
  QPushButton* BackButton() const { return m_ibBackBtn; }
  QPushButton* EditButton() const { return m_ibEditBtn; }
  QPushButton* SkipButton() const { return m_ibSkipBtn; }
  QPushButton* CancelButton() const { return m_ibCancelBtn; }
  QPushButton* HelpButton() const { return m_ibHelpBtn; }
  QProgressBar* WaitProgressIndicator() const { return m_ibWaitProgressIndicator; }
  QAction* CloseAction() const { return m_closeAction; }
  QAction* QuitAction() const { return m_quitAction; }

  // Puts the page's root view into the content area, or takes it out again (it is then nobody's child).
  void ShowPageView(QWidget* root);
  void RemovePageView(QWidget* root);
  // Lays the window out at once.
  void Relayout();

  // Whether the close button may be used; with false it does nothing.
  void SetCloseButtonEnabled(bool enabled) { m_closeButtonEnabled = enabled; }
  bool IsCloseButtonEnabled() const { return m_closeButtonEnabled; }
  // Closes the window for good, past its delegate.
  void CloseForGood();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildMenu();
  void RefreshMenu();

  OVMainWindowDelegate& m_delegate;
  OVBackgroundView* m_ibStepPaneView;
  std::array<QLabel*, kSteps> m_ibStepPaneTF{};
  std::array<QLabel*, kSteps> m_ibStepImageView{};
  QLabel* m_ibTitlePaneTF;
  QWidget* m_ibContentView;
  QPushButton* m_ibNextBtn;
  QPushButton* m_ibBackBtn;
  QPushButton* m_ibEditBtn;
  QPushButton* m_ibSkipBtn;
  QPushButton* m_ibCancelBtn;
  QPushButton* m_ibHelpBtn;
  QProgressBar* m_ibWaitProgressIndicator;
  QAction* m_closeAction = nullptr;
  QAction* m_quitAction = nullptr;
  bool m_closeButtonEnabled = true;
  bool m_closingForGood = false;
};

}  // namespace netsetup

namespace netsetup {
// Sets a control's text and the accessible name that a screen reader says for it (the text without its mnemonic).
void SetControlTitle(QPushButton* button, const std::string& title);
void SetControlTitle(QLabel* label, const std::string& title);

// Gives a menu, its items and their submenus, or every menu of a menu bar, the texts of the bundle's table, each
// looked up by its current text; a text that the table lacks stays. Nothing without a bundle or a menu.
void LocalizeMenu(const platform::Bundle* bundle, QMenu* menu, std::string_view table);
void LocalizeMenu(const platform::Bundle* bundle, QMenuBar* menuBar, std::string_view table);
}  // namespace netsetup
