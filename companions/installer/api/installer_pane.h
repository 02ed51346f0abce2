// A pane of the installer: a page that a package brings, shown in the installer's window between Back and
// Continue. The installer calls the events in this order as the person enters and leaves it.
#pragma once

#include <string>

class QWidget;

namespace installer {

enum class PaneDirection { kForward, kBackward };

class InstallerPane;

// The part of the installer that the package's panes belong to.
class InstallerSection {
 public:
  virtual ~InstallerSection() = default;
  // The pane that shows now.
  virtual InstallerPane* ActivePane() = 0;
  // The pane's Back state changed: the window follows it while that pane shows.
  virtual void PreviousEnabledChanged(InstallerPane* pane) = 0;
};

class InstallerPane {
 public:
  explicit InstallerPane(InstallerSection* section) : section_(section) {}
  virtual ~InstallerPane() = default;
  InstallerPane(const InstallerPane&) = delete;
  InstallerPane& operator=(const InstallerPane&) = delete;

  InstallerSection* section() const { return section_; }
  InstallerPane* activePane() const { return section_ ? section_->ActivePane() : nullptr; }

  // Whether Back is enabled while this pane shows; disabled until a pane says otherwise.
  void setPreviousEnabled(bool enabled) {
    previousEnabled_ = enabled;
    if (section_) section_->PreviousEnabledChanged(this);
  }
  bool previousEnabled() const { return previousEnabled_; }

  virtual void willEnterPane(PaneDirection) {}
  virtual void didEnterPane(PaneDirection) {}
  // False keeps the person on the pane.
  virtual bool shouldExitPane(PaneDirection) { return true; }
  virtual void willExitPane(PaneDirection) {}
  // Called once the section shows the pane that comes next, so that activePane() is that one.
  virtual void didExitPane(PaneDirection) {}
  // True when the pane has gone back by itself, so that the installer does not.
  virtual bool gotoPreviousPane() { return false; }

  virtual std::string title() const { return {}; }
  // What the pane shows, owned by the pane.
  virtual QWidget* contentView() = 0;

 private:
  InstallerSection* section_;
  bool previousEnabled_ = false;
};

// A pane bundle's export, which makes its pane for a section; the installer owns what it answers (null: no pane).
inline constexpr char kPaneMakeInstanceEntry[] = "InstallerPaneMakeInstance";
using PaneMakeInstance = InstallerPane*(InstallerSection* section);

}  // namespace installer
