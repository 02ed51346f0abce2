#include "apps/netsetup/window/operation_panes.h"

#include "apps/netsetup/app/ovefw_handle.h"
#include "netsetup/framework/api/ovefw.h"

namespace netsetup {
namespace {

using Move = _OVEFW_PAGE (COVEFW::*)();

// The framework's move for each pane, in the panes' order.
constexpr Move kMoves[kOperationPaneCount] = {&COVEFW::DoNextPage,      &COVEFW::DoBackPage,
                                              &COVEFW::DoChangePage,    &COVEFW::DoSetupAgainPage,
                                              &COVEFW::DoDiagnosisPage, &COVEFW::DoWirelessSetupPage};

}  // namespace

OVBaseViewController* PageFor(const PageMap& pages, int pageID) {
  const auto found = pages.find(pageID);
  return found == pages.end() ? nullptr : found->second.get();
}

int OVOperationPane::ChangedPaneID() {
  COVEFW* core = m_objOVEFWHandle.GetOVEFW();
  if (core == nullptr) return -2;
  return (core->*kMoves[static_cast<int>(m_index)])();
}

void OVOperationPane::ChangeOperation() {
  COVEFW* core = m_objOVEFWHandle.GetOVEFW();
  OVBaseViewController* current = core ? PageFor(m_objViewControllers, core->GetCurrentPageID()) : nullptr;
  if (IsEnabledAcceptSettingValues() && current && !current->AcceptSettingValues()) {
    m_Owner.AbortOperationPaneChanged(this);
    return;
  }
  m_Owner.UpdateBeforeOperationPaneChanged(this);
  if (current) {
    current->PrepareInvisible();
    m_Owner.RemovePageView(current->ContentView());
  }
  // A page id without a page leaves the content area empty; the buttons still follow the framework.
  if (OVBaseViewController* next = PageFor(m_objViewControllers, ChangedPaneID())) {
    m_Owner.ShowPageView(next->ContentView());
    next->PrepareVisible();
  }
  m_Owner.UpdateAfterOperationPaneChanged(this);
}

}  // namespace netsetup
