#include "companions/installer/panes.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "platform/core/api/property_list.h"

namespace installer {
namespace {

namespace fs = std::filesystem;
using platform::PropertyList;

// A plain relative path with nothing that climbs, which still lies inside `root` once its links are followed.
bool Inside(const fs::path& root, const std::string& entry) {
  const fs::path relative(entry);
  if (entry.empty() || relative.is_absolute()) return false;
  for (const fs::path& part : relative)
    if (part == "..") return false;
  std::error_code error;
  const fs::path base = fs::canonical(root, error);
  if (error) return false;
  const fs::path real = fs::canonical(root / relative, error);
  if (error || !fs::is_directory(real, error)) return false;
  const auto [end, unused] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  return end == base.end() && real != base;
}

}  // namespace

// The list of the installer's panes: a few names.
constexpr std::uint64_t kPaneListMostBytes = 1 << 20;

std::vector<std::string> ReadPaneList(const std::string& resources) {
  if (resources.empty()) return {};
  const auto list =
      PropertyList::Read(platform::FileRef((fs::path(resources) / kPaneListFile).string()), kPaneListMostBytes);
  if (!list) return {};
  const auto* panes = list->Find<PropertyList::Array>("Panes");
  if (!panes) return {};
  std::vector<std::string> bundles;
  for (const PropertyList& pane : *panes) {
    const auto* entry = pane.As<std::string>();
    if (entry && Inside(resources, *entry)) {
      bundles.push_back((fs::path(resources) / *entry).string());
    } else {
      std::fprintf(stderr, "Installer: the package lists a pane that is no bundle among its resources: %s\n",
                   entry ? entry->c_str() : "(not a text)");
    }
  }
  return bundles;
}

bool PaneSection::LoadPanes(const std::vector<std::string>& bundles) {
  const std::size_t before = panes_.size();
  for (const std::string& path : bundles) {
    platform::BundlePtr bundle = platform::OpenBundle(platform::FileRef(path));
    PaneMakeInstance* make = nullptr;
    InstallerPane* pane = bundle && bundle->Bind(kPaneMakeInstanceEntry, make) ? make(this) : nullptr;
    if (!pane) {
      std::fprintf(stderr, "Installer: the package's pane %s could not be loaded, so it is not shown.\n", path.c_str());
      continue;
    }
    bundles_.push_back(std::move(bundle));
    panes_.emplace_back(pane);
  }
  return panes_.size() > before;
}

void PaneSection::AddPane(std::unique_ptr<InstallerPane> pane) {
  if (pane) panes_.push_back(std::move(pane));
}

InstallerPane* PaneSection::ActivePane() {
  return started_ && !finished_ && active_ < panes_.size() ? panes_[active_].get() : nullptr;
}

void PaneSection::PreviousEnabledChanged(InstallerPane* pane) {
  if (pane && pane == ActivePane()) view_.SetBackEnabled(BackEnabled());
}

bool PaneSection::BackEnabled() const {
  // The first pane has nothing before it: the package is already installed.
  return started_ && !finished_ && active_ > 0 && active_ < panes_.size() && panes_[active_]->previousEnabled();
}

void PaneSection::Start() {
  if (started_ || panes_.empty()) return;
  started_ = true;
  InstallerPane& first = *panes_.front();
  first.willEnterPane(PaneDirection::kForward);
  view_.ShowPane(first, panes_.size() == 1);
  view_.SetBackEnabled(BackEnabled());
  first.didEnterPane(PaneDirection::kForward);
  view_.SetBackEnabled(BackEnabled());
}

void PaneSection::Continue() {
  if (ActivePane()) Move(active_ + 1, PaneDirection::kForward);
}

void PaneSection::Back() {
  if (!BackEnabled() || panes_[active_]->gotoPreviousPane()) return;
  Move(active_ - 1, PaneDirection::kBackward);
}

void PaneSection::Move(std::size_t to, PaneDirection direction) {
  InstallerPane& from = *panes_[active_];
  if (!from.shouldExitPane(direction)) return;
  from.willExitPane(direction);
  if (to >= panes_.size()) {
    finished_ = true;
    from.didExitPane(direction);
    view_.Finish();
    return;
  }
  InstallerPane& next = *panes_[to];
  next.willEnterPane(direction);
  active_ = to;
  view_.ShowPane(next, to + 1 == panes_.size());
  view_.SetBackEnabled(BackEnabled());
  from.didExitPane(direction);
  next.didEnterPane(direction);
  view_.SetBackEnabled(BackEnabled());
}

}  // namespace installer
