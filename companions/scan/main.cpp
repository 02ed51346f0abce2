// olvex-scan: a TWAIN host for the command line.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "companions/picture/api/picture.h"
#include "companions/scan/job.h"
#include "companions/scan/multi_page.h"
#include "companions/scan/options.h"
#include "companions/scan/output_folder.h"
#include "companions/scan/terminal.h"
#include "platform/core/api/folders.h"
#include "scan/source/api/scan_source.h"

namespace {

constexpr int kUsageStatus = 2, kInterruptedStatus = 130;

std::string Sentence(std::string text) {
  if (!text.ends_with('.')) text += '.';
  return text;
}

int Complain(std::string sentence, int status) {
  terminal::ClearProgress();
  sentence = Sentence(output_folder::Shown(std::move(sentence)));
  std::fprintf(stderr, "%s: %s\n", kName, sentence.c_str());
  return status;
}

void Check(Job& job) {
  if (job.source.empty() || job.output.empty())
    throw Failure("Give --source and --output, or --list; --help tells more.");
  std::string extension = std::filesystem::path(job.output).extension();
  std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return std::tolower(c); });
  // In any case of letters, as for the other formats.
  const bool pdf = extension == ".pdf";
  if (pdf && !job.MultiPage()) throw Failure("A .pdf output takes the pages of --feeder or --duplex.");
  if (!pdf && !picture::CanSave(job.output))
    throw Failure("The output's name must end in .png, .tif or .pnm, or with --feeder in .pdf.");
  if (job.duplex && !job.NumbersPages() && !job.MultiPage())
    throw Failure("With --duplex the output's name needs %d for the page number, or must end in .pdf or .tif.");
  if (job.native && job.depth > 8 && job.pixelType != TWPT_BW)
    throw Failure("A native transfer carries at most 8 bits.");
  if (job.dpi <= 0) throw Failure("--dpi takes a resolution of at least 1 dpi, not " + std::to_string(job.dpi) + ".");
  const auto& area = job.area;
  if (!area.empty() &&
      !(area.size() == 4 && std::ranges::all_of(area, [](double edge) { return std::isfinite(edge); }) &&
        area[0] >= 0 && area[1] >= 0 && area[2] > 0 && area[3] > 0))
    throw Failure("--area takes a left and top edge, a width and a height, in inches.");
  // Each page's number goes into its file's own name, once: a second %d would be taken for part of the name.
  if (const std::size_t at = job.output.find("%d"); at != std::string::npos) {
    if (job.output.find("%d", at + 2) != std::string::npos)
      throw Failure("The output's name takes %d once, for the page number.");
    if (job.output.find('/', at) != std::string::npos)
      throw Failure("The output's %d belongs in the file's name, not in the name of its folder.");
  }
  // From here on the job reaches its files through the folder that it found at the start.
  job.output = output_folder::Hold(job.output);
  const std::string first = job.MultiPage() ? job.output : PageFileName(job.output, 1);
  CheckReplaceable(first);
  CheckWritable(first);
  CheckSeries(job);
}

// The nearest folder to `path` that exists: where the rest of it would be made.
std::filesystem::path NearestFolder(std::filesystem::path path) {
  struct stat status {};
  while (stat(path.c_str(), &status) != 0 && path.has_relative_path()) path = path.parent_path();
  return path.empty() ? "." : path;
}

// "FOLDER cannot be written: REASON" for a folder that may not be written or entered; empty for one that may.
std::string Refusal(const std::filesystem::path& folder) {
  if (access(folder.c_str(), W_OK | X_OK) == 0) return {};
  return folder.string() + " cannot be written: " + std::strerror(errno);
}

