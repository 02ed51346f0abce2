// The six ways the window moves between pages. A pane asks the framework to move (next, back, change, set up again,
// diagnosis, cable-less set-up), takes the current page's root view out and puts the new page's in, and lets its
// owner bring the rest of the window up to date before and after.
#pragma once

#include <map>
#include <memory>

#include "apps/netsetup/window/base_view_controller.h"

namespace netsetup {

class OVEFWHandle;
class OVOperationPane;

using PageMap = std::map<int, std::unique_ptr<OVBaseViewController>>;

// What a pane needs of the window it works for.
class OVOperationPaneOwner {
 public:
  // Puts a page's root view into the window, or takes it out.
  virtual void ShowPageView(QWidget* root) = 0;
  virtual void RemovePageView(QWidget* root) = 0;
  virtual void UpdateBeforeOperationPaneChanged(const OVOperationPane* pane) = 0;
  // `pane` is null when the page did not change by a pane.
  virtual void UpdateAfterOperationPaneChanged(const OVOperationPane* pane) = 0;
  virtual void AbortOperationPaneChanged(const OVOperationPane* pane) = 0;

 protected:
  ~OVOperationPaneOwner() = default;
};

// The panes' order is fixed; other parts of the window name them by it.
enum class OperationPaneIndex : int { kNext = 0, kBack, kChange, kSetupAgain, kDiagnosis, kCablelessSetup };
inline constexpr int kOperationPaneCount = 6;

class OVOperationPane {
 public:
  OVOperationPane(OperationPaneIndex index, OVEFWHandle& handle, PageMap& pages, OVOperationPaneOwner& owner)
      : m_index(index), m_objOVEFWHandle(handle), m_objViewControllers(pages), m_Owner(owner) {}

  OperationPaneIndex Index() const { return m_index; }
  // Leaves the current page for the one the framework moves to; stays when the page keeps its values.
  void ChangeOperation();
  // Makes the move and answers the new page id.
  int ChangedPaneID();
  // Only Next asks the page to accept its values first.
  bool IsEnabledAcceptSettingValues() const { return m_index == OperationPaneIndex::kNext; }

 private:
  OperationPaneIndex m_index;
  OVEFWHandle& m_objOVEFWHandle;
  PageMap& m_objViewControllers;
  OVOperationPaneOwner& m_Owner;
};

// The page stored under the id; null when there is none.
OVBaseViewController* PageFor(const PageMap& pages, int pageID);

}  // namespace netsetup
