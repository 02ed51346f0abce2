// The Dock is GNOME Shell's "favorite-apps" setting. On a desktop without that schema there is no Dock to read, and
// nothing is written: writing an empty list there would read as "the user has no favourites".
#include "platform/ui/api/dock.h"

#include <gio/gio.h>

#include <cctype>
#include <filesystem>
#include <memory>

namespace platform {
namespace {

constexpr char kSchema[] = "org.gnome.shell";
constexpr char kKey[] = "favorite-apps";
constexpr char kGroup[] = "Desktop Entry";
constexpr char kBundleKey[] = "X-Olvex-Bundle";

struct GObjectFree {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using Settings = std::unique_ptr<GSettings, GObjectFree>;
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;
using GString_ = std::unique_ptr<gchar, GFree>;

// The shell's settings, when the schema is installed and its key is the list of strings that the shell reads.
Settings DockSettings() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (!schema) return nullptr;
  bool usable = false;
  if (g_settings_schema_has_key(schema, kKey)) {
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kKey);
    usable = g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_STRING_ARRAY);
    g_settings_schema_key_unref(key);
  }
  Settings settings(usable ? g_settings_new_full(schema, nullptr, nullptr) : nullptr);
  g_settings_schema_unref(schema);
  return settings;
}

std::string StringOf(GKeyFile* file, const char* key, bool localized) {
  GString_ value(localized ? g_key_file_get_locale_string(file, kGroup, key, nullptr, nullptr)
                           : g_key_file_get_string(file, kGroup, key, nullptr));
  return value ? std::string(value.get()) : std::string();
}

DockEntry EntryOf(const std::string& id) {
  DockEntry entry{.id = id, .label = {}, .path = {}};
  // Only a plain file name: an ID from the settings never leads out of the applications folders.
  if (id.empty() || id.find('/') != std::string::npos) return entry;
  KeyFile file(g_key_file_new());
  const std::string relative = "applications/" + id;
  if (!g_key_file_load_from_data_dirs(file.get(), relative.c_str(), nullptr, G_KEY_FILE_NONE, nullptr)) return entry;
  entry.label = StringOf(file.get(), G_KEY_FILE_DESKTOP_KEY_NAME, true);
  entry.path = StringOf(file.get(), kBundleKey, false);
  return entry;
}

// "Sample Utility.app" -> "sample-utility": what an ID may hold of an application's name.
std::string IdStem(std::string_view name) {
  std::string stem;
  for (const char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    } else if (!stem.empty() && stem.back() != '-') {
      stem += '-';
    }
  }
  while (!stem.empty() && stem.back() == '-') stem.pop_back();
  return stem.empty() ? "application" : stem;
}

// An application bundle runs its program, Contents/Linux/NAME; anything else is the program itself.
std::string ProgramOf(const std::filesystem::path& application) {
  if (application.extension() != ".app") return application.string();
  return (application / "Contents" / "Linux" / application.stem()).string();
}

}  // namespace

std::optional<std::vector<DockEntry>> ReadDock() {
  const Settings settings = DockSettings();
  if (!settings) return std::nullopt;
  gchar** ids = g_settings_get_strv(settings.get(), kKey);
  std::vector<DockEntry> entries;
  for (gchar** id = ids; id && *id; ++id) entries.push_back(EntryOf(*id));
  g_strfreev(ids);
  return entries;
}

bool WriteDock(const std::vector<std::string>& ids) {
  const Settings settings = DockSettings();
  if (!settings) return false;
  std::vector<const gchar*> list;
  for (const std::string& id : ids) list.push_back(id.c_str());
  list.push_back(nullptr);
  return g_settings_set_strv(settings.get(), kKey, list.data());
}

std::optional<std::string> WriteDockEntry(std::string_view application, std::string_view label) {
  const std::filesystem::path path(application);
  if (application.empty() || !path.is_absolute()) return std::nullopt;
  const std::string id = "olvex-" + IdStem(path.stem().string()) + ".desktop";
  const std::filesystem::path folder = std::filesystem::path(g_get_user_data_dir()) / "applications";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) return std::nullopt;

  KeyFile file(g_key_file_new());
  const std::string name(label.empty() ? path.filename().string() : std::string(label));
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_TYPE, G_KEY_FILE_DESKTOP_TYPE_APPLICATION);
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_NAME, name.c_str());
  // The key file escapes backslashes once more on its own, as the format wants on top of the Exec quoting.
  g_key_file_set_string(file.get(), kGroup, G_KEY_FILE_DESKTOP_KEY_EXEC, QuoteExecArgument(ProgramOf(path)).c_str());
  g_key_file_set_string(file.get(), kGroup, kBundleKey, path.c_str());
  gsize length = 0;
  GString_ text(g_key_file_to_data(file.get(), &length, nullptr));
  // Written whole, then renamed into place.
  const std::string target = (folder / id).string();
  if (!text || !g_file_set_contents(target.c_str(), text.get(), static_cast<gssize>(length), nullptr))
    return std::nullopt;
  return id;
}

void RestartDock() { g_settings_sync(); }

std::string QuoteExecArgument(std::string_view argument) {
  // Characters that make an argument need quotes, and those that must be escaped inside them.
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  constexpr std::string_view kEscaped = "\"`$\\";
  std::string plain;
  bool quote = argument.empty();
  for (const char c : argument) {
    if (kReserved.find(c) != std::string_view::npos) quote = true;
    // A literal percent sign is doubled, quoted or not: a single one begins a field code.
    plain += c == '%' ? std::string("%%") : std::string(1, c);
  }
  if (!quote) return plain;
  std::string quoted = "\"";
  for (const char c : plain) {
    if (kEscaped.find(c) != std::string_view::npos) quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace platform
