// The text that explains why a setup failed: the first rule that applies decides.
#include <string>
#include <string_view>

#include "net/base/api/exception.h"
#include "netsetup/framework/api/property_paths.h"
#include "netsetup/framework/sequence/api/app_sequence_manager.h"

namespace {

constexpr const char* kDiagnosisData = ovefw::path::kOCSS_DIAGNOSISDataInfo_DiagnosisData;
constexpr const char* kMultipleSSID = ovefw::path::kOCSS_DIAGNOSISDataInfo_MultipleSSID;
constexpr const char* kNICAutoIP = ovefw::path::kOVPC_00_0010_NICAutoIP;
constexpr const char* kEnableWirelessLAN = ovefw::path::kOVPC_00_0069_EnableWirelessLAN;

constexpr std::int32_t kManualAddress = 0x8000;

// The value of a diagnosis item: the two characters after the first occurrence of its tag ("A-"), 0 without one.
int DiagnosisItem(const COVString& data, char item) {
  // The closing zero is needed because find() takes the tag as a C string.
  const char tag[] = {item, '-', '\0'};
  const std::size_t at = data.View().find(tag);
  if (at == std::string_view::npos) return 0;
  // In "A-00H-12" the tag "H-" is found at 4, and the characters at 6 and 7 give 12. A tag at the
  // very end gives an empty text and no exception, because at + 2 is then exactly the length.
  return COVString(COVString(data.View().substr(at + 2, 2))).ToInt32(0);
}

// `text` with every "%1" and "%2" replaced, in one pass over the text alone: a network name that itself holds "%2"
// stays as it was written.
COVString Replaced(const COVString& text, const COVString& first, const COVString& second = {}) {
  const std::string_view from = text.View();
  std::string result;
  for (std::size_t at = 0; at < from.size(); ++at) {
    // A '%' in last place has no digit after it and is copied like any other character.
    if (from[at] == '%' && at + 1 < from.size() && (from[at + 1] == '1' || from[at + 1] == '2')) {
      // The increment steps onto the digit and the loop steps past it. "%1 (%2)" with first "a%2"
      // and second "b" becomes "a%2 (b)"; without a second text, "%2" disappears.
      result += from[++at] == '1' ? first.View() : second.View();
    } else {
      result += from[at];
    }
  }
  return result.c_str();
}

// What the person sees of a saved network key: one mark for each of its characters, never the key itself.
COVString Masked(std::size_t characters) {
  std::string marks;
  // One mark takes three bytes in UTF-8, so a key of 8 characters gives 24 bytes; a length of 0
  // gives an empty text.
  for (std::size_t i = 0; i < characters; ++i) marks += "\xE2\x80\xA2";  // U+2022
  return marks.c_str();
}

}  // namespace

COVString CEFWAppSequenceManager::connectStyleName(int mode) const {
  // 0 (not decided) has no connect style; the wireless mode names manual wireless setup.
  if (mode == 1) return context().GetStringEx("RADIO_CONNECTSTYLE_WIRED");
  if (mode == 5) return context().GetStringEx("RADIO_CONNECTSTYLE_WIRELESS_MANUAL");
  // For such a mode failedReasonByCommands fills its placeholder with nothing.
  return {};
}

