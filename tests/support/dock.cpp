/*
 * Points GSettings and the desktop's data folders at the test's home through environment
 * variables, with a schema for the dock's favourites compiled there or left out.
 */
#include "tests/support/api/dock.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/support/api/files.h"
#include "tests/support/api/folders.h"

namespace test {

std::filesystem::path UsePrivateDock(std::string_view favourites, bool withSchema) {
  const std::filesystem::path home = Home();
  const std::filesystem::path schemas = home / (withSchema ? "schemas" : "no-schemas");
  std::filesystem::create_directories(schemas);
  if (withSchema) {
    // The favourites go in unescaped, so they must be a GVariant text array that is also valid
    // inside XML, such as ['a.desktop'].
    WriteFile(schemas / "org.gnome.shell.gschema.xml",
              "<schemalist><schema id=\"org.gnome.shell\" path=\"/org/gnome/shell/\"><key name=\"favorite-apps\" "
              "type=\"as\"><default>" +
                  std::string(favourites) + "</default></key></schema></schemalist>");
    // GSettings loads only the compiled form, never the XML.
    if (std::system(("glib-compile-schemas '" + schemas.string() + "'").c_str()) != 0)
      throw std::runtime_error("glib-compile-schemas failed");
  }
  // GLib keeps what it first reads of these, so they must be set before the process first uses
  // GSettings.
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("GSETTINGS_SCHEMA_DIR", schemas.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
  return home;
}

}  // namespace test