// Settings and work files live below it; a file there, or a folder that may not be written, would leave the source
// manager with nothing to list. A folder that does not exist yet is made when the first setting is written, in the
// nearest one above it that exists.
void CheckHome() {
  const char* home = std::getenv("OLVEX_HOME");
  if (!home || !*home) return;
  struct stat status {};
  if (stat(home, &status) == 0 && !S_ISDIR(status.st_mode))
    throw Failure(std::string("OLVEX_HOME names ") + home + ", which is not a folder.");
  if (access(NearestFolder(home).c_str(), W_OK | X_OK) != 0)
    throw Failure(std::string("OLVEX_HOME names ") + home + ", which cannot be written: " + std::strerror(errno) + ".");
}

// A source keeps each user's settings of its scanner below the user's settings folder, and one that cannot make them
// there is listed by no source manager: to the user, a scanner that is not there. Once one is missing, the first
// folder of that tree that may not be written or entered tells why, as "FOLDER cannot be written: REASON"; empty when
// there is none. The tree is the user's own and shallow, but is walked within bounds all the same.
constexpr int kSettingsDepth = 3;
constexpr int kMostSettingsFolders = 1000;

std::string UnwritableSettings() {
  namespace fs = std::filesystem;
  // The settings folder is made where it is missing; where that failed, the nearest folder above it tells why.
  const fs::path settings = platform::FolderPath(platform::Folder::kPreferences);
  if (std::string refusal = Refusal(NearestFolder(settings)); !refusal.empty()) return refusal;

  std::error_code error;
  int folders = 0;
  for (fs::recursive_directory_iterator entry(settings, error), end; !error && entry != end; entry.increment(error)) {
    if (entry.depth() + 1 >= kSettingsDepth) entry.disable_recursion_pending();
    if (entry->is_symlink(error) || !entry->is_directory(error)) continue;
    if (std::string refusal = Refusal(entry->path()); !refusal.empty()) return refusal;
    if (++folders == kMostSettingsFolders) break;
  }
  return {};
}

// A source that cannot make the lock that it holds while it is open is not busy, and says so with one of these two
// conditions: a folder or file that may not be used, or a disk without room. The lock's folder, or the nearest one
// above it where that is missing, tells which folder it is, and why when the folder refuses to be written.
std::string UnusableLock(const std::string& source, TW_UINT16 condition) {
  const std::string locks = platform::SystemPath(kLockFolder);
  const std::filesystem::path folder = NearestFolder(locks);
  struct stat status {};
  if (stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode))
    return source + " cannot be opened: its lock cannot be made, as " + folder.string() + " is not a folder.";
  std::string refusal = Refusal(folder);
  if (refusal.empty() && condition == TWCC_FILEWRITEERROR)
    refusal = folder.string() + " cannot be written: " + std::strerror(ENOSPC);
  if (refusal.empty()) return source + " cannot be opened: its lock file in " + locks + " may not be used.";
  return source + " cannot be opened: its lock cannot be made, as " + refusal + ".";
}

// Standard output may be a full disk or a closed pipe: what could not be written there is a failure. It is named as
// what it is, apart from the scan's --output, with the cause of the first write that failed (`earlier`, an errno, when
// that was not the flush).
int Flushed(int status, int earlier = 0) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  const int cause = flushed ? earlier : errno;
  return Complain(
      std::string("Standard output could not be written") + (cause ? ": " + std::string(std::strerror(cause)) : ""),
      EXIT_FAILURE);
}

void Scan(Job job) {
  twain::Host host(kName);
  const twain::Outcome opened = host.Open(job.source);
  if (opened.condition == TWCC_NODS) {
    if (const std::string refusal = UnwritableSettings(); !refusal.empty())
      throw Failure("There is no scanner named \"" + job.source + "\" while its settings folder " + refusal + ".");
    throw Failure("There is no scanner named \"" + job.source + "\"; --list shows them all.");
  }
  if (opened.condition == TWCC_MAXCONNECTIONS) throw Failure(job.source + " is in use by another program.");
  if (opened.condition == TWCC_DENIED || opened.condition == TWCC_FILEWRITEERROR)
    throw Failure(UnusableLock(job.source, opened.condition));
  if (!opened) throw Failure(job.source + " could not be opened; check that it is connected and switched on.");
  Negotiate(host, job);
  LimitTiffPages(host, job);
  // In the scanner's window the person sets the page up there; each page is weighed once the source tells its size.
  if (!job.showUI) CheckRoom(host, job);
  // The source takes in no sheet past the bound, which stays in the feeder.
  if (job.mostPages > 0 && !host.Set(CAP_XFERCOUNT, twain::Value::Number(TWTY_INT16, job.mostPages)))
    throw Failure("The scanner cannot be told to stop after " + std::to_string(job.mostPages) + " pages.");
  Acquire(host, job);
}

