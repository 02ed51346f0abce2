#include "platform/admin/helper/versions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "platform/admin/api/admin.h"
#include "platform/admin/helper/descriptions.h"
#include "platform/admin/helper/staging.h"
#include "platform/admin/helper/ways.h"
#include "platform/core/api/folders.h"
#include "platform/core/api/property_list.h"

namespace platform::admin {
namespace {

namespace fs = std::filesystem;

// A bundle's Info.plist: a few keys.
constexpr std::uint64_t kInfoMostBytes = 1 << 20;

bool LooksLikeApplication(const fs::path& path) {
  struct stat status {};
  return path.extension() == ".app" || ::lstat((path / "Contents/Info.plist").c_str(), &status) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The applications in an item, by their path relative to it ("" for the item itself); none inside another.
std::vector<std::string> ApplicationsIn(const std::string& item) {
  if (!IsFolder(item)) return {};
  if (LooksLikeApplication(item)) return {""};
  std::vector<std::string> found;
  std::error_code error;
  std::uint32_t walked = 0;
  for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
    // Staged items are bounded as they are taken in; an installed folder past it is not looked through further.
    if (++walked > kMaxStagedItems) break;
    if (it->is_symlink() || !it->is_directory() || !LooksLikeApplication(it->path())) continue;
    it.disable_recursion_pending();
    found.push_back(it->path().lexically_relative(item).string());
  }
  return found;
}

std::optional<std::string> IdentifierOf(const std::string& bundle) {
  const auto list = BundleInfo(bundle);
  const auto* identifier = list ? list->Find<std::string>("CFBundleIdentifier") : nullptr;
  if (identifier == nullptr || identifier->empty()) return std::nullopt;
  return *identifier;
}

enum class Walked { kDone, kPastBounds, kFailed };

// A link named as an application that leads to a folder: the programs find it, and start what it leads to, wherever
// that lies.
bool IsLinkToAnApplication(const fs::path& path) {
  if (path.extension() != ".app") return false;
  const std::string real = RealPath(path.string());
  return !real.empty() && IsFolder(real);
}

// Every application in `top` (`top` itself included), and those inside others too, as the programs find them;
// never through a link, but that `linked` visits a link named as an application, as the programs find one in the
// installation. Folders for which `enter` answers false are not looked into.
Walked EachApplication(const std::string& top, std::uint32_t mostItems, int mostDepth,
                       const std::function<bool(const fs::path&)>& enter,
                       const std::function<void(const std::string&)>& visit, bool linked = false) {
  if (!IsFolder(top)) return Walked::kDone;
  if (LooksLikeApplication(top)) visit(top);
  std::error_code error;
  std::uint32_t walked = 0;
  for (fs::recursive_directory_iterator it(top, error); !error && it != fs::end(it); it.increment(error)) {
    if (++walked > mostItems || it.depth() > mostDepth) return Walked::kPastBounds;
    if (it->is_symlink()) {
      if (linked && IsLinkToAnApplication(it->path())) visit(it->path().string());
      continue;
    }
    if (!it->is_directory()) continue;
    if (!enter(it->path())) {
      it.disable_recursion_pending();
      continue;
    }
    if (LooksLikeApplication(it->path())) visit(it->path().string());
  }
  return error ? Walked::kFailed : Walked::kDone;
}

// The version of an installed copy, where it counts as installed.
std::optional<std::string> InstalledVersion(const std::string& copy, const Installation& installation) {
  return CountsAsInstalled(copy, installation) ? ApplicationVersion(copy) : std::nullopt;
}

}  // namespace

bool CountsAsInstalled(const std::string& copy, const Installation& installation) {
  const fs::path path = fs::path(copy).lexically_normal();
  for (const std::string& folder : installation.folders) {
    if (folder.empty()) continue;
    const fs::path relative = path.lexically_relative(fs::path(folder).lexically_normal());
    if (!relative.empty() && *relative.begin() != ".." && relative != ".") {
      return IsTrustedCopy(copy, folder, installation.owner);
    }
  }
  return IsTrustedCopy(copy, path.parent_path().string(), installation.owner);
}

Result<PropertyList> BundleInfo(const std::string& bundle) {
  // Where the programs read it, so that the helper judges an application by what they will find in it: its
  // Contents, or a framework's Resources when its Contents hold none. A link on the way is followed only where it
  // stays within the bundle, and what it leads to is read only when it is a plain file.
  std::string info = bundle + "/Contents/Info.plist";
  struct stat status {};
  if (::stat(info.c_str(), &status) != 0) info = bundle + "/Resources/Info.plist";
  const std::string real = RealPath(info), own = RealPath(bundle);
  if (real.empty() || own.empty() || !real.starts_with(own + "/")) return {.error = kNotAFile};
  if (::stat(real.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {.error = kNotAFile};
  return PropertyList::Read(FileRef(real), kInfoMostBytes);
}

std::optional<std::string> ApplicationVersion(const std::string& bundle) {
  const auto list = BundleInfo(bundle);
  if (!list) return std::nullopt;
  const auto* version = list->Find<std::string>("CFBundleShortVersionString");
  if (!version || !IsReadableVersion(*version)) return std::nullopt;
  return *version;
}

std::optional<std::string> OlderThanInstalled(const std::string& staged,
                                              const std::function<std::string(const std::string&)>& destinationOf,
                                              const Installation& installation) {
  for (const std::string& relative : ApplicationsIn(staged)) {
    const std::string destination = destinationOf(relative);
    if (destination.empty()) continue;
    const std::optional<std::string> installed =
        IsFolder(destination) ? InstalledVersion(destination, installation) : std::nullopt;
    if (!installed) continue;
    const std::string item = relative.empty() ? staged : staged + "/" + relative;
    const auto brought = ApplicationVersion(item);
    if (!brought)
      return destination + " is version " + *installed + "; the version of what would replace it cannot be read";
    if (CompareVersions(*brought, *installed) < 0) {
      return destination + " is version " + *installed + "; what would replace it is the older " + *brought;
    }
  }
  return std::nullopt;
}

std::optional<std::string> FragmentInPlaceOfInstalled(
    const std::string& staged, const std::function<std::string(const std::string&)>& destinationOf) {
  for (const std::string& relative : ApplicationsIn(staged)) {
    const std::string destination = destinationOf(relative);
    if (destination.empty() || !IsFolder(destination) || !BundleInfo(destination)) continue;
    const std::string item = relative.empty() ? staged : staged + "/" + relative;
    struct stat status {};
    if (::lstat((item + "/Contents/Info.plist").c_str(), &status) == 0 ||
        ::lstat((item + "/Resources/Info.plist").c_str(), &status) == 0) {
      continue;
    }
    return "what comes for " + destination + " brings no Info.plist: it is no application, and does not take the " +
           "place of one";
  }
  return std::nullopt;
}

std::optional<std::string> OlderThanWhatGoes(const std::string& staged, const std::string& installed,
                                             const Installation& installation) {
  const auto within = [](const std::string& folder, const std::string& relative) {
    return relative.empty() ? folder : folder + "/" + relative;
  };
  for (const std::string& old : ApplicationsIn(installed)) {
    const std::string going = within(installed, old);
    const std::optional<std::string> version = InstalledVersion(going, installation);
    const std::optional<std::string> identifier = IdentifierOf(going);
    if (!version || !identifier) continue;
    for (const std::string& relative : ApplicationsIn(staged)) {
      const std::string coming = within(staged, relative);
      if (IdentifierOf(coming) != identifier) continue;
      const auto brought = ApplicationVersion(coming);
      if (!brought) return going + " is version " + *version + "; the version of what would replace it cannot be read";
      if (CompareVersions(*brought, *version) < 0) {
        return going + " is version " + *version + "; what would replace it is the older " + *brought;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> OlderThanItsUpdatersFolder(
    const std::vector<std::string>& staged,
    const std::function<std::string(const std::string&, const std::string&)>& destinationOf,
    const std::function<std::string(const std::string&)>& updaterOf, const Installation& installation) {
  std::optional<std::string> why;
  const auto all = [](const fs::path&) { return true; };
  for (const std::string& item : staged) {
    EachApplication(item, kMaxStagedItems, kMaxStagedDepth, all, [&](const std::string& app) {
      if (why) return;
      const std::string relative = app == item ? std::string() : fs::path(app).lexically_relative(item).string();
      const std::string destination = destinationOf(item, relative);
      if (destination.empty()) return;
      if (const std::string updater = updaterOf(fs::path(destination).parent_path().string()); !updater.empty()) {
        why = OlderThanWhatGoes(app, updater, installation);
      }
    });
    if (why) return why;
  }
  return std::nullopt;
}

std::optional<std::string> OlderThanItsModelsUpdater(const std::string& image, const Installation& installation,
                                                     int& result) {
  result = kOk;
  // The machines that the image names: those of every description atop it.
  std::vector<std::string> machines;
  std::error_code error;
  for (fs::directory_iterator it(image, error); !error && it != fs::end(it); it.increment(error)) {
    if (!IsDescriptionName(it->path().filename().string())) continue;
    if (const auto named = MachinesOf(it->path().string())) machines.push_back(*named);
  }
  if (error || machines.empty()) return std::nullopt;
  std::optional<std::string> why;
  const auto ofTheseMachines = [&](const fs::path& folder) {
    std::error_code listing;
    for (fs::directory_iterator it(folder, listing); !listing && it != fs::end(it); it.increment(listing)) {
      if (!IsDescriptionName(it->path().filename().string())) continue;
      const auto named = MachinesOf(it->path().string());
      if (named && std::ranges::find(machines, *named) != machines.end()) return true;
    }
    return false;
  };
  for (const std::string& folder : installation.folders) {
    if (folder.empty() || why) continue;
    // An updater's folder is not looked into further: what it holds is that updater's.
    const auto enter = [&](const fs::path& at) {
      if (!HoldsDescription(at.string())) return true;
      if (!why && ofTheseMachines(at)) why = OlderThanWhatGoes(image, at.string(), installation);
      return false;
    };
    const Walked walked =
        EachApplication(folder, kMaxInstalledItems, kMaxInstalledDepth, enter, [](const std::string&) {});
    if (walked == Walked::kPastBounds) result = kTooLarge;
    if (walked == Walked::kFailed) result = kStepFailed;
    if (result != kOk) return folder + " could not be looked through for the updater of the image's machines";
  }
  return why;
}

std::optional<std::string> OlderThanTheirModelsUpdaters(const std::vector<std::string>& staged,
                                                        const Installation& installation, int& result) {
  result = kOk;
  std::optional<std::string> why;
  const auto compare = [&](const std::string& image) {
    if (!why && result == kOk) why = OlderThanItsModelsUpdater(image, installation, result);
  };
  for (const std::string& item : staged) {
    if (HoldsDescription(item)) {
      compare(item);
    } else {
      // What an updater's folder holds is that updater's: it is not looked into further.
      const auto enter = [&](const fs::path& folder) {
        if (!HoldsDescription(folder.string())) return true;
        compare(folder.string());
        return false;
      };
      if (EachApplication(item, kMaxStagedItems, kMaxStagedDepth, enter, [](const std::string&) {}) != Walked::kDone &&
          !why) {
        result = kStepFailed;
        why = "the folders in " + item + " could not all be looked at for firmware updaters";
      }
    }
    if (why) return why;
  }
  return std::nullopt;
}

std::vector<std::string> LinkedApplications(
    const std::vector<std::string>& staged,
    const std::function<std::string(const std::string&, const std::string&)>& destinationOf) {
  // The places that the items' own applications take: a link to one of them leads to what comes there, which is
  // compared already, not to what it replaces.
  std::vector<std::string> taken;
  const auto all = [](const fs::path&) { return true; };
  for (const std::string& item : staged) {
    EachApplication(item, kMaxStagedItems, kMaxStagedDepth, all, [&](const std::string& app) {
      const std::string relative = app == item ? std::string() : fs::path(app).lexically_relative(item).string();
      const std::string destination = destinationOf(item, relative);
      if (const std::string real = destination.empty() ? std::string() : RealPath(destination); !real.empty()) {
        taken.push_back(real);
      }
    });
  }
  const auto isTaken = [&](const std::string& real) {
    return std::ranges::any_of(taken, [&](const std::string& place) {
      return real == place || real.starts_with(place + "/") || place.starts_with(real + "/");
    });
  };
  std::vector<std::string> found;
  const auto follow = [&](const std::string& item, const fs::path& link) {
    if (link.extension() != ".app") return;
    const std::string relative = link == item ? std::string() : link.lexically_relative(item).string();
    const std::string destination = destinationOf(item, relative);
    std::error_code error;
    const fs::path text = fs::read_symlink(link, error);
    if (destination.empty() || error) return;
    // A link that a new folder of the same item holds is followed through that folder as it will be.
    const fs::path target = fs::path(destination).parent_path() / text;
    std::string real = RealPath(target.string());
    if (real.empty()) real = RealPath(target.lexically_normal().string());
    if (!real.empty() && IsFolder(real) && LooksLikeApplication(fs::path(real)) && !isTaken(real)) {
      found.push_back(real);
    }
  };
  for (const std::string& item : staged) {
    struct stat status {};
    if (::lstat(item.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) follow(item, item);
    if (!IsFolder(item)) continue;
    std::error_code error;
    std::uint32_t walked = 0;
    for (fs::recursive_directory_iterator it(item, error); !error && it != fs::end(it); it.increment(error)) {
      if (++walked > kMaxStagedItems) break;
      if (it->is_symlink()) follow(item, it->path());
    }
  }
  return found;
}

int OlderThanAnyInstalled(const std::vector<std::string>& staged, const Installation& installation, std::string& why,
                          const std::vector<std::string>& linked) {
  // What comes, by identifier; items without applications need no walk of the installation.
  std::map<std::string, std::vector<std::string>> coming;
  const auto all = [](const fs::path&) { return true; };
  std::string elsewhere;
  for (const std::string& item : staged) {
    const Walked inStaged = EachApplication(item, kMaxStagedItems, kMaxStagedDepth, all, [&](const std::string& app) {
      // The programs read an Info.plist through whatever link stands on its way: one that leads out of the bundle
      // gives it another file's identifier and version, now or once that file changes, and no version of its own.
      if (elsewhere.empty() && (LeadsOutOf(app, "Contents/Info.plist") || LeadsOutOf(app, "Resources/Info.plist"))) {
        elsewhere = app;
      }
      if (const auto identifier = IdentifierOf(app)) coming[*identifier].push_back(app);
    });
    if (inStaged != Walked::kDone) {
      why = "the applications in " + item + " could not all be looked at";
      return kStepFailed;
    }
  }
  for (const std::string& app : linked) {
    if (const auto identifier = IdentifierOf(app)) coming[*identifier].push_back(app);
  }
  if (!elsewhere.empty()) {
    why = "the Info.plist of " + fs::path(elsewhere).filename().string() +
          " leads out of it through a link, so that its version is none of its own and cannot be read";
    return kOlder;
  }
  if (coming.empty()) return kOk;
  // Every copy installed of each of those identifiers, with its version.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> installed;
  const auto notAnUpdater = [](const fs::path& folder) { return !HoldsDescription(folder.string()); };
  for (const std::string& folder : installation.folders) {
    if (folder.empty()) continue;
    const Walked walked = EachApplication(
        folder, kMaxInstalledItems, kMaxInstalledDepth, notAnUpdater,
        [&](const std::string& app) {
          const auto identifier = IdentifierOf(app);
          if (!identifier || !coming.contains(*identifier)) return;
          if (const auto version = InstalledVersion(app, installation)) {
            installed[*identifier].emplace_back(*version, app);
          }
        },
        true);
    if (walked == Walked::kPastBounds) {
      why = folder + " holds more than " + std::to_string(kMaxInstalledItems) + " items or " +
            std::to_string(kMaxInstalledDepth) + " levels, so whether a newer copy of what comes lies there cannot " +
            "be told";
      return kTooLarge;
    }
    if (walked == Walked::kFailed) {
      why = folder + " could not be looked through for installed copies of what comes";
      return kStepFailed;
    }
  }
  // Nor beside a newer copy that comes with it, at another place or inside another application: it would lie there
  // as surely as beside one installed before. The firmware updaters' folders that come are left out as the
  // installation's are.
  for (const std::string& item : staged) {
    EachApplication(item, kMaxStagedItems, kMaxStagedDepth, notAnUpdater, [&](const std::string& app) {
      const auto identifier = IdentifierOf(app);
      if (!identifier || !coming.contains(*identifier)) return;
      // Told by its staged path, which the helper's notes tell as the place that it comes to.
      const std::string shown = "the copy that comes as " + app;
      if (const auto version = ApplicationVersion(app)) installed[*identifier].emplace_back(*version, shown);
    });
  }
  for (const auto& [identifier, apps] : coming) {
    const auto copies = installed.find(identifier);
    if (copies == installed.end()) continue;
    for (const std::string& app : apps) {
      const auto brought = ApplicationVersion(app);
      for (const auto& [version, copy] : copies->second) {
        if (!brought) {
          why = copy + " is version " + version + "; the version of " + identifier + " that comes cannot be read";
          return kOlder;
        }
        if (CompareVersions(*brought, version) < 0) {
          why = copy + " is version " + version + "; the " + identifier + " that comes is the older " + *brought;
          return kOlder;
        }
      }
    }
  }
  return kOk;
}

}  // namespace platform::admin
