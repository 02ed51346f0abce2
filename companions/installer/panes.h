// A package's own panes, which the installer shows after it has installed the package, and the section that walks
// them with Back and Continue. No Qt here: the window only shows what the section tells it.
//
// Leaving one pane for another, the section calls, in this order: shouldExitPane on the pane shown (false keeps it),
// willExitPane on it, willEnterPane on the next one; then it shows that one, calls didExitPane on the pane that was
// left (whose activePane() is now the next one) and didEnterPane on the next one, which so has the last word on its
// own Back state. Back asks gotoPreviousPane first: a pane that answers true has gone back by itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "companions/installer/api/installer_pane.h"
#include "platform/core/api/bundle.h"

namespace installer {

// The file among the package's resources that lists its panes.
inline constexpr char kPaneListFile[] = "Panes.plist";

// The bundles that "Panes.plist" in `resources` lists under "Panes", in order, as paths. Entries that are no plain
// relative path to a folder inside `resources` (absolute, with "..", or leading out through a link) are left out.
std::vector<std::string> ReadPaneList(const std::string& resources);

// What the window does for the section.
class PaneView {
 public:
  virtual ~PaneView() = default;
  virtual void ShowPane(InstallerPane& pane, bool last) = 0;
  virtual void SetBackEnabled(bool enabled) = 0;
  // Continue on the last pane: the section is over.
  virtual void Finish() = 0;
};

class PaneSection final : public InstallerSection {
 public:
  explicit PaneSection(PaneView& view) : view_(view) {}
  PaneSection(const PaneSection&) = delete;
  PaneSection& operator=(const PaneSection&) = delete;

  // Each listed bundle that loads and makes a pane for this section adds it; the others are told on standard error.
  // False when none did.
  bool LoadPanes(const std::vector<std::string>& bundles);
  // A pane of the installer's own, after the package's.
  void AddPane(std::unique_ptr<InstallerPane> pane);
  std::size_t PaneCount() const { return panes_.size(); }

  // Enters the first pane.
  void Start();
  void Continue();
  void Back();
  bool BackEnabled() const;

  InstallerPane* ActivePane() override;
  void PreviousEnabledChanged(InstallerPane* pane) override;

 private:
  void Move(std::size_t to, PaneDirection direction);

  PaneView& view_;
  // Declared first, so that the bundles outlive the panes that their code made.
  std::vector<platform::BundlePtr> bundles_;
  std::vector<std::unique_ptr<InstallerPane>> panes_;
  std::size_t active_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace installer
