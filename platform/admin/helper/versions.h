// Whether a signed item would put an older version of an application in place of the installed one. The helper
// decides it on its own staged copy, so that a genuine but old signed item that a server passes off as new cannot
// take an installation back to a version with the faults that were mended since.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"
#include "platform/core/api/trusted_copy.h"
#include "platform/core/api/versions.h"

namespace platform::admin {

// Versions compare as the updater compares them, up to the longer of the two.
using platform::CompareVersions;

// The installation's folders, in which installed copies are looked for, and the user besides root whose copies count
// there: the one that the helper acts for.
struct Installation {
  std::vector<std::string> folders;
  CopyOwner owner = ThisUser();
};

// Whether an installed copy counts against what comes: only one that nobody but root or the owner can have laid or
// changed, as the programs start only such a copy (IsTrustedCopy, within the installation's folder that holds it; a
// copy outside them is looked at from its own folder). Another user's copy, or one in a folder that others may
// write, is passed over, whatever version it tells.
bool CountsAsInstalled(const std::string& copy, const Installation& installation);

// An application's Info.plist, where the programs find it (Contents, or a framework's Resources), read only from a
// plain file within the bundle and within a bound; a failure when there is none or it cannot be read.
Result<PropertyList> BundleInfo(const std::string& bundle);

// The version that an application's Info.plist gives ("CFBundleShortVersionString"), read as BundleInfo reads it;
// nothing when there is none, it cannot be read or it does not begin with a number.
std::optional<std::string> ApplicationVersion(const std::string& bundle);

// The first application in the staged item (the item itself, or one in a folder of it) that would take the place of
// an installed application of a higher version, with why; nothing when none would. `destinationOf` gives where an
// item below `staged`, by its path relative to it ("" for the item itself), is to land. An application whose version
// cannot be read does not replace one whose version can; one that is installed without a readable version, or that
// does not count as installed, may be replaced, and an equal version is put in again.
std::optional<std::string> OlderThanInstalled(const std::string& staged,
                                              const std::function<std::string(const std::string&)>& destinationOf,
                                              const Installation& installation);

// The first folder in the staged item under an application's name that brings no Info.plist at all (a piece of an
// application, not one) and would land where an application is installed, with why; nothing when there is none.
// Such a piece has no version to compare: it is no older copy, but no application either.
std::optional<std::string> FragmentInPlaceOfInstalled(
    const std::string& staged, const std::function<std::string(const std::string&)>& destinationOf);

// For a folder that goes whole (a firmware updater's), with every application in it wherever it lies: the first
// application in `installed` whose version is higher than that of an application in `staged` with the same
// identifier, with why; nothing when none is. What comes need not bear the name of what goes. Only copies that count
// as installed are compared.
std::optional<std::string> OlderThanWhatGoes(const std::string& staged, const std::string& installed,
                                             const Installation& installation);

// For staged items laid where `destinationOf` says (given the item and a path relative to it, "" for the item
// itself; "" for nowhere): the first application that lands in a firmware updater's folder of the installation
// (`updaterOf` names the one that a place lies in, "" for none) and is older than an application of its identifier
// that the folder holds, with why. It would lie beside that one under another name, in the one folder whose copies
// the look for copies elsewhere leaves out.
std::optional<std::string> OlderThanItsUpdatersFolder(
    const std::vector<std::string>& staged,
    const std::function<std::string(const std::string&, const std::string&)>& destinationOf,
    const std::function<std::string(const std::string&)>& updaterOf, const Installation& installation);

// For a firmware updater's image (a description atop `image`) whose script would run without the image being laid:
// the first application in an installed updater's folder of the same machines (its descriptions name those that the
// image's do) that is newer than the image's own copy of it, with why, as replacing that folder would find;
// nothing when there is none, or the image names no machines. kTooLarge or kStepFailed in `result` when the
// installation cannot be looked through.
std::optional<std::string> OlderThanItsModelsUpdater(const std::string& image, const Installation& installation,
                                                     int& result);

// The same for every firmware updater's folder that the staged items bring, whole or within them, under whatever name
// and wherever it is to lie: the first that is older than the installed updater of its own machines, with why.
std::optional<std::string> OlderThanTheirModelsUpdaters(const std::vector<std::string>& staged,
                                                        const Installation& installation, int& result);

// The walk of the installation's folders for the copies that an item's applications are compared with. An
// installation past it is not taken for one without copies: what would be laid into it is refused.
inline constexpr std::uint32_t kMaxInstalledItems = 1'000'000;
inline constexpr int kMaxInstalledDepth = 128;

// For staged items that one step lays, wherever their applications are to land: kOk when none of them is older than an
// application of the same identifier installed anywhere in the `installation` folders, at any place and under any name,
// so that no older copy lies beside a newer one to be started in its stead; nor older than another copy that the items
// bring themselves. kOlder when one is, kTooLarge when the installation is past the walk's bounds, kStepFailed when it
// cannot be read; `why` tells which. An installed copy whose version cannot be read, or that does not count as
// installed, is no newer one; one that comes
// without a readable version is older than one that has one. A firmware updater's folder (a description atop it) is not
// looked into: the updaters of several models share their identifier, and each folder's is compared with what replaces
// it (OlderThanWhatGoes).
// `linked` are applications outside the items that links among them lead to (LinkedApplications): once laid, the
// programs find them in the installation as well, and they are compared as the items' own.
int OlderThanAnyInstalled(const std::vector<std::string>& staged, const Installation& installation, std::string& why,
                          const std::vector<std::string>& linked = {});

// The applications that links named as applications among the staged items lead to once they are laid where
// `destinationOf` says (given the item and a path relative to it, "" for the item itself; "" for nowhere), as the
// programs will follow them; those that lead to no application yet are left out.
std::vector<std::string> LinkedApplications(
    const std::vector<std::string>& staged,
    const std::function<std::string(const std::string&, const std::string&)>& destinationOf);

}  // namespace platform::admin
