// The names by which the wireless pages, their sheets and the window talk of the network choice and of the
// automatic SSID settings, on the default centre. Each name is its own value.
#pragma once

namespace netsetup {

#define OV_WIRELESS_NOTIFICATION(name) inline constexpr char name[] = #name;

// The network page's row or manual choice changed: the key pages forget what was typed.
OV_WIRELESS_NOTIFICATION(OVSSIDSelectionChangedNotification)

// The automatic SSID settings: check this computer's network, confirm it with the user, write it.
OV_WIRELESS_NOTIFICATION(OVCheckAutoSSIDSettingsRequestNotification)
OV_WIRELESS_NOTIFICATION(OVCheckAutoSSIDSettingsCompletedNotification)
OV_WIRELESS_NOTIFICATION(OVSetAutoSSIDSettingsRequestNotification)
OV_WIRELESS_NOTIFICATION(OVSetAutoSSIDSettingsCompletedNotification)

// The connected-method sheet's answer.
OV_WIRELESS_NOTIFICATION(OVConfirmConnectedMethodCompletedNotification)

#undef OV_WIRELESS_NOTIFICATION

}  // namespace netsetup
