/*
 * Delivers named notifications to observers within the process. Post copies the matching entries
 * under the mutex and then calls their handlers without it, on the posting thread, so handlers may
 * add, remove or post themselves. PostOnMainLoop carries a post over to the main loop and can wait
 * for it there.
 */
#include "platform/events/api/notification_center.h"

#include <unistd.h>

#include <condition_variable>

#include "platform/events/api/run_loop.h"

namespace platform {

NotificationCenter& NotificationCenter::Default() {
  // Never destroyed: threads that outlive main() may still post.
  static NotificationCenter& center = *new NotificationCenter;
  return center;
}

// An empty name matches notifications of every name, and a null sender those of every sender.
NotificationCenter::ObserverId NotificationCenter::AddObserver(std::string_view name, const void* sender,
                                                               Handler handler) {
  const std::lock_guard lock(mutex_);
  const auto id = static_cast<ObserverId>(++lastId_);
  entries_.push_back(std::make_shared<Entry>(Entry{id, std::string(name), sender, std::move(handler)}));
  return id;
}

void NotificationCenter::RemoveObserver(ObserverId id) {
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const std::shared_ptr<Entry>& entry) {
    if (entry->id != id) return false;
    // Post may already hold this entry in its own list, where erasing it here has no effect; the
    // mark makes it skip the handler. A handler already under way is not waited for.
    entry->removed = true;
    return true;
  });
}

void NotificationCenter::Post(std::string_view name, const void* sender, const PropertyList& userInfo) {
  std::vector<std::shared_ptr<Entry>> matching;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& entry : entries_) {
      if ((entry->name.empty() || entry->name == name) && (entry->sender == nullptr || entry->sender == sender))
        matching.push_back(entry);
    }
  }
  const Notification notification{std::string(name), sender, userInfo};
  for (const auto& entry : matching) {
    {
      // A handler that an earlier one removed is not called.
      const std::lock_guard lock(mutex_);
      if (entry->removed) continue;
    }
    entry->handler(notification);
  }
}

void NotificationCenter::PostOnMainLoop(std::string name, const void* sender, PropertyList userInfo,
                                        bool waitUntilDone) {
  // On Linux the thread whose id equals the process id is the main one. There a waiting post runs
  // directly, since waiting for its own loop would never end.
  if (gettid() == getpid()) {
    if (waitUntilDone) {
      Post(name, sender, userInfo);
    } else {
      RunLoop::Main()->Post(
          [this, name = std::move(name), sender, userInfo = std::move(userInfo)] { Post(name, sender, userInfo); });
    }
    return;
  }
  if (!waitUntilDone) {
    RunLoop::Main()->Post(
        [this, name = std::move(name), sender, userInfo = std::move(userInfo)] { Post(name, sender, userInfo); });
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
  };
  // Shared, so that it lasts until both the waiter and the posted task are finished with it.
  const auto done = std::make_shared<Done>();
  RunLoop::Main()->Post([this, done, name = std::move(name), sender, userInfo = std::move(userInfo)] {
    Post(name, sender, userInfo);
    const std::lock_guard lock(done->mutex);
    done->done = true;
    done->changed.notify_all();
  });
  std::unique_lock lock(done->mutex);
  // The flag covers a task that finished before the wait began, as well as spurious wake-ups.
  // There is no time limit: the main loop has to run.
  done->changed.wait(lock, [&] { return done->done; });
}

}  // namespace platform
