// The values that cross between the setup framework, its managers, the screen-sequence engine and the wizard's
// windows. Every enumeration is 32 bits wide, whatever values it holds today.
#pragma once

#include <cstdint>
#include <map>

#include "net/base/api/string.h"

// The result of every framework operation that can fail; 0 is success. Results of the device communication manager
// raised inside an operation are answered unchanged, so a command may also answer those (17: stopped).
enum _OVEFW_RESULT : std::int32_t {
  OVEFW_RESULT_SUCCESS = 0,
  OVEFW_RESULT_PROBE_RUNNING = 1,    // a cable-less setup asked for while devices are being probed
  OVEFW_RESULT_NOT_INITIALIZED = 2,  // framework or manager not initialised, or no primary receiver
  OVEFW_RESULT_NOT_SUPPORTED = 3,    // start options without a sequence, an unknown setup item group
  OVEFW_RESULT_INVALID_PARAM = 4,    // an argument, or a value of a data file
  OVEFW_RESULT_INVALID_FORMAT = 5,   // a value of the wrong form, such as an IPv4 address text
  OVEFW_RESULT_ALREADY_REGISTERED = 11,
  OVEFW_RESULT_NOT_FOUND = 12,       // no product type or destination in the device information; no settings folder
  OVEFW_RESULT_WRONG_DOCUMENT = 13,  // a data file of the wrong root element or namespace
  OVEFW_RESULT_XML_ERROR = 14,
  OVEFW_RESULT_FAILED = 15,  // any other library failure, or a step a manager refused
  OVEFW_RESULT_OUT_OF_MEMORY = 16,
  OVEFW_RESULT_STOPPED = 17,        // a device command was stopped (the communication manager's value)
  OVEFW_RESULT_UNEXPECTED = 18,     // anything else, or a lock that could not be taken
  OVEFW_RESULT_NOT_IN_LIST = 19,    // the chosen device is not among the devices found
  OVEFW_RESULT_MISSING_FILES = 20,  // installed data files are missing
  OVEFW_RESULT_UNSUPPORTED_OS = 21,
  OVEFW_RESULT_BUSY = 24,  // a worker thread still runs
};

// What OnInternalError carries: the sequence engine's last error after a failed transition (_ES_ERROR's values).
enum _OVEFW_ERROR : std::int32_t {
  OVEFW_ERROR_SUCCESS = 0,
  OVEFW_ERROR_NOT_FOUND = 1001,
  OVEFW_ERROR_PROCEDURE = 1002,
  OVEFW_ERROR_OTHER = 1003,
};

enum _OVEFW_APPMODE : std::int32_t { OVEFW_APPMODE_EASY = 0, OVEFW_APPMODE_ADVANCED = 1 };

// The connection type of the start options.
enum _OVEFW_CONNECTIONMODE : std::int32_t {
  OVEFW_CONNECTIONMODE_NONE = 0,
  OVEFW_CONNECTIONMODE_USB = 1,
  OVEFW_CONNECTIONMODE_WIRELESS_LAN = 2,
  OVEFW_CONNECTIONMODE_WIRED_LAN = 3,
  OVEFW_CONNECTIONMODE_SECOND_COMPUTER = 4,
  OVEFW_CONNECTIONMODE_CABLELESS = 5,
  OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT = 6,
  OVEFW_CONNECTIONMODE_FURTHER_7 = 7,
  OVEFW_CONNECTIONMODE_CABLELESS_2 = 8,
  OVEFW_CONNECTIONMODE_DEVICE_ACCESS_POINT_2 = 9,
  OVEFW_CONNECTIONMODE_FURTHER_10 = 10,
};

enum _OVEFW_PRODUCTTYPE : std::int32_t { OVEFW_PRODUCTTYPE_NONE = -1 };

// What the callers of device commands ask for.
enum _OVEFW_USE_CONNECT_TYPE : std::int32_t {
  OVEFW_USE_CONNECT_AUTO = 0,
  OVEFW_USE_CONNECT_NETWORK = 1,
  OVEFW_USE_CONNECT_USB = 2,
};

