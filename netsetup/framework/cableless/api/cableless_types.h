// The names of the cable-less setup's progress steps, results and proposed exit codes.
#pragma once

#include "netsetup/framework/api/types.h"

// Progress, in the order a run reports it.
inline constexpr _OVECS_STEP OVECS_STEP_STARTED{0};
inline constexpr _OVECS_STEP OVECS_STEP_NETWORK_CHECKED{1};
inline constexpr _OVECS_STEP OVECS_STEP_NETWORK_CHANGED{2};
inline constexpr _OVECS_STEP OVECS_STEP_ADDRESS_OBTAINED{3};
inline constexpr _OVECS_STEP OVECS_STEP_PROBING{4};
inline constexpr _OVECS_STEP OVECS_STEP_DEVICE_UNLOCKED{5};
inline constexpr _OVECS_STEP OVECS_STEP_DEVICE_LOCKED{6};
inline constexpr _OVECS_STEP OVECS_STEP_NETWORK_RESTORED{7};
inline constexpr _OVECS_STEP OVECS_STEP_POLLING{8};
inline constexpr _OVECS_STEP OVECS_STEP_SUCCEEDED{9};

inline constexpr _OVECS_RESULT OVECS_RESULT_SUCCESS{0};
inline constexpr _OVECS_RESULT OVECS_RESULT_WLAN_INFO{
    1};  // the current network unreadable, or a change refused with flags
inline constexpr _OVECS_RESULT OVECS_RESULT_WLAN_UNUSABLE{2};  // the current network cannot serve the setup
inline constexpr _OVECS_RESULT OVECS_RESULT_CHANGE_RETRIES{
    3};                                                        // the change failed three times beside an ad hoc network
inline constexpr _OVECS_RESULT OVECS_RESULT_CHANGE_FAILED{4};  // the change failed without flags
inline constexpr _OVECS_RESULT OVECS_RESULT_NO_ADDRESS{5};     // no address on the setup network in time
inline constexpr _OVECS_RESULT OVECS_RESULT_TIMEOUT{6};        // a device command timed out
inline constexpr _OVECS_RESULT OVECS_RESULT_COMMUNICATION{7};  // a device command failed, or the probe was refused
inline constexpr _OVECS_RESULT OVECS_RESULT_NO_DEVICE{8};      // nobody answered, or another hardware type did
inline constexpr _OVECS_RESULT OVECS_RESULT_MULTIPLE_DEVICES{9};
inline constexpr _OVECS_RESULT OVECS_RESULT_SEVERAL_CLIENTS{10};  // the probe answer said 0x7000
inline constexpr _OVECS_RESULT OVECS_RESULT_DEVICE_BUSY{11};      // the probe answer said 0x3000
inline constexpr _OVECS_RESULT OVECS_RESULT_DEVICE_ERROR{12};     // a device command was refused
inline constexpr _OVECS_RESULT OVECS_RESULT_RESTORE_FAILED{
    13};  // the computer could not go back (or join the access point)
inline constexpr _OVECS_RESULT OVECS_RESULT_NOT_BACK{
    14};  // no address before the move back, no MAC address, or no answer
inline constexpr _OVECS_RESULT OVECS_RESULT_STOPPED{15};
inline constexpr _OVECS_RESULT OVECS_RESULT_INTERNAL{16};
inline constexpr _OVECS_RESULT OVECS_RESULT_NO_ACCESS_POINT{17};
inline constexpr _OVECS_RESULT OVECS_RESULT_ACCESS_POINT_FULL{18};
inline constexpr _OVECS_RESULT OVECS_RESULT_ACCESS_POINT_INVALID{19};
inline constexpr _OVECS_RESULT OVECS_RESULT_NEWER_SETUP_TYPE{20};

inline constexpr _OVEASYAPP_EXIT_CODE OVEASYAPP_EXIT_SUCCESS{0};
inline constexpr _OVEASYAPP_EXIT_CODE OVEASYAPP_EXIT_FAILED{-1};
inline constexpr _OVEASYAPP_EXIT_CODE OVEASYAPP_EXIT_DEVICE_FAILED{-3};
inline constexpr _OVEASYAPP_EXIT_CODE OVEASYAPP_EXIT_WIFI_LOST_LOCKED{-98};
inline constexpr _OVEASYAPP_EXIT_CODE OVEASYAPP_EXIT_WIFI_LOST{-99};

namespace cableless {

// Connection types 6 and 9 set up through the device's own access point.
constexpr bool IsAccessPointType(_OVEFW_CONNECTIONMODE type) { return type == 6 || type == 9; }
// Types 8 to 10 probe twice, with time limits the caller may give.
constexpr bool IsTwoProbeType(_OVEFW_CONNECTIONMODE type) { return type >= 8 && type <= 10; }

}  // namespace cableless
