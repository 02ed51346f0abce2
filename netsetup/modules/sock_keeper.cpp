#include "netsetup/modules/sock_keeper.h"

#include <algorithm>

#include "net/base/api/exception.h"

COVSocket* COVSockKeeper::Take(const Kind& kind) {
  COVSocket* socket = nullptr;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = std::find_if(kept_.rbegin(), kept_.rend(), [&](const auto& kept) { return kept.first == kind; });
    if (found == kept_.rend()) return nullptr;
    socket = found->second;
    kept_.erase(std::next(found).base());
  }
  // A late answer to an exchange that has ended must not be taken for the next one's.
  socket->Discard();
  return socket;
}

// Room for every kept socket was made at the start, so that keeping one allocates nothing.
bool COVSockKeeper::Keep(const Kind& kind, COVSocket* socket) noexcept {
  const std::scoped_lock lock(mutex_);
  if (closed_ || kept_.size() >= kMostKept) return false;
  kept_.emplace_back(kind, socket);
  return true;
}

void COVSockKeeper::Close() {
  std::vector<std::pair<Kind, COVSocket*>> closing;
  {
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    closing.swap(kept_);
  }
  for (auto& [kind, socket] : closing) {
    try {
      socket->Close();
    } catch (EOVException* ignored) {
      ignored->Destroy();
    }
    delete socket;
  }
}
