// The memory card of a device, shared on the network as an SMB share: the address that the desktop's opener takes for
// it, and the small text file in which the mount application finds it. Plain C++ alone, because the mount
// application is copied wherever the user saves it, away from the installation's libraries.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mcmount {

// The keys of the mount information.
inline constexpr char kMACAddressKey[] = "MAC Address";
inline constexpr char kModelNameKey[] = "Model Name";
inline constexpr char kWorkgroupKey[] = "Workgroup Name";
inline constexpr char kHostKey[] = "Host Name";
inline constexpr char kShareKey[] = "Shared Name";
inline constexpr char kVolumeKey[] = "Volume Name";

// The card is open to guests.
inline constexpr char kGuestUser[] = "guest";

// Each byte outside the unreserved characters of a URL as %XX.
std::string PercentEscaped(std::string_view text);
// smb://WORKGROUP;guest:PASSWORD@HOST/SHARE/, each part escaped, the workgroup left out when empty, and the password
// when there is none; none when the host or the share is empty.
std::optional<std::string> ShareURL(std::string_view workgroup, std::string_view host, std::string_view share,
                                    std::optional<std::string_view> password);
// file:// and the path, escaped but for its slashes.
std::string FileURL(std::string_view path);

// The strings-file text: one line "key" = "value"; for each entry, with '"' and '\' escaped.
std::string StringsFileText(const std::vector<std::pair<std::string, std::string>>& entries);
// The entries of such a text; none when it is not one. Comments and blank space between entries are allowed.
std::optional<std::map<std::string, std::string>> ParseStringsFile(std::string_view text);

}  // namespace mcmount
