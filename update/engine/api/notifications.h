// The engine's notifications, on the platform's centre: posted on the main thread, delivered to every observer of
// the name in turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/api/property_list.h"

namespace platform {
class RunLoop;
}

namespace update {

using platform::PropertyList;

struct Notification {
  std::string name;
  void* object = nullptr;  // the worker, or for a pause the request itself
  PropertyList userInfo;
};

class NotificationCenter {
 public:
  using Token = std::uint64_t;
  using Observer = std::function<void(const Notification&)>;

  static NotificationCenter& Default();

  Token AddObserver(std::string name, Observer observer);
  void RemoveObserver(Token token);
  // Delivers on the calling thread; an observer may add or remove observers meanwhile.
  void Post(const Notification& notification);

 private:
};

// The main thread's loop, which the engine posts its notifications onto. Set once, on the main thread, by the
// program or test before the first request.
void SetMainLoop(std::shared_ptr<platform::RunLoop> loop);
bool IsMainThread();
// Runs `task` on the main thread and returns when it has run; at once when called there.
void RunOnMainAndWait(const std::function<void()>& task);
void PostToMain(std::function<void()> task);

// Observers that go with their owner.
class ObserverSet {
 public:
  ObserverSet() = default;
  ObserverSet(const ObserverSet&) = delete;
  ObserverSet& operator=(const ObserverSet&) = delete;
  ~ObserverSet() { Clear(); }
  void Add(std::string name, NotificationCenter::Observer observer);
  void Clear();

 private:
  std::vector<NotificationCenter::Token> tokens_;
};

}  // namespace update
