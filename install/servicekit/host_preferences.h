// The service plug-in host's preference file, which every user's installer services and the host share: which
// printers the host is to remind about the research invitation and the portal offer, and which printers the
// installer saw. The whole file is read, and written back with the other keys as they were.
#pragma once

#include <optional>
#include <string>

#include "platform/core/api/property_list.h"

namespace servicekit {

using platform::PropertyList;

inline constexpr std::string_view kHostPreferenceFile = "/var/tmp/olwbsprt/com.olvex.CareHost.plist";
inline constexpr std::string_view kOlderHostPreferenceFile =
    "/Library/Preferences/Olvex/CareHost/com.olvex.CareHost.plist";
inline constexpr std::string_view kHostApplication = "/Applications/Olvex Software/CareHost.app";

class GdsTumeloPreferenceController {
 public:
  // Loads the file, moving an older one to its present place; without contents when the present file is unreadable.
  GdsTumeloPreferenceController();

  bool HasContents() const { return dictionary_preferenceInformation.has_value(); }
  const std::optional<PropertyList>& Contents() const { return dictionary_preferenceInformation; }
  // `condition`: the install condition's bits. True when the file was written.
  bool SavePreference(int condition, const std::string& modelName, const std::optional<std::string>& serial,
                      const std::optional<PropertyList>& printerInfo);
  // The file holds this printer for a service that is still to be reminded.
  bool CheckPreference(int condition, const std::string& modelName, const std::optional<std::string>& serial,
                       const std::optional<PropertyList>& printerInfo) const;
  static bool CheckOWSInstalled();

 private:
  bool Write();

  std::optional<PropertyList> dictionary_preferenceInformation;
};

}  // namespace servicekit
