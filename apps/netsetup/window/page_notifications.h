// The names by which the pages and the window controller talk on the default centre. A page posts a request (a name
// ending in "RequestNotification"), the window carries it out, and the answer comes back as a name ending in
// "CompletedNotification" whose user info holds "Result", 0 for success. Each name is its own value.
#pragma once

namespace netsetup {

#define OV_PAGE_NOTIFICATION(name) inline constexpr char name[] = #name;

// Device commands that pages ask the window for.
OV_PAGE_NOTIFICATION(OVFirstProbeRequestNotification)
OV_PAGE_NOTIFICATION(OVReprobeRequestNotification)
OV_PAGE_NOTIFICATION(OVGetDetailRequestNotification)
OV_PAGE_NOTIFICATION(OVGetWirelessLANInfoRequestNotification)
OV_PAGE_NOTIFICATION(OVSetDetailRequestNotification)
OV_PAGE_NOTIFICATION(OVRebootPollingRequestNotification)
OV_PAGE_NOTIFICATION(OVGetNetworkDiagnosisRequestNotification)
OV_PAGE_NOTIFICATION(OVProbeCompleteNotFoundNotification)

// Moves of the wizard that pages ask for.
OV_PAGE_NOTIFICATION(OVCurrentViewAutoChangeFailedNotification)
OV_PAGE_NOTIFICATION(OVSetupAgainRequestNotification)
OV_PAGE_NOTIFICATION(OVDiagnosisViewAutoChangeRequestNotification)
OV_PAGE_NOTIFICATION(OVCablelessSetupViewAutoChangeRequestNotification)
OV_PAGE_NOTIFICATION(OVWirelessSetupMethodChangedNotification)
OV_PAGE_NOTIFICATION(OVLicenseAgreementChangeNotification)

// Work for the helpers and the sheets of the window.
OV_PAGE_NOTIFICATION(OVDriverSettingRequestNotification)
OV_PAGE_NOTIFICATION(OVOpenMemoryCardRequestNotification)
OV_PAGE_NOTIFICATION(OVSaveMCMountAppRequestNotification)
OV_PAGE_NOTIFICATION(OVSaveMCMountAppCompletedNotification)
OV_PAGE_NOTIFICATION(OVConfirmAutoSSIDSettingsRequestNotification)
OV_PAGE_NOTIFICATION(OVConfirmAutoSSIDSettingsCompletedNotification)
OV_PAGE_NOTIFICATION(OVConfirmConnectedMethodRequestNotification)
OV_PAGE_NOTIFICATION(OVGetAcceptedViewPropertyRequestNotification)
OV_PAGE_NOTIFICATION(OVGetAcceptedViewPropertyCompletedNotification)
OV_PAGE_NOTIFICATION(OVShowHelpRequestNotification)
OV_PAGE_NOTIFICATION(OVPrinterDiagnosisRequestNotification)
OV_PAGE_NOTIFICATION(OVCablelessSetupRequestNotification)

#undef OV_PAGE_NOTIFICATION

}  // namespace netsetup
