/*
 * Carries the engine's notifications over the platform's notification centre and brings tasks to
 * the main thread. SetMainLoop stores the loop and its thread under mainMutex, and the functions
 * after it go by that state. Until a loop is set, every thread counts as the main one and tasks
 * run at once in the caller.
 */
#include "update/engine/api/notifications.h"

#include <algorithm>
#include <condition_variable>
#include <thread>

#include "platform/events/api/notification_center.h"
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

// The engine's notifications travel through the platform's one centre, so that every part of a program that
// observes a name hears them.
NotificationCenter::Token NotificationCenter::AddObserver(std::string name, Observer observer) {
  const auto id = platform::NotificationCenter::Default().AddObserver(
      name, nullptr, [observer = std::move(observer)](const platform::Notification& notification) {
        observer(Notification{.name = notification.name,
                              .object = const_cast<void*>(notification.sender),
                              .userInfo = notification.userInfo});
      });
  return static_cast<Token>(id);
}

void NotificationCenter::RemoveObserver(Token token) {
  platform::NotificationCenter::Default().RemoveObserver(static_cast<platform::NotificationCenter::ObserverId>(token));
}

void NotificationCenter::Post(const Notification& notification) {
  platform::NotificationCenter::Default().Post(notification.name, notification.object, notification.userInfo);
}

// Has to be called on the main thread, since the calling thread is the one remembered as such.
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
    // The lock covers only the copy. A task run directly below may call IsMainThread, which takes
    // the same mutex.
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
  // Waiting on the main thread for a task posted to that thread would never end, so it runs here.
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
  // `done` is shared because the waiter may return while the task is still in notify_all. `task`
  // can be a reference, since the waiter stays until it has run.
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
  // Each token came from Add, so only this set's own observers are removed.
  for (const auto token : tokens_) NotificationCenter::Default().RemoveObserver(token);
  tokens_.clear();
}

}  // namespace update
