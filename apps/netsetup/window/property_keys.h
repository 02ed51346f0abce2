// Keys of the property dictionaries that the pages and the window controller share.
#pragma once

namespace netsetup {

inline constexpr char PROPKEY_ModelName[] = "Model Name";
inline constexpr char PROPKEY_MACAddress[] = "MAC Address";
inline constexpr char PROPKEY_DisplayMessage[] = "DisplayMessage";
inline constexpr char PROPKEY_PaneTitle[] = "Pane Title";
inline constexpr char PROPKEY_TriggeredButtonAction[] = "TriggeredButtonAction";
inline constexpr char PROPKEY_Result[] = "Result";

}  // namespace netsetup
