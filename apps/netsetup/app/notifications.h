// The names of the notifications by which the wizard's parts talk on the default centre. Each name is its own value.
// Requests end in "RequestNotification"; their answers end in "CompletedNotification" and carry "Result", 0 for
// success, in their user info.
#pragma once

namespace netsetup {

#define OV_NOTIFICATION(name) inline constexpr char name[] = #name;

// The framework handle.
OV_NOTIFICATION(OVInitializeFrameworkCompletedNotification)
OV_NOTIFICATION(OVTerminateFrameworkCompletedNotification)

// The window controller and the application delegate.
OV_NOTIFICATION(OVSetupMainWindowControllerCompletedNotification)
OV_NOTIFICATION(OVSetupSucceedNotification)

// The device list model's answers.
OV_NOTIFICATION(OVNIFListUpdatedNotification)
OV_NOTIFICATION(OVNIFListSelectionChangedNotification)
OV_NOTIFICATION(OVSetupFailedNotification)
OV_NOTIFICATION(OVGetDetailCompletedNotification)
OV_NOTIFICATION(OVGetWirelessLANInfoCompletedNotification)
OV_NOTIFICATION(OVSetDetailCompletedNotification)
OV_NOTIFICATION(OVRebootPollingCompletedNotification)
OV_NOTIFICATION(OVGetNetworkDiagnosisCompletedNotification)
OV_NOTIFICATION(OVCablelessSetupCompletedNotification)
OV_NOTIFICATION(OVInputPasswordRequestNotification)
OV_NOTIFICATION(OVInputPasswordCompletedNotification)
OV_NOTIFICATION(OVNextViewAutoChangeNotification)
OV_NOTIFICATION(OVBackViewAutoChangeNotification)
OV_NOTIFICATION(OVButtonChangeRequestNotification)

#undef OV_NOTIFICATION

}  // namespace netsetup