int Run(const Job& job) {
  // Unless its window is wanted, the source must not wait for a click, even where there is a display.
  if (!job.showUI) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (terminal::Interrupted()) return Complain(kCancelledSentence, kInterruptedStatus);
  RemoveOrphanedWorkFolders();

  std::string sentence;
  bool cancelled = false, endedShort = false;
  {
    terminal::HeldAlerts alerts;
    try {
      Scan(job);
      // Every step asks for a stop before the older file of its name is replaced, the last one too. A stop that no
      // step saw came once the job's every file had taken its name: it stopped nothing, and the job is done. In the
      // scanner's window, which scans as often as the person likes, it is the way that the person ended the session.
      if (!job.showUI || !terminal::Interrupted()) return EXIT_SUCCESS;
    } catch (const Cancelled&) {
      cancelled = true;
    } catch (const Failure& failure) {
      sentence = alerts.TakeFirst();
      if (sentence.empty()) sentence = failure.what();
      if (const auto* kept = dynamic_cast<const PagesKept*>(&failure))
        sentence = Sentence(sentence) + " " + kept->where;
      // Told after the pages were saved, so that a stop that came since has not cancelled anything either.
      endedShort = dynamic_cast<const EndedShort*>(&failure) != nullptr;
    } catch (const std::exception& error) {
      alerts.TakeFirst();
      sentence = SentenceOf(error);
    }
    // A cancel is told in one sentence, whatever the source or PageMerger said as it stopped.
    cancelled = cancelled || (terminal::Interrupted() && !endedShort);
    if (cancelled) alerts.Drop();
  }
  return cancelled ? Complain(kCancelledSentence, kInterruptedStatus) : Complain(sentence, EXIT_FAILURE);
}

// Before the libraries' own initialisers, some of which open descriptors: the first of them would otherwise take the
// number of a standard stream that the program was started without.
[[gnu::section(".preinit_array"), gnu::used]] void (*const kHoldStandardStreams)() = terminal::HoldStandardStreams;

}  // namespace

int main(int argc, char** argv) {
  // From the start: the checks before scanning write a draft beside the output, which a signal must not leave there.
  terminal::CatchInterrupts();
  Job job;
  bool list = false;
  try {
    if (const std::optional<int> status = ReadCommandLine(argc, argv, job, list)) return Flushed(*status);
    if (!list) Check(job);
  } catch (const DiskFull& full) {
    return Complain(full.what(), EXIT_FAILURE);
  } catch (const std::runtime_error& error) {
    return Complain(error.what(), kUsageStatus);
  }

  try {
    CheckHome();
  } catch (const Failure& failure) {
    return Complain(failure.what(), EXIT_FAILURE);
  }
  if (!list) return Run(job);
  const std::vector<std::string> names = twain::Host(kName).ListSources();
  if (const std::string refusal = names.empty() ? UnwritableSettings() : ""; !refusal.empty())
    return Complain("No scanner can be listed while the settings folder " + refusal + ".", EXIT_FAILURE);
  int failedWrite = 0;
  for (const std::string& name : names) {
    if (terminal::Interrupted()) return Complain("The list was cancelled.", kInterruptedStatus);
    if (std::puts(name.c_str()) < 0 && failedWrite == 0) failedWrite = errno;
  }
  return Flushed(EXIT_SUCCESS, failedWrite);
}
