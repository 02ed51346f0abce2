#include "apps/netsetup/pages/step_pages.h"

#include "apps/netsetup/pages/choice_pages.h"
#include "apps/netsetup/pages/end_pages.h"
#include "apps/netsetup/pages/guide_pages.h"
#include "apps/netsetup/pages/nif_list_page.h"
#include "apps/netsetup/pages/progress_pages.h"
#include "apps/netsetup/pages/table_pages.h"
#include "apps/netsetup/pages/tcpip_page.h"

namespace netsetup {
namespace {

template <class Page>
PageEntry Entry(int pageID, bool rightToLeft) {
  return {pageID, [rightToLeft](OVEasyNIFList* list) { return std::make_unique<Page>(list, rightToLeft); }};
}

template <class Page>
PageEntry LinkedEntry(int pageID, bool rightToLeft, const StepPageLinks& links) {
  return {pageID, [rightToLeft, links](OVEasyNIFList* list) {
            auto page = std::make_unique<Page>(list, rightToLeft);
            page->SetRedirectURL(links.redirectURL);
            return page;
          }};
}

// The search is the first page that plays a movie, so its movie is taken as soon as the page is made.
PageEntry ProbeEntry(bool rightToLeft) {
  return {1, [rightToLeft](OVEasyNIFList* list) {
            auto page = std::make_unique<OVProbeViewController>(list, rightToLeft);
            page->Load();
            return page;
          }};
}

}  // namespace

PageTable StepPages(bool rightToLeft, StepPageLinks links) {
  const bool rtl = rightToLeft;
  return {
      LinkedEntry<OVFirewallViewController>(0, rtl, links),
      ProbeEntry(rtl),
      Entry<OVNIFListViewController>(2, rtl),
      Entry<OVSettingMenuViewController>(3, rtl),
      Entry<OVConnectionOpeningViewController>(4, rtl),
      Entry<OVTCPIPViewController>(10, rtl),
      Entry<OVStrageAttributeViewController>(11, rtl),
      Entry<OVConfirmViewController>(12, rtl),
      Entry<OVSendingViewController>(13, rtl),
      Entry<OVSwitchConnectionViewController>(14, rtl),
      Entry<OVPollingViewController>(15, rtl),
      Entry<OVDriverOpeningViewController>(16, rtl),
      Entry<OVPrintScanViewController>(18, rtl),
      Entry<OVCompleteViewController>(19, rtl),
      Entry<OVFailedViewController>(20, rtl),
      Entry<OVGuideBaseViewController>(22, rtl),
      Entry<OVGuideBaseViewController>(26, rtl),
      LinkedEntry<OVDiagnosisViewController>(46, rtl, links),
      Entry<OVGuideTextViewController>(47, rtl),
      Entry<OVGuideTextViewController>(48, rtl),
      Entry<OVGuideBaseViewController>(55, rtl),
  };
}

}  // namespace netsetup