// Reads the items in the order A to H and returns at the first value it knows, so moving a test
// changes which cause is shown when several items are set. The text is a main message, a line
// break and a hint. With "A-00B-03", A does not match and B gives the B03 message.
COVString CEFWAppSequenceManager::failedReasonByDiagnosis() const {
  IEFWAppSequenceContext& fw = context();
  const COVString data = fw.GetSetupValue(kDiagnosisData);
  const auto value = [&](char item) { return DiagnosisItem(data, item); };
  const auto with = [&](const char* main, const COVString& additional) {
    COVString text = fw.GetStringEx(main);
    text += "\n";
    text += additional;
    return text;
  };
  const auto ssid = [&](const char* id) { return Replaced(fw.GetStringEx(id), m_strUSBDiag_SSID); };
  // Families X07 and X13 choose by the automatic SSID state and whether the network has several SSIDs; the saved
  // key is shown masked.
  const auto family = [&](const char* a, const char* b, const char* c, const char* d) {
    const bool several = fw.GetSetupValue(kMultipleSSID).ToInt32(0) != 0;
    if (m_eSSIDAutoSetupMode == 2) return ssid(several ? b : a);
    if (m_eSSIDAutoSetupMode == 0 || m_eSSIDAutoSetupMode == 1) {
      return Replaced(fw.GetStringEx(several ? d : c), m_strUSBDiag_SSID, Masked(m_nUSBDiag_SecurityKeyLength));
    }
    // For any other mode the hint is empty, and the message is the main text with a bare line
    // break after it.
    return COVString();
  };
  // The numbers are those of OVEFW_ERRORTYPE_CONNECTSEND and OVEFW_ERRORTYPE_CONNECTPOLLING in
  // kErrorType, procedures.cpp. They choose between the A and B messages for H values 12 and 13.
  const bool connectionError = m_eErrorType == 1 || m_eErrorType == 2;

  if (value('A') == 1) return with("ERROR_USBDIAGNOSIS_A01", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X01"));
  if (value('B') == 2) {
    return with("ERROR_USBDIAGNOSIS_B02", m_eSSIDAutoSetupMode == 0 ? ssid("ERROR_USBDIAGNOSIS_ADD_X02A")
                                                                    : fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X02B"));
  }
  if (value('B') == 3) return with("ERROR_USBDIAGNOSIS_B03", ssid("ERROR_USBDIAGNOSIS_ADD_X03"));
  if (value('C') == 4) return with("ERROR_USBDIAGNOSIS_C04", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X04"));
  if (value('D') == 5) return with("ERROR_USBDIAGNOSIS_D05", ssid("ERROR_USBDIAGNOSIS_ADD_X05"));
  if (value('E') == 6) return with("ERROR_USBDIAGNOSIS_E06", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X06"));
  if (value('F') == 7) {
    return with("ERROR_USBDIAGNOSIS_F07", family("ERROR_USBDIAGNOSIS_ADD_X07A", "ERROR_USBDIAGNOSIS_ADD_X07B",
                                                 "ERROR_USBDIAGNOSIS_ADD_X07C", "ERROR_USBDIAGNOSIS_ADD_X07D"));
  }
  if (value('G') == 8) {
    // Tested as a single bit, so 0x8001 counts as manual just as 0x8000 does.
    const bool manual = (fw.GetSetupValue(kNICAutoIP).ToInt32(0) & kManualAddress) != 0;
    return with("ERROR_USBDIAGNOSIS_G08",
                fw.GetStringEx(manual ? "ERROR_USBDIAGNOSIS_ADD_X09" : "ERROR_USBDIAGNOSIS_ADD_X08"));
  }
  const int h = value('H');
  if (h == 9) return with("ERROR_USBDIAGNOSIS_H09", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X10"));
  if (h == 10) return with("ERROR_USBDIAGNOSIS_H10", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X11"));
  if (h == 11) return with("ERROR_USBDIAGNOSIS_H11", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X12"));
  const auto x13 = [&] {
    return family("ERROR_USBDIAGNOSIS_ADD_X13A", "ERROR_USBDIAGNOSIS_ADD_X13B", "ERROR_USBDIAGNOSIS_ADD_X13C",
                  "ERROR_USBDIAGNOSIS_ADD_X13D");
  };
  if (h == 12) {
    return connectionError ? with("ERROR_USBDIAGNOSIS_H12A", x13())
                           : with("ERROR_USBDIAGNOSIS_H12B", fw.GetStringEx("ERROR_USBDIAGNOSIS_ADD_X14"));
  }
  if (h == 13) {
    return connectionError ? with("ERROR_USBDIAGNOSIS_H13A", x13())
                           : with("ERROR_USBDIAGNOSIS_H13B", ssid("ERROR_USBDIAGNOSIS_ADD_X15"));
  }
  // No item matched. GetInstallFailedReasonMessage takes the empty text as the sign to go on to
  // the driver and command results.
  return {};
}

COVString CEFWAppSequenceManager::failedReasonByCommands() const {
  IEFWAppSequenceContext& fw = context();
  // A command without a result counts as one without an error, so it is not named as the cause.
  const auto counted = [&](std::int32_t command) {
    const std::int32_t status = GetCurrentCommandStatus(command);
    return noResult(status) ? 0 : status;
  };
  const std::int32_t retry = GetCurrentCommandStatus(TARGETNIF_COMMAND_GETDETAIL_RETRY);
  const std::int32_t password = counted(TARGETNIF_COMMAND_CHECKPASSWORD);
  const std::int32_t setDetail = counted(TARGETNIF_COMMAND_SETDETAIL);
  // Both forms are kept: counted() also gives 0 for a status without a result, and just a raw 0
  // may be turned into an error below.
  const std::int32_t pollingRead = GetCurrentCommandStatus(TARGETNIF_COMMAND_REBOOTPOLLING);
  std::int32_t polling = counted(TARGETNIF_COMMAND_REBOOTPOLLING);
  // Polling that reported 0 still counts as failed on an IP conflict or when IsUnicast() is false.
  // The 1 has to differ from 0 and 10, so that the tests at the end choose the text.
  if (pollingRead == 0 && (IsIPConflict() || !IsUnicast())) polling = 1;

  if (retry != 0 && !noResult(retry)) return fw.GetStringEx("MSG_ERROR_GETDETAIL");
  if (password != 0 || setDetail != 0) return fw.GetStringEx("ERROR_SETDETAIL");
  // No command counts as failed here, so a probe timeout is the last cause that can be named.
  if (polling == 0) return IsProbeTimeout() ? fw.GetStringEx("ERROR_PROBE") : COVString();
  if (polling == 10) {
    if (fw.GetSetupValue(kEnableWirelessLAN).ToInt32(0) == 0) {
      return fw.GetStringEx("ERROR_REBOOTPOLLING_NOT_BROADCAST_WIRED");
    }
    return Replaced(fw.GetStringEx("ERROR_REBOOTPOLLING_NOT_BROADCAST_WIRELESS"), m_strUSBDiag_SSID);
  }
  // Asked before IsUnicast(), so the conflict wins when both are true.
  if (IsIPConflict()) return fw.GetStringEx("ERROR_REBOOTPOLLING_IP_CONFLICT");
  // The text sets the style that was sent (%1) against the current one (%2): sent mode 5 and
  // current mode 1 name manual wireless and wired.
  if (IsUnicast()) {
    return Replaced(fw.GetStringEx("ERROR_REBOOTPOLLING_CONNECT_STYLE"), connectStyleName(m_eSend_NetworkSettingMode),
                    connectStyleName(GetCurrentNetworkConnectionMode()));
  }
  return fw.GetStringEx(fw.GetSetupValue(kNICAutoIP).ToInt32(0) == kManualAddress
                            ? "ERROR_REBOOTPOLLING_NOT_UNICAST_IP_MANUAL"
                            : "ERROR_REBOOTPOLLING_NOT_UNICAST_IP_AUTO");
}

// Asks Wi-Fi Direct, cableless setup, diagnosis, driver result and command status in that order,
// and the first that applies decides. An exception on the way ends in an empty text, which the
// caller cannot tell from a failure without a known reason.
COVString CEFWAppSequenceManager::GetInstallFailedReasonMessage() {
  try {
    IEFWAppSequenceContext& fw = context();
    if (m_eErrorType == 6) return fw.GetStringEx("ERROR_NOT_UNICAST_WIFI_DIRECT");

    const int c = m_eConnectionType;
    // Type 10 counts as cableless just together with the WAC method.
    if (c == 5 || c == 6 || c == 8 || c == 9 || (c == 10 && IsWirelessSetupMethodWAC())) {
      switch (m_eCablelessSetupResult) {
        case 1:
          return fw.GetStringEx(c == 5 || c == 8 ? "MSG_ERROR_CABLELESS_NOT_WIRELESSLAN"
                                                 : "MSG_ERROR_CABLELESS_OTHER_ERROR");
        case 2:
        case 7:
        case 11:
        case 12: return fw.GetStringEx("MSG_ERROR_CABLELESS_OTHER_ERROR");
        case 3:
        case 9:
        case 10: return fw.GetStringEx("MSG_ERROR_CABLELESS_FAILED");
        case 5:
        case 6:
        case 8: return fw.GetStringEx("MSG_ERROR_CABLELESS_TIMEOUT");
        case 13: return fw.GetStringEx("MSG_ERROR_CABLELESS_FATAL_ERROR");
        case 14:
          return fw.GetStringEx(c == 5 ? "MSG_ERROR_CABLELESS_REBOOTPOLLING_TIMEOUT" : "MSG_ERROR_CABLELESS_TIMEOUT");
        case 20: return fw.GetStringEx("MSG_ERROR_UNSUPPORTED_VERSION");
        // Other results, 0 or 4 for instance, are not explained here, and the search goes on with
        // the diagnosis.
        default: break;
      }
    }

    if (GetCurrentCommandStatus(TARGETNIF_COMMAND_GETNETWORKDIAGNOSIS) == 0 &&
        fw.GetSetupValue(kDiagnosisData).GetLength() > 0) {
      COVString text = failedReasonByDiagnosis();
      if (text.GetLength() > 0) return text;
    }

    // The order is bound to the result codes: -1 picks the first entry and -7 the last. A new
    // entry also needs the bound of 7 below raised.
    static constexpr const char* kDriverFailures[] = {"ERROR_NO_PRINTER_DRIVER",     "ERROR_NO_SCANNER_DRIVER",
                                                      "ERROR_INSTALL_DRIVER_FAILED", "ERROR_PORT_CREATE_FAILED",
                                                      "ERROR_CALL_OLVEXSCAN",        "ERROR_FAILED_OLVEXSCAN_SETTING",
                                                      "ERROR_ADDNET_NOTFOUND"};
    if (m_iDriverSettingsResult != 0) {
      const int index = -m_iDriverSettingsResult - 1;
      // A code outside the table, such as 2 with index -3, gives an empty text at once; the
      // command status is not asked then.
      return index >= 0 && index < 7 ? fw.GetStringEx(kDriverFailures[index]) : COVString();
    }
    return failedReasonByCommands();
  } catch (EOVException* error) {
    // This exception is thrown as a pointer, so the handler has to release the object itself.
    error->Destroy();
  } catch (...) {
  }
  return {};
}
