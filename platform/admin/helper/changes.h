// What one step changes in the installation, made whole or not at all. Each item that the step lays (a file, a link,
// a folder that was not there, an application) is first laid complete beside its place, under a name that the
// staging folder's journal holds; only once every one of them is ready does each take its place, by one rename that
// exchanges it with what was there. A failure before that, a full disk or a kill leaves what was there as it was;
// what a killed helper had laid beside is swept by the next one.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "platform/admin/api/admin.h"
#include "platform/admin/helper/staging.h"

namespace platform::admin {

class Changes {
 public:
  explicit Changes(Staging& staging) : staging_(staging) {}
  // What was laid beside and never took its place goes, and so does what a failed commit put back.
  ~Changes();
  Changes(const Changes&) = delete;
  Changes& operator=(const Changes&) = delete;

  // Lays the staged item `from` (moved when it can be, copied otherwise) beside `place`, to take that place at
  // Commit. The item's modes must be given already. A result of the admin API: kOk, kNoRoom for a full disk or a
  // quota, kBadPath for a folder at the place that holds anything (but where it is replaced `whole`, as an
  // application or a firmware updater's folder is), kStepFailed otherwise. A folder for a place where an item added
  // before lays a new folder (two ways to one place, as a merged /usr's /lib/x and /usr/lib/x are) is laid into that
  // folder, item by item.
  int Add(const std::string& from, const std::string& place, bool whole = false);

  // Puts every item in its place, in the order in which they were added, and removes what they replaced. When one
  // cannot be put, those put already are put back, and the step fails with nothing changed.
  int Commit();

  // The places that the committed items took.
  std::vector<std::string> Places() const;
  // Where the item added last lies until the commit.
  std::string LastBeside() const { return items_.empty() ? std::string() : items_.back().beside; }

 private:
  // Puts back what was put: the old items where they were, the new ones beside again.
  void PutBack();
  // The folder laid beside `place` by an item that takes it where nothing was; none when there is no such item.
  std::string PlannedFolder(const std::string& place) const;

  struct Item {
    std::string beside;
    std::string place;
    bool replaces = false;  // something was at the place: exchanged, then it is what lies beside
    bool put = false;
  };
  Staging& staging_;
  std::vector<Item> items_;
  std::unordered_set<std::string> places_;  // those of items_, each once
  bool committed_ = false;
};

}  // namespace platform::admin
