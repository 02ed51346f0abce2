#include "apps/netsetup/pages/wireless/wireless_page_table.h"

#include "apps/netsetup/controls/ol_language.h"
#include "apps/netsetup/pages/wireless/cableless_pages.h"
#include "apps/netsetup/pages/wireless/connection_pages.h"
#include "apps/netsetup/pages/wireless/license_page.h"
#include "apps/netsetup/pages/wireless/wireless_key_pages.h"
#include "apps/netsetup/pages/wireless/wireless_sheets.h"
#include "apps/netsetup/pages/wireless/wireless_ssid_page.h"

namespace netsetup {
namespace {

// The layout name of a page, mirrored or not.
std::string Layout(std::string_view name, bool rightToLeft) { return LayoutName(name, rightToLeft); }

}  // namespace

PageTable WirelessPages(bool rightToLeft) {
  const bool rtl = rightToLeft;
  return {
      {57,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVLicenseViewController>(list, std::string(), Layout("LicenseView", rtl));
       }},
      {6,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWirelessSSIDViewController>(list, CurrentNetwork::FromAirPortHelper(),
                                                               Layout("WirelessSSIDView", rtl));
       }},
      {7,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWEPSecurityViewController>(list, Layout(kWEPSecurityStep.layout, rtl));
       }},
      {8,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWPASecurityViewController>(list, Layout(kWPASecurityStep.layout, rtl));
       }},
      {9,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWirelessPasswordViewController>(list, Layout(kWirelessPasswordStep.layout, rtl));
       }},
      {5,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVConnectionTypeViewController>(list, Layout("ConnectionTypeView", rtl));
       }},
      {49,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVCablelessOpeningViewController>(list, CurrentNetwork::FromAirPortHelper(),
                                                                   std::string(), Layout("CablelessOpeningView", rtl));
       }},
      {50,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVCablelessOperationViewController>(
             list, GuideFolders::OfProgram(), GuideBrowser::Opener(), Layout("CablelessOperationView", rtl));
       }},
      {51,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVCablelessSendingViewController>(list, std::string(),
                                                                   Layout("CablelessSendingView", rtl));
       }},
      {53,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWirelessSetupMethodViewController>(list, CurrentNetwork::FromAirPortHelper(),
                                                                      Layout("WirelessSetupMethodView", rtl));
       }},
      {54,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVWiFiSetupViewController>(list, CurrentNetwork::FromAirPortHelper(),
                                                            GuideFolders::OfProgram(), GuideBrowser::Opener(),
                                                            Layout("WiFiSetupView", rtl));
       }},
      {60,
       [rtl](OVEasyNIFList* list) {
         return std::make_unique<OVCablelessManualSettingOperationViewController>(
             list, GuideFolders::OfProgram(), GuideBrowser::Opener(), Layout("CablelessManualOperationView", rtl));
       }},
  };
}

void AddWirelessSheets(OVWindowHelpers& helpers) {
  helpers.showPasswordPanel = [](QWidget* window) {
    OVPasswordPanelController::SharedPasswordPanelController().ShowPasswordPanel(window);
  };
  helpers.showAutoSSIDPanel = [](QWidget* window, OVEFWHandle& handle, const platform::PropertyList& info) {
    OVAutoSSIDSettingsPanelController::SharedAutoSSIDSettingsPanelController().ShowPanel(window, handle, info);
  };
  helpers.showConfirmConnectedMethodPanel = [](QWidget* window, OVEFWHandle& handle) {
    OVConfirmConnectedMethodPanelController::SharedConfirmConnectedMethodPanelController().ShowPanel(window, handle);
  };
}

}  // namespace netsetup