// The connection over which a device answered (the communication manager's _OVECM_CONNECT_TYPE).
enum _OVEFW_CONNECT_TYPE : std::int32_t {
  OVEFW_CONNECT_NETWORK = 0,
  OVEFW_CONNECT_USB = 1,
  OVEFW_CONNECT_HTTP = 2,
};

// A device command the framework reports progress of.
enum _OVEFW_COMMAND : std::int32_t {};

// The commands of the chosen device, each with a status: not run, running, stopped, success or a failure code.
enum _TARGETNIF_COMMAND : std::int32_t {
  TARGETNIF_COMMAND_GETDETAIL = 0,
  TARGETNIF_COMMAND_GETDETAIL_RETRY = 1,
  TARGETNIF_COMMAND_GETWIRELESSLANINFO = 2,
  TARGETNIF_COMMAND_CHECKPASSWORD = 3,
  TARGETNIF_COMMAND_SETDETAIL = 4,
  TARGETNIF_COMMAND_REBOOTPOLLING = 5,
  TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS = 6,
};
inline constexpr std::int32_t kTargetNIFCommandCount = 7;

inline constexpr std::int32_t TARGETNIF_STATUS_SUCCESS = 0;
inline constexpr std::int32_t TARGETNIF_STATUS_STOPPED = 17;
inline constexpr std::int32_t TARGETNIF_STATUS_NOT_RUN = 23;
inline constexpr std::int32_t TARGETNIF_STATUS_RUNNING = 24;

// Page identifiers of the wizard, which the application sequence manager derives from a screen id. The page
// operations answer 20 or 2 when they fail.
enum _OVEFW_PAGE : std::int32_t {
  OVEFW_PAGE_FALLBACK_SPECIAL = 2,  // what the four special page operations answer on failure
  OVEFW_PAGE_FALLBACK = 20,         // what the other page operations answer on failure
};

// The phase of a screen, 0 to 5; in phase 2 the connection settings are sent.
enum _ESEQ_PHASE_ID : std::int32_t { ESEQ_PHASE_SEND_SETTINGS = 2 };

enum _OVEFW_SETUP_ITEM_GROUP : std::int32_t {
  OVEFW_SETUP_ITEM_GROUP_IP_ADDRESS = 0,
  OVEFW_SETUP_ITEM_GROUP_WIRELESS = 1,
  OVEFW_SETUP_ITEM_GROUP_SHARED_STORAGE = 2,
};

// Wizard state that the application sequence manager owns; their values are its own.
enum _OVEFW_GUIDETYPE : std::int32_t {};
enum _OVEFW_SETUPMENUTYPE : std::int32_t {};
enum _OVEFW_WIRELESS_SETUP_METHOD : std::int32_t {};
enum _OVEFW_CONNECTSTYLE : std::int32_t {};
enum _OVEFW_SSIDAUTOSETUP : std::int32_t {};

// The cable-less setup's progress steps, results and proposed exit codes; its manager owns the values.
enum _OVECS_STEP : std::int32_t {};
enum _OVECS_RESULT : std::int32_t {};
enum _OVEASYAPP_EXIT_CODE : std::int32_t {};

// The user-interface option flags of the start options (and of the device-information property "ovs_hui").
inline constexpr std::uint32_t OVEFW_UIOPTION_SKIP_FIREWALL = 0x01;
inline constexpr std::uint32_t OVEFW_UIOPTION_SKIP_COMPLETE_DIALOG = 0x02;
inline constexpr std::uint32_t OVEFW_UIOPTION_SKIP_ERROR_DIALOG = 0x04;
inline constexpr std::uint32_t OVEFW_UIOPTION_HIDE_WAC_PROGRESS = 0x08;
inline constexpr std::uint32_t OVEFW_UIOPTION_WAC_CANCEL_AS_BACK = 0x10;

// Options passed to device commands and the communication manager.
using OVEFWOptionMap = std::map<COVString, COVString>;
