// The desktop's settings as the Dock's tests see them: the keyfile settings backend and a schema of the one key that
// the Dock reads, the shell's "favorite-apps", with every folder below the test's home. Call it before GIO first looks.
#pragma once

#include <filesystem>
#include <string_view>

namespace test {

// `favourites` is the key's default in GVariant text, such as "['a.desktop']"; without a schema the key is unknown.
// Gives the home. Desktop entries of the system go into HOME/system/applications, the user's into HOME/data.
std::filesystem::path UsePrivateDock(std::string_view favourites = "[]", bool withSchema = true);

}  // namespace test
