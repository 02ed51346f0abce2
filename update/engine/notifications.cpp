#include "update/engine/api/notifications.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "platform/events/api/run_loop.h"

namespace update {
namespace {

std::mutex mainMutex;
std::shared_ptr<platform::RunLoop> mainLoop;
std::thread::id mainThread;

}  // namespace

NotificationCenter& NotificationCenter::Default() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::AddObserver(std::string name, Observer observer) {
  const std::lock_guard lock(mutex_);
  entries_.push_back({next_, std::move(name), std::make_shared<Observer>(std::move(observer))});
  return next_++;
}

void NotificationCenter::RemoveObserver(Token token) {
  const std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& entry) { return entry.token == token; });
}

void NotificationCenter::Post(const Notification& notification) {
  std::vector<std::pair<Token, std::shared_ptr<Observer>>> observers;
  {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.name == notification.name) observers.emplace_back(entry.token, entry.observer);
    }
  }
  for (const auto& [token, observer] : observers) {
    bool stillThere = false;
    {
      const std::lock_guard lock(mutex_);
      stillThere = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
    }
    if (stillThere) (*observer)(notification);
  }
}

void SetMainLoop(std::shared_ptr<platform::RunLoop> loop) {
  const std::lock_guard lock(mainMutex);
  mainLoop = std::move(loop);
  mainThread = std::this_thread::get_id();
}

bool IsMainThread() {
  const std::lock_guard lock(mainMutex);
  return !mainLoop || std::this_thread::get_id() == mainThread;
}

void PostToMain(std::function<void()> task) {
  std::shared_ptr<platform::RunLoop> loop;
  {
    const std::lock_guard lock(mainMutex);
    loop = mainLoop;
  }
  if (loop) {
    loop->Post(std::move(task));
  } else {
    task();
  }
}

void RunOnMainAndWait(const std::function<void()>& task) {
  if (IsMainThread()) {
    task();
    return;
  }
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    bool finished = false;
  };
  auto done = std::make_shared<Done>();
  PostToMain([done, &task] {
    task();
    const std::lock_guard lock(done->mutex);
    done->finished = true;
    done->changed.notify_all();
  });
  std::unique_lock lock(done->mutex);
  done->changed.wait(lock, [&] { return done->finished; });
}

void ObserverSet::Add(std::string name, NotificationCenter::Observer observer) {
  tokens_.push_back(NotificationCenter::Default().AddObserver(std::move(name), std::move(observer)));
}

void ObserverSet::Clear() {
  for (const auto token : tokens_) NotificationCenter::Default().RemoveObserver(token);
  tokens_.clear();
}

}  // namespace update
