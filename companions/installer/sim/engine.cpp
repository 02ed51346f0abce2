/*
 * Plays an installer that is told what to do by a property list and leaves traces a test can read
 * back. ReadEngineSettings gathers the settings once, and the engine keeps them unchanged while
 * the chosen type and the installed mark change. A type event only sets that type; Install then
 * waits, answers with an error or copies the payload, and writes the result files last. Events are
 * written down before they are judged, so a refused one still shows in the record.
 */
#include "companions/installer/sim/engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/admin/api/admin.h"
#include "platform/core/api/bundle.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/files.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"

namespace siminstaller {

// The test's settings for the simulated installer: a few keys.
constexpr std::uint64_t kSettingsMostBytes = 1 << 20;

// Defaults come first and the list only overrides them: with no variable, an empty one or a list
// that cannot be read, the defaults are returned as they stand.
EngineSettings ReadEngineSettings() {
  EngineSettings settings{.record = platform::FolderPath(platform::Folder::kState) + "/Sim Installer.log",
                          .target = platform::admin::TargetRoot()};
  if (const platform::BundlePtr self = platform::MainBundle()) {
    settings.payload = self->Path() + "/Contents/Resources/Payload";
  }
  const char* path = std::getenv("OLVEX_SIM_INSTALLER");
  if (path == nullptr || *path == '\0') return settings;
  const auto list = platform::PropertyList::Read(platform::FileRef(path), kSettingsMostBytes);
  if (!list) return settings;
  if (const auto* record = list->Find<std::string>("Record")) settings.record = *record;
  if (const auto* code = list->Find<std::int64_t>("ExitCode")) settings.exitCode = static_cast<std::int32_t>(*code);
  if (const auto* answer = list->Find<std::int64_t>("StartAnswer")) {
    settings.startAnswer = static_cast<platform::OSErr>(*answer);
  }
  if (const auto* stall = list->Find<std::int64_t>("StallSeconds")) settings.stall = std::chrono::seconds(*stall);
  if (const auto* files = list->Find<platform::PropertyList::Array>("ResultFiles")) {
    // Entries that are not strings are passed over; the rest keep their order.
    for (const auto& file : *files) {
      if (const auto* name = file.As<std::string>()) settings.resultFiles.push_back(*name);
    }
  }
  return settings;
}

platform::OSErr Engine::SelectType(const std::string& type, bool byEvent) {
  if (byEvent) Record("MVis MVec " + type);
  if (type != "EASY" && type != "CUSTOM") return platform::kBadParameter;
  type_ = type;
  return platform::kNoErr;
}

// Type 'appa' has its own spelling: "Easy" is taken and stored as "EASY", while "EASY" under
// 'appa' is answered with kBadParameter. Other value types go to the text form, which writes the
// line itself, so each event leaves one line.
platform::OSErr Engine::SelectType(platform::OSType valueType, const std::string& value) {
  if (valueType != kApplicationType) return SelectType(value);
  Record("MVis MVec appa " + value);
  if (value != "Easy") return platform::kBadParameter;
  type_ = "EASY";
  return platform::kNoErr;
}

platform::OSErr Engine::Install(bool byEvent) {
  if (byEvent) Record("MVis MVai " + type_);
  if (settings_.stall > platform::Duration::zero()) platform::SleepFor(settings_.stall);
  // A set start answer ends the install here, after the stall: with -908 nothing is copied, no
  // result file is written and Installed() stays false.
  if (settings_.startAnswer != platform::kNoErr) return settings_.startAnswer;
  CopyPayload();
  installed_ = true;
  WriteResultFiles();
  return platform::kNoErr;
}

void Engine::CopyPayload() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (settings_.payload.empty() || settings_.target.empty() || !fs::is_directory(settings_.payload, error)) return;
  // Links are copied as links, and files that stand only in the target stay. The error code keeps
  // a failed copy from throwing; it adds a line to the record and leaves Install's answer as it
  // is.
  fs::copy(settings_.payload, settings_.target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, error);
  if (error) Record("payload not copied: " + error.message());
}

void Engine::Quit() { Record("aevt quit"); }

// One append for each line, so that lines of several runs never mix.
void Engine::Record(const std::string& line) {
  const int file = open(settings_.record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (file < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
  close(file);
}

// As an installer of the outside engine hands its exit code back, into the folder that all users share; saving
// replaces whatever stood there, a link included, without following it.
void Engine::WriteResultFiles() {
  const std::string shared = platform::FolderPath(platform::Folder::kSharedTemporary);
  const std::string code = std::to_string(settings_.exitCode);
  for (const std::string& kind : settings_.resultFiles) {
    if (kind == "plist") {
      platform::PropertyList list;
      // The code goes in as text, not as a number: exit code 3 becomes the string "3".
      list.Set("ReturnCode", platform::PropertyList(code));
      list.Save(platform::FileRef(shared + "/olvextempBV.plist"));
    } else if (kind == "hidden") {
      const std::string text = "[ReturnValue]\nExitCode=" + code + "\n";
      platform::SaveFile(platform::FileRef(shared + "/.olvextempBV"), platform::AsBytes(text));
    }
  }
}

}  // namespace siminstaller
